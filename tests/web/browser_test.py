#!/usr/bin/env python3
"""The web page (tools/build-web.sh's site/) in headless Chromium.

The page is served from a local server; the screens it draws are checked
pixel for pixel against the rasteriser's images of the same emulated
screens, made by the native program on the headless display
(cerevane-screenshot). A watcher put into the page before its own scripts
notes each screen the canvas shows (by the CRC-32 of its pixels) and the
picture each run of the program is given. Tests marked as on a phone run
with a phone's screen and touch (390x844 CSS pixels, 3 device pixels
each); axe-core (--axe, from npm) checks the page's accessibility.

  browser_test.py --list
  browser_test.py --site DIR --screenshot-tool TOOL --picture FILE --axe FILE NAME
"""
import base64
import functools
import http.server
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zlib

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from driver import Failure, check, main, test  # noqa: E402

Frame = (640, 480)   # the canvas: the monitor's 4:3 picture

# Put into the page before its scripts: CRC-32 of the canvas's pixels after
# each drawing call, and the names of the expected screens it has matched,
# in order.
Watcher = r"""
(() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  const crc = (data) => {
    let c = -1;
    for (let i = 0; i < data.length; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  };
  const watch = window.cerevaneWatch = { expected: {}, seen: [], shown: 0 };
  watch.pixels = () => {
    const canvas = document.getElementById('screen');
    return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  };
  watch.current = () => crc(watch.pixels());
  const base64 = (data) => {
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  };
  watch.base64 = () => base64(watch.pixels());
  watch.history = [];   // every screen shown, one entry for each change
  const note = () => {
    ++watch.shown;
    const now = watch.current();
    if (watch.history[watch.history.length - 1] !== now) watch.history.push(now);
    for (const [name, value] of Object.entries(watch.expected))
      if (value === now && watch.seen[watch.seen.length - 1] !== name) watch.seen.push(name);
  };
  // The picture each run writes as kfxdata.qwt, in base64.
  watch.pictures = [];
  let create = null;
  Object.defineProperty(window, 'createCerevane', {
    configurable: true,
    set: (value) => { create = value; },
    get: () => create && ((options) => create(Object.assign({}, options, {
      preRun: options.preRun.map((step) => (module) => {
        const write = module.FS.writeFile;
        module.FS.writeFile = (name, data, ...rest) => {
          if (name === 'kfxdata.qwt') watch.pictures.push(base64(data));
          return write.call(module.FS, name, data, ...rest);
        };
        try { step(module); } finally { module.FS.writeFile = write; }
      }),
    }))),
  });
  // Tones: what each oscillator was when it started, and how long it ran.
  watch.tones = [];
  const start = OscillatorNode.prototype.start, stop = OscillatorNode.prototype.stop;
  OscillatorNode.prototype.start = function (...args) {
    const from = args.length ? args[0] : this.context.currentTime;
    this.watched = { type: this.type, hz: this.frequency.value, from };
    watch.tones.push(this.watched);
    return start.apply(this, args);
  };
  OscillatorNode.prototype.stop = function (when, ...args) {
    if (this.watched) this.watched.seconds = when - this.watched.from;
    return stop.call(this, when, ...args);
  };
  for (const method of ['putImageData', 'drawImage']) {
    const draw = CanvasRenderingContext2D.prototype[method];
    CanvasRenderingContext2D.prototype[method] = function (...args) {
      const result = draw.apply(this, args);
      if (this.canvas.id === 'screen') note();
      return result;
    };
  }
})();
"""


# ---- expected screens ----

class Screens:
    """The rasteriser's images of the program's screens, as the canvas shows them."""

    def __init__(self, tool, scratch):
        self.tool = os.path.abspath(tool)
        self.scratch = scratch
        self.count = 0

    def image(self, picture, keys="", splash=False):
        self.count += 1
        folder = os.path.join(self.scratch, f"screen{self.count}")
        os.mkdir(folder)
        shutil.copyfile(picture, os.path.join(folder, "kfxdata.qwt"))
        if isinstance(keys, str):
            keys = keys.encode("cp437")   # the tool takes the PC's bytes
        command = [self.tool] + ([b"--keys", keys] if keys else []) + (["--splash"] if splash else []) + ["shot.png"]
        result = subprocess.run(command, cwd=folder, capture_output=True, timeout=60)
        check(result.returncode == 0, f"{command}: {result.stderr.decode(errors='replace')}")
        return as_frame(Image.open(os.path.join(folder, "shot.png")).convert("RGBA"))


def as_frame(image):
    """A mode's image in the middle of the black 4:3 frame, each dot a whole number of pixels."""
    if image.size == Frame:
        return image
    scale = max(1, min(Frame[0] // image.width, Frame[1] // image.height))
    frame = Image.new("RGBA", Frame, (0, 0, 0, 255))
    scaled = image.resize((image.width * scale, image.height * scale), Image.NEAREST)
    frame.paste(scaled, ((Frame[0] - scaled.width) // 2, (Frame[1] - scaled.height) // 2))
    return frame


def crc(image):
    return zlib.crc32(image.tobytes())


# ---- the page ----

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    requested = []   # (path, status) of every request

    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        QuietHandler.requested.append((self.path, int(code)))


Phone = {"width": 390, "height": 844, "pixelRatio": 3}


class Page:
    def __init__(self, site, screens, expected_at_start, phone=False):
        handler = functools.partial(QuietHandler, directory=site)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.screens = screens
        options = webdriver.ChromeOptions()
        for argument in ["--headless=new", "--disable-gpu", "--window-size=1400,1250",
                         "--force-device-scale-factor=1", "--autoplay-policy=no-user-gesture-required"]:
            options.add_argument(argument)
        if phone:
            options.add_experimental_option("mobileEmulation", {"deviceMetrics": dict(Phone, touch=True)})
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")   # Chromium's sandbox refuses to run as root
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.images = dict(expected_at_start)
        self.opened = False
        self.serving = True

    def close(self):
        self.driver.quit()
        self.stop_server()

    def stop_server(self):
        if self.serving:
            self.server.shutdown()
            self.server.server_close()
            self.serving = False

    def open(self):
        expected = "".join(self.expectation(name) for name in self.images)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": Watcher + expected})
        self.driver.get(self.origin + "/")
        self.opened = True

    def expectation(self, name):
        return f"window.cerevaneWatch.expected[{name!r}] = {crc(self.images[name])};"

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def cdp(self, command, **parameters):
        return self.driver.execute_cdp_cmd(command, parameters)

    def expect(self, name, image):
        self.images[name] = image
        if self.opened:
            self.js(self.expectation(name))

    def wait_for(self, name, timeout=20):
        """Until the canvas shows the screen `name`; the cursor blinks, so
        one of the next few frames has it in the phase of the image."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.js("return window.cerevaneWatch.seen.slice(-1)[0]") == name:
                return
            time.sleep(0.02)
        self.fail_with_canvas(name)

    def fail_with_canvas(self, name):
        shown = Image.frombytes("RGBA", Frame, base64.b64decode(self.js("return window.cerevaneWatch.base64()")))
        expected = self.images[name]
        differing = sum(1 for a, b in zip(shown.getdata(), expected.getdata()) if a != b)
        path = os.path.join(tempfile.gettempdir(), f"cerevane-canvas-{name}.png")
        shown.save(path)
        raise Failure(f"the canvas never showed {name}: {differing} pixels differ (seen "
                      f"{self.js('return window.cerevaneWatch.seen')}; canvas saved as {path})")

    def wait_until(self, script, what, timeout=10):
        """Until `script` returns a true value, which is returned."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.js(script)
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f"{what}: never so within {timeout} s")
            time.sleep(0.05)

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def press(self, key):
        """A key button of the page, clicked."""
        self.driver.find_element(By.CSS_SELECTOR, f'#keypad [data-key="{key}"]').click()

    def tap(self, selector):
        """A finger's tap in the middle of the element."""
        x, y = self.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return [r.x + r.width / 2, r.y + r.height / 2];", selector)
        self.cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def state(self):
        return self.js("return document.getElementById('state').textContent")

    def text_view(self):
        return self.js("return document.getElementById('screen-text').textContent")

    def pictures(self):
        """The pictures the runs so far were given."""
        return [base64.b64decode(p) for p in self.js("return window.cerevaneWatch.pictures")]

    def drop(self, data, name="mine.jpg"):
        """A file with these bytes dropped onto the page."""
        self.js("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const transfer = new DataTransfer();
            transfer.items.add(new File([bytes], arguments[1]));
            document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        """, base64.b64encode(data).decode(), name)

    def wait_for_state(self, text, timeout=5, start=False):
        deadline = time.monotonic() + timeout
        matches = (lambda: self.state().startswith(text)) if start else (lambda: self.state() == text)
        while not matches() and time.monotonic() < deadline:
            time.sleep(0.05)
        check(matches(), f"the page says {self.state()!r}, expected {text!r}{' and more' if start else ''}")

    def visible(self, element_id):
        return self.driver.find_element(By.ID, element_id).is_displayed()

    def box(self, element_id):
        return self.js("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                       "return [r.left, r.top, r.right, r.bottom];", element_id)

    def metrics(self, width, height, ratio, mobile=False):
        """The window as `width` x `height` CSS pixels of `ratio` device
        pixels each; browser zoom is the same change of ratio and size."""
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                 mobile=mobile)
        self.wait_until(f"return innerWidth === {width} && innerHeight === {height}", f"a {width}x{height} window")
        time.sleep(0.2)   # the page fits itself on the resize event

    def accessible_text(self):
        """Every name and text in the accessibility tree, one per line."""
        nodes = self.cdp("Accessibility.getFullAXTree")["nodes"]
        texts = [node.get(field, {}).get("value") for node in nodes for field in ("name", "value")]
        return "\n".join(str(text) for text in texts if text)

    def axe_violations(self, axe):
        self.js(axe)
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            axe.run(document).then((result) => done(result.violations.map(
                (v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`)));
        """)


# ---- pictures ----

def jpeg_frame(data):
    """The marker of a JPEG's first frame header (T.81 B.2.2), its number
    of components, width and height."""
    at = 2
    while at + 4 <= len(data):
        marker = data[at + 1]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return marker, data[at + 9], int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        at += 2 + int.from_bytes(data[at + 2:at + 4], "big")
    return None


def colourful(width, height, mode):
    """A picture of colour bands and a disc, in `mode` (RGB or RGBA: a
    half-transparent lower half)."""
    image = Image.new(mode, (width, height))
    for y in range(height):
        for x in range(width):
            inside = (x - width / 2) ** 2 + (y - height / 2) ** 2 < (min(width, height) / 3) ** 2
            pixel = (255, 255, 255) if inside else (x * 255 // width, y * 255 // height, 160 if x % 40 < 20 else 40)
            image.putpixel((x, y), pixel + ((128 if y > height // 2 else 255,) if mode == "RGBA" else ()))
    return image


def as_splash(image):
    """What the page should make of a picture: fitted into 320x200 with its
    shape kept, centred on black, grey."""
    fitted = min(320 / image.width, 200 / image.height)
    size = (max(1, round(image.width * fitted)), max(1, round(image.height * fitted)))
    on_black = Image.new("RGBA", image.size, (0, 0, 0, 255))
    on_black.alpha_composite(image.convert("RGBA"))
    splash = Image.new("RGB", (320, 200))
    splash.paste(on_black.convert("RGB").resize(size, Image.LANCZOS), ((320 - size[0]) // 2, (200 - size[1]) // 2))
    return splash.convert("L")


def encoded(image, **options):
    out = io.BytesIO()
    image.save(out, **options)
    return out.getvalue()


# ---- the tests ----

def on_phone(function):
    """The test runs with a phone's screen and touch."""
    function.phone = True
    return function


@test
def splash_then_menu_without_a_key(page, screens, options):
    page.open()
    page.wait_for("menu")
    seen = page.js("return window.cerevaneWatch.seen")
    check(seen == ["splash", "menu"], f"screens shown: {seen}, expected the splash, then the menu")
    check(page.state() == "", f"the page says {page.state()!r} while the program runs")


@test
def splash_beeps_a_square_wave_twice(page, screens, options):
    # Chromium runs here with sound allowed before any key, so the two
    # beeps around the picture sound.
    page.open()
    page.wait_for("menu")
    tones = page.js("return window.cerevaneWatch.tones")
    check(len(tones) == 2, f"tones: {tones}, expected two beeps")
    for tone in tones:
        check(tone["type"] == "square" and tone["hz"] == 800 and abs(tone["seconds"] - 0.25) < 1e-6,
              f"a beep is {tone}, expected an 800 Hz square wave for a quarter second")


@test
def canvas_shows_each_dot_as_whole_pixels(page, screens, options):
    page.open()
    page.wait_for("menu")
    # The window leaves room for twice the size; every dot is a 2x2 square.
    page.metrics(1920, 1080, 1)
    width = page.js("return document.getElementById('screen').getBoundingClientRect().width")
    check(width == 2 * Frame[0], f"the canvas is {width} pixels wide, expected {2 * Frame[0]}")
    deadline = time.monotonic() + 5
    expected = page.images["menu"].resize((2 * Frame[0], 2 * Frame[1]), Image.NEAREST).convert("RGB")
    while True:
        shot = Image.open(io.BytesIO(page.driver.find_element(By.ID, "screen").screenshot_as_png)).convert("RGB")
        if shot.size == expected.size and shot.tobytes() == expected.tobytes():
            return
        if time.monotonic() > deadline:   # the cursor blinks: retry for its phase
            differing = sum(1 for a, b in zip(shot.getdata(), expected.getdata()) if a != b)
            raise Failure(f"the screenshot of the canvas ({shot.size}) differs from the menu at twice its size "
                          f"in {differing} pixels")
        time.sleep(0.05)


# Windows as CSS pixels and device pixels per CSS pixel, and the canvas's
# width in CSS pixels there: the largest whole scale that fits beside or
# below the controls, and on a phone the whole width (upright) or height
# (sideways).
WindowSizes = [
    ((1366, 768, 1, False), lambda w, h: w == 640),
    ((1920, 1080, 1, False), lambda w, h: w == 1280),
    ((390, 844, 3, True), lambda w, h: abs(w - 390) < 1),
    ((844, 390, 3, True), lambda w, h: abs(h - 390) < 1),
]


@test
def screen_fills_the_window(page, screens, options):
    page.open()
    page.wait_for("menu")
    for (width, height, ratio, mobile), expected in WindowSizes:
        page.metrics(width, height, ratio, mobile)
        left, top, right, bottom = page.box("screen")
        check(expected(right - left, bottom - top),
              f"at {width}x{height} (x{ratio}) the canvas is {right - left}x{bottom - top}")
        check(left >= 0 and top >= 0 and right <= width + 0.5 and bottom <= height + 0.5,
              f"at {width}x{height} the canvas ({left}, {top}, {right}, {bottom}) leaves the window")
        keys = page.box("keypad")
        check(keys[0] >= right or keys[1] >= bottom,
              f"at {width}x{height} the keys {keys} are not beside or below the screen {left, top, right, bottom}")
    turn = page.visible("turn")
    check(not turn, "the hint to turn the phone is shown on a phone held sideways")
    page.metrics(390, 844, 3, True)
    check(page.visible("turn"), "no hint to turn the phone held upright")


@test
def browser_zoom_makes_the_screen_larger(page, screens, options):
    page.open()
    page.wait_for("menu")
    # At 150% a window of W x H device pixels is W/1.5 x H/1.5 CSS pixels
    # of 1.5 device pixels each.
    for width, height, larger in [(1366, 768, True), (1920, 1080, False)]:
        sizes = []
        for zoom in (1, 1.5):
            page.metrics(round(width / zoom), round(height / zoom), zoom)
            left, top, right, bottom = page.box("screen")
            sizes.append((right - left) * zoom)
        # Layout rounds to 1/64 of a CSS pixel.
        check(sizes[1] > sizes[0] + 1 if larger else sizes[1] > sizes[0] - 0.1,
              f"at {width}x{height} the screen is {sizes[0]} device pixels wide at 100%, {sizes[1]} at 150%")


def open_at_menu(page, screens, options, typed):
    """Opens the page and waits for the menu. The screens named in
    `typed` are expected as the keys given for each, typed at the menu,
    show them."""
    for name, keys in typed.items():
        page.expect(name, screens.image(options.picture, keys))
    page.open()
    page.wait_for("menu")


@test
def keys_and_buttons_reach_the_program(page, screens, options):
    open_at_menu(page, screens, options, {"process": "3{Enter}", "next": "3{Enter} ", "goodbye": "x{Enter}"})
    page.keys("3", Keys.ENTER)
    page.wait_for("process")
    page.keys(Keys.SPACE)
    page.wait_for("next")
    page.keys(Keys.F1)
    page.wait_for("menu")
    page.press("3")
    page.press("Enter")
    page.wait_for("process")
    page.press(" ")
    page.wait_for("next")
    page.press("F1")
    page.wait_for("menu")
    check(page.state() == "" and page.driver.title == "Cerevane",
          f"the page says {page.state()!r}, titled {page.driver.title!r}, while the program runs")
    page.keys("x", Keys.ENTER)
    page.wait_for("goodbye")
    page.wait_for_state("Cerevane has ended.")
    check(page.driver.title == "Cerevane (ended)", f"the title after the end is {page.driver.title!r}")
    check(page.visible("again"), "no button to start again")
    check(not page.visible("keypad"), "the key buttons stay after the end")


@test
def ctrl_c_breaks_at_the_menu_prompt(page, screens, options):
    open_at_menu(page, screens, options, {"break": "{Ctrl-C}"})
    ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("c").key_up(Keys.CONTROL).perform()
    page.wait_for("break")
    check(page.state() == "", "the program ended before a key was pressed")
    page.keys("q")
    page.wait_for_state("Cerevane has ended.")


@test
def text_arrives_in_code_page_437(page, screens, options):
    typed = "Zoë ½ £5"
    open_at_menu(page, screens, options, {"typed": typed})
    page.keys(typed)
    page.wait_for("typed")


@test
def a_full_line_rings_the_bell_and_the_prompt_goes_on(page, screens, options):
    # The line takes 255 characters; the 256th is refused with the bell,
    # which sounds without holding the program up.
    open_at_menu(page, screens, options, {"full": "7" * 255 + "{Backspace}"})
    page.js("const seen = window.cerevaneWatch.tones.length; window.cerevaneWatch.splashTones = seen;")
    page.keys("7" * 256)
    page.keys(Keys.BACKSPACE)
    page.wait_for("full")
    tones = page.js("return window.cerevaneWatch.tones.slice(window.cerevaneWatch.splashTones)")
    check(len(tones) == 1 and tones[0]["hz"] == 800 and abs(tones[0]["seconds"] - 0.25) < 1e-6,
          f"tones after the 256th key: {tones}, expected the bell once")


# Keys at the menu prompt, and whether the page keeps them from the browser:
# only those the program uses.
PromptKeys = [
    ("F1", {}, True), ("Enter", {}, True), ("Escape", {}, True), ("Backspace", {}, True),
    ("ArrowLeft", {}, True), ("Delete", {}, True), ("a", {}, True), (" ", {}, True), ("Tab", {}, True),
    ("Tab", {"shiftKey": True}, False), ("F3", {}, False), ("F5", {}, False), ("F6", {}, False),
    ("F11", {}, False), ("F12", {}, False), ("r", {"ctrlKey": True}, False), ("l", {"ctrlKey": True}, False),
    ("ArrowUp", {}, False), ("PageDown", {}, False), ("c", {"ctrlKey": True}, True),
]


def prevented(page, key, modifiers):
    return page.js("""
        const event = new KeyboardEvent('keydown', Object.assign({ key: arguments[0], bubbles: true, cancelable: true },
                                                                 arguments[1]));
        document.activeElement.dispatchEvent(event);
        return event.defaultPrevented;
    """, key, modifiers)


@test
def page_keeps_only_the_programs_keys_from_the_browser(page, screens, options):
    open_at_menu(page, screens, options, {"process": "3{Enter}"})
    # All at once, before the program reads any of them (Ctrl-C, the last,
    # would end it).
    wrong = [(key, modifiers) for key, modifiers, kept in PromptKeys if prevented(page, key, modifiers) != kept]
    check(not wrong, f"at the prompt these keys are handled wrongly: {wrong}")
    page.js("window.cerevaneWatch.seen = []")
    page.driver.refresh()
    page.wait_for("menu")
    page.keys("3", Keys.ENTER)
    page.wait_for("process")
    check(prevented(page, " ", {}) and not prevented(page, "Tab", {}),
          "in a process the space bar should be the program's and Tab the browser's")


@test
def tab_moves_on_from_the_screen_except_at_the_prompt(page, screens, options):
    open_at_menu(page, screens, options, {"process": "3{Enter}"})
    active = "return document.activeElement.id || document.activeElement.textContent"
    check(page.js(active) == "typing", f"the focus is on {page.js(active)!r} at the start")
    page.keys(Keys.TAB)
    check(page.js(active) == "typing", "Tab at the prompt left the screen")
    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    check(page.js(active) != "typing", "Shift+Tab at the prompt did not leave the screen")
    page.js("document.getElementById('typing').focus()")
    page.keys(Keys.BACKSPACE, "3", Keys.ENTER)
    page.wait_for("process")
    page.keys(Keys.TAB)
    check(page.js(active) == "1", f"Tab in a process went to {page.js(active)!r}, not the first key button")


@test
@on_phone
def phone_runs_a_process_with_taps_alone(page, screens, options):
    open_at_menu(page, screens, options, {"process": "3{Enter}", "next": "3{Enter} ", "goodbye": "X{Enter}"})
    page.tap('#keypad [data-key="3"]')
    page.tap('#keypad [data-key="Enter"]')
    page.wait_for("process")
    check(page.text_view() == "Consider something that IS.", f"the text view holds {page.text_view()!r}")
    page.tap("#screen")
    page.wait_for("next")
    page.tap('#keypad [data-key="F1"]')
    page.wait_for("menu")
    page.tap('#keypad [data-key="X"]')
    page.tap('#keypad [data-key="Enter"]')
    page.wait_for("goodbye")
    page.wait_for_state("Cerevane has ended.")


@test
@on_phone
def phone_keyboard_text_reaches_the_prompt(page, screens, options):
    typed = "Zoë ½"
    open_at_menu(page, screens, options, {"typed": typed, "process": "3{Enter}"})
    page.tap("#screen")   # at the prompt: the text field takes the focus, and the keyboard comes up
    check(page.js("return document.activeElement.id") == "typing", "a tap at the prompt did not focus the field")
    # What a phone's keyboard or an input method sends: input, no keys.
    page.cdp("Input.insertText", text=typed)
    page.wait_for("typed")
    page.cdp("Input.insertText", text="\n")
    page.wait_for("menu")
    page.cdp("Input.insertText", text="3")
    page.cdp("Input.insertText", text="\n")
    page.wait_for("process")


MenuLines = ["Thank you for using Cerevane - by Tavisham.", "While in session:",
             "Press the spacebar to get next command.", "Press the F1 key to exit to menu.", "Menu:",
             "1 = Out-Create\\Create Process", "7 = Belief System Stripping Process", "X = Exit",
             "Enter menu choice:"]


# Keys typed at the menu, and what is announced last: what was typed,
# the line as it stands after an erasure, the lines added below (also
# once the screen scrolls: seven refused lines fill the 30 rows), and a
# process's new screen.
Announcements = [("3", "3"), (Keys.BACKSPACE, "Enter menu choice:")] + \
    [("1,2" + Keys.ENTER, "Redo from start\nEnter menu choice:")] * 7 + \
    [("3" + Keys.ENTER, "Consider something that IS.")]


@test
def screen_reader_reads_the_screen_as_text(page, screens, options):
    page.open()
    page.wait_for("menu")
    tree = page.accessible_text()
    missing = [line for line in MenuLines if line not in tree]
    check(not missing, f"the accessibility tree lacks the menu's lines {missing}")
    check(page.js("return document.getElementById('news').getAttribute('aria-live')") == "polite",
          "the announcements are not a live region")
    for keys, expected in Announcements:
        page.js("document.getElementById('news').replaceChildren()")
        page.keys(keys)
        try:
            page.wait_until(f"const n = document.getElementById('news').lastElementChild;"
                            f"return n && n.textContent === {expected!r}", f"{expected!r} announced", timeout=5)
        except Failure:
            said = page.js("return document.getElementById('news').innerText")
            raise Failure(f"after {keys!r} the page announced {said!r}, not {expected!r}")
    check(page.text_view().startswith("Consider something that IS.") and
          "Consider something that IS." in page.accessible_text(), "the process's line is not in the tree")
    width = "return document.getElementById('text-view').getBoundingClientRect().width"
    check(page.js(width) <= 1, "the text view is shown before it is asked for")
    page.js("document.getElementById('show-text').click()")
    check(page.js(width) > 100 and page.js("return document.getElementById('show-text').ariaPressed") == "true",
          "the Text view button does not show the text view")


@test
def axe_finds_no_violation_on_the_menu_and_a_process(page, screens, options):
    with open(options.axe, encoding="utf-8") as f:
        axe = f.read()
    open_at_menu(page, screens, options, {"process": "3{Enter}"})
    menu = page.axe_violations(axe)
    page.keys("3", Keys.ENTER)
    page.wait_for("process")
    process = page.axe_violations(axe)
    check(not menu and not process, f"axe-core finds on the menu {menu}, on the process screen {process}")


@test
def start_again_after_the_end(page, screens, options):
    page.open()
    page.wait_for("menu")
    page.keys("x", Keys.ENTER)
    page.wait_until("return !document.getElementById('again').hidden", "the button to start again")
    page.js("window.cerevaneWatch.seen = []")
    page.js("document.getElementById('again').click()")
    page.wait_for("menu")
    seen = page.js("return window.cerevaneWatch.seen")
    check(seen == ["splash", "menu"], f"screens shown after starting again: {seen}")
    check(page.state() == "" and not page.visible("again"), "the page still says the program has ended")


@test
def dropped_grey_picture_restarts_with_it_as_it_is(page, screens, options):
    dropped = os.path.join(screens.scratch, "dropped.qwt")
    with open(options.picture, "rb") as f:
        original = f.read()
    # Another picture: the shipped one with the DC quantiser Q0 doubled.
    changed = bytearray(original)
    dqt = changed.index(b"\xff\xdb")
    changed[dqt + 5] = min(255, changed[dqt + 5] * 2)
    with open(dropped, "wb") as f:
        f.write(changed)
    page.expect("dropped_splash", screens.image(dropped, splash=True))
    check(crc(page.images["dropped_splash"]) != crc(page.images["splash"]), "the dropped picture looks the same")
    page.open()
    page.wait_for("menu")
    page.keys("3", Keys.ENTER)
    page.js("window.cerevaneWatch.seen = []")
    page.drop(bytes(changed))
    page.wait_for("menu")
    seen = page.js("return window.cerevaneWatch.seen")
    check(seen == ["dropped_splash", "menu"], f"screens shown after the drop: {seen}")
    check(page.pictures()[-1] == bytes(changed), "the dropped picture was not given to the program as it is")


@test
def dropped_grey_picture_the_program_refuses_is_named(page, screens, options):
    with open(options.picture, "rb") as f:
        refused = f.read().replace(b"JFIF\0", b"JFXX\0", 1)
    page.open()
    page.wait_for("menu")
    page.drop(refused, "scan.jpg")
    page.wait_until("return !document.getElementById('again').hidden", "the end of the program")
    page.wait_for_state("Cerevane has ended. scan.jpg is not a picture this program shows (status 2: ", start=True)
    check(page.pictures()[-1] == refused, "the refused picture was not given to the program as it is")
    check(page.driver.title == "Cerevane (ended)", f"the title after the end is {page.driver.title!r}")


# Pictures the program cannot read, which the page makes grey and fits.
Convertible = [
    ("photo.png", lambda: colourful(400, 300, "RGBA"), {"format": "PNG"}),
    ("portrait.jpg", lambda: colourful(150, 300, "RGB"), {"format": "JPEG", "quality": 95, "progressive": True}),
]


@test
def dropped_colour_pictures_are_converted(page, screens, options):
    page.open()
    page.wait_for("menu")
    for name, make, save in Convertible:
        image = make()
        given = len(page.pictures())
        page.drop(encoded(image, **save), name)
        page.wait_until(f"return window.cerevaneWatch.pictures.length > {given}", f"a run with {name}")
        page.js("window.cerevaneWatch.seen = []")   # the run before may have shown the menu till now
        picture = page.pictures()[-1]
        check(jpeg_frame(picture) == (0xC0, 1, 320, 200),
              f"{name} became a picture with frame {jpeg_frame(picture)}, not a grey 320x200 baseline one")
        got, want = Image.open(io.BytesIO(picture)), as_splash(image)
        difference = sum(abs(a - b) for a, b in zip(got.getdata(), want.getdata())) / (320 * 200)
        check(difference < 3, f"{name} converted is {difference:.1f} grey levels off its grey copy on average")
        path = os.path.join(screens.scratch, name + ".qwt")
        with open(path, "wb") as f:
            f.write(picture)
        splash = crc(screens.image(path, splash=True))
        page.wait_for("menu")
        check(splash in page.js("return window.cerevaneWatch.history"), f"{name}'s splash was never shown")
        page.wait_for_state(f"{name} was made grey and fitted to 320×200 for the splash picture.")


@test
def dropped_file_that_is_no_picture_is_refused_by_name(page, screens, options):
    open_at_menu(page, screens, options, {"process": "3{Enter}"})
    page.drop(b"milk, eggs, bread\n", "shopping.txt")
    page.wait_for_state("shopping.txt is not a picture, so Cerevane goes on as it was.")
    page.keys("3", Keys.ENTER)
    page.wait_for("process")
    check(len(page.pictures()) == 1, "the refused file started a run")


@test
def page_starts_without_the_server_after_one_visit(page, screens, options):
    page.open()
    page.wait_for("menu")
    page.wait_until("return navigator.serviceWorker.controller !== null", "a service worker in control", timeout=20)
    page.stop_server()
    page.js("window.cerevaneWatch.seen = []")
    page.driver.refresh()
    page.wait_for("menu")
    seen = page.js("return window.cerevaneWatch.seen")
    check(seen == ["splash", "menu"], f"screens shown without the server: {seen}")


@test
def manifest_makes_the_page_installable(page, screens, options):
    page.open()
    page.wait_for("menu")
    page.wait_until("return navigator.serviceWorker.controller !== null", "a service worker in control", timeout=20)
    manifest = page.cdp("Page.getAppManifest")
    check(manifest["url"].endswith("/manifest.webmanifest") and not manifest["errors"],
          f"the manifest {manifest['url']!r} has errors {manifest['errors']}")
    errors = page.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
    check(not errors, f"the page cannot be installed: {errors}")


@test
def nothing_is_fetched_from_elsewhere_or_missing(page, screens, options):
    page.open()
    page.wait_for("menu")
    page.wait_until("return navigator.serviceWorker.controller !== null", "a service worker in control", timeout=20)
    resources = page.js("return performance.getEntriesByType('resource').map((r) => r.name)")
    foreign = [r for r in resources if not r.startswith(page.origin + "/")]
    check(not foreign, f"fetched from elsewhere: {foreign}")
    failed = sorted({path for path, status in QuietHandler.requested if status != 200})
    check(not failed, f"requests that failed: {failed}")
    site = {os.path.relpath(os.path.join(folder, name), options.site)
            for folder, _, names in os.walk(options.site) for name in names}
    requested = {path.lstrip("/") or "index.html" for path, status in QuietHandler.requested}
    check(requested <= site, f"requested what is not in the site: {sorted(requested - site)}")


def run(function, options):
    with tempfile.TemporaryDirectory(prefix="cerevane-browser-") as scratch:
        screens = Screens(options.screenshot_tool, scratch)
        start = {"splash": screens.image(options.picture, splash=True), "menu": screens.image(options.picture)}
        page = Page(options.site, screens, start, phone=getattr(function, "phone", False))
        try:
            function(page, screens, options)
        finally:
            page.close()


if __name__ == "__main__":
    sys.exit(main(__doc__, ["--site", "--screenshot-tool", "--picture", "--axe"], run))
