#!/usr/bin/env python3
"""The splash decoder in headless Chromium against the browser's own.

Serves the benchmark page of the WebAssembly build (build-web/bench-page,
made by tools/build-web.sh) with the pictures given, opens it for each
picture in headless Chromium, and prints the medians of the program's
decoding (every block through the inverse DCT, as cerevane-splash --bench)
and of createImageBitmap on the same bytes, timed in the one page, and the
ratio. Without PICTURE: the shipped picture and the benchmark photos
(bench/make-pictures.sh makes them in build-release/bench/pictures).

  bench/web-bench.py [--runs N] [--page DIR] [PICTURE...]
"""
import argparse
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=20, help="decodes of each picture by each decoder")
    parser.add_argument("--page", default=os.path.join(top, "build-web", "bench-page"), help="the benchmark page")
    parser.add_argument("pictures", nargs="*")
    options = parser.parse_args()
    if not options.pictures:
        photos = os.path.join(top, "build-release", "bench", "pictures")
        options.pictures = [os.path.join(top, "kfxdata.qwt")] + [
            os.path.join(photos, f"photo-{size}-q{q}.jpg") for size in ("320x200", "1024x1024", "4096x4096")
            for q in (75, 95)]
    return options


def main():
    options = arguments()
    with tempfile.TemporaryDirectory(prefix="cerevane-web-bench-") as site:
        for name in os.listdir(options.page):
            shutil.copy(os.path.join(options.page, name), site)
        for picture in options.pictures:
            shutil.copy(picture, os.path.join(site, os.path.basename(picture)))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        chrome = webdriver.ChromeOptions()
        for argument in ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync"]:
            chrome.add_argument(argument)
        if os.geteuid() == 0:
            chrome.add_argument("--no-sandbox")   # Chromium's sandbox refuses to run as root
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                  options=chrome)
        failed = False
        try:
            for picture in options.pictures:
                name = os.path.basename(picture)
                driver.get(f"http://127.0.0.1:{server.server_address[1]}/index.html?picture={name}&runs={options.runs}")
                deadline = time.time() + 600
                result = None
                while result is None and time.time() < deadline:
                    time.sleep(0.2)
                    result = driver.execute_script("return window.benchResult || null")
                if result is None or "error" in result:
                    print(f"{name}: {result['error'] if result else 'no result'}")
                    failed = True
                    continue
                print(f"{name}: cerevane {result['cerevane']:.3f} ms (inverse DCT {result['path']}), "
                      f"createImageBitmap {result['createImageBitmap']:.3f} ms, "
                      f"ratio {result['cerevane'] / result['createImageBitmap']:.2f}x "
                      f"(medians of {options.runs})")
        finally:
            driver.quit()
            server.shutdown()
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
