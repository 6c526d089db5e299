'use strict';
// The page in both browser engines (headless): the start, the menu at once
// (also on a slow link), the loading gauge, the opening picture on the
// canvas, Escape and full screen, the end by itself with and without
// sound, the sound's offset, the sound kept fed while the worker and the
// page's thread are busy, no long task on the page's thread, and the
// messages of broken files, each compared with what the Linux program says
// for the same file.
//
// Firefox in a headless machine has no audio output: its audio context never
// runs, so there the page plays on the silent clock, and the tests that play
// sound in chromium check in Firefox that the silent clock took over.
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { after, before, test } = require('node:test');

const h = require('./harness.js');

// Differing pixels between the canvas as shown and a PNG frame of the
// capture: the page is made as large as the canvas, which then shows each
// pixel as one pixel of the screenshot.
async function CanvasDiffersFrom(page, pngFile) {
  const [width, height] = await page.$eval('#screen', (canvas) => [canvas.width, canvas.height]);
  await page.setViewport({ width, height });
  const shown = await (await page.$('#screen')).screenshot({ encoding: 'base64' });
  return h.InPngPixels(page, [shown, fs.readFileSync(pngFile).toString('base64')], ([a, b]) => {
    if (a.width !== b.width || a.height !== b.height) return `${a.width}x${a.height} against ${b.width}x${b.height}`;
    let differing = 0;
    for (let i = 0; i < a.pixels.length; i += 4) {
      if (a.pixels[i] !== b.pixels[i] || a.pixels[i + 1] !== b.pixels[i + 1] || a.pixels[i + 2] !== b.pixels[i + 2]) {
        ++differing;
      }
    }
    return differing;
  });
}

// Runs in the page before its scripts: takes the audio context away
// (unless `sound`), and keeps in window.longTasks the long tasks chromium's
// observer reports or, where there is none, the gaps between display
// refreshes over 50 ms.
function WatchTasks(sound) {
  if (!sound) {
    delete window.AudioContext;
    delete window.webkitAudioContext;
  }
  window.longTasks = [];
  if (PerformanceObserver.supportedEntryTypes.includes('longtask')) {
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
      .observe({ type: 'longtask', buffered: true });
    return;
  }
  let last = 0;
  const refresh = (now) => {
    if (last > 0 && now - last > 50 + 17) window.longTasks.push(now - last);
    last = now;
    requestAnimationFrame(refresh);
  };
  requestAnimationFrame(refresh);
}

// The tasks of the page's thread over 50 ms in a chromium trace: [wall
// clock, the thread's own time] in ms each. The page's renderer is the one
// that runs its worker.
function PageThreadTasksOver50Ms(trace) {
  const events = trace.traceEvents || trace;
  const threads = events.filter((e) => e.name === 'thread_name');
  const worker = threads.find((e) => e.args.name === 'DedicatedWorker thread');
  const main = threads.find((e) => e.pid === worker.pid && e.args.name === 'CrRendererMain');
  return events
    .filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X' &&
      e.name === 'ThreadControllerImpl::RunTask' && e.dur > 50000)
    .map((e) => [Math.round(e.dur / 1000), Math.round((e.tdur ?? e.dur) / 1000)]);
}

// Runs in the page before its scripts: keeps in window.shownMs how long the
// show ran from its first frame to the program's end.
function WatchShowTime() {
  let firstAt = 0;
  // The document has no element yet.
  new MutationObserver(() => {
    const { firstFrameMs, exit } = document.documentElement.dataset;
    if (!firstAt && firstFrameMs !== undefined) firstAt = performance.now();
    if (firstAt && exit !== undefined && window.shownMs === undefined) window.shownMs = performance.now() - firstAt;
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-first-frame-ms', 'data-exit'] });
}

// Sets the sound's offset in the menu as the viewer does; the field's value
// after.
const SetOffset = (page, value) => page.$eval('#audio-offset', (field, text) => {
  field.value = text;
  field.dispatchEvent(new Event('change'));
  return field.value;
}, value);

// Whether the page plays the song through its audio worklet (it reports
// underruns) or keeps time on the silent clock.
const Audible = (page) => page.evaluate(() => document.documentElement.dataset.underruns !== undefined);

h.ForEachEngine('the show in the page', (engine) => {
  let session;
  before(async () => { session = await h.OpenBrowser(engine); });
  after(async () => { if (session) await session.Close(); });

  test('menu, loading gauge, the opening picture, Escape', async () => {
    // From 3.06 s of the clock until the song leaves its first pattern the
    // screen is the opening picture itself; the Linux capture draws it for
    // a frame 4 s in, at row 40.
    const opening = h.CaptureTimeline('native', h.site, ['4000 0 40']);
    assert.equal(opening.status, 0, opening.stderr);
    const started = Date.now();
    const { page, consoleLines } = await h.OpenPage(session);
    const { menuMs } = await h.PageTimes(page);
    const labels = await page.$$eval('#start-menu label span, #start-menu .ok, #start-menu .version',
      (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(labels, [
      'Full screen (32 bit truecolor only!)', 'In window (32/24/16 bit modes)', 'low memory usage (at 64 Mb)',
      'Ok', ` Finale version${' '.repeat(47)}1 aug 2000`,
    ]);
    // Every value the gauge shows on its way, as the page paints them.
    await h.WatchGauge(page);
    await h.AnswerMenu(page);
    await h.WaitForState(page, 'show');
    const showMs = Date.now() - started;
    const steps = await h.GaugeSteps(page);
    assert.deepEqual(steps.slice(-41), Array.from({ length: 41 }, (_, i) => `${i + 1}/43`));

    await h.Delay(4500);
    assert.equal(await CanvasDiffersFrom(page, path.join(opening.out, 'frame_00000.png')), 0);

    const before = await page.evaluate(() => TavikPage.Stats());
    await h.Delay(2000);
    const stats = await page.evaluate(() => TavikPage.Stats());
    const fps = (stats.frames - before.frames) / 2;
    // The state shows how long the frames took to compose and present: some
    // frame took time (Firefox's clock in a worker ticks in whole
    // milliseconds, so most frames there may read 0), the median no more than
    // the worst, and no frame longer than the show has run.
    const { composeMedian, composeWorst } = await page.evaluate(() => ({ ...document.documentElement.dataset }));
    const [median, worst] = [Number(composeMedian), Number(composeWorst)];
    assert.ok(worst > 0 && median >= 0 && median <= worst && worst < Date.now() - started,
      `${composeMedian} ${composeWorst}`);
    console.log(`${engine}: menu ${menuMs} ms after the navigation, show after ${showMs} ms, ${fps} frames per second, ` +
                `composing a frame ${composeMedian} ms (median), ${composeWorst} ms (worst)`);
    assert.ok(fps > 20, `${fps} frames per second`);
    // Goal: 500 ms; only far beyond it is a fault (a busy machine).
    assert.ok(menuMs < 2000, `menu after ${menuMs} ms`);

    await page.keyboard.press('Escape');
    assert.equal(await h.WaitForExit(page), 0);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.state), 'end');
    assert.ok(consoleLines.includes('Tavik: exit code 0'), consoleLines.join('\n'));
    // The browser's first page pays for its own start; a reload does not.
    await page.reload();
    const again = (await h.PageTimes(page)).menuMs;
    console.log(`${engine}: menu ${again} ms after a reload`);
    assert.ok(again < 2000, `menu after ${again} ms`);
    await page.close();
  });

  // On a slow link the menu comes before the module does, and the module,
  // the archive and the song arrive while the viewer reads it: chromium's
  // network emulation (no cache) at 10 Mbit/s and 40 ms, a viewer who takes
  // 10 s to answer. Goals: the menu within 1 s of the navigation, the
  // show's first frame within 2 s of "Ok"; only far beyond them is a fault.
  test('on a 10 Mbit/s link the menu comes at once and the show soon after "Ok"', {
    skip: engine !== 'chromium' && 'no network emulation here',
  }, async () => {
    const page = await session.browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    const network = await page.createCDPSession();
    await network.send('Network.enable');
    await network.send('Network.setCacheDisabled', { cacheDisabled: true });
    await network.send('Network.emulateNetworkConditions', {
      offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8,
    });
    await page.goto(session.url);
    await h.WaitForState(page, 'menu');
    const { menuMs } = await h.PageTimes(page);
    await page.waitForFunction(() => performance.now() > 10000, { timeout: 30000, polling: 100 });
    const { moduleMs } = await h.PageTimes(page);
    await h.AnswerMenu(page);
    await page.waitForFunction(() => document.documentElement.dataset.firstFrameMs !== undefined, { timeout: 30000 });
    const { firstFrameMs } = await h.PageTimes(page);
    console.log(`${engine} at 10 Mbit/s and 40 ms: menu ${menuMs} ms after the navigation, the module ready ` +
      `after ${moduleMs} ms, the first frame ${firstFrameMs} ms after "Ok"`);
    assert.ok(menuMs < moduleMs, `the menu after ${menuMs} ms, the module after ${moduleMs} ms`);
    assert.ok(menuMs < 3000 && firstFrameMs < 6000, `${menuMs} ms, ${firstFrameMs} ms`);
    await page.keyboard.press('Escape');
    assert.equal(await h.WaitForExit(page), 0);
    await network.detach();
    await page.close();
  });

  test('full screen through the browser, left by Escape', async () => {
    const { page } = await h.OpenPage(session);
    await h.AnswerMenu(page, { fullScreen: true });
    await h.WaitForState(page, 'show');
    assert.equal(await page.evaluate(() => document.fullscreenElement === document.documentElement), true);
    await page.waitForFunction(() => document.querySelector('#screen').classList.contains('no-cursor'));
    await page.keyboard.press('Escape');
    assert.equal(await h.WaitForExit(page), 0);
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.close();
  });

  // A short song reaches position 34 in about 22 s; the show then ends by
  // itself. With sound in normal mode, and without an audio context (the
  // silent clock) in low-memory mode. In chromium the sound plays through
  // the worklet; in Firefox (no audio output) the silent clock takes over
  // by itself.
  //
  // On the way, no task on the page's thread over 50 ms from the menu's
  // first paint to the end. Chromium's long-task observer reports the tasks
  // that took over 50 ms of the wall clock; on a busy machine that includes
  // time the machine gave to other processes, so chromium's trace of the
  // same run says how long the page's thread itself worked in each task,
  // and that is judged. Firefox has neither; there the gaps between display
  // refreshes over 50 ms are printed for the record, not judged.
  for (const { sound, lowMemory } of [{ sound: true, lowMemory: false }, { sound: false, lowMemory: true }]) {
    const mode = lowMemory ? 'low-memory' : 'normal';
    test(`ends by itself at position 34 ${sound ? 'with sound' : 'without an audio context'} in ${mode} mode, ` +
      'no long task on the way, and plays again', async () => {
      const { page } = await h.OpenPage(session, { before: WatchTasks, beforeArgs: [sound] });
      // From the menu's first paint on.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      await page.evaluate(() => { window.longTasks.length = 0; });
      const trace = path.join(h.TempDir('trace'), 'trace.json');
      if (engine === 'chromium') await page.tracing.start({ path: trace, categories: ['toplevel'] });
      await h.PickFiles(page, h.ShortSongFile());
      await h.AnswerMenu(page, { lowMemory });
      await h.WaitForState(page, 'show');
      const shownAt = Date.now();
      assert.equal(await h.WaitForExit(page, 90000), 0);
      const seconds = (Date.now() - shownAt) / 1000;
      // 34 patterns of 64 rows at 9.8 ms, and the four rows the pictures lag.
      assert.ok(seconds > 18 && seconds < 40, `ended after ${seconds} s`);
      assert.equal(await h.TextOf(page, '#end .end-text'), 'the end');
      assert.equal(await Audible(page), sound && engine === 'chromium');

      const stats = await page.evaluate(() => TavikPage.Stats());
      const longTasks = (await page.evaluate(() => window.longTasks)).map(Math.round);
      if (engine === 'chromium') {
        await page.tracing.stop();
        const worked = PageThreadTasksOver50Ms(JSON.parse(fs.readFileSync(trace, 'utf8')));
        console.log(`${engine}, ${mode}: ${stats.frames} frames, ${stats.missed} refreshes without a new frame, ` +
          `long tasks: [${longTasks.join(', ')}] ms, the page's thread working in them: ` +
          `[${worked.map(([wall, own]) => `${wall} ms: ${own}`).join(', ')}] ms`);
        assert.deepEqual(worked.filter(([, own]) => own > 50), []);
      } else {
        console.log(`${engine}, ${mode}: ${stats.frames} frames, ${stats.missed} refreshes without a new frame, ` +
          `refresh gaps: [${longTasks.join(', ')}] ms`);
      }
      assert.ok(stats.frames > 1000, `${stats.frames} frames`);

      await page.click('#play-again');
      await h.WaitForState(page, 'menu');
      await page.close();
    });
  }

  test('#from= in the address starts the show there, played off screen first; a wrong one is a usage error', async () => {
    const { page } = await h.OpenPage(session, { hash: '#from=12:32' });
    await h.WatchGauge(page);
    await h.AnswerMenu(page);
    await h.WaitForState(page, 'show');
    // The archive's steps (the gauge stops at 41 of 43, as it always has),
    // then the way to position 12 in 50.
    const steps = await h.GaugeSteps(page);
    assert.equal(steps.at(-1), '50/50', steps.join(' '));
    const loaded = steps.indexOf('41/43');
    assert.ok(loaded >= 0 && loaded < steps.indexOf('1/50'), steps.join(' '));
    await page.keyboard.press('Escape');
    assert.equal(await h.WaitForExit(page), 0);
    await page.close();

    // The program reads the address as it starts, after the menu.
    for (const [from, words] of [['34', "position 34 is past the show's end"], ['12:x', 'is not POSITION']]) {
      const wrong = await h.OpenPage(session, { hash: `#from=${from}` });
      await h.AnswerMenu(wrong.page);
      assert.equal(await h.WaitForExit(wrong.page), 64);
      assert.ok(wrong.consoleLines.some((line) => line.includes(words)), wrong.consoleLines.join('\n'));
      await wrong.page.close();
    }
  });

  // The sound's offset, as the viewer sets it in the menu: kept by the
  // browser over a reload, whole milliseconds within 1000 either way. It
  // moves the pictures against the sound: from position 33 of the short
  // song the show ends when the pictures reach position 34, about 0.7 s
  // after its first frame; a second later at +1000 ms, at once at -1000 ms.
  // Firefox here has no audio output, and the silent clock has nothing to
  // be offset against.
  test('the sound\'s offset: kept over a reload, within 1000 ms either way, and the pictures follow it', async () => {
    const { page } = await h.OpenPage(session);
    assert.equal(await page.$eval('#audio-offset', (field) => field.value), '0');
    for (const [given, kept] of [['5000', '1000'], ['-1500', '-1000'], ['', '0'], ['120.4', '120']]) {
      assert.equal(await SetOffset(page, given), kept, given);
    }
    await page.reload();
    await h.WaitForState(page, 'menu');
    assert.equal(await page.$eval('#audio-offset', (field) => field.value), '120');
    await page.close();

    if (engine === 'chromium') {
      const song = h.ShortSongFile();
      const shownMs = {};
      for (const offset of [0, 1000, -1000]) {
        const run = await h.OpenPage(session, { hash: '#from=33', before: WatchShowTime });
        await SetOffset(run.page, String(offset));
        await h.PickFiles(run.page, song);
        await h.AnswerMenu(run.page);
        assert.equal(await h.WaitForExit(run.page), 0);
        assert.equal(await Audible(run.page), true);
        shownMs[offset] = Math.round(await run.page.evaluate(() => window.shownMs));
        await run.page.close();
      }
      console.log(`${engine}: from position 33 to the end, the show ran ${shownMs[-1000]} ms at -1000 ms, ` +
        `${shownMs[0]} ms at 0, ${shownMs[1000]} ms at +1000 ms`);
      assert.ok(shownMs[1000] - shownMs[0] > 600 && shownMs[1000] - shownMs[0] < 1600, JSON.stringify(shownMs));
      assert.ok(shownMs[-1000] < shownMs[0] - 200, JSON.stringify(shownMs));
    }
    const last = await h.OpenPage(session);
    await last.page.evaluate(() => localStorage.clear());
    await last.page.close();
  });

  // The calibration: clicks with a flash, the arrow keys move the flash,
  // Return keeps the offset and Escape leaves it. Without sound (Firefox
  // here) it says so, and the keys still set the offset.
  test('the offset\'s calibration: the arrows move the flash, Return keeps it, Escape leaves it', async () => {
    const { page } = await h.OpenPage(session);
    const Offset = () => page.$eval('#audio-offset', (field) => field.value);
    await SetOffset(page, '0');
    await page.click('#calibrate');
    await h.WaitForState(page, 'calibration');
    if (engine === 'chromium') {
      await page.waitForFunction(() => document.querySelector('#calibration').classList.contains('flashing'));
    } else {
      await page.waitForSelector('#calibration .no-sound:not([hidden])', { timeout: 10000 });
    }
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowLeft']) await page.keyboard.press(key);
    await page.keyboard.down('Shift');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.up('Shift');
    assert.equal(await h.TextOf(page, '#calibration .offset'), 'Sound heard later by 21 ms');
    await page.keyboard.press('Enter');
    await h.WaitForState(page, 'menu');
    assert.equal(await Offset(), '21');
    await page.click('#calibrate');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Escape');
    await h.WaitForState(page, 'menu');
    assert.equal(await Offset(), '21');
    await page.reload();
    await h.WaitForState(page, 'menu');
    assert.equal(await Offset(), '21');
    await page.evaluate(() => localStorage.clear());
    await page.close();
  });

  // The worker falls behind: in a copy of the site its worker works 400 ms
  // without a break every second (a long frame, a machine busy with other
  // work), and meanwhile the page's thread is blocked for 300 ms now and
  // then. The worklet must never run dry: the worker's lead is larger than
  // such a stall.
  test('the sound stays fed while the worker and the page\'s thread are busy', async () => {
    const siteDir = h.TempDir('site');
    fs.cpSync(h.site, siteDir, { recursive: true });
    fs.rmSync(path.join(siteDir, 'program.js.gz'), { force: true });
    const busy = 'setInterval(() => { const until = performance.now() + 400; while (performance.now() < until); }, 1000);\n';
    fs.writeFileSync(path.join(siteDir, 'program.js'), busy + fs.readFileSync(path.join(h.site, 'program.js'), 'utf8'));
    const slow = await h.OpenBrowser(engine, { siteDir });
    try {
      const { page } = await h.OpenPage(slow);
      await h.AnswerMenu(page);
      await h.WaitForState(page, 'show');
      const framesBefore = (await page.evaluate(() => TavikPage.Stats())).frames;
      for (let i = 0; i < 6; ++i) {
        await page.evaluate(() => {
          const until = performance.now() + 300;
          while (performance.now() < until) { /* the page's thread is busy */ }
        });
        await h.Delay(400);
      }
      // The show went on: the worker kept drawing between its stalls.
      const frames = (await page.evaluate(() => TavikPage.Stats())).frames - framesBefore;
      const { underruns, soundLowestMs } = await page.evaluate(() => ({ ...document.documentElement.dataset }));
      console.log(`${engine}, the worker and the page's thread busy: ${frames} frames in 4.2 s, ` +
        (underruns === undefined ? 'the silent clock' : `${underruns} quanta without sound, the worklet's ` +
          `lead at its lowest ${soundLowestMs} ms`));
      assert.ok(frames > 30, `${frames} frames`);
      if (engine === 'chromium') {
        assert.equal(underruns, '0');
      } else {
        // No audio output here: the silent clock, which has nothing to starve.
        assert.equal(await Audible(page), false);
      }
      await page.keyboard.press('Escape');
      assert.equal(await h.WaitForExit(page), 0);
      await page.close();
    } finally {
      await slow.Close();
    }
  });

  test('a song the sound library refuses ends the start with its error line and exit code 3', async () => {
    const song = path.join(h.TempDir('song'), 'not-a-song.xm');
    fs.writeFileSync(song, 'not a module\n'.repeat(40));
    const { page, consoleLines } = await h.OpenPage(session);
    await h.PickFiles(page, song);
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
  };
}

// The Linux program's message for an archive (null: none at all).
function LinuxMessage(bytes) {
  const dataDir = h.TempDir('archive');
  if (bytes) fs.writeFileSync(path.join(dataDir, 'Tavik.res'), bytes);
  const native = h.CaptureTimeline('native', dataDir, ['1 0 0']);
  assert.equal(native.status, 2);
  return { dataDir, expected: native.stderr.trim().split('\n') };
}

async function ShowsMessage(page, expected) {
  assert.equal(await h.WaitForExit(page), 2);
  await page.waitForSelector('#message[open]');
  assert.deepEqual([await h.TextOf(page, '#message .text')], expected);
}

h.ForEachEngine('broken archives', (engine) => {
  let session;
  before(async () => { session = await h.OpenBrowser(engine); });
  after(async () => { if (session) await session.Close(); });

  for (const [name, bytes] of Object.entries(BrokenArchives())) {
    test(name, async () => {
      const { dataDir, expected } = LinuxMessage(bytes);
      const { page } = await h.OpenPage(session);
      await h.PickFiles(page, path.join(dataDir, 'Tavik.res'));
      await h.AnswerMenu(page);
      await ShowsMessage(page, expected);
      await page.close();
    });
  }

  test('no archive at all', async () => {
    const { expected } = LinuxMessage(null);
    const bare = await h.OpenBrowser(engine, { hidden: ['Tavik.res'] });
    try {
      const { page } = await h.OpenPage(bare);
      await h.AnswerMenu(page);
      await ShowsMessage(page, expected);
    } finally {
      await bare.Close();
    }
  });
});
