'use strict';
// What the web tests share: where the builds are, the site served on the
// loopback address, Debian's chromium driven by playwright-core, the native
// and the Node.js capture, and small songs and broken archives made on the
// spot.
//
// scripts/web.sh --test sets the environment:
//   TAVIK_SITE        the built site (index.html, tavik.js, Tavik.res, ...)
//   TAVIK_WEBCAP      the Node.js capture, tavikcap.js
//   TAVIK_NATIVECAP   the Linux capture, tavikcap
//   TAVIK_CHROMIUM    the browser (default /usr/bin/chromium)
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const { Serve } = require('../serve.js');

const site = process.env.TAVIK_SITE;
const webCapture = process.env.TAVIK_WEBCAP;
const nativeCapture = process.env.TAVIK_NATIVECAP;
if (!site || !webCapture || !nativeCapture) {
  throw new Error('run through scripts/web.sh --test (TAVIK_SITE, TAVIK_WEBCAP and TAVIK_NATIVECAP are not set)');
}

// A new folder, removed when the test process ends.
const tempDirs = [];
process.on('exit', () => tempDirs.forEach((dir) => fs.rmSync(dir, { recursive: true, force: true })));
function TempDir(label) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `tavik-web-${label}-`));
  tempDirs.push(dir);
  return dir;
}

// ---- The browser -----------------------------------------------------------

// The flags a headless chromium needs on a machine without a display, a
// sandbox user or a network; playwright gives it a fresh profile each time.
const kChromiumFlags = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run',
];

async function OpenBrowser() {
  const { chromium } = require('playwright-core');
  const server = await Serve(site, 0);
  const browser = await chromium.launch({
    executablePath: process.env.TAVIK_CHROMIUM || '/usr/bin/chromium',
    args: kChromiumFlags,
    headless: true,
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    browser,
    async Close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A new page with its console kept; `before` runs in the page before the
// site's own scripts, `hash` ends its address ('#from=12').
async function OpenPage(session, { before, routes, hash = '', state = 'menu' } = {}) {
  const page = await session.browser.newPage({ viewport: { width: 800, height: 600 } });
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));
  if (before) await page.addInitScript(before);
  for (const [pattern, handler] of Object.entries(routes || {})) await page.route(pattern, handler);
  await page.goto(session.url + hash);
  if (state) await WaitForState(page, state);
  return { page, consoleLines };
}

async function WaitForState(page, state, timeout = 60000) {
  await page.waitForFunction((s) => document.documentElement.dataset.state === s, state, { timeout });
}

async function WaitForExit(page, timeout = 60000) {
  await page.waitForFunction(() => document.documentElement.dataset.exit !== undefined, null, { timeout });
  return Number(await page.evaluate(() => document.documentElement.dataset.exit));
}

// Chooses the display mode and the low-memory box and clicks "Ok".
async function AnswerMenu(page, { fullScreen = false, lowMemory = false } = {}) {
  await page.check(`#start-menu input[name=mode][value="${fullScreen ? 0 : 1}"]`);
  await page.setChecked('#start-menu input[name=low-memory]', lowMemory);
  await page.click('#start-menu .ok');
}

// ---- The captures -------------------------------------------------------

// Runs the Linux or the Node.js capture; returns its exit code and output.
function RunCapture(which, args) {
  const command = which === 'native' ? [nativeCapture] : [process.execPath, webCapture];
  const result = spawnSync(command[0], [...command.slice(1), ...args], { encoding: 'utf8', maxBuffer: 1 << 26 });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// Captures the frames of a short timeline ("lag position row" lines) with
// the show's data in dataDir; returns the folder of PNG frames.
function CaptureTimeline(which, dataDir, lines, extra = []) {
  const work = TempDir('timeline');
  fs.writeFileSync(path.join(work, 'timeline.txt'), `${lines.join('\n')}\n`);
  const out = path.join(work, 'frames');
  const result = RunCapture(which, ['--timeline', path.join(work, 'timeline.txt'), '--out', out, '--dir', dataDir, ...extra]);
  return { ...result, out };
}

// ---- Files made on the spot ----------------------------------------------

// A silent XM song: `orders` positions of one empty 64-row pattern at speed 1
// and 255 BPM, 9.8 ms a row, so the show reaches position 34 in about 22 s.
function ShortSong(orders = 36) {
  const header = Buffer.alloc(80 + 256);
  header.write('Extended Module: ', 0, 'latin1');
  header.write('tavik test', 17, 'latin1');
  header[37] = 0x1a;
  header.write('tavik test', 38, 'latin1');
  header.writeUInt16LE(0x0104, 58);
  header.writeUInt32LE(276, 60);
  header.writeUInt16LE(orders, 64);  // song length
  header.writeUInt16LE(0, 66);       // restart position
  header.writeUInt16LE(2, 68);       // channels
  header.writeUInt16LE(1, 70);       // patterns
  header.writeUInt16LE(0, 72);       // instruments
  header.writeUInt16LE(1, 74);       // linear frequencies
  header.writeUInt16LE(1, 76);       // speed
  header.writeUInt16LE(255, 78);     // BPM
  const pattern = Buffer.alloc(9);
  pattern.writeUInt32LE(9, 0);
  pattern.writeUInt16LE(64, 5);      // rows; no packed data: all empty
  return Buffer.concat([header, pattern]);
}

module.exports = {
  site, TempDir, OpenBrowser, OpenPage, WaitForState, WaitForExit, AnswerMenu, RunCapture, CaptureTimeline,
  ShortSong,
};
