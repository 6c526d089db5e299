'use strict';
// The details a viewer sees, in both browser engines: every text of the
// start menu and the loading window on one line inside its box with the
// fonts a Debian browser has (DejaVu Sans) and a Windows one (Tahoma, here
// Wine's metric-compatible copy, when installed); the gauge's percentage
// drawn inverse where the bar covers it; and after a failed start with
// the viewer's own files, the way back to the site's show.
//
// With TAVIK_SHOTS set, screenshots of the menu and of the gauge at 83 % go
// there (menu-ENGINE-FONT.png, gauge-ENGINE-PERCENT.png), to be looked at.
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

  // At 36 of 43 steps (83 %) the bar covers the whole percentage; at 21
  // (48 %) its end runs through it.
  for (const [steps, percent, split] of [[36, '83%', false], [21, '48%', true]]) {
    test(`the gauge at ${percent}: its percentage white where the bar covers it, red where it does not`, async () => {
      const { page } = await h.OpenPage(session, { before: HoldLoadingAt, beforeArgs: [steps] });
      await h.AnswerMenu(page);
      await page.waitForFunction((n) => document.querySelector('#loading .gauge').dataset.progress === n, {},
        String(steps));
      await h.Delay(200);
      await Shot(page, '#loading', `gauge-${engine}-${percent.replace('%', '')}`);
      const [texts, colours, barWidth, gaugeWidth] = await page.evaluate(() => {
        const gauge = document.querySelector('#loading .gauge');
        const percents = Array.from(gauge.querySelectorAll('.percent'));
        return [percents.map((p) => p.textContent), percents.map((p) => getComputedStyle(p).color),
          gauge.querySelector('.bar').getBoundingClientRect().width, gauge.clientWidth];
      });
      assert.deepEqual([texts, colours], [[percent, percent], ['rgb(255, 0, 0)', 'rgb(255, 255, 255)']]);
      assert.ok(Math.abs(barWidth - gaugeWidth * steps / 43) < 1, `${barWidth} of ${gaugeWidth}`);
      // The text's pixels as shown: white left of the bar's end, red right
      // of it.
      const shot = await (await page.$('#loading .gauge')).screenshot({ encoding: 'base64' });
      const text = await h.InPngPixels(page, [shot], ([{ pixels, width, height }], end) => {
        const count = { white: 0, red: 0 };
        for (let y = 0; y < height; ++y) {
          for (let x = 0; x < width; ++x) {
            const i = 4 * (y * width + x);
            const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
            if (x < end - 2 && r > 200 && g > 200 && b > 200) ++count.white;
            if (x > end + 2 && r > 200 && g < 60 && b < 60) ++count.red;
          }
        }
        return count;
      }, Math.round(barWidth));
      assert.ok(text.white > 5, JSON.stringify(text));
      assert.equal(text.red > 5, split, JSON.stringify(text));
      await page.close();
    });
  }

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
