// The page around the program (cerevane.js, cerevane.wasm): it starts a
// run of the program with the splash picture as kfxdata.qwt in the run's
// own memory file system, and is that run's host (web_host.cpp): it shows
// the images on the canvas and the screen's text in the text view, takes
// keys from the keyboard, the text field and the buttons, paces frames
// and sounds the bell. A picture dropped onto the page or chosen, or the
// button after the end, starts a fresh run; the run it replaces is left
// suspended for good.
'use strict';

(function () {
  const Frame = { width: 640, height: 480 };   // the VGA monitor's 4:3 picture
  const Cell = { width: 8, height: 16 };       // a text cell's pixels on the canvas
  const Splash = { width: 320, height: 200 };  // what a converted picture is fitted to
  const Gap = 12;                              // between the screen and the controls
  const KeyNameBytes = 64;                     // the program's buffer for a key's name

  const $ = (id) => document.getElementById(id);
  const main = document.querySelector('main');
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const offscreen = document.createElement('canvas');
  const typing = $('typing');
  const state = $('state');
  const again = $('again');
  let picture = null;   // the bytes of kfxdata.qwt for the next run
  let pictureName = 'kfxdata.qwt';
  let run = null;       // the running program's host
  // What the program's screen holds, as the last run told it.
  const emulated = { lines: [], cols: 80, rows: 25, cursorRow: 0, cursorCol: 0, reading: false, graphics: false };

  const live = () => run !== null && run.live;

  // A keyboard event as the program's key code, or null for keys it does
  // not take (left to the browser). Which keys those are, and what they
  // are at a PC, the program's own table says (web_keys.cpp); the page
  // decides only what the page itself needs.
  function keyCode(event) {
    if (event.isComposing || event.metaKey) return null;
    // With text selected on the page, Ctrl-C copies it.
    if (event.ctrlKey && !event.altKey && event.key.toLowerCase() === 'c' && String(window.getSelection())) return null;
    // Tab goes into the line being read; elsewhere it moves the focus.
    if (event.key === 'Tab' && (event.shiftKey || event.ctrlKey || event.altKey || !emulated.reading)) return null;
    return run.keyCode(event.key, event.ctrlKey, event.altKey);
  }

  // Text typed or pasted: each line's end is Enter.
  function typeText(text) {
    if (!live()) return;
    for (const character of text.replace(/\r\n?/g, '\n')) {
      const code = character === '\n' ? run.keyCode('Enter') : character.codePointAt(0);
      if (code !== null) run.type(code);
    }
  }

  // ---- sound ----

  let audio = null;
  function audioContext() {
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!audio && AudioContext) audio = new AudioContext();
    return audio;
  }

  // A square wave like the PC speaker's, of hz for ms as the program
  // asks; silent where the page may not play sound yet (before the first
  // key or click) or cannot at all.
  function tone(hz, ms) {
    const sound = audioContext();
    if (!sound || sound.state !== 'running') return;
    const oscillator = sound.createOscillator();
    const gain = sound.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    gain.gain.value = 0.08;
    oscillator.connect(gain).connect(sound.destination);
    const now = sound.currentTime;   // the audio clock moves on while this runs
    oscillator.start(now);
    oscillator.stop(now + ms / 1000);
  }

  // Browsers let a page sound only after the person did something on it.
  function allowSound() {
    const sound = audioContext();
    if (sound && sound.state === 'suspended') sound.resume();
  }

  // ---- the screen ----

  function show(pixels, width, height) {
    const image = new ImageData(new Uint8ClampedArray(pixels), width, height);
    if (width === Frame.width && height === Frame.height) {
      context.putImageData(image, 0, 0);
      return;
    }
    // 640x400 and 320x200 as the monitor shows them: in the middle of
    // the 4:3 frame, each dot a whole number of pixels.
    const dot = Math.max(1, Math.floor(Math.min(Frame.width / width, Frame.height / height)));
    offscreen.width = width;
    offscreen.height = height;
    offscreen.getContext('2d').putImageData(image, 0, 0);
    context.fillStyle = '#000';
    context.fillRect(0, 0, Frame.width, Frame.height);
    context.imageSmoothingEnabled = false;
    context.drawImage(offscreen, (Frame.width - width * dot) / 2, (Frame.height - height * dot) / 2,
      width * dot, height * dot);
  }

  // CSS pixels per canvas pixel: the largest whole number that fits, or
  // a whole number of device pixels where that is larger (browser zoom,
  // high-density screens); where not even one CSS pixel fits (phones),
  // all the room there is.
  function scaleFor(width, height) {
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.min(width / Frame.width, height / Frame.height);
    if (fit < 1) return Math.max(fit, 0.1);
    return Math.max(Math.floor(fit), Math.floor(fit * ratio) / ratio);
  }

  let scale = 1;
  // The screen as large as the window allows, with the controls beside it
  // or below it, whichever leaves it larger. In a window narrower than
  // the screen and upright (a phone's), it takes the whole width and the
  // controls below may scroll, so that the keyboard coming up, which
  // takes height, does not shrink it.
  function fit() {
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight;
    const controls = $('controls');
    let best = null;
    for (const layout of ['side', 'below']) {
      main.classList.toggle('side', layout === 'side');
      main.classList.toggle('below', layout === 'below');
      const box = controls.getBoundingClientRect();
      const s = layout === 'side' ? scaleFor(width - box.width - Gap, height)
        : scaleFor(width, width < Frame.width && height > width ? Infinity : height - box.height - Gap);
      if (!best || s > best.scale) best = { layout, scale: s };
    }
    main.classList.toggle('side', best.layout === 'side');
    main.classList.toggle('below', best.layout === 'below');
    scale = best.scale;
    const ratio = window.devicePixelRatio || 1;
    const cssWidth = Math.floor(Frame.width * scale * ratio) / ratio;
    const cssHeight = Math.floor(Frame.height * scale * ratio) / ratio;
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssHeight + 'px';
    $('display').style.width = cssWidth + 'px';
    // Shrunk below one device pixel per dot, nearest-neighbour would drop
    // whole rows of each letter.
    canvas.classList.toggle('smooth', scale * ratio < 1);
    placeTyping();
  }

  // The text field over the cursor, so that a phone's keyboard and an
  // input method's window appear by the prompt.
  function placeTyping() {
    const top = (Frame.height - emulated.rows * Cell.height) / 2;
    const cols = Math.max(1, emulated.cols);
    const col = Math.min(emulated.cursorCol, cols - 1);
    typing.style.left = col * Cell.width * scale + 'px';
    typing.style.top = (top + emulated.cursorRow * Cell.height) * scale + 'px';
    typing.style.width = (cols - col) * Cell.width * scale + 'px';
    typing.style.height = Cell.height * scale + 'px';
    typing.classList.toggle('reading', emulated.reading);
  }

  // ---- the text view ----

  // The screen's rows as text, without the blanks at their ends.
  function rowsOf(text, cols, rows) {
    const lines = [];
    for (let row = 0; row < rows; ++row) lines.push(text.slice(row * cols, (row + 1) * cols).replace(/\s+$/, ''));
    return lines;
  }

  // What a person who cannot see the screen should hear of a change from
  // the rows `before` to the rows `after`: what was typed at the end of
  // the last line, the lines added below it (the screen may have scrolled
  // them up), or else the whole new screen.
  function news(before, after) {
    const old = before.filter((line) => line !== '');
    const now = after.filter((line) => line !== '');
    const full = after.length > 1 && after[after.length - 2] !== '';   // rows have scrolled up
    for (let gone = 0; gone < old.length && (gone === 0 || full); ++gone) {
      const kept = old.length - gone;
      if (kept > now.length) continue;
      if (!old.slice(gone, old.length - 1).every((line, i) => line === now[i])) continue;
      const last = old[old.length - 1];
      const line = now[kept - 1];
      const added = now.slice(kept);
      if (line === last) return added;
      if (line.startsWith(last)) return [line.slice(last.length).trim()].concat(added);
      if (last.startsWith(line) && added.length === 0) return [line];
    }
    return now;
  }

  function announce(lines) {
    if (!lines.length) return;
    const region = $('news');
    const item = document.createElement('p');
    item.textContent = lines.join('\n');
    region.append(item);
    while (region.childElementCount > 8) region.firstElementChild.remove();
  }

  function showText(text, cols, rows, cursorRow, cursorCol, reading) {
    const graphics = cols === 0;
    const lines = rowsOf(text, cols, rows);
    if (graphics && !emulated.graphics) announce(['A picture.']);
    else if (!graphics) announce(news(emulated.graphics ? [] : emulated.lines, lines));
    Object.assign(emulated, { lines, cursorRow, cursorCol, reading, graphics });
    if (!graphics) Object.assign(emulated, { cols, rows });
    let shown = lines.slice();
    while (shown.length && shown[shown.length - 1] === '') shown.pop();
    $('screen-text').textContent = graphics ? 'A picture.' : shown.join('\n');
    placeTyping();
  }

  // ---- one run of the program ----

  // What web_host.cpp calls. Once another run has replaced it, nothing it
  // asks for happens and its waits never end.
  class Run {
    constructor(name) {
      this.live = true;       // neither ended nor replaced
      this.replaced = false;
      this.name = name;       // the picture's name as the person knows it
      this.keys = [];
      this.module = null;     // the program, once it has started
      this.wake = null;
      this.reports = [];      // what the program wrote on its standard error
    }
    // What the program takes for a key of the page (web_keys.cpp), or
    // null; nothing before the program has started.
    keyCode(name, ctrl = false, alt = false) {
      const bytes = new TextEncoder().encode(name);
      if (!this.module || bytes.length > KeyNameBytes) return null;
      this.module.HEAPU8.set(bytes, this.module._WebKeyName());
      const code = this.module._WebKey(bytes.length, ctrl ? 1 : 0, alt ? 1 : 0);
      return code < 0 ? null : code;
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
    beep(hz, ms, wait) {
      if (this.live) tone(hz, ms);
      if (!wait) return Promise.resolve();
      return new Promise((resolve) => setTimeout(() => { if (this.live) resolve(); }, ms));
    }
    show(pixels, width, height) { if (this.live) show(pixels, width, height); }
    text(...args) { if (this.live) showText(...args); }
    ended() {
      if (!this.live) return;
      this.live = false;
      this.sayEnded();
    }
    // The line the program leaves when its picture was not accepted
    // ("cerevane: kfxdata.qwt in / is not a picture ...") comes after its
    // end; it names the picture as the person knows it.
    report(text) {
      if (this.replaced) return;
      this.reports.push(text.replace(/^cerevane: /, '').replace(/^kfxdata\.qwt in \/ /, this.name + ' '));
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
    document.title = ended ? 'Cerevane (ended)' : 'Cerevane';
    fit();
  }

  // A fresh run with `bytes` as its picture, known to the person as
  // `name`; `note` is said while it runs.
  function start(bytes, name, note) {
    if (bytes) {
      picture = bytes;
      pictureName = name;
    }
    if (run) {
      run.live = false;
      run.replaced = true;
    }
    run = new Run(pictureName);
    Object.assign(emulated, { lines: [], reading: false, graphics: false });
    setState(note || '', false);
    const host = run;
    const file = picture;
    createCerevane({
      cerevaneHost: host,
      preRun: [(module) => module.FS.writeFile('kfxdata.qwt', file)],
      print: (text) => console.log(text),
      printErr: (text) => {
        console.error(text);
        host.report(text);
      },
    }).then((module) => {
      host.module = module;
    }).catch((error) => {
      if (host.live) setState('Cerevane could not start: ' + error, true);
    });
  }

  // ---- pictures ----

  // What a JPEG's first frame header (T.81 B.2.2) says: 'grey' for a
  // baseline frame of one component, 'other' for any other frame, and
  // 'unknown' where no frame header comes before the scan or the end;
  // null for a file that is not a JPEG.
  function jpegKind(bytes) {
    if (bytes.length < 2 || bytes[0] !== 0xFF || bytes[1] !== 0xD8) return null;
    let at = 2;
    while (at + 4 <= bytes.length && bytes[at] === 0xFF) {
      const marker = bytes[at + 1];
      if (marker === 0xFF) { ++at; continue; }   // fill bytes (B.1.1.2)
      if (marker === 0xDA || marker === 0xD9) break;
      const sof = marker >= 0xC0 && marker <= 0xCF && marker !== 0xC4 && marker !== 0xC8 && marker !== 0xCC;
      if (sof) return marker === 0xC0 && at + 9 < bytes.length && bytes[at + 9] === 1 ? 'grey' : 'other';
      at += 2 + (bytes[at + 2] << 8 | bytes[at + 3]);
    }
    return 'unknown';
  }

  // The picture as the browser decodes it, scaled to fit the splash
  // screen and centred on black: its RGBA pixels.
  async function splashPixels(file) {
    const url = URL.createObjectURL(file);
    try {
      const image = new Image();
      image.src = url;
      await image.decode();
      const width = image.naturalWidth || Splash.width;
      const height = image.naturalHeight || Splash.height;
      const fitted = Math.min(Splash.width / width, Splash.height / height);
      const w = Math.max(1, Math.round(width * fitted));
      const h = Math.max(1, Math.round(height * fitted));
      const board = document.createElement('canvas');
      board.width = Splash.width;
      board.height = Splash.height;
      const drawing = board.getContext('2d', { willReadFrequently: true });
      drawing.fillStyle = '#000';
      drawing.fillRect(0, 0, Splash.width, Splash.height);
      drawing.imageSmoothingQuality = 'high';
      drawing.drawImage(image, Math.floor((Splash.width - w) / 2), Math.floor((Splash.height - h) / 2), w, h);
      return drawing.getImageData(0, 0, Splash.width, Splash.height).data;
    } finally {
      URL.revokeObjectURL(url);
    }
  }

  // The project's encoder (cerevane-encoder.js), loaded when first needed.
  let encoder = null;
  function loadEncoder() {
    if (!encoder) {
      encoder = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'cerevane-encoder.js';
        script.onload = () => createEncoder().then(resolve, reject);
        script.onerror = () => reject(new Error('cerevane-encoder.js could not be loaded'));
        document.head.append(script);
      });
      encoder.catch(() => { encoder = null; });
    }
    return encoder;
  }

  async function encodeGrey(rgba) {
    const module = await loadEncoder();
    const at = module._malloc(rgba.length);
    try {
      module.HEAPU8.set(rgba, at);
      const size = module._EncodePicture(at, Splash.width, Splash.height);
      const encoded = module._EncodedPicture();
      return module.HEAPU8.slice(encoded, encoded + size);
    } finally {
      module._free(at);
    }
  }

  // A grey baseline JPEG goes to the program as it is, whatever the
  // program will make of it; any other picture the browser can read is
  // converted; anything else is refused and the run goes on.
  async function takePicture(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const kind = jpegKind(bytes);
    if (kind === 'grey' || kind === 'unknown') return start(bytes, file.name, '');
    let converted;
    try {
      converted = await encodeGrey(await splashPixels(file));
    } catch (error) {
      // A JPEG the browser cannot read either: the program says why.
      if (kind === 'other') return start(bytes, file.name, '');
      state.textContent = `${file.name} is not a picture, so Cerevane goes on as it was.`;
      return undefined;
    }
    return start(converted, file.name, `${file.name} was made grey and fitted to 320×200 for the splash picture.`);
  }

  // ---- the page's controls ----

  // Keys go to the program, except where a control on the page has the
  // focus and takes them itself (a button's Enter and space bar); F1 goes
  // to the program from anywhere.
  const onControl = (element) => element !== typing && element instanceof Element &&
    element.closest('button, a, input, select, textarea') !== null;

  document.addEventListener('keydown', (event) => {
    allowSound();
    if (!live() || (onControl(event.target) && event.key !== 'F1')) return;
    const code = keyCode(event);
    if (code === null) return;
    event.preventDefault();   // F1 is the program's, not the browser's help
    run.type(code);
  });

  // Text as a phone's keyboard or an input method gives it: never as
  // key events, only as input into the field, which stays empty.
  typing.addEventListener('beforeinput', (event) => {
    const empty = typing.value === '';
    const key = {
      insertLineBreak: 'Enter', insertParagraph: 'Enter',
      deleteContentBackward: empty && 'Backspace', deleteContentForward: empty && 'Delete',
    }[event.inputType];
    if (key) {
      event.preventDefault();
      const code = live() ? run.keyCode(key) : null;
      if (code !== null) run.type(code);
    } else if (event.inputType === 'insertText' && !event.isComposing && event.data) {
      event.preventDefault();
      typeText(event.data);
    }
  });
  const takeTyped = () => {
    const text = typing.value;
    typing.value = '';
    typeText(text);
  };
  typing.addEventListener('input', (event) => { if (!event.isComposing) takeTyped(); });
  typing.addEventListener('compositionend', takeTyped);

  // A tap on the screen: at the prompt it brings up the keyboard; during
  // a process it steps on, as the space bar does. A mouse's click only
  // gives the screen the keyboard's focus.
  let pointer = 'mouse';
  $('stage').addEventListener('pointerdown', (event) => { pointer = event.pointerType; });
  $('stage').addEventListener('click', (event) => {
    allowSound();
    if (!live() || event.target === typing) return;
    if (pointer === 'mouse' || emulated.reading) {
      if (pointer !== 'mouse') typing.blur();   // a focused field brings up no keyboard
      typing.focus({ preventScroll: true });
    } else if (!emulated.graphics) {
      run.type(' '.codePointAt(0));
    }
  });

  // The key buttons keep the focus where it was (the text field, so that
  // a phone's keyboard stays up), yet can be reached with Tab.
  for (const button of document.querySelectorAll('#keypad button[data-key]')) {
    const key = button.dataset.key;
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      allowSound();
      const code = live() ? run.keyCode(key) : null;
      if (code !== null) run.type(code);
    });
  }
  $('keyboard').addEventListener('click', () => typing.focus({ preventScroll: true }));
  again.addEventListener('click', () => {
    allowSound();
    start(null, '', '');
  });

  const fullscreen = $('fullscreen');
  fullscreen.hidden = !document.fullscreenEnabled;
  fullscreen.addEventListener('click', () => {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    // A phone held upright is asked to turn the screen sideways.
    const upright = window.matchMedia('(orientation: portrait) and (max-width: 639px)').matches;
    document.documentElement.requestFullscreen({ navigationUI: 'hide' })
      .then(() => { if (upright && screen.orientation) return screen.orientation.lock('landscape'); return undefined; })
      .catch(() => {});   // one that cannot turn stays as it is
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });

  const showTextButton = $('show-text');
  showTextButton.addEventListener('click', () => {
    const shown = showTextButton.getAttribute('aria-pressed') !== 'true';
    showTextButton.setAttribute('aria-pressed', String(shown));
    $('text-view').classList.toggle('visually-hidden', !shown);
  });

  const chooser = $('file');
  $('choose').addEventListener('click', () => chooser.click());
  chooser.addEventListener('change', () => {
    if (chooser.files[0]) takePicture(chooser.files[0]);
    chooser.value = '';
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) takePicture(file);
  });

  window.addEventListener('resize', fit);
  fit();
  // Where a keyboard is at hand, typing goes to the field from the start
  // (input methods need one); a phone's keyboard waits for a tap.
  if (!window.matchMedia('(pointer: coarse)').matches) typing.focus({ preventScroll: true });
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('service-worker.js').catch(() => {});
  fetch('kfxdata.qwt')
    .then((response) => {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    })
    .then((bytes) => start(new Uint8Array(bytes), 'kfxdata.qwt', ''))
    .catch((error) => setState('The splash picture kfxdata.qwt could not be loaded: ' + error.message, false));
})();
