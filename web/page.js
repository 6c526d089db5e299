'use strict';
// The page around the program: it lays out what the program asks for (the
// start menu, the loading window, the canvas, message boxes), plays the sound
// the program renders, drives the frame timer from the display's refresh,
// and keeps the run's state in the document: <html data-state="..."> is
// menu, loading, show or end, and data-exit holds the exit code once the
// program has ended (also written to the console).
//
// The program is the WebAssembly build of the show (tavik.js); it calls the
// functions of `Services` below and is driven through its exported Web*
// functions.
const TavikPage = (() => {
  const root = document.documentElement;
  const $ = (selector) => document.querySelector(selector);
  const sections = { menu: $('#start-menu'), loading: $('#loading'), show: $('#show'), end: $('#end') };
  const canvas = $('#screen');
  const context2d = canvas.getContext('2d', { alpha: false });
  const image = context2d.createImageData(canvas.width, canvas.height);
  // Frames presented since the page opened.
  let presented = 0;

  function SetState(state) {
    root.dataset.state = state;
    for (const [name, element] of Object.entries(sections)) element.hidden = name !== state;
  }

  // ---- The two files: the site's own, or the viewer's ----------------------

  const kArchiveName = 'Tavik.res';
  const kSongName = 'RirudIri.xm';
  // name -> Promise of the bytes, or of null when the site does not have it.
  const siteFiles = {};
  // name -> File the viewer dropped or picked; replaces the site's.
  const ownFiles = {};

  function FetchSiteFile(name) {
    siteFiles[name] = fetch(name)
      .then((response) => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null);
  }

  // A file whose name ends in .res is an archive; anything else is taken
  // for a song (the sound library tells the module formats apart itself).
  function TakeOwnFiles(fileList) {
    for (const file of fileList) ownFiles[/\.res$/i.test(file.name) ? kArchiveName : kSongName] = file;
    const names = [kArchiveName, kSongName].filter((n) => ownFiles[n]).map((n) => `${n}: ${ownFiles[n].name}`);
    $('#own-files-list').textContent = names.join(', ');
  }

  async function FileBytes(name) {
    if (ownFiles[name]) return new Uint8Array(await ownFiles[name].arrayBuffer());
    const bytes = await siteFiles[name];
    return bytes ? new Uint8Array(bytes) : null;
  }

  // ---- Sound ------------------------------------------------------------------

  // Made inside the click on "Ok": browsers start sound only after a gesture.
  // Null when the page cannot play sound.
  function OpenAudio() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return null;
    try {
      const audio = new AudioContextClass();
      audio.resume().catch(() => {});
      return audio;
    } catch (e) {
      return null;
    }
  }

  // The audio clock's output time in seconds: the context time of the sample
  // the listener hears now.
  function HeardTime(audio) {
    if (audio.getOutputTimestamp) {
      const stamp = audio.getOutputTimestamp();
      if (stamp.performanceTime > 0) return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    }
    return Math.max(0, audio.currentTime - (audio.outputLatency || 0) - (audio.baseLatency || 0));
  }

  // ---- One run of the program -------------------------------------------------

  let run = null;

  class Run {
    constructor(createProgram) {
      this.createProgram = createProgram;
      this.audio = null;
      this.processor = null;
      this.fullScreen = false;
      this.ended = false;
      this.frameRequest = 0;
      this.messages = [];
    }

    async Start() {
      this.program = await this.createProgram({
        page: this.Services(),
        print: (line) => console.log(line),
        printErr: (line) => console.error(line),
      });
      try {
        // #from=POSITION[:ROW] starts the show there, as tavik --from does.
        const from = new URLSearchParams(window.location.hash.slice(1)).get('from') || '';
        await this.program.ccall('WebStart', null, ['string'], [from], { async: true });
      } catch (e) {
        if (!this.ended) throw e;  // a halt unwinds the program through here
        return;
      }
      if (this.ended) return;
      SetState('show');
      this.Frame();
    }

    // The frame timer: one event per display refresh, with the milliseconds
    // since the previous one (the program carries the fractions).
    Frame() {
      if (this.ended) return;
      if (this.program._WebTimerTick()) {
        this.Finish();
        return;
      }
      this.frameRequest = requestAnimationFrame(() => this.Frame());
    }

    // The main form closed (Escape, or the song's end): the program tears
    // down as the desktop program does, then the page shows the end.
    Finish() {
      this.program._WebFinish();
      this.End(0);
    }

    End(exitCode) {
      if (this.ended) return;
      this.ended = true;
      cancelAnimationFrame(this.frameRequest);
      if (this.processor) this.processor.disconnect();
      if (this.audio) this.audio.close().catch(() => {});
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      root.dataset.exit = String(exitCode);
      console.log(`Tavik: exit code ${exitCode}`);
      $('.end-text').textContent = exitCode === 0 ? 'the end' : `The show stopped (exit code ${exitCode}).`;
      SetState('end');
    }

    KeyDown(key) {
      if (!this.ended && root.dataset.state === 'show') this.program._WebKeyDown(key);
    }

    // What the program calls.
    Services() {
      const self = this;
      return {
        // Bytes of physical memory, or 0 when the browser does not tell.
        MemoryBytes: () => (navigator.deviceMemory ? navigator.deviceMemory * 2 ** 30 : 0),

        // Shows the menu with the program's texts; resolves, after "Ok" and
        // once both files are in the program's file system, with bit 0 for
        // "Full screen" and bit 1 for the low-memory box.
        StartMenu: (texts, lowMemoryPreset) => new Promise((resolve) => {
          const menu = sections.menu;
          const [fullItem, windowItem] = menu.querySelectorAll('input[name=mode]');
          fullItem.nextElementSibling.textContent = texts.fullScreen;
          windowItem.nextElementSibling.textContent = texts.window;
          menu.querySelector('.check span').textContent = texts.lowMemory;
          menu.querySelector('.ok').textContent = texts.ok;
          menu.querySelector('.version').textContent = texts.version;
          fullItem.checked = true;
          menu.elements['low-memory'].checked = lowMemoryPreset;
          SetState('menu');
          menu.querySelector('.ok').focus();
          const answer = async (event) => {
            event.preventDefault();
            menu.removeEventListener('submit', answer);
            menu.removeEventListener('keydown', keys);
            const fullScreen = fullItem.checked;
            const lowMemory = menu.elements['low-memory'].checked;
            // Both need the click itself.
            if (fullScreen && root.requestFullscreen) {
              self.fullScreen = true;
              root.requestFullscreen({ navigationUI: 'hide' }).catch(() => { self.fullScreen = false; });
            }
            self.audio = OpenAudio();
            for (const name of [kArchiveName, kSongName]) {
              const bytes = await FileBytes(name);
              // A missing file stays missing: the program reports it.
              if (bytes) self.program.FS.writeFile(name, bytes);
            }
            resolve((fullScreen ? 1 : 0) | (lowMemory ? 2 : 0));
          };
          // The desktop menu's keys: Return is "Ok", the arrows pick the
          // display mode, space toggles the low-memory box.
          const keys = (event) => {
            if (event.key === 'ArrowUp' || event.key === 'ArrowLeft') fullItem.checked = true;
            else if (event.key === 'ArrowDown' || event.key === 'ArrowRight') windowItem.checked = true;
            else if (event.key === ' ') menu.elements['low-memory'].checked = !menu.elements['low-memory'].checked;
            else if (event.key === 'Enter') { answer(event); return; }
            else return;
            event.preventDefault();
          };
          menu.addEventListener('submit', answer);
          menu.addEventListener('keydown', keys);
        }),

        ShowLoading: (text) => {
          $('#loading .shadow').textContent = text;
          $('#loading .red').textContent = text;
          $('#loading .current').textContent = '';
          self.gauge = { progress: 0, max: 100 };
          self.ShowGauge();
          SetState('loading');
        },
        SetLoadingMax: (max) => { self.gauge.max = max; self.ShowGauge(); },
        // Resolves once the browser has painted the step (at the next display
        // refresh; a hidden page paints nothing and goes on at once).
        StepLoading: (text) => new Promise((resolve) => {
          self.gauge.progress += 1;
          $('#loading .current').textContent = text;
          self.ShowGauge();
          if (document.hidden) setTimeout(resolve, 0); else requestAnimationFrame(() => resolve());
        }),
        CloseLoading: () => SetState('starting'),

        ShowCursor: (show) => canvas.classList.toggle('no-cursor', !show),

        // rgba: address of 640 x 480 pixels in canvas byte order.
        Present: (rgba) => {
          image.data.set(self.program.HEAPU8.subarray(rgba, rgba + image.data.length));
          context2d.putImageData(image, 0, 0);
          ++presented;
        },

        // A message box: one at a time, in the order they came.
        ShowMessage: (caption, text) => {
          self.messages.push({ caption, text });
          if (self.messages.length === 1) self.NextMessage();
        },

        Halt: (exitCode) => self.End(exitCode),

        // The sample rate the program is to render at, after starting the
        // sound; 0 when the page cannot play sound (no audio output, or the
        // browser kept it suspended), and the program keeps time itself.
        StartSound: (framesPerBuffer) => {
          const audio = self.audio;
          if (!audio || audio.state !== 'running') {
            if (audio) audio.close().catch(() => {});
            self.audio = null;
            return 0;
          }
          // The processor asks for each buffer shortly before the moment it
          // plays (playbackTime), and the program records which song block
          // went where.
          const processor = audio.createScriptProcessor(framesPerBuffer, 0, 2);
          processor.onaudioprocess = (event) => {
            if (self.ended) return;
            const out = event.outputBuffer;
            const at = self.program._WebMixAudio(out.length, event.playbackTime);
            const samples = self.program.HEAPF32.subarray(at >> 2, (at >> 2) + out.length * 2);
            const left = out.getChannelData(0);
            const right = out.getChannelData(1);
            for (let i = 0; i < out.length; ++i) {
              left[i] = samples[2 * i];
              right[i] = samples[2 * i + 1];
            }
          };
          processor.connect(audio.destination);
          self.processor = processor;
          return audio.sampleRate;
        },
        // Context time of the sample heard now, in seconds.
        HeardTime: () => (self.audio ? HeardTime(self.audio) : 0),
      };
    }

    ShowGauge() {
      const { progress, max } = this.gauge;
      const gauge = $('#loading .gauge');
      const share = max > 0 ? Math.min(Math.max(progress, 0), max) / max : 0;
      gauge.setAttribute('aria-valuenow', String(progress));
      gauge.setAttribute('aria-valuemax', String(max));
      gauge.dataset.progress = String(progress);
      gauge.dataset.max = String(max);
      gauge.querySelector('.bar').style.width = `${share * 100}%`;
      gauge.querySelector('.percent').textContent = `${Math.floor(share * 100)}%`;
    }

    NextMessage() {
      const dialog = $('#message');
      const { caption, text } = this.messages[0];
      dialog.querySelector('.caption').textContent = caption;
      dialog.querySelector('.text').textContent = text;
      dialog.addEventListener('close', () => {
        this.messages.shift();
        if (this.messages.length > 0) this.NextMessage();
      }, { once: true });
      dialog.showModal();
    }
  }

  // ---- The page's own events ------------------------------------------------

  function Start(createProgram) {
    FetchSiteFile(kArchiveName);
    FetchSiteFile(kSongName);

    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && run) run.KeyDown(27);
    });
    // A browser leaves full screen on Escape itself and may keep the key
    // from the page: leaving the full screen the show was started in ends
    // the show like Escape.
    document.addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement && run && run.fullScreen) run.KeyDown(27);
    });
    // The frame clock stands still while the page is hidden, as the desktop
    // program's does while it is not the active application.
    document.addEventListener('visibilitychange', () => {
      if (run && run.program && !run.ended) run.program._WebSetActive(document.hidden ? 0 : 1);
    });

    $('#pick-files').addEventListener('change', (event) => TakeOwnFiles(event.target.files));
    const dropTarget = () => ['menu', 'end'].includes(root.dataset.state);
    document.addEventListener('dragover', (event) => {
      if (!dropTarget()) return;
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
      document.body.classList.remove('dragging');
      if (!dropTarget()) return;
      event.preventDefault();
      TakeOwnFiles(event.dataTransfer.files);
      // Dropped on the end: play them at once.
      if (root.dataset.state === 'end') $('#play-again').click();
    });

    const begin = () => {
      delete root.dataset.exit;
      run = new Run(createProgram);
      run.Start().catch((e) => {
        console.error(e);
        if (run && !run.ended) run.End(1);
      });
    };
    $('#play-again').addEventListener('click', begin);
    begin();
  }

  return { Start, Frames: () => presented };
})();
