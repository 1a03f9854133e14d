"""Pictures of the in-level interface, drawn from simple shapes (no image libraries needed).

Run from the repository root: python3 tools/hud/icons.py
Writes assets/prefabs/hud/icons/*.png and the instructor faces under assets/resources/.
"""
import math
import os
import struct
import zlib

SS = 3  # samples per pixel along each axis


def write_png(path, w, h, rgba):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw.extend(rgba[y * w * 4:(y + 1) * w * 4])

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def hexc(s, a=1.0):
    s = s.lstrip("#")
    return (int(s[0:2], 16) / 255, int(s[2:4], 16) / 255, int(s[4:6], 16) / 255, a)


class Pic:
    def __init__(self, w, h=None):
        self.w, self.h = w, h or w
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.w * self.h)]  # premultiplied

    def fill(self, inside, color, box=(0, 0, 1, 1)):
        r, g, b, a = color
        x0 = max(0, int(box[0] * self.w) - 1)
        x1 = min(self.w, int(box[2] * self.w) + 2)
        y0 = max(0, int(box[1] * self.h) - 1)
        y1 = min(self.h, int(box[3] * self.h) + 2)
        n = SS * SS
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    v = (py + (sy + 0.5) / SS) / self.h
                    for sx in range(SS):
                        if inside((px + (sx + 0.5) / SS) / self.w, v):
                            hits += 1
                if not hits:
                    continue
                cov = a * hits / n
                p = self.px[py * self.w + px]
                p[0] = r * cov + p[0] * (1 - cov)
                p[1] = g * cov + p[1] * (1 - cov)
                p[2] = b * cov + p[2] * (1 - cov)
                p[3] = cov + p[3] * (1 - cov)

    # ---- shapes (normalised coordinates, y down) ----
    def circle(self, cx, cy, r, color):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r0, r1, color, a0=None, a1=None):
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if not (r0 * r0 <= d <= r1 * r1):
                return False
            if a0 is None:
                return True
            ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
            return (a0 <= ang <= a1) if a0 <= a1 else (ang >= a0 or ang <= a1)
        self.fill(inside, color, (cx - r1, cy - r1, cx + r1, cy + r1))

    def rrect(self, x0, y0, x1, y1, rad, color):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            qx = min(max(x, x0 + rad), x1 - rad)
            qy = min(max(y, y0 + rad), y1 - rad)
            return (x - qx) ** 2 + (y - qy) ** 2 <= rad * rad
        self.fill(inside, color, (x0, y0, x1, y1))

    def poly(self, pts, color):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.fill(inside, color, (min(xs), min(ys), max(xs), max(ys)))

    def line(self, ax, ay, bx, by, wdt, color):
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / ll))
            return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (wdt / 2) ** 2
        h = wdt / 2
        self.fill(inside, color, (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h))

    def save(self, path):
        out = bytearray()
        for r, g, b, a in self.px:
            if a > 0:
                r, g, b = r / a, g / a, b / a
            out.extend(int(max(0, min(1, c)) * 255 + 0.5) for c in (r, g, b, a))
        write_png(path, self.w, self.h, out)


WHITE = hexc("#FFFFFF")
DARK = hexc("#1E2733", 0.82)
EDGE = hexc("#FFFFFF", 0.9)


def button_base(p, color=DARK):
    p.circle(0.5, 0.5, 0.47, hexc("#0B1118", 0.55))
    p.circle(0.5, 0.5, 0.44, color)
    p.ring(0.5, 0.5, 0.41, 0.44, hexc("#FFFFFF", 0.35))


def icons(out):
    S = 96
    # lives pips
    for name, col in (("pip_green", "#3DDC5A"), ("pip_yellow", "#F5C518"), ("pip_red", "#E8412F"), ("pip_gray", "#5A6472")):
        p = Pic(48)
        p.circle(0.5, 0.5, 0.46, hexc("#0B1118", 0.6))
        p.circle(0.5, 0.5, 0.38, hexc(col))
        p.circle(0.42, 0.38, 0.12, hexc("#FFFFFF", 0.35))
        p.save(f"{out}/{name}.png")
    # stars
    def star_pts(cx, cy, r0, r1):
        pts = []
        for i in range(10):
            ang = math.radians(-90 + i * 36)
            r = r1 if i % 2 == 0 else r0
            pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
        return pts
    for name, col in (("star_full", "#FFC83D"), ("star_empty", "#3A4350")):
        p = Pic(64)
        p.poly(star_pts(0.5, 0.54, 0.22, 0.48), hexc("#0B1118", 0.6))
        p.poly(star_pts(0.5, 0.53, 0.18, 0.42), hexc(col))
        p.save(f"{out}/{name}.png")
    # steering wheel
    p = Pic(128)
    p.ring(0.5, 0.5, 0.36, 0.47, hexc("#161C24"))
    p.ring(0.5, 0.5, 0.38, 0.45, hexc("#2E3947"))
    p.ring(0.5, 0.5, 0.40, 0.43, hexc("#4A5A6E"), 200, 340)
    p.line(0.14, 0.52, 0.86, 0.52, 0.10, hexc("#2E3947"))
    p.line(0.5, 0.52, 0.5, 0.88, 0.11, hexc("#2E3947"))
    p.circle(0.5, 0.52, 0.14, hexc("#161C24"))
    p.circle(0.5, 0.52, 0.10, hexc("#8A98A8"))
    p.rrect(0.47, 0.04, 0.53, 0.12, 0.02, hexc("#E8412F"))
    p.save(f"{out}/steering_wheel.png")
    # pedals
    for name, (w, h, col) in (("pedal_accelerator", (0.52, 0.92, "#3C4756")), ("pedal_brake", (0.86, 0.62, "#3C4756"))):
        p = Pic(S)
        x0, y0 = 0.5 - w / 2, 0.5 - h / 2
        p.rrect(x0, y0, x0 + w, y0 + h, 0.08, hexc("#0B1118", 0.7))
        p.rrect(x0 + 0.03, y0 + 0.03, x0 + w - 0.03, y0 + h - 0.03, 0.06, hexc(col))
        n = 6 if name == "pedal_accelerator" else 4
        for i in range(n):
            yy = y0 + 0.1 + i * (h - 0.2) / (n - 1)
            p.line(x0 + 0.1, yy, x0 + w - 0.1, yy, 0.035, hexc("#20262F"))
        p.save(f"{out}/{name}.png")
    # reverse mark on the brake (automatic gearbox: holding brake reverses)
    p = Pic(S)
    p.rrect(0.07, 0.19, 0.93, 0.81, 0.08, hexc("#0B1118", 0.7))
    p.rrect(0.1, 0.22, 0.9, 0.78, 0.06, hexc("#3C4756"))
    for i in range(4):
        yy = 0.32 + i * 0.12
        p.line(0.17, yy, 0.83, yy, 0.035, hexc("#20262F"))
    p.poly([(0.5, 0.30), (0.62, 0.46), (0.38, 0.46)], hexc("#F5C518"))
    p.rrect(0.46, 0.44, 0.54, 0.68, 0.02, hexc("#F5C518"))
    p.save(f"{out}/pedal_brake_reverse.png")
    # arrows
    for name, flip in (("arrow_left", True), ("arrow_right", False)):
        p = Pic(S)
        button_base(p)
        pts = [(0.34, 0.30), (0.70, 0.5), (0.34, 0.70)]
        if flip:
            pts = [(1 - x, y) for x, y in pts]
        p.poly(pts, WHITE)
        p.save(f"{out}/{name}.png")
    # indicators
    for name, flip in (("indicator_left", True), ("indicator_right", False)):
        p = Pic(S)
        button_base(p)
        pts = [(0.26, 0.42), (0.52, 0.42), (0.52, 0.28), (0.76, 0.5), (0.52, 0.72), (0.52, 0.58), (0.26, 0.58)]
        if flip:
            pts = [(1 - x, y) for x, y in pts]
        p.poly(pts, hexc("#3DDC5A"))
        p.save(f"{out}/{name}.png")
    # engine start: power symbol, stopped (red) and started (green)
    for name, col in (("engine_stopped", "#E8412F"), ("engine_started", "#3DDC5A")):
        p = Pic(S)
        button_base(p)
        p.ring(0.5, 0.53, 0.17, 0.23, hexc(col), 300, 240)
        p.line(0.5, 0.24, 0.5, 0.50, 0.07, hexc(col))
        p.save(f"{out}/{name}.png")
    # seat belt: a seated figure with the strap
    for name, col in (("seatbelt_off", "#E8412F"), ("seatbelt_on", "#3DDC5A")):
        p = Pic(S)
        button_base(p)
        p.circle(0.5, 0.30, 0.08, WHITE)
        p.rrect(0.38, 0.40, 0.62, 0.70, 0.06, WHITE)
        p.line(0.40, 0.40, 0.62, 0.68, 0.06, hexc(col))
        p.rrect(0.56, 0.62, 0.66, 0.72, 0.02, hexc(col))
        p.save(f"{out}/{name}.png")
    # camera
    p = Pic(S)
    button_base(p)
    p.rrect(0.26, 0.36, 0.74, 0.68, 0.05, WHITE)
    p.rrect(0.40, 0.30, 0.56, 0.38, 0.02, WHITE)
    p.circle(0.5, 0.52, 0.11, hexc("#1E2733"))
    p.circle(0.5, 0.52, 0.07, WHITE)
    p.save(f"{out}/camera.png")
    # rear camera
    p = Pic(S)
    button_base(p)
    p.ring(0.5, 0.52, 0.17, 0.23, WHITE, 200, 120)
    p.poly([(0.24, 0.38), (0.38, 0.34), (0.30, 0.48)], WHITE)
    p.save(f"{out}/rear_camera.png")
    # horn
    p = Pic(S)
    button_base(p)
    p.poly([(0.26, 0.42), (0.40, 0.42), (0.62, 0.28), (0.62, 0.72), (0.40, 0.58), (0.26, 0.58)], WHITE)
    p.ring(0.62, 0.5, 0.10, 0.14, WHITE, 300, 60)
    p.save(f"{out}/horn.png")
    # headlights: off, dipped, high
    for name, col, tilt in (("headlight_off", "#8A98A8", None), ("headlight_low", "#3DDC5A", 0.08), ("headlight_high", "#3D9BFF", 0.0)):
        p = Pic(S)
        button_base(p)
        p.fill(lambda x, y: (x - 0.44) ** 2 / 0.02 + (y - 0.5) ** 2 / 0.035 <= 1 and x <= 0.44 or (0.44 <= x <= 0.48 and abs(y - 0.5) <= 0.18),
               hexc(col), (0.2, 0.3, 0.5, 0.7))
        if tilt is not None:
            for i in range(3):
                yy = 0.38 + i * 0.12
                p.line(0.54, yy, 0.76, yy + tilt, 0.05, hexc(col))
        p.save(f"{out}/{name}.png")
    # wiper off / on
    for name, col in (("wiper_off", "#FFFFFF"), ("wiper_on", "#3D9BFF")):
        p = Pic(S)
        button_base(p)
        p.ring(0.5, 0.70, 0.30, 0.34, hexc(col), 200, 340)
        p.line(0.5, 0.70, 0.32, 0.40, 0.05, hexc(col))
        p.circle(0.5, 0.70, 0.04, hexc(col))
        p.save(f"{out}/{name}.png")
    # map
    p = Pic(S)
    button_base(p)
    p.poly([(0.26, 0.32), (0.40, 0.27), (0.60, 0.33), (0.74, 0.28), (0.74, 0.68), (0.60, 0.73), (0.40, 0.67), (0.26, 0.72)], WHITE)
    p.line(0.40, 0.29, 0.40, 0.66, 0.025, hexc("#1E2733"))
    p.line(0.60, 0.35, 0.60, 0.71, 0.025, hexc("#1E2733"))
    p.save(f"{out}/map.png")
    # pause
    p = Pic(S)
    button_base(p)
    p.rrect(0.36, 0.30, 0.46, 0.70, 0.02, WHITE)
    p.rrect(0.54, 0.30, 0.64, 0.70, 0.02, WHITE)
    p.save(f"{out}/pause.png")
    # gear buttons: D and R drawn as letters from strokes
    for name, col in (("gear_d", "#3DDC5A"), ("gear_r", "#E8412F")):
        p = Pic(S)
        button_base(p)
        p.line(0.40, 0.30, 0.40, 0.70, 0.07, hexc(col))
        if name == "gear_d":
            p.ring(0.40, 0.5, 0.16, 0.23, hexc(col), 270, 90)
            p.line(0.40, 0.30, 0.42, 0.30, 0.07, hexc(col))
        else:
            p.ring(0.44, 0.40, 0.06, 0.13, hexc(col), 270, 90)
            p.line(0.40, 0.27, 0.44, 0.27, 0.07, hexc(col))
            p.line(0.40, 0.53, 0.44, 0.53, 0.07, hexc(col))
            p.line(0.46, 0.53, 0.62, 0.70, 0.07, hexc(col))
        p.save(f"{out}/{name}.png")
    # coin
    p = Pic(64)
    p.circle(0.5, 0.5, 0.46, hexc("#B8860B"))
    p.circle(0.5, 0.5, 0.40, hexc("#FFC83D"))
    p.ring(0.5, 0.5, 0.28, 0.32, hexc("#E0A528"))
    p.rrect(0.44, 0.32, 0.56, 0.68, 0.03, hexc("#E0A528"))
    p.save(f"{out}/coin.png")
    # video mark
    p = Pic(64)
    p.rrect(0.08, 0.2, 0.92, 0.8, 0.1, WHITE)
    p.poly([(0.40, 0.34), (0.66, 0.5), (0.40, 0.66)], hexc("#2E7D32"))
    p.save(f"{out}/video.png")
    # time ring of the revive pop-up
    p = Pic(128)
    p.ring(0.5, 0.5, 0.40, 0.48, hexc("#FFC83D"))
    p.save(f"{out}/timer_ring.png")
    # rev counter of the dashboard: a dark face, a scale from 0 (down and to the left) clockwise
    # past the top (3500 rpm) to 5300 rpm at the right, a tick a thousand, the last stretch red
    p = Pic(128)
    p.circle(0.5, 0.5, 0.48, hexc("#0B1118", 0.85))
    p.ring(0.5, 0.5, 0.44, 0.47, hexc("#FFFFFF", 0.35))

    def dial(rpm):   # the scale's angle for a reading, as the image's atan2 angle (y down)
        return (rpm / 20.0 - 175.0) - 90.0

    p.ring(0.5, 0.5, 0.36, 0.41, hexc("#FFFFFF", 0.28), dial(0) % 360, dial(4800) % 360)
    p.ring(0.5, 0.5, 0.34, 0.41, hexc("#E53935"), dial(4800) % 360, dial(5300) % 360)
    for rpm in range(0, 5001, 1000):
        a = math.radians(dial(rpm))
        p.line(0.5 + 0.30 * math.cos(a), 0.5 + 0.30 * math.sin(a), 0.5 + 0.41 * math.cos(a), 0.5 + 0.41 * math.sin(a),
               0.035, WHITE)
    p.circle(0.5, 0.5, 0.07, hexc("#37474F"))
    p.save(f"{out}/tacho_face.png")
    # its needle, pointing up from the turning point at the image's centre
    p = Pic(16, 128)
    p.poly([(0.5, 0.08), (0.85, 0.52), (0.5, 0.6), (0.15, 0.52)], hexc("#FF7043"))
    p.save(f"{out}/tacho_needle.png")
    # rounded panel, sliced with a 24 px border
    p = Pic(64)
    p.rrect(0.0, 0.0, 1.0, 1.0, 0.36, WHITE)
    p.save(f"{out}/panel.png")
    # tick of a chosen option
    p = Pic(48)
    p.circle(0.5, 0.5, 0.46, hexc("#3DDC5A"))
    p.line(0.28, 0.52, 0.44, 0.68, 0.10, WHITE)
    p.line(0.44, 0.68, 0.74, 0.34, 0.10, WHITE)
    p.save(f"{out}/tick.png")
    # speaker on / muted
    for name, muted in (("audio_on", False), ("audio_mute", True)):
        p = Pic(S)
        button_base(p)
        p.poly([(0.28, 0.42), (0.38, 0.42), (0.52, 0.30), (0.52, 0.70), (0.38, 0.58), (0.28, 0.58)], WHITE)
        if muted:
            p.line(0.58, 0.40, 0.74, 0.60, 0.05, hexc("#E8412F"))
            p.line(0.74, 0.40, 0.58, 0.60, 0.05, hexc("#E8412F"))
        else:
            p.ring(0.52, 0.5, 0.10, 0.14, WHITE, 300, 60)
            p.ring(0.52, 0.5, 0.18, 0.22, WHITE, 300, 60)
        p.save(f"{out}/{name}.png")
    # control-side thumbnails: the wheel on the left or the right of a screen
    # The control layouts as the pause menu previews them: the wheel or the arrow buttons on one
    # side, the two pedals on the other. Drawn in pixels so the wheel stays round on the wide tile.
    for name, left, arrows in (("thumb_steering_normal", True, False), ("thumb_steering_flipped", False, False),
                               ("thumb_arrows_normal", True, True), ("thumb_arrows_flipped", False, True)):
        p = Pic(128, 80)
        p.rrect(0.02, 0.03, 0.98, 0.97, 0.08, hexc("#2E3947"))
        W, H = p.w, p.h

        def disc(cx, cy, r, color, r_in=0.0):
            p.fill(lambda x, y: r_in * r_in <= ((x - cx) * W) ** 2 + ((y - cy) * H) ** 2 <= r * r, color,
                   (cx - r / W, cy - r / H, cx + r / W, cy + r / H))
        cx = 0.25 if left else 0.75
        cy = 0.56
        if arrows:
            for side in (-1, 1):
                bx = cx + side * 15 / W
                disc(bx, cy, 12, hexc("#1E2733"))
                disc(bx, cy, 12, hexc("#8A98A8"), 10.5)
                tip, base = bx + side * 6 / W, bx - side * 4 / W
                p.poly([(base, cy - 6 / H), (tip, cy), (base, cy + 6 / H)], hexc("#5BD67A"))
        else:
            disc(cx, cy, 21, WHITE, 16)
            disc(cx, cy, 5.5, WHITE)
            for ax, ay in ((-1, 0), (1, 0), (0, 1)):
                p.line(cx, cy, cx + ax * 17 / W, cy + ay * 17 / H, 3.5 / H, WHITE)
        px = 0.76 if left else 0.24
        grey = hexc("#8A98A8")
        # Brake (wide, short) toward the middle, accelerator (narrow, tall) toward the edge.
        inner, outer = (px - 10 / W, px + 9 / W) if left else (px + 10 / W, px - 9 / W)
        p.rrect(inner - 8 / W, 0.50, inner + 8 / W, 0.82, 0.03, grey)
        p.rrect(outer - 5 / W, 0.30, outer + 5 / W, 0.82, 0.03, grey)
        p.save(f"{out}/{name}.png")


FACES = {
    # name: (skin, hair, shirt)
    "Amelia": ("#F1C7A5", "#8B4513", "#3D9BFF"),
    "Daniel": ("#D9A27A", "#2B1B10", "#2E7D32"),
    "Emma": ("#F6D3B8", "#E0B040", "#C2185B"),
    "Jason": ("#A86E4A", "#1A1A1A", "#F57C00"),
    "Noah": ("#E8B890", "#5D3A1A", "#6A1B9A"),
    "Olivia": ("#F3CDB0", "#B03A2E", "#00897B"),
    "Liam": ("#C68A62", "#3E2723", "#455A64"),
    "Sophia": ("#FAD9C1", "#212121", "#FBC02D"),
}


def face(name, circle):
    skin, hair, shirt = FACES[name]
    p = Pic(128)
    if circle:
        p.circle(0.5, 0.5, 0.49, hexc("#FFFFFF"))
        p.circle(0.5, 0.5, 0.46, hexc("#CFE3F7"))
    long_hair = name in ("Amelia", "Emma", "Olivia", "Sophia")
    if long_hair:
        p.rrect(0.25, 0.22, 0.75, 0.78, 0.2, hexc(hair))
    p.fill(lambda x, y: (x - 0.5) ** 2 / 0.09 + (y - 1.05) ** 2 / 0.12 <= 1 and (not circle or (x - 0.5) ** 2 + (y - 0.5) ** 2 <= 0.46 ** 2),
           hexc(shirt), (0.0, 0.7, 1.0, 1.0))
    p.circle(0.5, 0.46, 0.23, hexc(skin))
    p.ring(0.5, 0.44, 0.21, 0.26, hexc(hair), 190, 350)
    p.circle(0.5, 0.30, 0.18, hexc(hair)) if not long_hair else p.circle(0.5, 0.31, 0.19, hexc(hair))
    p.circle(0.5, 0.47, 0.21, hexc(skin)) if False else None
    p.fill(lambda x, y: (x - 0.5) ** 2 / 0.042 + (y - 0.50) ** 2 / 0.03 <= 1, hexc(skin), (0.28, 0.33, 0.72, 0.68))
    p.circle(0.42, 0.46, 0.025, hexc("#1A1A1A"))
    p.circle(0.58, 0.46, 0.025, hexc("#1A1A1A"))
    p.ring(0.5, 0.52, 0.08, 0.105, hexc("#A0402A"), 20, 160)
    p.save(f"assets/resources/{'Char' if circle else 'CharWithoutCircle'}/{name}_happy.png")


if __name__ == "__main__":
    icons("assets/prefabs/hud/icons")
    for n in FACES:
        face(n, True)
        face(n, False)
