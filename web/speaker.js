'use strict';
// The page's audio worklet: plays the song the program's worker renders
// ahead of time. The worker sends chunks of interleaved stereo over the
// port it is given; for each chunk the worklet tells the worker the context
// time it began to play it at, and it counts the render quanta it had
// nothing (or not enough) to play for and tells the page; so it does,
// twice a second, with the least it held after a quantum (the worker's
// lead at its lowest).
//
// Nothing here waits for the page's thread: the chunks come straight from
// the worker.
class SongSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;  // frames of chunks[0] played
    this.started = false;
    this.stopped = false;
    this.underruns = 0;
    this.queued = 0;  // frames held, not played
    this.lowest = Infinity;
    this.quanta = 0;
    this.feed = null;
    this.port.onmessage = (event) => {
      if (event.data.feed) {
        this.feed = event.data.feed;
        this.feed.onmessage = (message) => {
          this.chunks.push(message.data);
          this.queued += message.data.samples.length / 2;
        };
      }
      if (event.data.stop) this.stopped = true;
    };
  }

  Report() {
    this.port.postMessage({ underruns: this.underruns, lowestMs: (this.lowest * 1000) / sampleRate });
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    let i = 0;
    while (i < left.length && this.chunks.length > 0) {
      const { frame, samples } = this.chunks[0];
      if (this.offset === 0) {
        this.feed.postMessage({ frame, at: (currentFrame + i) / sampleRate });
        this.started = true;
      }
      const count = Math.min(left.length - i, samples.length / 2 - this.offset);
      for (let k = 0, s = 2 * this.offset; k < count; ++k, s += 2) {
        left[i + k] = samples[s];
        right[i + k] = samples[s + 1];
      }
      i += count;
      this.offset += count;
      this.queued -= count;
      if (this.offset * 2 === samples.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    // The rest of the quantum stays silent.
    if (i < left.length && this.started && !this.stopped) {
      ++this.underruns;
      this.Report();
    }
    // The lowest from the first half second on: the worker fills the lead
    // up over its first frames.
    if (this.started && !this.stopped) {
      const halfSecond = Math.round(sampleRate / left.length / 2);
      if (++this.quanta > halfSecond) this.lowest = Math.min(this.lowest, this.queued);
      if (this.quanta % halfSecond === 0) this.Report();
    }
    return !this.stopped;
  }
}

registerProcessor('song-speaker', SongSpeaker);
