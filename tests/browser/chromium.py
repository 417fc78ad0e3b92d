"""Headless Chromium for the browser tests, driven through its DevTools
protocol over a pipe, with Python's standard library only.

    from chromium import find_chromium, Browser, Tab, read_png, Failures

Browser starts one Chromium; Tab opens a page in it at a window size, pixel
ratio and (optionally) phone emulation of its own. read_png reads the
screenshots back as rows of RGB bytes.
"""

import json
import os
import select
import shutil
import struct
import subprocess
import time
import zlib

SKIP = 77


def find_chromium():
    """The Chromium on PATH (Debian's is /usr/bin/chromium), or None."""
    return os.environ.get("ZOXEL_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")


class Failures:
    """Counts and prints a test's failures; verdict() is its exit code."""

    def __init__(self):
        self.count = 0

    def __call__(self, what):
        self.count += 1
        print("FAIL: " + what)

    def verdict(self):
        if self.count:
            print("%d failures" % self.count)
            return 1
        print("PASS")
        return 0


# ------------------------------------------------------------------ PNG
def read_png(data):
    """Width, height and rows of (r, g, b) bytes of an 8-bit RGB(A) or a
    palette PNG without interlacing."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, plte = 8, [], None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            plte = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    assert interlace == 0
    raw = zlib.decompress(b"".join(idat))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = max(1, channels * depth // 8)
    stride = (w * channels * depth + 7) // 8
    prev = bytearray(stride)
    out, i = [], 0
    for _ in range(h):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        if f == 1:
            for x in range(bpp, stride):
                line[x] = (line[x] + line[x - bpp]) & 255
        elif f == 2:
            for x in range(stride):
                line[x] = (line[x] + prev[x]) & 255
        elif f == 3:
            for x in range(stride):
                left = line[x - bpp] if x >= bpp else 0
                line[x] = (line[x] + ((left + prev[x]) >> 1)) & 255
        elif f == 4:
            for x in range(stride):
                a = line[x - bpp] if x >= bpp else 0
                b = prev[x]
                c = prev[x - bpp] if x >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pr) & 255
        prev = line
        if ctype == 3:
            per = 8 // depth
            idx = [(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1) for x in range(w)]
            out.append(b"".join(plte[k * 3:k * 3 + 3] for k in idx))
        elif ctype == 2 and depth == 8:
            out.append(bytes(line))
        elif ctype == 6 and depth == 8:
            out.append(bytes(b for x in range(w) for b in line[x * 4:x * 4 + 3]))
        else:
            raise ValueError("PNG colour type %d depth %d" % (ctype, depth))
    return w, h, out


# ------------------------------------------------------------------ DevTools over a pipe
class Browser:
    """One headless Chromium with a profile of its own in `work`."""

    def __init__(self, exe, work, flags=()):
        to_r, to_w = os.pipe()
        from_r, from_w = os.pipe()

        def fds():
            a, b = os.dup(to_r), os.dup(from_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        more, flags = flags, ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--hide-scrollbars", "--remote-debugging-pipe", "--user-data-dir=" + os.path.join(work, "profile")]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium will not start as root without it
        flags += list(more)
        self.log_path = os.path.join(work, "chromium.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([exe] + flags + ["about:blank"], preexec_fn=fds, close_fds=False,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        os.close(to_r)
        os.close(from_w)
        self.w, self.r = to_w, from_r
        self.buf = b""
        self.next_id = 0

    def started(self):
        """None when Chromium answers, else why not (with the end of its log)."""
        try:
            self.send("Browser.getVersion", timeout=60)
            return None
        except Exception as e:
            tail = open(self.log_path, "rb").read()[-500:].decode("utf-8", "replace")
            return "%s\n%s" % (e, tail)

    def send(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.w, json.dumps(msg).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            while b"\0" in self.buf:
                raw, self.buf = self.buf.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        raise RuntimeError("%s: %s" % (method, reply["error"]))
                    return reply["result"]
            left = deadline - time.time()
            if left <= 0 or not select.select([self.r], [], [], left)[0]:
                raise TimeoutError(method)
            chunk = os.read(self.r, 1 << 20)
            if not chunk:
                raise EOFError("chromium ended")
            self.buf += chunk

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Tab:
    """A page of its own: a window of width x height CSS pixels at pixel
    ratio `scale` (0: the browser's own, which --force-device-scale-factor
    sets); `mobile` emulates a phone (its viewport meta tag, touch, and the
    screen's orientation)."""

    def __init__(self, browser, width=640, height=400, scale=1, url="about:blank", mobile=False):
        self.b = browser
        self.target = browser.send("Target.createTarget", {"url": url})["targetId"]
        self.s = browser.send("Target.attachToTarget", {"targetId": self.target, "flatten": True})["sessionId"]
        self.resize(width, height, scale, mobile)
        if mobile:
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        # Blinking cells still, as the screen pictures draw them.
        self.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})

    def resize(self, width, height, scale=1, mobile=False):
        metrics = {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile}
        if mobile:
            metrics["screenOrientation"] = {"type": "portraitPrimary" if height >= width else "landscapePrimary",
                                            "angle": 0 if height >= width else 90}
        self.send("Emulation.setDeviceMetricsOverride", metrics)

    def send(self, method, params=None):
        return self.b.send(method, params, self.s)

    def eval(self, expr):
        r = self.send("Runtime.evaluate", {"expression": expr, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in r:
            raise RuntimeError("script: %s" % r["exceptionDetails"])
        return r["result"].get("value")

    def wait_for(self, cond, what, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                v = self.eval(cond)
            except RuntimeError as e:  # asked while the page was being replaced
                if "navigated" not in str(e) and "context" not in str(e):
                    raise
                v = None
            if v:
                return v
            time.sleep(0.02)
        raise TimeoutError(what)

    def loaded(self):
        return self.wait_for("document.readyState==='complete'&&document.fonts.status==='loaded'"
                             "&&location.href", "page load")

    def open(self, url):
        self.send("Page.navigate", {"url": url})
        self.wait_for("location.href===%s" % json.dumps(url), "navigation to " + url)
        return self.loaded()

    def settle(self):
        """Waits for two frames, so that what a resize or a key changed is drawn."""
        self.eval("new Promise(r=>requestAnimationFrame(()=>requestAnimationFrame(r)))")

    def key(self, key, code, vk, text=None):
        for kind in ("keyDown", "keyUp"):
            params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": vk}
            if text and kind == "keyDown":
                params["text"] = text
            self.send("Input.dispatchKeyEvent", params)

    def click(self, x, y):
        """Clicks and waits for the next document, also one at the same address."""
        before = self.eval("window.siteTestMark=1;location.href")
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})
        self.wait_for("!window.siteTestMark", "a click to leave " + before)
        return self.loaded()

    def key_leaving(self, key, code, vk):
        """Presses a key that leaves the page and waits for the next document."""
        self.eval("window.siteTestMark=1")
        self.key(key, code, vk)
        self.wait_for("!window.siteTestMark", "the key %s to leave the page" % key)
        return self.loaded()

    def screenshot(self, clip=None):
        """The viewport (or clip = (x, y, width, height) in CSS pixels) in device
        pixels, as read_png reads it."""
        import base64
        params = {"format": "png"}
        if clip:
            x, y, width, height = clip
            params["clip"] = {"x": x, "y": y, "width": width, "height": height, "scale": 1}
        return read_png(base64.b64decode(self.send("Page.captureScreenshot", params)["data"]))

    def close(self):
        self.b.send("Target.closeTarget", {"targetId": self.target})
