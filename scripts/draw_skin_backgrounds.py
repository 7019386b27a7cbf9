#!/usr/bin/env python3
"""Draws the main window's background pictures into skin/common/.

background.png is the skin's own background; skins/*.png are the pictures the
skin picker offers. All of them are dark, so that the window's light text
stays readable, and are made from gradients, soft glows and line patterns
only. Run from the repository's root: scripts/draw_skin_backgrounds.py
"""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 800, 512
HERE = os.path.dirname(os.path.abspath(__file__))
COMMON = os.path.join(HERE, "..", "skin", "common")


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def glow(x, y, cx, cy, radius):
    """1 at (cx, cy), falling off softly to 0 at about radius."""
    d2 = ((x - cx) ** 2 + (y - cy) ** 2) / (radius * radius)
    return math.exp(-3.0 * d2)


def draw(name, pixel):
    rows = []
    for y in range(HEIGHT):
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x / WIDTH, y / HEIGHT)
            row += bytes((max(0, min(255, int(r + 0.5))), max(0, min(255, int(g + 0.5))),
                          max(0, min(255, int(b + 0.5)))))
        rows.append(row)
    write_png(os.path.join(COMMON, name), rows)


def add(base, colour, amount):
    return tuple(base[i] + colour[i] * amount for i in range(3))


def graphite(u, v):
    # The skin's own: near black, a cool light from the top right.
    c = mix((23, 25, 31), (17, 18, 23), v)
    return add(c, (20, 34, 62), 0.55 * glow(u, v, 0.9, -0.1, 0.9))


def aurora(u, v):
    c = mix((12, 16, 30), (10, 12, 20), v)
    band = glow(u, v + 0.35 * math.sin(u * 3.2), 0.5, 0.55, 0.45)
    c = add(c, (10, 70, 74), 0.55 * band)
    return add(c, (54, 26, 84), 0.5 * glow(u, v, 0.85, 0.15, 0.55))


def ember(u, v):
    c = mix((24, 18, 20), (14, 12, 14), v * 0.7 + u * 0.3)
    c = add(c, (96, 34, 14), 0.5 * glow(u, v, 0.05, 1.05, 0.75))
    return add(c, (60, 14, 30), 0.35 * glow(u, v, 0.6, 1.1, 0.6))


def forest(u, v):
    c = mix((14, 30, 28), (10, 17, 18), v)
    stripe = 0.5 + 0.5 * math.cos((u * 0.8 + v) * math.pi * 6)
    c = add(c, (10, 26, 20), 0.25 * stripe * (1 - v))
    return add(c, (20, 60, 44), 0.35 * glow(u, v, 0.2, 0.0, 0.7))


def dusk(u, v):
    top, middle, bottom = (40, 22, 52), (30, 22, 48), (12, 14, 26)
    c = mix(top, middle, v / 0.6) if v < 0.6 else mix(middle, bottom, (v - 0.6) / 0.4)
    return add(c, (80, 38, 56), 0.35 * glow(0.5, v, 0.5, 0.62, 0.18))


def mesh(u, v):
    # A faint diagonal grid over graphite.
    c = mix((21, 23, 28), (15, 16, 20), v)
    x, y = u * WIDTH, v * HEIGHT
    on = (x + y) % 40 < 1.2 or (x - y) % 40 < 1.2
    return add(c, (22, 26, 34), 0.6) if on else c


def main():
    os.makedirs(os.path.join(COMMON, "skins"), exist_ok=True)
    draw("background.png", graphite)
    for name, pixel in (("aurora", aurora), ("ember", ember), ("forest", forest),
                        ("dusk", dusk), ("mesh", mesh)):
        draw(os.path.join("skins", name + ".png"), pixel)


if __name__ == "__main__":
    main()
