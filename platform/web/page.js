// The page around the program (cerevane.js, cerevane.wasm): it starts a
// run of the program with the splash picture as kfxdata.qwt in the run's
// own memory file system, and is that run's host (web_host.cpp): it shows
// the images on the canvas, queues the keys, paces frames and sounds the
// bell. A picture dropped onto the page, or the button after the end,
// starts a fresh run; the run it replaces is left suspended for good.
'use strict';

(function () {
  const Frame = { width: 640, height: 480 };   // the VGA monitor's 4:3 picture
  const PcKeyFlag = 1 << 24;
  const BellHz = 800;
  const BellMs = 250;

  // PC keys by KeyboardEvent.key: [character, scan code].
  const PcKeys = {
    Enter: [13, 0], Backspace: [8, 0], Tab: [9, 0], Escape: [27, 0],
    ArrowUp: [0, 0x48], ArrowDown: [0, 0x50], ArrowLeft: [0, 0x4B], ArrowRight: [0, 0x4D],
    Home: [0, 0x47], End: [0, 0x4F], PageUp: [0, 0x49], PageDown: [0, 0x51],
    Insert: [0, 0x52], Delete: [0, 0x53],
  };
  for (let n = 1; n <= 10; ++n) PcKeys['F' + n] = [0, 0x3B + n - 1];
  const F1 = PcKeys.F1;
  const CtrlC = [3, 0];
  const CtrlBreak = [0, 0];

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const offscreen = document.createElement('canvas');
  const state = document.getElementById('state');
  const again = document.getElementById('again');
  let picture = null;   // the bytes of kfxdata.qwt for the next run
  let run = null;       // the running program's host

  const pcKey = ([character, scan]) => PcKeyFlag | (scan << 8) | character;

  // A keyboard event as the program's key code, or null for keys it does
  // not take (left to the browser).
  function keyCode(event) {
    if (event.isComposing || event.metaKey) return null;
    const ctrlOnly = event.ctrlKey && !event.altKey;
    if (ctrlOnly && (event.key === 'Pause' || event.key === 'Cancel')) return pcKey(CtrlBreak);
    if (ctrlOnly && event.key.toLowerCase() === 'c') return pcKey(CtrlC);
    if (PcKeys[event.key] && !event.altKey) return pcKey(PcKeys[event.key]);
    const characters = Array.from(event.key);
    if (characters.length === 1 && !ctrlOnly) return characters[0].codePointAt(0);
    return null;
  }

  let audio = null;
  function audioContext() {
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!audio && AudioContext) audio = new AudioContext();
    return audio;
  }

  // A square wave like the PC speaker's; silent where the page may not
  // play sound yet (before the first key or click) or cannot at all.
  function tone() {
    const sound = audioContext();
    if (!sound || sound.state !== 'running') return;
    const oscillator = sound.createOscillator();
    const gain = sound.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = BellHz;
    gain.gain.value = 0.08;
    oscillator.connect(gain).connect(sound.destination);
    oscillator.start();
    oscillator.stop(sound.currentTime + BellMs / 1000);
  }

  // Browsers let a page sound only after the person did something on it.
  function allowSound() {
    const sound = audioContext();
    if (sound && sound.state === 'suspended') sound.resume();
  }

  function show(pixels, width, height) {
    const image = new ImageData(new Uint8ClampedArray(pixels), width, height);
    if (width === Frame.width && height === Frame.height) {
      context.putImageData(image, 0, 0);
      return;
    }
    // 640x400 and 320x200 as the monitor shows them: in the middle of
    // the 4:3 frame, each dot a whole number of pixels.
    const scale = Math.max(1, Math.floor(Math.min(Frame.width / width, Frame.height / height)));
    offscreen.width = width;
    offscreen.height = height;
    offscreen.getContext('2d').putImageData(image, 0, 0);
    context.fillStyle = '#000';
    context.fillRect(0, 0, Frame.width, Frame.height);
    context.imageSmoothingEnabled = false;
    context.drawImage(offscreen, (Frame.width - width * scale) / 2, (Frame.height - height * scale) / 2,
      width * scale, height * scale);
  }

  // One run of the program: what web_host.cpp calls. Once another run
  // has replaced it, nothing it asks for happens and its waits never end.
  class Run {
    constructor() {
      this.live = true;       // neither ended nor replaced
      this.replaced = false;
      this.keys = [];
      this.wake = null;
      this.reports = [];      // what the program wrote on its standard error
    }
    type(code) {
      this.keys.push(code);
      const wake = this.wake;
      this.wake = null;
      if (wake) wake();
    }
    nextKey() { return this.keys.length ? this.keys.shift() : -1; }
    waitForKey(ms) {
      return new Promise((resolve) => {
        const wake = () => { if (this.live) resolve(); };
        if (this.keys.length) return wake();
        this.wake = wake;
        if (ms >= 0) setTimeout(() => { if (this.wake === wake) { this.wake = null; wake(); } }, ms);
      });
    }
    nextFrame() {
      return new Promise((resolve) => requestAnimationFrame(() => { if (this.live) resolve(); }));
    }
    beep(wait) {
      if (this.live) tone();
      if (!wait) return Promise.resolve();
      return new Promise((resolve) => setTimeout(() => { if (this.live) resolve(); }, BellMs));
    }
    show(pixels, width, height) { if (this.live) show(pixels, width, height); }
    ended() {
      if (!this.live) return;
      this.live = false;
      this.sayEnded();
    }
    // The line the program leaves when its picture was not accepted
    // ("cerevane: kfxdata.qwt in / is not a picture ...") comes after its end.
    report(text) {
      if (this.replaced) return;
      this.reports.push(text.replace(/^cerevane: /, ''));
      if (!this.live) this.sayEnded();
    }
    sayEnded() {
      setState(['Cerevane has ended.'].concat(this.reports).join(' '), true);
    }
  }

  function setState(text, ended) {
    state.textContent = text;
    again.hidden = !ended;
    document.body.classList.toggle('ended', ended);
  }

  function start() {
    if (run) {
      run.live = false;
      run.replaced = true;
    }
    run = new Run();
    setState('', false);
    const host = run;
    createCerevane({
      cerevaneHost: host,
      preRun: [(module) => module.FS.writeFile('kfxdata.qwt', picture)],
      print: (text) => console.log(text),
      printErr: (text) => {
        console.error(text);
        host.report(text);
      },
    }).catch((error) => {
      if (host.live) setState('Cerevane could not start: ' + error, true);
    });
  }

  // The canvas at the largest whole number of device pixels per dot that
  // fits the window.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = canvas.parentElement.getBoundingClientRect().width;
    const height = window.innerHeight - document.getElementById('below').offsetHeight - 24;
    const scale = Math.max(1, Math.floor(Math.min(room * ratio / Frame.width, height * ratio / Frame.height)));
    canvas.style.width = Frame.width * scale / ratio + 'px';
    canvas.style.height = Frame.height * scale / ratio + 'px';
  }

  document.addEventListener('keydown', (event) => {
    allowSound();
    if (!run || !run.live) return;
    const code = keyCode(event);
    if (code === null) return;
    event.preventDefault();   // F1 is the program's, not the browser's help
    run.type(code);
  });

  // The buttons never take the focus, so that the space bar and Enter
  // always go to the program and never press a button.
  for (const [id, key] of [['f1', pcKey(F1)], ['space', ' '.codePointAt(0)]]) {
    const button = document.getElementById(id);
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      allowSound();
      if (run && run.live) run.type(key);
    });
  }
  again.addEventListener('click', () => { allowSound(); start(); });

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!file) return;
    file.arrayBuffer().then((bytes) => {
      picture = new Uint8Array(bytes);
      start();
    });
  });

  window.addEventListener('resize', fit);
  fit();
  fetch('kfxdata.qwt')
    .then((response) => {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    })
    .then((bytes) => {
      picture = new Uint8Array(bytes);
      start();
    })
    .catch((error) => setState('The splash picture kfxdata.qwt could not be loaded: ' + error.message, false));
})();
