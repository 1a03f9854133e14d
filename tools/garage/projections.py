"""Draws the garage's two projected pictures into assets/prefabs/garage/:
floor_light.png, the soft pool of light the lamp over the turntable throws (white, its alpha
falling off from the middle), and emblem.png, the workshop's emblem the sign lamp throws on the
back wall (a gold ring round a bird's stylised wings, on transparent ground).

Run from the repository root: python3 tools/garage/projections.py
"""
import math
import os
import struct
import zlib


def write_png(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def floor_light(size=128):
    px = []
    for y in range(size):
        for x in range(size):
            r = math.hypot((x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1)
            # A bright middle, a soft edge, nothing at the frame.
            a = 0.0 if r >= 1 else (1 - r * r) ** 2 * 0.3
            px += [255, 246, 228, int(a * 255 + 0.5)]
    return px


def emblem(w=256, h=128):
    px = []
    cx, cy = w / 2, h / 2
    for y in range(h):
        for x in range(w):
            # Four samples a pixel, for soft edges.
            cover = 0
            for sy in (0.25, 0.75):
                for sx in (0.25, 0.75):
                    u, v = (x + sx - cx) / (h * 0.42), (y + sy - cy) / (h * 0.42)
                    r = math.hypot(u, v)
                    ring = 0.82 < r < 0.96
                    # The wings: two swept arcs meeting at the middle, and a small body.
                    wing = False
                    for side in (-1, 1):
                        s = u * side
                        if 0.05 < s < 0.78:
                            # Rising from the body, arched, the tips falling away: a bird gliding.
                            mid = 0.12 - 0.5 * math.sin(math.pi * (s - 0.05) / 0.73) + 0.25 * (s - 0.05)
                            wing |= abs(v - mid) < 0.085 * (1 - s * 0.7)
                    body = math.hypot(u * 1.8, v + 0.05) < 0.2
                    cover += ring or wing or body
            a = cover / 4
            px += [246, 196, 64, int(a * 235 + 0.5)]
    return px


if __name__ == "__main__":
    out = "assets/prefabs/garage"
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "floor_light.png"), 128, 128, floor_light())
    write_png(os.path.join(out, "emblem.png"), 256, 128, emblem())
