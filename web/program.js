'use strict';
// The program's worker: it loads the WebAssembly build of the show
// (tavik.js) while the page shows its menu, and on the page's word runs the
// show: the loading, the frame routine once per display refresh,
// drawn straight into the page's canvas (handed over to the worker), and the
// song rendered ahead of time for the page's audio worklet. Nothing the
// program computes or draws runs on the page's thread.
//
// From the page: start (the program's facts, the menu's answer, the files
// to read, the canvas, the audio rate, the port to the worklet and the
// sound's offset), silent (the page's sound did not start after all), key,
// active, stamp (the audio clock's output timestamp).
// To the page: ready (the module is compiled), loading, loading-max, step,
// loaded, show, cursor, presented (the frames drawn and the refreshes
// missed so far, and the median and worst time a frame took to compose and
// present, now and then), message, print, end (the exit code).
importScripts('tavik.js');

// Song frames go to the worklet kChunkFrames at a time. What the worker
// has sent and the worklet not played yet is at least kUrgentSeconds,
// whatever that costs the frame at hand, and is topped up towards
// kAheadSeconds by kTopUpChunks a call. A worker that falls behind (a long
// frame, a machine busy with other work) then has most of a second before
// the worklet runs dry, and no single frame pays for filling all of it.
// The lead costs nothing else: the heard place counts what is queued.
const kChunkFrames = 2048;
const kUrgentSeconds = 0.25;
const kAheadSeconds = 1;
const kTopUpChunks = 2;

let program = null;
let facts = null;
let ended = false;
// The page's visibility as it last told it, for a start that comes later.
let active = true;
// The page's canvas, the frames drawn into it and the display refreshes
// that brought none: a refresh the frame routine let pass shows as a longer
// gap between two animation frames, counted in refresh periods (the
// shortest gap seen).
let screen = null;
const frames = { drawn: 0, missed: 0, last: 0, period: Infinity };
// How often the page hears the counts.
const kPresentedEvery = 15;
// How long each frame took to compose and present, in milliseconds: a
// count per hundredth of a millisecond (the last bin takes everything from
// 100 ms on) gives the median at once however long the show has run, and
// the worst is kept as it was.
const compositions = {
  kBinMs: 0.01,
  bins: new Uint32Array(10000),
  count: 0,
  worst: 0,
  Add(ms) {
    this.bins[Math.min(this.bins.length - 1, Math.floor(ms / this.kBinMs))] += 1;
    this.count += 1;
    this.worst = Math.max(this.worst, ms);
  },
  // The middle of the bin that holds the middle frame, never above the
  // worst.
  Median() {
    let seen = 0;
    for (let i = 0; i < this.bins.length; ++i) {
      seen += this.bins[i];
      if (2 * seen > this.count) return Math.min((i + 0.5) * this.kBinMs, this.worst);
    }
    return 0;
  },
};
// The page's audio: the rate, the port to the worklet, the output timestamp
// (context time and the wall-clock time it was taken at, in ms).
let sound = null;
let stamp = null;
// How much later than the audio clock says the viewer hears the sound, in
// seconds: the pictures follow the place heard that much before.
let audioOffset = 0;
let playedFrame = 0;
let started = false;
let silenced = false;

const Post = (message, transfer = []) => postMessage(message, transfer);

function End(exitCode) {
  if (ended) return;
  ended = true;
  Post({ type: 'end', exitCode });
}

// Runs a call into the program; a halt unwinds the program through here.
function Call(run) {
  if (ended) return undefined;
  try {
    return run();
  } catch (e) {
    if (ended) return undefined;
    throw e;
  }
}

// What the program calls (Module.page).
const services = {
  ShowLoading: (text) => Post({ type: 'loading', text }),
  SetLoadingMax: (max) => Post({ type: 'loading-max', max }),
  StepLoading: (text) => Post({ type: 'step', text }),
  CloseLoading: () => Post({ type: 'loaded' }),
  ShowCursor: (show) => Post({ type: 'cursor', show }),
  // pixels: the frame in canvas byte order, a view of the program's memory.
  Present: (pixels) => {
    screen.putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length),
      facts.width, facts.height), 0, 0);
    // The first frame at once: the page times it.
    if (++frames.drawn % kPresentedEvery === 0 || frames.drawn === 1) {
      Post({ type: 'presented', frames: frames.drawn, missed: frames.missed,
             composeMedian: compositions.Median(), composeWorst: compositions.worst });
    }
  },
  Composed: (milliseconds) => compositions.Add(milliseconds),
  ShowMessage: (caption, text) => Post({ type: 'message', caption, text }),
  Halt: (exitCode) => End(exitCode),
  // The context time of the sample heard now, carried on from the page's
  // last output timestamp by the wall clock (the page may be busy), less
  // what the viewer's output adds that the browser does not report.
  HeardTime: () => (stamp ?
    stamp.contextTime + (performance.timeOrigin + performance.now() - stamp.at) / 1000 - audioOffset : 0),
};

// Keeps the worklet ahead of what it plays. The pictures never run past
// what was rendered, so a negative offset (the pictures before the sound
// the browser reports) needs that much more.
function FeedSound() {
  if (!sound || ended) return;
  const lead = Math.max(0, -audioOffset) * sound.rate;
  const urgent = sound.rate * kUrgentSeconds + lead;
  const full = sound.rate * kAheadSeconds + lead;
  for (let topUp = kTopUpChunks; ;) {
    const queued = program._WebRenderedFrames() - playedFrame;
    if (queued >= full || (queued >= urgent && topUp-- <= 0)) return;
    const frame = program._WebRenderedFrames();
    const at = Call(() => program._WebRenderSound(kChunkFrames));
    if (!at) return;
    const samples = new Float32Array(kChunkFrames * 2);
    samples.set(program.HEAPF32.subarray(at >> 2, (at >> 2) + samples.length));
    sound.port.postMessage({ frame, samples }, [samples.buffer]);
  }
}

function Frame(now) {
  if (ended) return;
  if (frames.last > 0) {
    const gap = now - frames.last;
    if (gap > 4) frames.period = Math.min(frames.period, gap);
    frames.missed += Math.max(0, Math.round(gap / frames.period) - 1);
  }
  frames.last = now;
  FeedSound();
  if (Call(() => program._WebTimerTick())) {
    Call(() => program._WebFinish());
    End(0);
    return;
  }
  requestAnimationFrame(Frame);
}

// files: name -> the viewer's File, the site's ArrayBuffer, or null.
async function Start({ facts: given, answers, files, canvas, rate, feed, from, audioOffsetMs }) {
  facts = given;
  audioOffset = audioOffsetMs / 1000;
  screen = canvas.getContext('2d', { alpha: false });
  for (const name of [facts.archive, facts.song]) {
    const bytes = files[name] instanceof Blob ? await files[name].arrayBuffer() : files[name];
    // A missing file stays missing: the program reports it.
    if (bytes) program.FS.writeFile(name, new Uint8Array(bytes));
  }
  if (feed && !silenced) {
    sound = { rate, port: feed };
    feed.onmessage = (event) => {
      playedFrame = event.data.frame;
      Call(() => program._WebSoundPlayed(event.data.frame, event.data.at));
      FeedSound();
    };
  }
  started = true;
  Call(() => program.ccall('WebStart', null, ['number', 'number', 'string'], [answers, sound ? rate : 0, from]));
  if (ended) return;
  if (!active) Call(() => program._WebSetActive(0));
  Post({ type: 'show' });
  requestAnimationFrame(Frame);
}

onmessage = (event) => {
  const message = event.data;
  switch (message.type) {
    case 'start': loaded.then(() => Start(message)).catch(Fail); break;
    case 'key': if (started) Call(() => program._WebKeyDown(message.key)); break;
    case 'active':
      // A hidden page has no refreshes to miss.
      frames.last = 0;
      active = message.active;
      if (started) Call(() => program._WebSetActive(active ? 1 : 0));
      break;
    case 'stamp': stamp = message; break;
    case 'silent':
      sound = null;
      silenced = true;
      if (started) Call(() => program._WebSilence());
      break;
    default: break;
  }
};

function Fail(error) {
  console.error(error);
  End(1);
}

const loaded = createTavik({
  page: services,
  print: (line) => Post({ type: 'print', line }),
  printErr: (line) => Post({ type: 'print', line, error: true }),
}).then((instance) => {
  program = instance;
  Post({ type: 'ready' });
});
loaded.catch(Fail);
