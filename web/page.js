'use strict';
// The page around the program: it lays out what the program asks for (the
// start menu, the loading window, the canvas, message boxes), plays the sound
// the program renders, and keeps the run's state in the document:
// <html data-state="..."> is starting, menu, calibration (the sound's
// offset), loading, show or end; data-exit
// holds the exit code once the program has ended (also written to the
// console), data-underruns the render quanta the audio worklet had
// nothing to play for and data-sound-lowest-ms the least it held (both
// while the song plays through it), and data-compose-median and data-compose-worst the
// median and the longest time in milliseconds the run's frames took to
// compose and present, as the worker measured them. data-menu-ms is when
// the start menu was first painted, data-module-ms when the program's module
// was ready in its worker (both since the navigation), and
// data-first-frame-ms how long after "Ok" the show's first frame came.
//
// The program runs in a worker (program.js). What the page needs to know of
// it (its facts: the files it reads, its screen, the menu's texts and answer
// bits, its keys) the site's build asked the module and wrote into the page
// (web/finish-site.js), so the menu is up at once; the module, the archive
// and the song arrive while the viewer reads it. Nothing heavy runs on the
// page's thread: the worker draws into the page's canvas itself.
const TavikPage = (() => {
  const root = document.documentElement;
  const $ = (selector) => document.querySelector(selector);
  const sections = {
    menu: $('#start-menu'), calibration: $('#calibration'), loading: $('#loading'), show: $('#show'), end: $('#end'),
  };

  // How long the page waits for its audio context and worklet to run before
  // the show goes on with the silent clock.
  const kSoundWaitMs = 3000;
  // A tap on the show brings up the close control for this long.
  const kCloseControlMs = 3000;

  // The frames the program drew and the display refreshes that brought no
  // new frame, since the page opened.
  const stats = { frames: 0, missed: 0 };
  // How often the worker hears the audio clock's output timestamp; it
  // carries it on by the wall clock in between.
  const kStampMs = 200;

  function SetState(state) {
    root.dataset.state = state;
    for (const [name, element] of Object.entries(sections)) element.hidden = name !== state;
  }

  // The program's facts, as the site's build wrote them into the page; the
  // menu's low-memory pre-set is the one for the memory this browser tells.
  function ReadFacts() {
    const facts = JSON.parse($('#tavik-facts').textContent);
    const preset = facts.lowMemoryPresets[String(navigator.deviceMemory)];
    if (preset !== undefined) facts.menu.lowMemoryPreset = preset;
    return facts;
  }

  // The site's copy of each file the program reads (an ArrayBuffer, or null
  // when it cannot be had), fetched once as the page opens.
  const siteFiles = {};
  function FetchSiteFiles(facts) {
    for (const name of [facts.archive, facts.song]) {
      siteFiles[name] = fetch(name).then((response) => (response.ok ? response.arrayBuffer() : null)).catch(() => null);
    }
  }

  // ---- The viewer's own files ------------------------------------------------

  // File the viewer dropped or picked, by the program's name for it; it
  // replaces the site's copy.
  let ownFiles = {};

  // A file whose name ends in .res is an archive; anything else is taken
  // for a song (the sound library tells the module formats apart itself).
  function TakeOwnFiles(fileList, facts) {
    for (const file of fileList) ownFiles[/\.res$/i.test(file.name) ? facts.archive : facts.song] = file;
    ShowOwnFiles(facts);
  }

  function ClearOwnFiles(facts) {
    ownFiles = {};
    ShowOwnFiles(facts);
  }

  function ShowOwnFiles(facts) {
    const names = [facts.archive, facts.song].filter((n) => ownFiles[n]).map((n) => `${n}: ${ownFiles[n].name}`);
    $('#own-files-list').textContent = names.length > 0 ? names.join(', ') : $('#own-files-list').dataset.hint;
    root.classList.toggle('own-files', names.length > 0);
  }

  // ---- The sound's offset ----------------------------------------------------

  // How much later the viewer hears the sound than the browser reports (a
  // Bluetooth headset, a television): the pictures are shown that much
  // later (earlier for a negative value). The browser keeps it for the next
  // visit.
  const kAudioOffsetKey = 'tavik-audio-offset-ms';
  const kAudioOffsetLimitMs = 1000;

  // Whole milliseconds within the limits; anything else is no offset.
  function ClampAudioOffset(value) {
    const ms = Math.round(Number(value));
    return Number.isFinite(ms) ? Math.min(Math.max(ms, -kAudioOffsetLimitMs), kAudioOffsetLimitMs) : 0;
  }

  // A browser may refuse its storage (a private window, a policy): the
  // offset then lasts as long as the page.
  function LoadAudioOffset() {
    try {
      return ClampAudioOffset(localStorage.getItem(kAudioOffsetKey));
    } catch (e) {
      return 0;
    }
  }

  // The field's value, made whole and within the limits, kept.
  function TakeAudioOffset() {
    const field = $('#audio-offset');
    const ms = ClampAudioOffset(field.value);
    field.value = String(ms);
    try {
      localStorage.setItem(kAudioOffsetKey, String(ms));
    } catch (e) {
      // Not kept; see LoadAudioOffset.
    }
    return ms;
  }

  // ---- Sound ------------------------------------------------------------------

  // The page's audio context, made just after the run's menu is painted:
  // making one costs the page's thread a long moment (the browser opens its
  // audio output), which so falls neither before the menu nor into the
  // click on "Ok". Until a gesture resumes it, a browser keeps it
  // suspended. Null when the page has no audio at all.
  function MakeAudioContext() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass || !window.AudioWorkletNode) return null;
    try {
      return new AudioContextClass();
    } catch (e) {
      return null;
    }
  }

  // Starts the audio context inside the click on "Ok" (browsers start sound
  // only after a gesture), with the port the program's worker feeds the
  // song into; null without an audio context. The worklet that plays the
  // song joins once the context runs; when it does not run in time (no
  // audio output, or the browser keeps it suspended), `running` resolves
  // false and the program keeps time on its silent clock.
  function OpenSound(audio) {
    if (!audio) return null;
    const channel = new MessageChannel();
    const sound = { audio, speaker: null, feed: channel.port2 };
    const ready = Promise.all([audio.resume(), audio.audioWorklet.addModule('speaker.js')])
      .then(() => audio.state === 'running', () => false);
    const timeout = new Promise((resolve) => setTimeout(() => resolve(false), kSoundWaitMs));
    sound.running = Promise.race([ready, timeout]).then((running) => {
      if (!running || audio.state === 'closed') {
        audio.close().catch(() => {});
        return false;
      }
      sound.speaker = new AudioWorkletNode(audio, 'song-speaker', { numberOfInputs: 0, outputChannelCount: [2] });
      sound.speaker.connect(audio.destination);
      sound.speaker.port.postMessage({ feed: channel.port1 }, [channel.port1]);
      sound.speaker.port.onmessage = (event) => {
        root.dataset.underruns = String(event.data.underruns);
        if (Number.isFinite(event.data.lowestMs)) root.dataset.soundLowestMs = event.data.lowestMs.toFixed(0);
      };
      root.dataset.underruns = '0';
      return true;
    });
    return sound;
  }

  // The audio clock's output timestamp: the context time of the sample the
  // listener hears, and the wall-clock time (ms) it was heard at.
  function OutputStamp(audio) {
    if (audio.getOutputTimestamp) {
      const stamp = audio.getOutputTimestamp();
      if (stamp.performanceTime > 0) {
        return { contextTime: stamp.contextTime, at: performance.timeOrigin + stamp.performanceTime };
      }
    }
    return {
      contextTime: Math.max(0, audio.currentTime - (audio.outputLatency || 0) - (audio.baseLatency || 0)),
      at: performance.timeOrigin + performance.now(),
    };
  }

  // ---- The offset's calibration ----------------------------------------------

  // A click every kClickPeriod seconds, and a flash that the offset moves
  // against it as it moves the show's pictures against the song. The arrow
  // keys move the flash by kCalibrationStepMs (1 ms with Shift).
  const kClickPeriod = 0.75;
  const kFlashSeconds = 0.08;
  const kCalibrationStepMs = 10;

  // A tick: a 2 kHz tone dying away over 10 ms.
  function Tick(audio) {
    const frames = Math.round(audio.sampleRate * 0.01);
    const buffer = audio.createBuffer(1, frames, audio.sampleRate);
    const samples = buffer.getChannelData(0);
    for (let i = 0; i < frames; ++i) samples[i] = Math.sin((2 * Math.PI * 2000 * i) / audio.sampleRate) * (1 - i / frames);
    return buffer;
  }

  // Plays the clicks and flashes on `audio` (null: no sound at all) from the
  // offset `ms`; resolves with the offset the viewer kept by Return, or null
  // when Escape left it.
  function Calibrate(audio, ms) {
    const view = sections.calibration;
    const ShowOffset = () => { view.querySelector('.offset').textContent = `Sound heard later by ${ms} ms`; };
    ShowOffset();
    view.querySelector('.no-sound').hidden = Boolean(audio);
    SetState('calibration');
    let frame = 0;
    let soundWait = 0;
    const clicks = audio && audio.createGain();
    if (audio) {
      clicks.connect(audio.destination);
      const tick = Tick(audio);
      let first = 0;
      let scheduled = 0;
      audio.resume().catch(() => {});
      soundWait = setTimeout(() => { view.querySelector('.no-sound').hidden = audio.state === 'running'; }, kSoundWaitMs);
      const Flash = () => {
        frame = requestAnimationFrame(Flash);
        if (audio.state !== 'running') return;
        if (!first) first = audio.currentTime + 0.2;
        // The clicks of the next second, each at its sample.
        while (first + scheduled * kClickPeriod < audio.currentTime + 1) {
          const source = audio.createBufferSource();
          source.buffer = tick;
          source.connect(clicks);
          source.start(first + scheduled * kClickPeriod);
          ++scheduled;
        }
        // The flash follows the place heard less the offset, as the show does.
        const stamp = OutputStamp(audio);
        const heard = stamp.contextTime + (performance.timeOrigin + performance.now() - stamp.at) / 1000 - ms / 1000;
        view.classList.toggle('flashing', heard >= first && (heard - first) % kClickPeriod < kFlashSeconds);
      };
      frame = requestAnimationFrame(Flash);
    }
    return new Promise((resolve) => {
      const keys = (event) => {
        const step = event.shiftKey ? 1 : kCalibrationStepMs;
        if (event.key === 'ArrowRight') {
          ms = ClampAudioOffset(ms + step);
        } else if (event.key === 'ArrowLeft') {
          ms = ClampAudioOffset(ms - step);
        } else if (event.key === 'Enter' || event.key === 'Escape') {
          document.removeEventListener('keydown', keys);
          cancelAnimationFrame(frame);
          clearTimeout(soundWait);
          if (clicks) clicks.disconnect();
          view.classList.remove('flashing');
          resolve(event.key === 'Enter' ? ms : null);
        } else {
          return;
        }
        event.preventDefault();
        ShowOffset();
      };
      document.addEventListener('keydown', keys);
    });
  }

  // ---- One run of the program -------------------------------------------------

  let run = null;

  class Run {
    constructor(facts) {
      this.worker = new Worker('program.js');
      // Made once the menu is painted (see MakeAudioContext).
      this.audio = undefined;
      this.facts = facts;
      this.sound = null;
      this.fullScreen = false;
      this.ended = false;
      this.usedOwnFiles = false;
      this.begun = false;
      this.presented = { frames: 0, missed: 0 };
      this.stamps = 0;
      this.messages = [];
      this.gauge = { progress: 0, max: 100 };
      this.okAt = 0;
      this.ready = new Promise((resolve) => { this.Ready = resolve; });
      this.worker.onmessage = (event) => this.Receive(event.data);
      this.worker.onerror = (event) => {
        console.error(event.message || event);
        this.End(1);
      };
      this.ShowMenu();
      requestAnimationFrame(() => setTimeout(() => this.Audio(), 0));
    }

    Audio() {
      if (this.audio === undefined && !this.ended) this.audio = MakeAudioContext();
      return this.audio || null;
    }

    Send(message, transfer = []) {
      if (!this.ended) this.worker.postMessage(message, transfer);
    }

    Receive(message) {
      switch (message.type) {
        case 'ready':
          if (!root.dataset.moduleMs) root.dataset.moduleMs = performance.now().toFixed(0);
          this.Ready();
          break;
        case 'loading': this.ShowLoading(message.text); break;
        case 'loading-max': this.gauge.max = message.max; this.ShowGauge(); break;
        case 'step':
          this.gauge.progress += 1;
          $('#loading .current').textContent = message.text;
          this.ShowGauge();
          break;
        case 'loaded': SetState('starting'); break;
        case 'show': SetState('show'); break;
        case 'cursor': $('#screen').classList.toggle('no-cursor', !message.show); break;
        case 'presented':
          if (this.presented.frames === 0) root.dataset.firstFrameMs = (performance.now() - this.okAt).toFixed(0);
          stats.frames += message.frames - this.presented.frames;
          stats.missed += message.missed - this.presented.missed;
          this.presented = message;
          root.dataset.composeMedian = message.composeMedian.toFixed(3);
          root.dataset.composeWorst = message.composeWorst.toFixed(3);
          break;
        case 'message':
          this.messages.push(message);
          if (this.messages.length === 1) this.NextMessage();
          break;
        case 'print': (message.error ? console.error : console.log)(message.line); break;
        case 'end': this.End(message.exitCode); break;
        default: break;
      }
    }

    // The start menu with the program's texts; "Ok" starts the program.
    ShowMenu() {
      const { menu: texts, answers } = this.facts;
      const menu = sections.menu;
      const [fullItem, windowItem] = menu.querySelectorAll('input[name=mode]');
      fullItem.nextElementSibling.textContent = texts.fullScreen;
      windowItem.nextElementSibling.textContent = texts.window;
      menu.querySelector('.check span').textContent = texts.lowMemory;
      menu.querySelector('.ok').textContent = texts.ok;
      menu.querySelector('.version').textContent = texts.version;
      fullItem.checked = true;
      menu.elements['low-memory'].checked = texts.lowMemoryPreset;
      ShowOwnFiles(this.facts);
      SetState('menu');
      // The frame the menu is painted in.
      if (!root.dataset.menuMs) requestAnimationFrame(() => { root.dataset.menuMs = performance.now().toFixed(0); });
      menu.querySelector('.ok').focus({ preventScroll: true });
      const answer = (event) => {
        event.preventDefault();
        this.okAt = performance.now();
        menu.removeEventListener('submit', answer);
        menu.removeEventListener('keydown', keys);
        const fullScreen = fullItem.checked;
        const lowMemory = menu.elements['low-memory'].checked;
        // Full screen and sound need the click itself.
        if (fullScreen && root.requestFullscreen) {
          this.fullScreen = true;
          // A phone or tablet turns the show to landscape where it may.
          const landscape = () => screen.orientation && screen.orientation.lock &&
            screen.orientation.lock('landscape').catch(() => {});
          root.requestFullscreen({ navigationUI: 'hide' }).then(landscape, () => { this.fullScreen = false; });
        }
        this.sound = OpenSound(this.Audio());
        const audioOffsetMs = TakeAudioOffset();
        this.Begin((fullScreen ? answers.fullScreen : 0) | (lowMemory ? answers.lowMemory : 0), audioOffsetMs).catch((error) => {
          console.error(error);
          this.End(1);
        });
      };
      // The desktop menu's keys: Return is "Ok", the arrows pick the display
      // mode, space toggles the low-memory box.
      const keys = (event) => {
        // The offset's field keeps its own keys, and Return on the
        // calibration's button starts it.
        if (event.target.id === 'audio-offset' && event.key !== 'Enter') return;
        if (event.target.id === 'calibrate') return;
        if (event.key === 'ArrowUp' || event.key === 'ArrowLeft') fullItem.checked = true;
        else if (event.key === 'ArrowDown' || event.key === 'ArrowRight') windowItem.checked = true;
        else if (event.key === ' ') menu.elements['low-memory'].checked = !menu.elements['low-memory'].checked;
        else if (event.key === 'Enter') { answer(event); return; }
        else return;
        event.preventDefault();
      };
      menu.addEventListener('submit', answer);
      menu.addEventListener('keydown', keys);
    }

    // Starts the program with the menu's answer once the site's files it
    // needs have arrived (on a slow link the viewer may be quicker).
    async Begin(answers, audioOffsetMs) {
      this.begun = true;
      this.usedOwnFiles = Object.keys(ownFiles).length > 0;
      const files = { ...ownFiles };
      for (const name of [this.facts.archive, this.facts.song]) {
        if (!files[name]) files[name] = await siteFiles[name];
      }
      if (this.ended) return;
      const { sound } = this;
      // The worker draws into the canvas itself; a canvas is handed over
      // once, so each run has a fresh one.
      const old = $('#screen');
      const canvas = old.cloneNode(false);
      canvas.width = this.facts.width;
      canvas.height = this.facts.height;
      old.replaceWith(canvas);
      const offscreen = canvas.transferControlToOffscreen();
      this.Send({
        type: 'start', facts: this.facts, answers, files, canvas: offscreen,
        rate: sound ? sound.audio.sampleRate : 0, feed: sound ? sound.feed : null, audioOffsetMs,
        // #from=POSITION[:ROW] starts the show there, as tavik --from does.
        from: new URLSearchParams(window.location.hash.slice(1)).get('from') || '',
      }, sound ? [offscreen, sound.feed] : [offscreen]);
      if (sound) {
        sound.running.then((running) => {
          if (running) {
            const stamp = () => this.Send({ type: 'stamp', ...OutputStamp(sound.audio) });
            stamp();
            this.stamps = setInterval(stamp, kStampMs);
            return;
          }
          this.sound = null;
          this.Send({ type: 'silent' });
        });
      }
    }

    ShowLoading(text) {
      $('#loading .shadow').textContent = text;
      $('#loading .red').textContent = text;
      $('#loading .current').textContent = '';
      this.gauge = { progress: 0, max: 100 };
      this.ShowGauge();
      SetState('loading');
    }

    ShowGauge() {
      const { progress, max } = this.gauge;
      const gauge = $('#loading .gauge');
      const share = max > 0 ? Math.min(Math.max(progress, 0), max) / max : 0;
      gauge.setAttribute('aria-valuenow', String(progress));
      gauge.setAttribute('aria-valuemax', String(max));
      gauge.dataset.progress = String(progress);
      gauge.dataset.max = String(max);
      gauge.style.setProperty('--share', `${share * 100}%`);
      for (const percent of gauge.querySelectorAll('.percent')) percent.textContent = `${Math.floor(share * 100)}%`;
    }

    KeyDown(name) {
      if (root.dataset.state === 'show') this.Send({ type: 'key', key: this.facts.keys[name] });
    }

    SetActive(active) {
      this.Send({ type: 'active', active });
    }

    End(exitCode) {
      if (this.ended) return;
      this.ended = true;
      this.worker.terminate();
      clearInterval(this.stamps);
      if (this.sound && this.sound.speaker) this.sound.speaker.port.postMessage({ stop: true });
      if (this.audio) this.audio.close().catch(() => {});
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      root.dataset.exit = String(exitCode);
      console.log(`Tavik: exit code ${exitCode}`);
      $('.end-text').textContent = exitCode === 0 ? 'the end' : `The show stopped (exit code ${exitCode}).`;
      // After the viewer's own files, the way back to the site's show.
      $('#site-show').hidden = !this.usedOwnFiles || Object.keys(ownFiles).length === 0;
      SetState('end');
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

  // ---- Touch ------------------------------------------------------------------

  // On a touch screen two fingers on the show end it as Escape does; a tap
  // brings up a small close control that fades out again.
  function WatchTouches() {
    const touching = new Set();
    const show = sections.show;
    const close = $('#close-show');
    let fade = 0;
    show.addEventListener('pointerdown', (event) => {
      if (event.pointerType !== 'touch' || event.target === close) return;
      touching.add(event.pointerId);
      if (touching.size >= 2 && run) run.KeyDown('Escape');
      show.classList.add('touched');
      clearTimeout(fade);
      fade = setTimeout(() => show.classList.remove('touched'), kCloseControlMs);
    });
    for (const type of ['pointerup', 'pointercancel']) {
      show.addEventListener(type, (event) => touching.delete(event.pointerId));
    }
    close.addEventListener('click', () => run && run.KeyDown('Escape'));
  }

  // ---- The page's own events ------------------------------------------------

  function Start() {
    const facts = ReadFacts();
    root.style.setProperty('--screen-aspect', String(facts.width / facts.height));
    FetchSiteFiles(facts);
    $('#audio-offset').value = String(LoadAudioOffset());
    $('#audio-offset').addEventListener('change', TakeAudioOffset);
    $('#calibrate').addEventListener('click', () => {
      Calibrate(run.Audio(), ClampAudioOffset($('#audio-offset').value)).then((kept) => {
        if (kept !== null) {
          $('#audio-offset').value = String(kept);
          TakeAudioOffset();
        }
        SetState('menu');
        $('#calibrate').focus({ preventScroll: true });
      });
    });
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && run) run.KeyDown('Escape');
    });
    // A browser leaves full screen on Escape itself and may keep the key
    // from the page: leaving the full screen the show was started in ends
    // the show like Escape.
    document.addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement && run && run.fullScreen) run.KeyDown('Escape');
    });
    // The frame clock stands still while the page is hidden, as the desktop
    // program's does while it is not the active application.
    document.addEventListener('visibilitychange', () => {
      if (run && !run.ended) run.SetActive(!document.hidden);
    });
    WatchTouches();

    $('#pick-files').addEventListener('change', (event) => {
      TakeOwnFiles(event.target.files, facts);
      event.target.value = '';
    });
    $('#clear-files').addEventListener('click', () => ClearOwnFiles(facts));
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
      TakeOwnFiles(event.dataTransfer.files, facts);
      // Dropped on the end: play them at once.
      if (root.dataset.state === 'end') $('#play-again').click();
    });

    const begin = () => {
      delete root.dataset.exit;
      delete root.dataset.underruns;
      delete root.dataset.soundLowestMs;
      delete root.dataset.firstFrameMs;
      delete root.dataset.composeMedian;
      delete root.dataset.composeWorst;
      SetState('starting');
      run = new Run(facts);
    };
    $('#play-again').addEventListener('click', begin);
    $('#site-show').addEventListener('click', () => {
      ClearOwnFiles(facts);
      begin();
    });
    begin();
    // The keeper fetches every file of the site once more: on a first visit
    // over a slow link that waits until the page has what it needs.
    Promise.all([run.ready, ...Object.values(siteFiles)]).then(KeepSite);
  }

  // The keeper (keeper.js) keeps the site for visits without a network. A
  // new build it has fetched takes over while nothing has started on this
  // page, which then reloads, so the page never mixes two builds' files.
  function KeepSite() {
    if (!('serviceWorker' in navigator)) return;
    const keeping = Boolean(navigator.serviceWorker.controller);
    navigator.serviceWorker.addEventListener('controllerchange', () => { if (keeping) location.reload(); });
    navigator.serviceWorker.register('keeper.js').then((registration) => {
      const takeOver = () => {
        const untouched = run && !run.begun && ['starting', 'menu'].includes(root.dataset.state);
        if (keeping && registration.waiting && untouched) registration.waiting.postMessage('take-over');
      };
      takeOver();
      registration.addEventListener('updatefound', () => {
        const coming = registration.installing;
        if (coming) coming.addEventListener('statechange', () => { if (coming.state === 'installed') takeOver(); });
      });
    }, () => {});
  }

  return { Start, Stats: () => ({ ...stats }) };
})();
