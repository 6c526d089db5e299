'use strict';
// The site's server: a file's gzipped copy to a browser that takes gzip, the
// file itself to one that does not or when the copy is stale, and nothing
// outside the site.
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { after, before, test } = require('node:test');

const { Serve } = require('../serve.js');

// [status, Content-Encoding, the body as it came] of a GET.
function Get(port, name, acceptEncoding) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding === undefined ? {} : { 'Accept-Encoding': acceptEncoding };
    http.get({ host: '127.0.0.1', port, path: name, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve([response.statusCode, response.headers['content-encoding'], Buffer.concat(chunks)]));
    }).on('error', reject);
  });
}

let dir;
let server;
let port;
const text = Buffer.from('a text that gzip makes smaller, '.repeat(100));
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavik-serve-'));
  fs.writeFileSync(path.join(dir, 'page.js'), text);
  fs.writeFileSync(path.join(dir, 'page.js.gz'), zlib.gzipSync(text));
  fs.writeFileSync(path.join(dir, 'stale.js'), 'the new text');
  fs.writeFileSync(path.join(dir, 'stale.js.gz'), zlib.gzipSync('the old text'));
  const past = new Date(Date.now() - 60000);
  fs.utimesSync(path.join(dir, 'stale.js.gz'), past, past);
  server = await Serve(dir);
  port = server.address().port;
});
after(async () => {
  const closed = new Promise((resolve) => server.close(resolve));
  server.closeAllConnections();
  await closed;
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the gzipped copy where gzip is taken, the file itself elsewhere', async () => {
  for (const [accept, encoded] of [['gzip, deflate, br', true], ['br;q=1.0, *;q=0.5', true], [undefined, false],
    ['identity', false], ['gzip;q=0', false]]) {
    const [status, encoding, body] = await Get(port, '/page.js', accept);
    assert.deepEqual([accept, status, encoding], [accept, 200, encoded ? 'gzip' : undefined]);
    assert.ok((encoded ? zlib.gunzipSync(body) : body).equals(text), accept);
  }
});

test('a copy older than its file is not sent; nothing outside the site is', async () => {
  const [status, encoding, body] = await Get(port, '/stale.js', 'gzip');
  assert.deepEqual([status, encoding, body.toString()], [200, undefined, 'the new text']);
  for (const name of ['/missing.js', '/%2e%2e/etc/passwd', '/..%2f..%2fetc/passwd']) {
    assert.notEqual((await Get(port, name, 'gzip'))[0], 200, name);
  }
});
