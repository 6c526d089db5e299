'use strict';
// The same frames: the show's core compiled to WebAssembly writes the very
// PNG files the Linux build writes, for the whole show on one timeline, in
// both modes. The timeline is the Linux capture's at 5 frames a second
// (about 1,310 frames), written out by it and replayed by both. Both compute
// every frame; TAVIK_WEB_EVERY (default 25) says which to write and compare,
// 1 for all of them.
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');

const h = require('./harness.js');

function CompareFolders(expectedDir, actualDir) {
  const expected = fs.readdirSync(expectedDir).sort();
  const actual = fs.readdirSync(actualDir).sort();
  const differing = expected.filter((name) => actual.includes(name) &&
    !fs.readFileSync(path.join(expectedDir, name)).equals(fs.readFileSync(path.join(actualDir, name))));
  return { frames: expected.length, differing, missing: expected.filter((n) => !actual.includes(n)),
    extra: actual.filter((n) => !expected.includes(n)) };
}

const every = process.env.TAVIK_WEB_EVERY || '25';
const work = h.TempDir('frames');
const timeline = path.join(work, 'show.timeline');

test('the Linux capture writes the whole show\'s timeline', () => {
  // Only the last position's frames are written: the timeline is the point.
  const result = h.RunCapture('native', ['--fps', '5', '--out', path.join(work, 'fps'), '--dir', h.site,
    '--from', '34', '--save-timeline', timeline]);
  assert.equal(result.status, 0, result.stderr);
  assert.ok(fs.readFileSync(timeline, 'utf8').split('\n').length > 1000);
});

for (const mode of ['normal', 'low-memory']) {
  test(`the Node.js capture gives the Linux capture's frames in ${mode} mode`, () => {
    const extra = mode === 'low-memory' ? ['--low-memory'] : [];
    const dirs = {};
    for (const which of ['native', 'web']) {
      dirs[which] = path.join(work, `${which}-${mode}`);
      const started = Date.now();
      const result = h.RunCapture(which, ['--timeline', timeline, '--out', dirs[which], '--dir', h.site,
        '--every', every, ...extra]);
      assert.equal(result.status, 0, result.stderr);
      console.log(`${which} capture, ${mode}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
    }
    const comparison = CompareFolders(dirs.native, dirs.web);
    console.log(`${mode}: ${comparison.frames} frames, ${comparison.differing.length} differ`);
    assert.ok(comparison.frames * Number(every) > 1000, `${comparison.frames} frames`);
    assert.deepEqual(comparison, { frames: comparison.frames, differing: [], missing: [], extra: [] });
  });
}
