'use strict';
// Finishes the built site: packs the icon's small PNG sizes into favicon.ico
// and writes the build's name and file list into the keeper (keeper.js).
//   node web/finish-site.js SITE_DIR
// The build's name is a hash of every file the site serves, so a new build
// is a new keeper whenever anything in it changed.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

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

function Main(siteDir) {
  const pngs = kFaviconSizes.map((size) => ({ size, bytes: fs.readFileSync(path.join(siteDir, `icon-${size}.png`)) }));
  fs.writeFileSync(path.join(siteDir, 'favicon.ico'), Ico(pngs));

  const keeper = path.join(siteDir, 'keeper.js');
  const template = fs.readFileSync(keeper, 'utf8');
  const files = fs.readdirSync(siteDir).filter((name) => name !== 'keeper.js').sort();
  const hash = crypto.createHash('sha256').update(template);
  for (const name of files) hash.update(name).update('\0').update(fs.readFileSync(path.join(siteDir, name)));
  const site = { build: hash.digest('hex').slice(0, 16), files: ['./', ...files] };
  const line = /^const kSite = .*;$/m;
  if (!line.test(template)) throw new Error(`${keeper}: no kSite line`);
  fs.writeFileSync(keeper, template.replace(line, `const kSite = ${JSON.stringify(site)};`));
  console.log(`site build ${site.build}: ${files.length} files`);
}

if (process.argv.length !== 3) {
  console.error('usage: node web/finish-site.js SITE_DIR');
  process.exit(64);
}
Main(process.argv[2]);
