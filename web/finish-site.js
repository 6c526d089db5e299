'use strict';
// Finishes the built site: writes the program's facts into the page, packs
// the icon's small PNG sizes into favicon.ico, writes the build's name and
// file list into the keeper (keeper.js) and a gzipped copy beside each file
// that gains from one.
//   node web/finish-site.js SITE_DIR
// The facts (the start menu's texts, the files the program reads, its
// screen, the answer bits and keys) come from the site's own module, asked
// here in Node.js, so the page shows its menu at once, while the module is
// still on its way, and the module stays their one source.
// The build's name is a hash of every file the site serves, so a new build
// is a new keeper whenever anything in it changed. Running it again on a
// finished site (a test's copy with a changed file) finishes it anew.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// The favicon's sizes, as the site holds them (icon-SIZE.png).
const kFaviconSizes = [16, 32, 48];

// An ICO file whose images are PNG files: a 6-byte header, a 16-byte entry
// per image, then the images.
function Ico(pngs) {
  const header = Buffer.alloc(6 + 16 * pngs.length);
  header.writeUInt16LE(0, 0);  // reserved
  header.writeUInt16LE(1, 2);  // an icon
  header.writeUInt16LE(pngs.length, 4);
  let offset = header.length;
  pngs.forEach(({ size, bytes }, i) => {
    const entry = 6 + 16 * i;
    header.writeUInt8(size % 256, entry);      // width, 0 for 256
    header.writeUInt8(size % 256, entry + 1);  // height
    header.writeUInt16LE(1, entry + 4);        // colour planes
    header.writeUInt16LE(32, entry + 6);       // bits per pixel
    header.writeUInt32LE(bytes.length, entry + 8);
    header.writeUInt32LE(offset, entry + 12);
    offset += bytes.length;
  });
  return Buffer.concat([header, ...pngs.map((png) => png.bytes)]);
}

// The values navigator.deviceMemory can take, in GiB: browsers round the
// machine's memory to a power of two between these.
const kDeviceMemories = [0.25, 0.5, 1, 2, 4, 8];

// The module's facts for a browser that tells no memory, and the menu's
// low-memory pre-set for each memory a browser can tell.
async function AskModule(siteDir) {
  const createTavik = require(path.resolve(siteDir, 'tavik.js'));
  // The module's bytes given: this emscripten would fetch() a file path
  // where Node.js has fetch.
  const program = await createTavik({
    page: {}, wasmBinary: fs.readFileSync(path.join(siteDir, 'tavik.wasm')),
    print: () => {}, printErr: (line) => console.error(line),
  });
  const Facts = (bytes) => JSON.parse(program.UTF8ToString(program._WebFacts(bytes)));
  const facts = Facts(0);
  facts.lowMemoryPresets = Object.fromEntries(kDeviceMemories.map((gib) =>
    [String(gib), Facts(gib * 2 ** 30).menu.lowMemoryPreset]));
  return facts;
}

// The page holds the facts as JSON in <script id="tavik-facts">; "<" is
// escaped so no text can end the element.
function WriteFacts(siteDir, facts) {
  const page = path.join(siteDir, 'index.html');
  const html = fs.readFileSync(page, 'utf8');
  const element = /(<script id="tavik-facts" type="application\/json">)[^]*?(<\/script>)/;
  if (!element.test(html)) throw new Error(`${page}: no tavik-facts element`);
  const json = JSON.stringify(facts).replace(/</g, '\\u003c');
  fs.writeFileSync(page, html.replace(element, (_, open, close) => `${open}${json}${close}`));
}

// Files below this size go as they are; so does a file that gzip shrinks by
// less than a tenth (pictures already compressed).
const kGzipAtLeast = 1024;
const kGzipGain = 0.9;

function WriteGzipped(siteDir) {
  for (const name of fs.readdirSync(siteDir)) {
    if (name.endsWith('.gz')) fs.rmSync(path.join(siteDir, name));
  }
  let written = 0;
  for (const name of fs.readdirSync(siteDir)) {
    const file = path.join(siteDir, name);
    const bytes = fs.readFileSync(file);
    if (bytes.length < kGzipAtLeast) continue;
    const packed = zlib.gzipSync(bytes, { level: 9 });
    if (packed.length > bytes.length * kGzipGain) continue;
    fs.writeFileSync(`${file}.gz`, packed);
    ++written;
  }
  return written;
}

async function Main(siteDir) {
  WriteFacts(siteDir, await AskModule(siteDir));

  const pngs = kFaviconSizes.map((size) => ({ size, bytes: fs.readFileSync(path.join(siteDir, `icon-${size}.png`)) }));
  fs.writeFileSync(path.join(siteDir, 'favicon.ico'), Ico(pngs));

  const keeper = path.join(siteDir, 'keeper.js');
  const template = fs.readFileSync(keeper, 'utf8');
  const files = fs.readdirSync(siteDir).filter((name) => name !== 'keeper.js' && !name.endsWith('.gz')).sort();
  const hash = crypto.createHash('sha256').update(template);
  for (const name of files) hash.update(name).update('\0').update(fs.readFileSync(path.join(siteDir, name)));
  const site = { build: hash.digest('hex').slice(0, 16), files: ['./', ...files] };
  const line = /^const kSite = .*;$/m;
  if (!line.test(template)) throw new Error(`${keeper}: no kSite line`);
  fs.writeFileSync(keeper, template.replace(line, `const kSite = ${JSON.stringify(site)};`));
  const gzipped = WriteGzipped(siteDir);
  console.log(`site build ${site.build}: ${files.length} files, ${gzipped} of them gzipped beside`);
}

if (process.argv.length !== 3) {
  console.error('usage: node web/finish-site.js SITE_DIR');
  process.exit(64);
}
Main(process.argv[2]).catch((error) => {
  console.error(`finish-site: ${error.stack || error}`);
  process.exit(1);
});
