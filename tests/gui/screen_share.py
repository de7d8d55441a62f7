#!/usr/bin/env python3
"""Watches parts of the X screen for the GUI tests, a few milliseconds a look.

Reads requests on stdin, one a line: X Y W H RRGGBB LOW HIGH SECONDS. For
each it looks at that rectangle of the root window until the share (percent)
of its pixels that have the colour lies within LOW..HIGH, and answers:
  "already"             the first look saw it;
  "ready", then "seen ABSENT SEEN"
                        ABSENT: the clock (microseconds) when the last look
                        that did not see it began; SEEN: when the one that
                        did;
  "ready", then "timeout SHARE" after SECONDS.
"ready" comes right after the first look, so that whoever waits for an
effect answers it before doing what should cause it.
"""
import ctypes
import sys
import time
from array import array


class XImage(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + [
        ("data", ctypes.c_void_p)] + [
        (name, ctypes.c_int) for name in ("byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad",
                                          "depth", "bytes_per_line", "bits_per_pixel")] + [
        (name, ctypes.c_ulong) for name in ("red_mask", "green_mask", "blue_mask")] + [
        ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
        ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("screen_share: no display")
root = xlib.XDefaultRootWindow(display)
Z_PIXMAP = 2


def share(x, y, w, h, colour):
    image = xlib.XGetImage(display, root, x, y, w, h, 0xFFFFFFFF, Z_PIXMAP)
    if not image:
        return -1.0
    img = image.contents
    if img.bits_per_pixel != 32:
        sys.exit("screen_share: needs a screen of 32 bits a pixel")
    pixels = array("I", ctypes.string_at(img.data, img.bytes_per_line * h))
    img.destroy_image(ctypes.addressof(img))
    # The byte above the colour may be 0 or 0xFF.
    return 100.0 * (pixels.count(colour) + pixels.count(colour | 0xFF000000)) / (w * h)


for line in sys.stdin:
    words = line.split()
    x, y, w, h = (int(v) for v in words[0:4])
    colour = int(words[4], 16)
    low, high, end = float(words[5]), float(words[6]), time.time_ns() // 1000 + float(words[7]) * 1e6
    absent = None
    while True:
        began = time.time_ns() // 1000
        s = share(x, y, w, h, colour)
        if low <= s <= high:
            print("already" if absent is None else "seen %d %d" % (absent, began), flush=True)
            break
        if absent is None:
            print("ready", flush=True)
        absent = began
        if began > end:
            print("timeout %.1f" % s, flush=True)
            break
        time.sleep(0.002)
