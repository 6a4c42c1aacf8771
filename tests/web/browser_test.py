#!/usr/bin/env python3
"""The web page (tools/build-web.sh's site/) in headless Chromium.

The page is served from a local server; the screens it draws are checked
pixel for pixel against the rasteriser's images of the same emulated
screens, made by the native program on the headless display
(cerevane-screenshot). A watcher put into the page before its own scripts
notes each screen the canvas shows (by the CRC-32 of its pixels).

  browser_test.py --list
  browser_test.py --site DIR --screenshot-tool TOOL --picture FILE NAME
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
  watch.base64 = () => {
    const data = watch.pixels();
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const note = () => {
    ++watch.shown;
    const now = watch.current();
    for (const [name, value] of Object.entries(watch.expected))
      if (value === now && watch.seen[watch.seen.length - 1] !== name) watch.seen.push(name);
  };
  // Tones: what each oscillator was when it started, and how long it ran.
  watch.tones = [];
  const start = OscillatorNode.prototype.start, stop = OscillatorNode.prototype.stop;
  OscillatorNode.prototype.start = function (...args) {
    this.watched = { type: this.type, hz: this.frequency.value, from: this.context.currentTime };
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
    requested = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        QuietHandler.requested.append(self.path)
        super().do_GET()


class Page:
    def __init__(self, site, screens, expected_at_start):
        handler = functools.partial(QuietHandler, directory=site)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.screens = screens
        options = webdriver.ChromeOptions()
        for argument in ["--headless=new", "--disable-gpu", "--window-size=1400,1250",
                         "--force-device-scale-factor=1", "--autoplay-policy=no-user-gesture-required"]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")   # Chromium's sandbox refuses to run as root
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.images = dict(expected_at_start)
        self.opened = False

    def close(self):
        self.driver.quit()
        self.server.shutdown()

    def open(self):
        expected = "".join(self.expectation(name) for name in self.images)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": Watcher + expected})
        self.driver.get(self.origin + "/")
        self.opened = True

    def expectation(self, name):
        return f"window.cerevaneWatch.expected[{name!r}] = {crc(self.images[name])};"

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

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

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def state(self):
        return self.js("return document.getElementById('state').textContent")

    def drop(self, data):
        """A file with these bytes dropped onto the page."""
        self.js("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const transfer = new DataTransfer();
            transfer.items.add(new File([bytes], 'mine.jpg'));
            document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        """, base64.b64encode(data).decode())

    def wait_for_state(self, text, timeout=5):
        deadline = time.monotonic() + timeout
        while self.state() != text and time.monotonic() < deadline:
            time.sleep(0.05)
        check(self.state() == text, f"the page says {self.state()!r}, expected {text!r}")

    def visible(self, element_id):
        return self.driver.find_element(By.ID, element_id).is_displayed()


# ---- the tests ----

@test
def splash_then_menu_without_a_key(page, screens, picture):
    page.open()
    page.wait_for("menu")
    seen = page.js("return window.cerevaneWatch.seen")
    check(seen == ["splash", "menu"], f"screens shown: {seen}, expected the splash, then the menu")
    check(page.state() == "", f"the page says {page.state()!r} while the program runs")


@test
def splash_beeps_a_square_wave_twice(page, screens, picture):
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
def canvas_shows_each_dot_as_whole_pixels(page, screens, picture):
    page.open()
    page.wait_for("menu")
    # The window leaves room for twice the size; every dot is a 2x2 square.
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


@test
def keys_and_buttons_reach_the_program(page, screens, picture):
    page.expect("process", screens.image(picture, "3{Enter}"))
    page.expect("next", screens.image(picture, "3{Enter} "))
    page.expect("goodbye", screens.image(picture, "x{Enter}"))
    page.open()
    page.wait_for("menu")
    page.keys("3", Keys.ENTER)
    page.wait_for("process")
    page.keys(Keys.SPACE)
    page.wait_for("next")
    page.keys(Keys.F1)
    page.wait_for("menu")
    page.keys("3", Keys.ENTER)
    page.wait_for("process")
    page.click("space")
    page.wait_for("next")
    page.click("f1")
    page.wait_for("menu")
    check(page.state() == "", f"the page says {page.state()!r} while the program runs")
    page.keys("x", Keys.ENTER)
    page.wait_for("goodbye")
    page.wait_for_state("Cerevane has ended.")
    check(page.visible("again"), "no button to start again")
    check(not page.visible("f1") and not page.visible("space"), "the key buttons stay after the end")


@test
def ctrl_c_breaks_at_the_menu_prompt(page, screens, picture):
    page.expect("break", screens.image(picture, "{Ctrl-C}"))
    page.open()
    page.wait_for("menu")
    ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("c").key_up(Keys.CONTROL).perform()
    page.wait_for("break")
    check(page.state() == "", "the program ended before a key was pressed")
    page.keys("q")
    page.wait_for_state("Cerevane has ended.")


@test
def text_arrives_in_code_page_437(page, screens, picture):
    typed = "Zoë ½ £5"
    page.expect("typed", screens.image(picture, typed))
    page.open()
    page.wait_for("menu")
    page.keys(typed)
    page.wait_for("typed")


@test
def f1_is_kept_from_the_browser(page, screens, picture):
    page.open()
    page.wait_for("menu")
    prevented = page.js("""
        const event = new KeyboardEvent('keydown', { key: 'F1', code: 'F1', bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
    """)
    check(prevented, "the page lets the browser have F1 (its help)")


@test
def start_again_after_the_end(page, screens, picture):
    page.open()
    page.wait_for("menu")
    page.keys("x", Keys.ENTER)
    deadline = time.monotonic() + 5
    while not page.visible("again") and time.monotonic() < deadline:
        time.sleep(0.05)
    page.js("window.cerevaneWatch.seen = []")
    page.click("again")
    page.wait_for("menu")
    seen = page.js("return window.cerevaneWatch.seen")
    check(seen == ["splash", "menu"], f"screens shown after starting again: {seen}")
    check(page.state() == "" and not page.visible("again"), "the page still says the program has ended")


@test
def dropped_picture_restarts_with_it(page, screens, picture):
    dropped = os.path.join(screens.scratch, "dropped.qwt")
    with open(picture, "rb") as f:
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


@test
def dropped_file_that_is_no_picture_ends_with_the_reason(page, screens, picture):
    page.open()
    page.wait_for("menu")
    page.drop(b"GIF89a, not a JPEG")
    deadline = time.monotonic() + 10
    while not page.visible("again") and time.monotonic() < deadline:
        time.sleep(0.05)
    expected = ("Cerevane has ended. kfxdata.qwt in / is not a picture this program shows (status 1: "
                "the file does not begin with the SOI marker 0xFF 0xD8")
    check(page.state().startswith(expected), f"the page says {page.state()!r}")


@test
def nothing_is_fetched_from_elsewhere(page, screens, picture):
    page.open()
    page.wait_for("menu")
    resources = page.js("return performance.getEntriesByType('resource').map((r) => r.name)")
    foreign = [r for r in resources if not r.startswith(page.origin + "/")]
    check(not foreign, f"fetched from elsewhere: {foreign}")
    wanted = {"/", "/cerevane.js", "/page.js", "/cerevane.wasm", "/kfxdata.qwt"}
    check(set(QuietHandler.requested) == wanted, f"requested {sorted(set(QuietHandler.requested))}")


def run(function, options):
    with tempfile.TemporaryDirectory(prefix="cerevane-browser-") as scratch:
        screens = Screens(options.screenshot_tool, scratch)
        start = {"splash": screens.image(options.picture, splash=True), "menu": screens.image(options.picture)}
        page = Page(options.site, screens, start)
        try:
            function(page, screens, options.picture)
        finally:
            page.close()


if __name__ == "__main__":
    sys.exit(main(__doc__, ["--site", "--screenshot-tool", "--picture"], run))
