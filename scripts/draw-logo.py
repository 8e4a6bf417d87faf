#!/usr/bin/env python3
"""Draws the Velmora mark into assets/VelmoraLogo.png: a V of two rounded strokes in the palette's two
accent colours, meeting at the foot, on a transparent 1024 x 1024 canvas. Only the standard library:
each pixel's coverage comes from its distance to the stroke, which anti-aliases the edges."""

import math
import pathlib
import struct
import zlib

SIZE = 1024
ACCENT = (0x27, 0xAA, 0xE1)
ACCENT_DARK = (0x3E, 0x5B, 0x68)
HALF_WIDTH = 82.0

# Back stroke first: the front stroke is laid over it where they meet.
STROKES = [
    (((800.0, 232.0), (512.0, 812.0)), ACCENT_DARK),
    (((224.0, 232.0), (512.0, 812.0)), ACCENT),
]
DOT = ((512.0, 262.0), 58.0, ACCENT)


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def over(pixel, colour, coverage):
    r, g, b, a = pixel
    out_a = coverage + a * (1.0 - coverage)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda top, bottom: (top * coverage + bottom * a * (1.0 - coverage)) / out_a
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)


def shapes():
    for (start, end), colour in STROKES:
        yield (lambda x, y, s=start, e=end: distance_to_segment(x, y, *s, *e) - HALF_WIDTH), colour
    (cx, cy), radius, colour = DOT
    yield (lambda x, y: math.hypot(x - cx, y - cy) - radius), colour


def render():
    rows = []
    drawn = list(shapes())
    for y in range(SIZE):
        row = bytearray([0])  # PNG filter type: none
        for x in range(SIZE):
            pixel = (0.0, 0.0, 0.0, 0.0)
            for signed_distance, colour in drawn:
                coverage = max(0.0, min(1.0, 0.5 - signed_distance (x + 0.5, y + 0.5)))
                if coverage > 0.0:
                    pixel = over(pixel, colour, coverage)
            r, g, b, a = pixel
            row += bytes((round(r), round(g), round(b), round(a * 255.0)))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    target = pathlib.Path(__file__).resolve().parent.parent / "assets" / "VelmoraLogo.png"
    target.write_bytes(png)
    print(f"{target}: {len(png)} bytes")


if __name__ == "__main__":
    main()
