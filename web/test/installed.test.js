'use strict';
// The page as an installed app, in both browser engines: the manifest and
// its icons, favicon.ico, a second visit that plays with the server gone, a
// new build taking over whole, and the show on a touch screen (as large as
// a phone in landscape allows; two fingers end it as Escape does, a tap
// brings up a close control).
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { after, before, test } = require('node:test');

const h = require('./harness.js');

// The images an ICO file holds: [width, height, PNG signature?] each.
function IcoImages(bytes) {
  assert.equal(bytes.readUInt16LE(2), 1, 'an icon');
  return Array.from({ length: bytes.readUInt16LE(4) }, (_, i) => {
    const entry = 6 + 16 * i;
    const at = bytes.readUInt32LE(entry + 12);
    const size = bytes.readUInt32LE(entry + 8);
    assert.ok(at + size <= bytes.length);
    const png = bytes.subarray(at, at + 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    return [bytes[entry] || 256, bytes[entry + 1] || 256, png];
  });
}

// Waits until the keeper holds the site and is active.
const Kept = (page) => page.evaluate(async () => {
  const keeper = (await navigator.serviceWorker.ready).active;
  if (keeper.state === 'activating') await new Promise((resolve) => keeper.addEventListener('statechange', resolve));
  return keeper.state;
});

h.ForEachEngine('the installed page', (engine) => {
  let session;
  before(async () => { session = await h.OpenBrowser(engine); });
  after(async () => { if (session) await session.Close(); });

  test('the manifest names the app, its icons, full screen and landscape; favicon.ico answers', async () => {
    const { page } = await h.OpenPage(session);
    const found = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      const manifest = await (await fetch(link.href)).json();
      const icons = await Promise.all(manifest.icons.map(async (icon) => {
        const response = await fetch(new URL(icon.src, link.href));
        const bytes = new Uint8Array(await response.arrayBuffer());
        if (icon.type !== 'image/png') return [icon.sizes, response.status, bytes.length > 0];
        const picture = await createImageBitmap(new Blob([bytes], { type: icon.type }));
        return [icon.sizes, response.status, `${picture.width}x${picture.height}`];
      }));
      const favicon = await fetch('/favicon.ico');
      return {
        name: manifest.name, display: manifest.display, orientation: manifest.orientation, icons,
        favicon: [favicon.status, favicon.headers.get('content-type'), Array.from(new Uint8Array(await favicon.arrayBuffer()))],
      };
    });
    assert.deepEqual({ ...found, favicon: undefined }, {
      name: 'Tavik', display: 'fullscreen', orientation: 'landscape', favicon: undefined,
      icons: [['192x192', 200, '192x192'], ['512x512', 200, '512x512'], ['16x16 32x32 48x48', 200, true]],
    });
    const [status, type, bytes] = found.favicon;
    assert.deepEqual([status, type], [200, 'image/x-icon']);
    assert.deepEqual(IcoImages(Buffer.from(bytes)), [[16, 16, true], [32, 32, true], [48, 48, true]]);
    await page.close();
  });

  test('a second visit plays with the network gone', async () => {
    // A session of its own: its server goes away in the middle.
    const visit = await h.OpenBrowser(engine);
    try {
      const { page } = await h.OpenPage(visit);
      assert.equal(await Kept(page), 'activated');
      await new Promise((resolve) => visit.server.close(resolve));
      visit.server.closeAllConnections();
      await page.reload();
      await h.WaitForState(page, 'menu');
      assert.equal(await page.evaluate(() => fetch('/index.html', { cache: 'no-store' }).then((r) => r.status)), 200);
      await h.AnswerMenu(page);
      await h.WaitForState(page, 'show');
      await page.waitForFunction(() => TavikPage.Stats().frames > 30);
      await page.keyboard.press('Escape');
      assert.equal(await h.WaitForExit(page), 0);
      await page.close();
    } finally {
      await visit.browser.close();
    }
  });

  test('a new build takes over whole: every file of it, and the old build\'s files gone', async () => {
    // A copy of the site to build anew: page.css changes, the keeper is
    // sealed again with the new build's name.
    const siteDir = h.TempDir('site');
    fs.cpSync(h.site, siteDir, { recursive: true });
    fs.copyFileSync(path.join(__dirname, '..', 'keeper.js'), path.join(siteDir, 'keeper.js'));
    const Seal = () => execFileSync(process.execPath, [path.join(__dirname, '..', 'finish-site.js'), siteDir]);
    Seal();
    const visit = await h.OpenBrowser(engine, { siteDir });
    try {
      const { page } = await h.OpenPage(visit);
      assert.equal(await Kept(page), 'activated');
      const Build = () => page.evaluate(async () => ({
        caches: (await caches.keys()).filter((name) => name.startsWith('tavik-')),
        css: await (await fetch('page.css')).text(),
      }));
      const first = await Build();
      assert.equal(first.caches.length, 1);

      fs.appendFileSync(path.join(siteDir, 'page.css'), '/* the next build */\n');
      fs.copyFileSync(path.join(__dirname, '..', 'keeper.js'), path.join(siteDir, 'keeper.js'));
      Seal();
      // The next visit finds the new build; the page, untouched yet, lets it
      // take over and reloads into it.
      await page.reload();
      await page.waitForFunction(async (old) => {
        const names = (await caches.keys()).filter((name) => name.startsWith('tavik-'));
        return names.length === 1 && names[0] !== old && navigator.serviceWorker.controller !== null;
      }, { timeout: 30000, polling: 200 }, first.caches[0]);
      await h.WaitForState(page, 'menu');
      const second = await Build();
      assert.ok(second.css.endsWith('/* the next build */\n'));
      assert.notDeepEqual(second.caches, first.caches);
      await page.close();
    } finally {
      await visit.Close();
    }
  });

  test('on a touch screen a tap brings up the close control, and two fingers end the show', async () => {
    const { page } = await h.OpenPage(session);
    await h.AnswerMenu(page);
    await h.WaitForState(page, 'show');
    // A phone held in landscape: the show as large as the screen allows.
    await page.setViewport({ width: 844, height: 390 });
    assert.deepEqual(await page.$eval('#screen', (canvas) => {
      const box = canvas.getBoundingClientRect();
      return [Math.round(box.width), Math.round(box.height)];
    }), [520, 390]);
    await page.setViewport({ width: 800, height: 600 });
    const close = () => page.$eval('#close-show', (control) => getComputedStyle(control).opacity);
    assert.equal(await close(), '0');
    await page.touchscreen.tap(400, 300);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('#close-show')).opacity === '1');
    const first = await page.touchscreen.touchStart(300, 300);
    const second = await page.touchscreen.touchStart(500, 300);
    await first.end();
    await second.end();
    assert.equal(await h.WaitForExit(page), 0);
    await page.close();
  });

  test('the close control ends the show', async () => {
    const { page } = await h.OpenPage(session);
    await h.AnswerMenu(page);
    await h.WaitForState(page, 'show');
    await page.touchscreen.tap(400, 300);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('#close-show')).opacity === '1');
    const box = await (await page.$('#close-show')).boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await h.WaitForExit(page), 0);
    await page.close();
  });
});
