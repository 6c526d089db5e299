'use strict';
// A static file server for the built site, on the loopback address only.
//   node web/serve.js SITE_DIR [PORT]      (PORT 0 picks a free one)
// Also used by the browser tests through Serve().
//
// As static hosts do, a file with a gzipped copy beside it (NAME.gz, which
// web/finish-site.js writes) is sent as that copy to a browser that accepts
// gzip.
const fs = require('fs');
const http = require('http');
const path = require('path');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  // Browsers compile a module while it downloads only with this type.
  '.wasm': 'application/wasm',
};

// Whether an Accept-Encoding header takes gzip ("gzip", "*", not at q=0).
function AcceptsGzip(header = '') {
  return header.split(',').some((item) => {
    const [coding, ...parameters] = item.trim().toLowerCase().split(';').map((part) => part.trim());
    const q = parameters.find((p) => p.startsWith('q='));
    return (coding === 'gzip' || coding === '*') && !(q && Number(q.slice(2)) === 0);
  });
}

function NotFound(response) {
  response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
}

// Sends a file, or its gzipped copy where the browser takes gzip. A copy
// older than its file is stale (the file changed after the site's build)
// and is not sent.
async function SendFile(response, file, gzip) {
  const plain = await fs.promises.stat(file);
  const packed = gzip ? await fs.promises.stat(`${file}.gz`).catch(() => null) : null;
  const encoded = packed !== null && packed.mtimeMs >= plain.mtimeMs;
  const data = await fs.promises.readFile(encoded ? `${file}.gz` : file);
  response.writeHead(200, {
    'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
    'Content-Length': data.length,
    'Cache-Control': 'no-cache',
    Vary: 'Accept-Encoding',
    ...(encoded ? { 'Content-Encoding': 'gzip' } : {}),
  });
  response.end(data);
}

// Resolves with the listening server; only files inside siteDir are served,
// and of those not the names in `hidden` (a test's missing file).
function Serve(siteDir, port = 0, { hidden = [] } = {}) {
  const root = path.resolve(siteDir);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch (e) {
      response.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || request.method !== 'GET') {
      response.writeHead(request.method === 'GET' ? 403 : 405).end();
      return;
    }
    if (hidden.includes(path.relative(root, file))) {
      NotFound(response);
      return;
    }
    SendFile(response, file, AcceptsGzip(request.headers['accept-encoding'])).catch(() => NotFound(response));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (require.main === module) {
  const [siteDir, port] = process.argv.slice(2);
  if (!siteDir) {
    console.error('usage: node serve.js SITE_DIR [PORT]');
    process.exit(64);
  }
  Serve(siteDir, Number(port || 8640)).then((server) => {
    console.log(`Serving ${path.resolve(siteDir)} at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  }, (error) => {
    console.error(`cannot serve: ${error.message}`);
    process.exit(1);
  });
}

module.exports = { Serve };
