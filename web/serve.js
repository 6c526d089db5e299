'use strict';
// A static file server for the built site, on the loopback address only.
//   node web/serve.js SITE_DIR [PORT]      (PORT 0 picks a free one)
// Also used by the browser tests through Serve().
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
    fs.readFile(file, (error, data) => {
      if (error || hidden.includes(path.relative(root, file))) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      response.writeHead(200, {
        'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(data);
    });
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
