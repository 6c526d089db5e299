'use strict';
// The details a viewer sees, in both browser engines: every text of the
// start menu and the loading window on one line inside its box with the
// fonts a Debian browser has (DejaVu Sans) and a Windows one (Tahoma, here
// Wine's metric-compatible copy, when installed); the gauge's percentage
// drawn inverse where the bar covers it; and after a failed start with
// the viewer's own files, the way back to the site's show.
//
// With TAVIK_SHOTS set, screenshots of the menu and of the gauge at 83 % go
// there (menu-ENGINE-FONT.png, gauge-ENGINE.png), to be looked at.
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { after, before, test } = require('node:test');

const h = require('./harness.js');

const kWineFonts = '/usr/share/wine/fonts';
// Font family -> { weight: file } of the copies the test loads into the
// page, or null for a family the browsers here have themselves.
const kFonts = { 'DejaVu Sans': null };
if (fs.existsSync(path.join(kWineFonts, 'tahoma.ttf'))) {
  kFonts.Tahoma = { normal: path.join(kWineFonts, 'tahoma.ttf'), bold: path.join(kWineFonts, 'tahomabd.ttf') };
}

const shots = process.env.TAVIK_SHOTS;
if (shots) fs.mkdirSync(shots, { recursive: true });
async function Shot(page, element, name) {
  if (shots) await (await page.$(element)).screenshot({ path: path.join(shots, `${name}.png`) });
}

// Sets every text of the page in one font family; loads the family from
// the files given first.
async function UseFont(page, family) {
  const files = kFonts[family];
  const faces = files ? Object.entries(files).map(([weight, file]) =>
    `@font-face { font-family: "${family}"; font-weight: ${weight}; ` +
    `src: url(data:font/ttf;base64,${fs.readFileSync(file).toString('base64')}); }`).join('\n') : '';
  await page.evaluate(async (css, name) => {
    const style = document.createElement('style');
    style.textContent = `${css}\n.form, .form * { font-family: "${name}" !important; }`;
    document.head.append(style);
    await document.fonts.ready;
    for (const weight of ['normal', 'bold']) await document.fonts.load(`${weight} 13px "${name}"`);
  }, faces, family);
}

// Each text of the form `selector`: its width, the lines it takes and
// whether it lies inside the form's client area.
const MeasureTexts = (page, selector) => page.evaluate((formSelector) => {
  const form = document.querySelector(formSelector);
  const box = form.getBoundingClientRect();
  const style = getComputedStyle(form);
  const inner = { left: box.left + parseFloat(style.borderLeftWidth), right: box.right - parseFloat(style.borderRightWidth) };
  const texts = [];
  const walker = document.createTreeWalker(form, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim() || !node.parentElement.checkVisibility()) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const rects = Array.from(range.getClientRects()).filter((r) => r.width > 0);
    const lines = new Set(rects.map((r) => Math.round(r.top))).size;
    const left = Math.min(...rects.map((r) => r.left));
    const right = Math.max(...rects.map((r) => r.right));
    // The element may cut its text (an ellipsis).
    const element = node.parentElement;
    const cut = element.scrollWidth > element.clientWidth && getComputedStyle(element).overflow !== 'visible';
    texts.push({
      text: node.textContent.trim().replace(/ {2,}/g, ' … '), width: Math.round(right - left), lines,
      inside: left >= inner.left - 0.5 && right <= inner.right + 0.5 && !cut,
    });
  }
  return { width: Math.round(inner.right - inner.left), texts };
}, selector);

// Keeps the page's worker from telling more than `steps` loading steps, so
// the gauge stands where they leave it.
function HoldLoadingAt(steps) {
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    set onmessage(handler) {
      let told = 0;
      super.onmessage = (event) => {
        if (event.data.type === 'step') ++told;
        if (told <= steps) handler(event);
      };
    }
  };
}

h.ForEachEngine('the page\'s details', (engine) => {
  let session;
  before(async () => { session = await h.OpenBrowser(engine); });
  after(async () => { if (session) await session.Close(); });

  for (const family of Object.keys(kFonts)) {
    test(`every text of the menu and the loading window on one line inside its box, in ${family}`, async () => {
      const { page } = await h.OpenPage(session, { before: HoldLoadingAt, beforeArgs: [36] });
      await UseFont(page, family);
      const menu = await MeasureTexts(page, '#start-menu');
      await Shot(page, '#start-menu', `menu-${engine}-${family.replace(/ /g, '')}`);
      await h.AnswerMenu(page);
      await page.waitForFunction(() => document.querySelector('#loading .gauge').dataset.progress === '36');
      const loading = await MeasureTexts(page, '#loading');
      console.log(`${engine}, ${family}: menu ${menu.width} px wide, loading window ${loading.width} px; ` +
        [...menu.texts, ...loading.texts].map((t) => `"${t.text}" ${t.width} px`).join(', '));
      assert.ok(menu.width >= 266);
      for (const t of [...menu.texts, ...loading.texts]) assert.deepEqual([t.text, t.lines, t.inside], [t.text, 1, true]);
      await page.close();
    });
  }

  test('the gauge at 83 %: its percentage white where the bar covers it, red where it does not', async () => {
    const { page } = await h.OpenPage(session, { before: HoldLoadingAt, beforeArgs: [36] });
    await h.AnswerMenu(page);
    await page.waitForFunction(() => document.querySelector('#loading .gauge').dataset.progress === '36');
    await h.Delay(200);
    await Shot(page, '#loading', `gauge-${engine}`);
    // The gauge's pixels along the middle of the percentage: white text
    // over the bar, red text past it, and both there.
    const colours = await page.evaluate(() => {
      const gauge = document.querySelector('#loading .gauge');
      const [red, inverse] = gauge.querySelectorAll('.percent');
      return [red.textContent, inverse.textContent, getComputedStyle(inverse).clipPath,
        getComputedStyle(red).color, getComputedStyle(inverse).color, getComputedStyle(gauge.querySelector('.bar')).width,
        gauge.clientWidth];
    });
    const [text, inverseText, clip, redColour, inverseColour, barWidth, gaugeWidth] = colours;
    assert.deepEqual([text, inverseText, redColour, inverseColour], ['83%', '83%', 'rgb(255, 0, 0)', 'rgb(255, 255, 255)']);
    // The bar and the inverse text's clip end at the same place: 36 of 43.
    assert.ok(Math.abs(parseFloat(barWidth) - gaugeWidth * 36 / 43) < 1, `${barWidth} of ${gaugeWidth}`);
    assert.match(clip, /inset\(0(px)? calc\(100% - 83\.72\d*%\)|inset\(0(px)? 16\.27\d*%/);
    const shot = await (await page.$('#loading .gauge')).screenshot({ encoding: 'base64' });
    const counts = await page.evaluate(async (data, x) => {
      const picture = new Image();
      picture.src = `data:image/png;base64,${data}`;
      await picture.decode();
      const scratch = document.createElement('canvas');
      scratch.width = picture.width;
      scratch.height = picture.height;
      const context = scratch.getContext('2d');
      context.drawImage(picture, 0, 0);
      const { data: pixels } = context.getImageData(0, 0, picture.width, picture.height);
      // Text pixels: white over the bar (left of x), red past it.
      let whiteOnBar = 0;
      let redOnWhite = 0;
      for (let y = 0; y < picture.height; ++y) {
        for (let px = 0; px < picture.width; ++px) {
          const i = 4 * (y * picture.width + px);
          const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
          if (px < x - 2 && r > 200 && g > 200 && b > 200) ++whiteOnBar;
          if (px > x + 2 && r > 200 && g < 60 && b < 60) ++redOnWhite;
        }
      }
      return { whiteOnBar, redOnWhite };
    }, shot, Math.round(parseFloat(barWidth)));
    // "83%" sits in the middle, under the bar: its white pixels show.
    assert.ok(counts.whiteOnBar > 20, JSON.stringify(counts));
    await page.close();
  });

  test('after a failed start with one\'s own files, the way back to the site\'s show', async () => {
    const broken = path.join(h.TempDir('archive'), 'broken.res');
    fs.writeFileSync(broken, fs.readFileSync(path.join(h.site, 'Tavik.res')).subarray(0, 5000));
    const { page } = await h.OpenPage(session);
    // Picked and cleared in the menu: the site's files again.
    await h.PickFiles(page, broken);
    assert.match(await h.TextOf(page, '#own-files-list'), /^Tavik\.res: broken\.res$/);
    await page.click('#clear-files');
    assert.equal(await h.TextOf(page, '#own-files-list'), 'or drop a .res archive and a song here');
    // Picked and played: the start fails, and the end offers the site's show.
    await h.PickFiles(page, broken);
    await h.AnswerMenu(page);
    assert.equal(await h.WaitForExit(page), 2);
    await page.click('#message .ok');
    assert.equal(await page.$eval('#site-show', (button) => button.hidden), false);
    await page.click('#site-show');
    await h.WaitForState(page, 'menu');
    assert.equal(await h.TextOf(page, '#own-files-list'), 'or drop a .res archive and a song here');
    await h.AnswerMenu(page);
    await h.WaitForState(page, 'show');
    await page.keyboard.press('Escape');
    assert.equal(await h.WaitForExit(page), 0);
    assert.equal(await page.$eval('#site-show', (button) => button.hidden), true);
    await page.close();
  });
});
