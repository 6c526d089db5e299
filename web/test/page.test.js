'use strict';
// The page in a real browser (Debian's chromium, headless): the start, the
// loading gauge, the opening picture on the canvas, Escape and full screen,
// the end by itself with and without sound, and the messages of broken
// files, each compared with what the Linux program says for the same file.
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { after, before, describe, test } = require('node:test');

const h = require('./harness.js');

let session;
before(async () => { session = await h.OpenBrowser(); });
after(async () => { if (session) await session.Close(); });

// Differing pixels between the canvas and a PNG frame of the capture,
// compared in the page (the browser decodes the PNG losslessly).
async function CanvasDiffersFrom(page, pngFile) {
  const png = fs.readFileSync(pngFile).toString('base64');
  return page.evaluate(async (data) => {
    const picture = new Image();
    picture.src = `data:image/png;base64,${data}`;
    await picture.decode();
    const scratch = document.createElement('canvas');
    scratch.width = 640;
    scratch.height = 480;
    const context = scratch.getContext('2d');
    context.drawImage(picture, 0, 0);
    const expected = context.getImageData(0, 0, 640, 480).data;
    const shown = document.querySelector('#screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    let differing = 0;
    for (let i = 0; i < shown.length; i += 4) {
      if (shown[i] !== expected[i] || shown[i + 1] !== expected[i + 1] || shown[i + 2] !== expected[i + 2]) ++differing;
    }
    return differing;
  }, png);
}

describe('the show in the page', () => {
  test('menu, loading gauge, the opening picture, Escape', async () => {
    // From 3.06 s of the clock until the song leaves its first pattern the
    // screen is the opening picture itself; the Linux capture draws it for
    // a frame 4 s in, at row 40.
    const opening = h.CaptureTimeline('native', h.site, ['4000 0 40']);
    assert.equal(opening.status, 0, opening.stderr);
    const started = Date.now();
    const { page, consoleLines } = await h.OpenPage(session);
    const menuMs = Date.now() - started;
    const labels = await page.$$eval('#start-menu label span, #start-menu .ok, #start-menu .version',
      (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(labels, [
      'Full screen (32 bit truecolor only!)', 'In window (32/24/16 bit modes)', 'low memory usage (at 64 Mb)',
      'Ok', ` Finale version${' '.repeat(47)}1 aug 2000`,
    ]);
    // Every value the gauge shows on its way, as the page paints them.
    await page.evaluate(() => {
      window.gaugeSteps = [];
      const gauge = document.querySelector('#loading .gauge');
      new MutationObserver(() => window.gaugeSteps.push(`${gauge.dataset.progress}/${gauge.dataset.max}`))
        .observe(gauge, { attributes: true, attributeFilter: ['data-progress'] });
    });
    await h.AnswerMenu(page);
    await h.WaitForState(page, 'show');
    const showMs = Date.now() - started;
    const steps = await page.evaluate(() => window.gaugeSteps);
    assert.deepEqual(steps.slice(-41), Array.from({ length: 41 }, (_, i) => `${i + 1}/43`));

    await page.waitForTimeout(4500);
    assert.equal(await CanvasDiffersFrom(page, path.join(opening.out, 'frame_00000.png')), 0);

    const framesBefore = await page.evaluate(() => TavikPage.Frames());
    await page.waitForTimeout(2000);
    const fps = ((await page.evaluate(() => TavikPage.Frames())) - framesBefore) / 2;
    console.log(`page: menu after ${menuMs} ms, show after ${showMs} ms, ${fps} frames per second`);

    await page.keyboard.press('Escape');
    assert.equal(await h.WaitForExit(page), 0);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.state), 'end');
    assert.ok(consoleLines.includes('Tavik: exit code 0'), consoleLines.join('\n'));
    await page.close();
  });

  test('full screen through the browser, left by Escape', async () => {
    const { page } = await h.OpenPage(session);
    await h.AnswerMenu(page, { fullScreen: true });
    await h.WaitForState(page, 'show');
    assert.equal(await page.evaluate(() => document.fullscreenElement === document.documentElement), true);
    assert.equal(await page.evaluate(() => document.querySelector('#screen').classList.contains('no-cursor')), true);
    await page.keyboard.press('Escape');
    assert.equal(await h.WaitForExit(page), 0);
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.close();
  });

  // A short song reaches position 34 in about 22 s; the show then ends by
  // itself. Without an audio context the silent clock keeps the time.
  for (const sound of [true, false]) {
    test(`ends by itself at position 34 ${sound ? 'with sound' : 'on the silent clock'}, and plays again`, async () => {
      const work = h.TempDir('song');
      const song = path.join(work, 'short.xm');
      fs.writeFileSync(song, h.ShortSong());
      const before = sound ? undefined : () => { delete window.AudioContext; delete window.webkitAudioContext; };
      const { page } = await h.OpenPage(session, { before });
      await page.setInputFiles('#pick-files', song);
      await h.AnswerMenu(page, { lowMemory: true });
      await h.WaitForState(page, 'show');
      const shownAt = Date.now();
      assert.equal(await h.WaitForExit(page, 90000), 0);
      const seconds = (Date.now() - shownAt) / 1000;
      // 34 patterns of 64 rows at 9.8 ms, and the four rows the pictures lag.
      assert.ok(seconds > 18 && seconds < 40, `ended after ${seconds} s`);
      assert.equal(await page.textContent('#end .end-text'), 'the end');
      await page.click('#play-again');
      await h.WaitForState(page, 'menu');
      await page.close();
    });
  }

  test('#from= in the address starts the show there, played off screen first; a wrong one is a usage error', async () => {
    const { page } = await h.OpenPage(session, { hash: '#from=12:32' });
    await page.evaluate(() => {
      window.gaugeMax = [];
      const gauge = document.querySelector('#loading .gauge');
      new MutationObserver(() => window.gaugeMax.push(`${gauge.dataset.progress}/${gauge.dataset.max}`))
        .observe(gauge, { attributes: true, attributeFilter: ['data-progress'] });
    });
    await h.AnswerMenu(page);
    await h.WaitForState(page, 'show');
    // The archive's 43 steps, then the way to position 12 in 50.
    const steps = await page.evaluate(() => window.gaugeMax);
    assert.equal(steps.at(-1), '50/50', steps.join(' '));
    assert.ok(steps.includes('43/43'), steps.join(' '));
    await page.keyboard.press('Escape');
    assert.equal(await h.WaitForExit(page), 0);
    await page.close();

    for (const [from, words] of [['34', "position 34 is past the show's end"], ['12:x', 'is not POSITION']]) {
      const wrong = await h.OpenPage(session, { hash: `#from=${from}`, state: '' });
      assert.equal(await h.WaitForExit(wrong.page), 64);
      assert.ok(wrong.consoleLines.some((line) => line.includes(words)), wrong.consoleLines.join('\n'));
      await wrong.page.close();
    }
  });

  test('a song the sound library refuses ends the start with its error line and exit code 3', async () => {
    const work = h.TempDir('song');
    const song = path.join(work, 'not-a-song.xm');
    fs.writeFileSync(song, 'not a module\n'.repeat(40));
    const { page, consoleLines } = await h.OpenPage(session);
    await page.setInputFiles('#pick-files', song);
    await h.AnswerMenu(page);
    assert.equal(await h.WaitForExit(page), 3);
    assert.equal(consoleLines.filter((line) => line.startsWith('MIDAS error: ')).length, 1, consoleLines.join('\n'));
    await page.close();
  });
});

// ---- Broken archives: the page shows what the Linux program shows ----------

// Record offsets of the default archive: two blobs (tag, length, payload),
// then the first dot record (frame count, then length and bytes per frame).
function BrokenArchives() {
  const archive = fs.readFileSync(path.join(h.site, 'Tavik.res'));
  const firstDot = [0, 1].reduce((at) => at + 8 + archive.readInt32LE(at + 4), 0);
  const negativeFrames = Buffer.from(archive);
  negativeFrames.writeInt32LE(-1, firstDot);
  return {
    'cut inside the first picture': archive.subarray(0, 5000),
    'cut inside the first dot animation': archive.subarray(0, firstDot + 10),
    'a dot animation with a negative frame count': negativeFrames,
    'no archive at all': null,
  };
}

describe('broken archives', () => {
  for (const [name, bytes] of Object.entries(BrokenArchives())) {
    test(name, async () => {
      // The Linux program's message for the same file.
      const dataDir = h.TempDir('archive');
      if (bytes) fs.writeFileSync(path.join(dataDir, 'Tavik.res'), bytes);
      const native = h.CaptureTimeline('native', dataDir, ['1 0 0']);
      assert.equal(native.status, 2);
      const expected = native.stderr.trim().split('\n');

      const routes = bytes ? {} : { '**/Tavik.res': (route) => route.fulfill({ status: 404, body: '' }) };
      const { page } = await h.OpenPage(session, { routes });
      if (bytes) await page.setInputFiles('#pick-files', path.join(dataDir, 'Tavik.res'));
      await h.AnswerMenu(page);
      assert.equal(await h.WaitForExit(page), 2);
      await page.waitForSelector('#message[open]');
      assert.deepEqual([await page.textContent('#message .text')], expected);
      await page.close();
    });
  }
});
