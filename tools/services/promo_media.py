"""Writes the promotion media the local content server serves: six also-play tiles (250 x 250
PNG pictures, one look per sibling game) and the in-game promotion clips (copies of the bundled
clips, which km-promoclips makes). The documents that point at them are the "more_games" and
"ingame_multi_promo" values of assets/remote/remote_config.json.

Run from the repository root: python3 tools/services/promo_media.py
"""
import math
import os
import shutil
import struct
import zlib

OUT = "assets/remote/promo"
SIZE = 250

# top colour, bottom colour, emblem colour, emblem: 0 ring, 1 road, 2 flag, 3 star, 4 bolt, 5 wave
LOOKS = [
    ((0x1E, 0x88, 0xE5), (0x0D, 0x47, 0xA1), (0xFF, 0xFF, 0xFF), 0),
    ((0x43, 0xA0, 0x47), (0x1B, 0x5E, 0x20), (0xFF, 0xEB, 0x3B), 1),
    ((0xE5, 0x39, 0x35), (0x8E, 0x24, 0xAA), (0xFF, 0xFF, 0xFF), 2),
    ((0xFB, 0x8C, 0x00), (0xE6, 0x51, 0x00), (0xFF, 0xF8, 0xE1), 3),
    ((0x26, 0x32, 0x38), (0x00, 0x00, 0x00), (0x00, 0xE5, 0xFF), 4),
    ((0x00, 0xAC, 0xC1), (0x00, 0x60, 0x64), (0xFF, 0xFF, 0xFF), 5),
]


def inside(kind, x, y):
    """Whether the emblem covers the point (x, y in -1..1, y up)."""
    r = math.hypot(x, y)
    if kind == 0:
        return 0.35 < r < 0.55
    if kind == 1:
        half = 0.15 + 0.35 * (1 - (y + 0.7) / 1.4)
        return -0.7 < y < 0.7 and abs(x) < half and not (abs(x) < 0.03 and int((y + 1) * 8) % 2 == 0)
    if kind == 2:
        return (-0.5 < x < 0.5 and 0 < y < 0.5 and (int((x + 1) * 6) + int(y * 6)) % 2 == 0) or (
            -0.56 < x < -0.5 and -0.6 < y < 0.5)
    if kind == 3:
        a = math.atan2(y, x)
        edge = 0.3 + 0.25 * (0.5 + 0.5 * math.cos(5 * a))
        return r < edge
    if kind == 4:
        return (abs(x + y * 0.5) < 0.12 and -0.6 < y < 0.6)
    return abs(y - 0.2 * math.sin(x * 6)) < 0.08 or abs(y + 0.3 - 0.2 * math.sin(x * 6 + 1)) < 0.08


def tile(look):
    top, bottom, mark, kind = look
    rows = []
    for j in range(SIZE):
        t = j / (SIZE - 1)
        row = bytearray([0])
        for i in range(SIZE):
            x, y = (i + 0.5) / SIZE * 2 - 1, 1 - (j + 0.5) / SIZE * 2
            c = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
            if inside(kind, x * 1.1, y * 1.1 - 0.05):
                c = mark
            row += bytes(c)
        rows.append(bytes(row))
    return png(SIZE, SIZE, b"".join(rows))


def png(w, h, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    for n, look in enumerate(LOOKS, 1):
        with open(os.path.join(OUT, f"tile_{n}.png"), "wb") as f:
            f.write(tile(look))
    for i in range(3):
        shutil.copyfile(f"assets/streaming/zindleImg_{i}.zindle.mp4", os.path.join(OUT, f"video_{i + 1}.mp4"))


if __name__ == "__main__":
    main()
