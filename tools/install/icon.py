"""The game's own icon: a kestrel over a road running into the hills, on a rounded tile.

Run from the repository root: python3 tools/install/icon.py
Writes assets/icons/kestrelmark.svg and kestrelmark_<size>.png at the desktop's icon sizes. Both
come from the one list of shapes below: the picture is drawn by this tool, no image library needed.
"""
import math
import os
import struct
import zlib

SIZE = 512                      # design units: the picture is drawn on a 512 x 512 square
PNG_SIZES = (48, 64, 128, 256, 512)
OUT = "assets/icons"
SUB = 4                         # sub-scanlines per pixel row (edges are exact along a row)


def lerp(a, b, t):
    return a + (b - a) * t


def hexc(s):
    s = s.lstrip("#")
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


def rounded_rect(x0, y0, x1, y1, r, steps=12):
    pts = []
    for cx, cy, a0 in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)):
        for i in range(steps + 1):
            a = math.radians(a0 + 90 * i / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def ellipse(cx, cy, rx, ry, steps=48):
    return [(cx + rx * math.cos(2 * math.pi * i / steps), cy + ry * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def bezier(p0, p1, p2, steps=16):
    return [(lerp(lerp(p0[0], p1[0], t), lerp(p1[0], p2[0], t), t),
             lerp(lerp(p0[1], p1[1], t), lerp(p1[1], p2[1], t), t)) for t in (i / steps for i in range(steps + 1))]


def kestrel():
    """Hovering, wings out and swept to pointed tips, tail fanned: one outline, the left half mirrored."""
    cx = 256
    left = []
    left += bezier((cx, 106), (cx - 15, 106), (cx - 18, 124))          # head
    left += bezier((cx - 18, 124), (cx - 80, 104), (cx - 164, 112))    # leading edge out to the tip
    left += bezier((cx - 164, 112), (cx - 96, 136), (cx - 26, 160))    # trailing edge back in
    left += bezier((cx - 26, 160), (cx - 16, 178), (cx - 14, 196))     # body
    left += [(cx - 34, 240), (cx, 246)]                                # fanned tail
    right = [(2 * cx - x, y) for (x, y) in reversed(left)]
    return left + right


# Each shape: (polygon in design units, fill). A fill is a colour or a vertical gradient
# (top colour, bottom colour, top y, bottom y).
HORIZON = 262
ROAD_TOP = (244, 268)
ROAD_BOTTOM = (70, 442)


def road_dashes():
    dashes = []
    for t0, t1 in ((0.06, 0.16), (0.26, 0.40), (0.52, 0.72), (0.84, 1.06)):
        quad = []
        for t, side in ((t0, -1), (t0, 1), (t1, 1), (t1, -1)):
            y = lerp(HORIZON, SIZE, t)
            half = lerp(2.5, 14, t)
            quad.append((256 + side * half, y))
        dashes.append(quad)
    return dashes


def shapes():
    tile = rounded_rect(0, 0, SIZE, SIZE, 104)
    out = [
        (tile, ("#2b6fd6", "#9fd2ff", 0, HORIZON)),                                 # sky
        (ellipse(360, 214, 64, 64), "#ffd36b"),                                     # low sun
        ([(0, HORIZON - 18), (140, HORIZON - 46), (300, HORIZON - 20), (420, HORIZON - 52),
          (SIZE, HORIZON - 30), (SIZE, SIZE), (0, SIZE)], ("#4f9a4a", "#2f6b34", HORIZON - 52, SIZE)),  # hills
        ([(ROAD_TOP[0] - 4, HORIZON), (ROAD_TOP[1] + 4, HORIZON), (ROAD_BOTTOM[1] + 26, SIZE),
          (ROAD_BOTTOM[0] - 26, SIZE)], "#f4f4f4"),                                 # kerbs
        ([(ROAD_TOP[0], HORIZON), (ROAD_TOP[1], HORIZON), (ROAD_BOTTOM[1], SIZE),
          (ROAD_BOTTOM[0], SIZE)], ("#5b6170", "#33373f", HORIZON, SIZE)),          # asphalt
    ]
    out += [(d, "#ffcf3f") for d in road_dashes()]                                  # centre line
    out.append((kestrel(), "#7a3b12"))                                              # the kestrel
    return tile, out


def fill_at(fill, y):
    if isinstance(fill, str):
        return hexc(fill)
    top, bottom, y0, y1 = fill
    t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
    a, b = hexc(top), hexc(bottom)
    return tuple(lerp(a[i], b[i], t) for i in range(3))


def coverage(poly, n):
    """Per-pixel coverage (0..1) of a polygon drawn at n x n pixels."""
    k = n / SIZE
    pts = [(x * k, y * k) for (x, y) in poly]
    edges = [(pts[i], pts[(i + 1) % len(pts)]) for i in range(len(pts))]
    cov = [0.0] * (n * n)
    for row in range(n):
        for s in range(SUB):
            y = row + (s + 0.5) / SUB
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            base = row * n
            for i in range(0, len(xs) - 1, 2):
                a, b = max(0.0, xs[i]), min(float(n), xs[i + 1])
                if b <= a:
                    continue
                ia, ib = int(a), int(b)
                w = 1.0 / SUB
                if ia == ib:
                    cov[base + ia] += (b - a) * w
                    continue
                cov[base + ia] += (ia + 1 - a) * w
                for x in range(ia + 1, min(ib, n)):
                    cov[base + x] += w
                if ib < n:
                    cov[base + ib] += (b - ib) * w
    return cov


def render(n):
    tile, layers = shapes()
    clip = coverage(tile, n)
    rgb = [[0.0, 0.0, 0.0] for _ in range(n * n)]
    for poly, fill in layers:
        cov = coverage(poly, n)
        for row in range(n):
            c = fill_at(fill, (row + 0.5) * SIZE / n)
            for x in range(n):
                i = row * n + x
                a = min(1.0, cov[i])
                if a > 0:
                    p = rgb[i]
                    p[0], p[1], p[2] = lerp(p[0], c[0], a), lerp(p[1], c[1], a), lerp(p[2], c[2], a)
    raw = bytearray()
    for row in range(n):
        raw.append(0)
        for x in range(n):
            i = row * n + x
            a = min(1.0, clip[i])
            raw.extend((int(round(rgb[i][0])), int(round(rgb[i][1])), int(round(rgb[i][2])), int(round(a * 255))))
    return raw


def write_png(path, n, raw):
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def svg():
    tile, layers = shapes()
    defs, body = [], []
    for i, (poly, fill) in enumerate(layers):
        if isinstance(fill, str):
            paint = fill
        else:
            top, bottom, y0, y1 = fill
            defs.append(f'<linearGradient id="g{i}" gradientUnits="userSpaceOnUse" x1="0" y1="{y0}" x2="0" y2="{y1}">'
                        f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')
            paint = f"url(#g{i})"
        d = " ".join(f"{x:.1f},{y:.1f}" for x, y in poly)
        body.append(f'<polygon points="{d}" fill="{paint}"/>')
    clip = " ".join(f"{x:.1f},{y:.1f}" for x, y in tile)
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n'
            f'<defs><clipPath id="tile"><polygon points="{clip}"/></clipPath>{"".join(defs)}</defs>\n'
            '<g clip-path="url(#tile)">\n' + "\n".join(body) + "\n</g>\n</svg>\n")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    with open(f"{OUT}/kestrelmark.svg", "w") as f:
        f.write(svg())
    for n in PNG_SIZES:
        write_png(f"{OUT}/kestrelmark_{n}.png", n, render(n))
