'use strict';
// What the web tests share: where the builds are, the site served on the
// loopback address, both browser engines (Debian's chromium and Debian's
// firefox-esr, headless, driven by puppeteer-core: chromium over its
// DevTools protocol, Firefox over WebDriver BiDi), the native and the
// Node.js capture, and small songs and broken archives made on the spot.
//
// scripts/web.sh --test sets the environment:
//   TAVIK_SITE        the built site (index.html, tavik.js, Tavik.res, ...)
//   TAVIK_WEBCAP      the Node.js capture, tavikcap.js
//   TAVIK_NATIVECAP   the Linux capture, tavikcap
//   TAVIK_CHROMIUM    chromium (default /usr/bin/chromium)
//   TAVIK_FIREFOX     Firefox (default /usr/bin/firefox-esr)
//   TAVIK_ENGINES     the engines to test, comma-separated (default both)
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

const Delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- The browsers ------------------------------------------------------------

const kEngines = {
  chromium: {
    browser: 'chrome',
    executablePath: process.env.TAVIK_CHROMIUM || '/usr/bin/chromium',
    // A machine without a display, a sandbox user or a network.
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  },
  firefox: {
    browser: 'firefox',
    executablePath: process.env.TAVIK_FIREFOX || '/usr/bin/firefox-esr',
    args: [],
  },
};
const engines = (process.env.TAVIK_ENGINES || 'chromium,firefox').split(',').filter(Boolean);
for (const engine of engines) if (!kEngines[engine]) throw new Error(`TAVIK_ENGINES: no engine ${engine}`);

// Launches an engine with the site (or another folder) served on a port of
// its own (a fresh origin: no keeper or cache of another session). `hidden`
// names files the server answers 404 for.
async function OpenBrowser(engine, { hidden = [], siteDir = site } = {}) {
  const puppeteer = require('puppeteer-core');
  const server = await Serve(siteDir, 0, { hidden });
  const { browser: product, executablePath, args } = kEngines[engine];
  const browser = await puppeteer.launch({ browser: product, executablePath, args, headless: true });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    engine,
    url,
    browser,
    server,
    async Close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Runs `body(engine)` once for each engine under test, as its own suite.
function ForEachEngine(name, body) {
  const { describe } = require('node:test');
  for (const engine of engines) describe(`${name} (${engine})`, () => body(engine));
}

// A new page with its console kept; `before` runs in the page (with
// `beforeArgs`) before the site's own scripts, `hash` ends its address
// ('#from=12').
async function OpenPage(session, { before, beforeArgs = [], hash = '', state = 'menu' } = {}) {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));
  if (before) await page.evaluateOnNewDocument(before, ...beforeArgs);
  await page.goto(session.url + hash);
  if (state) await WaitForState(page, state);
  return { page, consoleLines };
}

async function WaitForState(page, state, timeout = 60000) {
  await page.waitForFunction((s) => document.documentElement.dataset.state === s, { timeout }, state);
}

async function WaitForExit(page, timeout = 60000) {
  await page.waitForFunction(() => document.documentElement.dataset.exit !== undefined, { timeout });
  return Number(await page.evaluate(() => document.documentElement.dataset.exit));
}

// The page's times in ms: the menu's first paint and the module ready since
// the navigation, and the show's first frame since "Ok" (NaN: not yet).
async function PageTimes(page) {
  await page.waitForFunction(() => document.documentElement.dataset.menuMs !== undefined);
  const { menuMs, moduleMs, firstFrameMs } = await page.evaluate(() => ({ ...document.documentElement.dataset }));
  return { menuMs: Number(menuMs), moduleMs: Number(moduleMs), firstFrameMs: Number(firstFrameMs) };
}

const TextOf = (page, selector) => page.$eval(selector, (node) => node.textContent);

// From now on keeps every value the loading gauge shows ("progress/max"),
// as the page paints them; GaugeSteps reads them.
async function WatchGauge(page) {
  await page.evaluate(() => {
    window.gaugeSteps = [];
    const gauge = document.querySelector('#loading .gauge');
    new MutationObserver(() => window.gaugeSteps.push(`${gauge.dataset.progress}/${gauge.dataset.max}`))
      .observe(gauge, { attributes: true, attributeFilter: ['data-progress'] });
  });
}

async function GaugeSteps(page) {
  return page.evaluate(() => window.gaugeSteps);
}

// Chooses the display mode and the low-memory box and clicks "Ok".
async function AnswerMenu(page, { fullScreen = false, lowMemory = false } = {}) {
  await page.click(`#start-menu input[name=mode][value="${fullScreen ? 0 : 1}"]`);
  if (await page.$eval('#start-menu input[name=low-memory]', (box) => box.checked) !== lowMemory) {
    await page.click('#start-menu input[name=low-memory]');
  }
  await page.click('#start-menu .ok');
}

// Picks the viewer's own files with the menu's file button.
async function PickFiles(page, ...files) {
  const input = await page.$('#pick-files');
  await input.uploadFile(...files);
}

// Runs `measure(images, ...args)` in the page on PNG files (their bytes as
// base64; the browser decodes them losslessly), each given as { pixels
// (RGBA), width, height }, and returns what it returns.
function InPngPixels(page, pngsBase64, measure, ...args) {
  return page.evaluate(async (pngs, source, rest) => {
    const images = await Promise.all(pngs.map(async (data) => {
      const picture = new Image();
      picture.src = `data:image/png;base64,${data}`;
      await picture.decode();
      const scratch = document.createElement('canvas');
      scratch.width = picture.width;
      scratch.height = picture.height;
      const context = scratch.getContext('2d');
      context.drawImage(picture, 0, 0);
      const { data: pixels } = context.getImageData(0, 0, picture.width, picture.height);
      return { pixels, width: picture.width, height: picture.height };
    }));
    return new Function(`return (${source});`)()(images, ...rest);
  }, pngsBase64, measure.toString(), args);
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

// The short song in a file of its own.
function ShortSongFile() {
  const file = path.join(TempDir('song'), 'short.xm');
  fs.writeFileSync(file, ShortSong());
  return file;
}

module.exports = {
  site, engines, TempDir, Delay, OpenBrowser, ForEachEngine, OpenPage, WaitForState, WaitForExit, PageTimes, TextOf,
  WatchGauge,
  GaugeSteps, AnswerMenu, PickFiles, InPngPixels, RunCapture, CaptureTimeline, ShortSong, ShortSongFile,
};
