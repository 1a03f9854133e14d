"""The game's look for the scene generators, and the shared pictures drawn from it.

Values come from assets/ui/look.json (the C++ screen builders read the same file through
src/interface/look.hpp); docs/look.md says how a panel, a button, a badge and a pop-up are made of them.

Run from the repository root: python3 tools/look/look.py
Writes the shapes (assets/ui/shapes: rounded panels, the focus ring, the soft shadow) and the icon
set (assets/ui/icons). Generators import this module for the values and the pictures' paths.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "hud"))
from icons import Pic, hexc  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
with open(os.path.join(ROOT, "assets", "ui", "look.json"), encoding="utf-8") as f:
    LOOK = json.load(f)

PALETTE = LOOK["palette"]
TYPE = LOOK["type"]
SPACE = LOOK["space"]
RADIUS = LOOK["radius"]
BUTTON = LOOK["button"]
POPUP = LOOK["popup"]

ICONS = "ui/icons/"
SHAPES = "ui/shapes/"
# Shapes are drawn at twice their size in canvas units and shown with a pixels-per-unit multiplier
# of 2, so corners stay sharp on a 2160 x 1080 screen.
SHAPE_SCALE = 2


def colour(name, alpha=None):
    """A palette colour as "#RRGGBB" (or "#RRGGBBAA" with an alpha from 0 to 1)."""
    c = PALETTE[name]
    if alpha is None:
        return c
    return c + "%02X" % int(round(alpha * 255))


def icon(name):
    return ICONS + name + ".png"


def shape(name):
    return SHAPES + name + ".png"


def shape_border(name):
    """The nine-slice border of a shape in picture pixels (left, bottom, right, top)."""
    b = SHAPE_BORDERS[name]
    return [b, b, b, b]


def rounded(radius_name):
    return "round_" + radius_name


def grey(k, a=1.0):
    return [k, k, k, a]


def button_tints():
    """The tints every button uses (the same block as look::ButtonTints in C++)."""
    b = BUTTON
    return {"normalColor": grey(b["rest"]), "highlightedColor": grey(b["hover"]), "pressedColor": grey(b["pressed"]),
            "selectedColor": grey(b["focused"]), "disabledColor": grey(b["rest"], b["disabled"]), "colorMultiplier": 1,
            "fadeDuration": b["fadeSeconds"]}


# What a button is for decides its colours (docs/look.md): fill and label.
BUTTON_KINDS = {
    "primary": ("accent", "textDark"),
    "go": ("go", "text"),
    "secondary": ("cardRaised", "text"),
    "danger": ("danger", "text"),
    "info": ("info", "text"),
}


# ---- scene building blocks ---------------------------------------------------------------------
# Components and objects in the scene format (docs/scene-format.md), in the look. They build on
# the interface's blocks of tools/hud/scenes.py.

def rounded_image(color, corner="medium", raycast=True):
    """An Image of a rounded shape, nine-sliced, tinted."""
    name = "round_" + corner
    return {"type": "Image", "color": color, "raycastTarget": raycast, "sprite": shape(name),
            "imageType": "Sliced", "spriteBorder": shape_border(name), "pixelsPerUnitMultiplier": SHAPE_SCALE}


def icon_image(name, tint="#FFFFFF", mirror=False):
    c = {"type": "Image", "color": tint, "raycastTarget": False, "sprite": icon(name), "preserveAspect": True}
    if mirror:
        c["mirrorPictureForRightToLeft"] = True
    return c


def focus_ring():
    """The focus ring: a child just outside its control, shown only while the control has the focus
    (wire_focus points the control's focusGraphic at it)."""
    ring = BUTTON["focusRing"]
    return {"name": "Focus", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
         "offsetMin": [-ring, -ring], "offsetMax": [ring, ring]},
        {"type": "Image", "color": colour("focus"), "raycastTarget": False, "sprite": shape("focus_ring"),
         "imageType": "Sliced", "spriteBorder": shape_border("focus_ring"), "pixelsPerUnitMultiplier": SHAPE_SCALE}]}


def button_component(calls, nav="Automatic", kind="Button"):
    return {"type": kind, "onClick": calls, "colors": button_tints(), "navigation": nav}


def label_colour(kind):
    return colour(BUTTON_KINDS[kind][1])


def fill_colour(kind):
    return colour(BUTTON_KINDS[kind][0])


def wire_focus(objects, prefix=""):
    """Points every control's focusGraphic at its "Focus" child, by the child's scene path."""
    for o in objects:
        path = prefix + o["name"]
        kids = o.get("children", [])
        if any(k["name"] == "Focus" for k in kids):
            for c in o.get("components", []):
                if c.get("type") in ("Button", "Toggle", "Slider", "Dropdown") and "focusGraphic" not in c:
                    c["focusGraphic"] = {"$ref": path + "/Focus", "component": "Image"}
        wire_focus(kids, path + "/")
    return objects


# ---- editing hand-made scene files in place -----------------------------------------------------
# For the scenes written by hand (the front end's), which tools bring to the look piece by piece.

def find(objs, path):
    parts = path.split("/")
    for o in objs:
        if o["name"] == parts[0]:
            if len(parts) == 1:
                return o
            return find(o.get("children", []), "/".join(parts[1:]))
    return None


def comp(o, kind):
    for c in o.get("components", []):
        if c.get("type") == kind:
            return c
    return None


def set_image(o, image):
    comps = o["components"]
    for i, c in enumerate(comps):
        if c.get("type") == "Image":
            comps[i] = image
            return
    comps.append(image)


def set_child(parent, child, index=None):
    kids = parent.setdefault("children", [])
    for i, k in enumerate(kids):
        if k["name"] == child["name"]:
            kids[i] = child
            return child
    if index is None:
        kids.append(child)
    else:
        kids.insert(index, child)
    return child


def drop_child(parent, name):
    parent["children"] = [k for k in parent.get("children", []) if k["name"] != name]


def style_text(o, size, colour_name, bold=None):
    t = comp(o, "Text")
    t["fontSize"] = size
    t["color"] = colour(colour_name)
    if bold is True:
        t["fontStyle"] = "Bold"
    t.update({"resizeTextForBestFit": True, "resizeTextMinSize": TYPE["minimum"], "resizeTextMaxSize": size})


def style_button(o, kind):
    """A hand-made button in the look: rounded, its kind's colour, the tints and the focus ring."""
    set_image(o, rounded_image(fill_colour(kind)))
    b = comp(o, "Button")
    b["colors"] = button_tints()
    b.pop("focusGraphic", None)
    for k in o.get("children", []):
        if comp(k, "Text"):
            comp(k, "Text")["color"] = label_colour(kind)
    if comp(o, "Text"):   # a button whose own object holds its label
        comp(o, "Text")["color"] = label_colour(kind)
    set_child(o, focus_ring())


def style_slider(o):
    """A slider in the look: a rounded well, the amber fill and a round white knob."""
    for path, image in (("Background", rounded_image(colour("sunken"), "small")),
                        ("FillArea/Fill", rounded_image(colour("accent"), "small", raycast=False)),
                        ("HandleArea/Handle", rounded_image(colour("text"), "large"))):
        part = find(o.get("children", []), path)
        if part:
            set_image(part, image)
    s = comp(o, "Slider")
    if s:
        s["colors"] = button_tints()


def sliders(objects):
    for o in objects:
        if comp(o, "Slider"):
            style_slider(o)
        sliders(o.get("children", []))


def style_popup(popup, buttons):
    """A pop-up in the look: the dim backdrop past the wide-screen insets and a rounded window."""
    wide = SPACE["wideEdge"]
    set_image(popup, {"type": "Image", "color": colour("dim", POPUP["dimAlpha"])})
    r = comp(popup, "RectTransform")
    r.update({"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [-wide, 0], "offsetMax": [wide, 0]})
    r.pop("sizeDelta", None)
    r.pop("anchoredPosition", None)
    window = find(popup.get("children", []), "Window")
    set_image(window, rounded_image(colour("panel"), "large"))
    for name, kind in buttons.items():
        b = find(window.get("children", []), name)
        if b:
            style_button(b, kind)



# ---- the pictures ------------------------------------------------------------------------------

# Nine-slice borders in picture pixels: just past each shape's rounded corner.
FADE = 24 * SHAPE_SCALE // 2
SHAPE_BORDERS = {f"round_{n}": r * SHAPE_SCALE + 2 for n, r in RADIUS.items()}
SHAPE_BORDERS["focus_ring"] = (RADIUS["medium"] + BUTTON["focusRing"]) * SHAPE_SCALE + 2
SHAPE_BORDERS["shadow"] = FADE * 2 - 1


def draw_shapes(out):
    for rname, r in RADIUS.items():
        rr = r * SHAPE_SCALE
        size = rr * 2 + 16
        p = Pic(size)
        k = rr / size
        p.rrect(0, 0, 1, 1, k, hexc("#FFFFFF"))
        p.save(f"{out}/round_{rname}.png")
    # The focus ring: its stroke of focusRing units lies just outside a medium-rounded control.
    ring = BUTTON["focusRing"] * SHAPE_SCALE
    outer = (RADIUS["medium"] + BUTTON["focusRing"]) * SHAPE_SCALE
    size = outer * 2 + 16
    p = Pic(size)
    k = outer / size
    kin = (outer - ring) / size
    w = ring / size

    def in_rrect(x, y, x0, y0, x1, y1, rad):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        qx = min(max(x, x0 + rad), x1 - rad)
        qy = min(max(y, y0 + rad), y1 - rad)
        return (x - qx) ** 2 + (y - qy) ** 2 <= rad * rad

    p.fill(lambda x, y: in_rrect(x, y, 0, 0, 1, 1, k) and not in_rrect(x, y, w, w, 1 - w, 1 - w, kin), hexc("#FFFFFF"))
    p.save(f"{out}/focus_ring.png")
    # A soft shadow under raised panels: a rounded rectangle whose edge fades over 24 units.
    fade = FADE
    size = fade * 4
    p = Pic(size)
    for py in range(size):
        for px in range(size):
            # distance outside the inner rectangle [fade, size - fade]
            dx = max(fade - (px + 0.5), 0, (px + 0.5) - (size - fade))
            dy = max(fade - (py + 0.5), 0, (py + 0.5) - (size - fade))
            d = math.hypot(dx, dy) / fade
            a = max(0.0, 1.0 - d) ** 2 * 0.55
            p.px[py * size + px] = [0.0, 0.0, 0.0, a]
    p.save(f"{out}/shadow.png")
    # A sheen laid over a card's top half: white fading to nothing.
    p = Pic(8, 64)
    for py in range(64):
        a = 0.16 * (1 - py / 63) ** 1.5
        for px in range(8):
            p.px[py * 8 + px] = [a, a, a, a]
    p.save(f"{out}/sheen.png")


def star_points(cx, cy, r0, r1, n=5):
    pts = []
    for i in range(n * 2):
        ang = math.radians(-90 + i * 180 / n)
        r = r1 if i % 2 == 0 else r0
        pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return pts


def coin(p, cx=0.5, cy=0.5, r=0.46):
    """The one coin of the game: a gold disc with a rim and a raised star."""
    rim, face, deep = hexc(PALETTE["coinRim"]), hexc(PALETTE["coin"]), hexc("#E39A12")
    p.circle(cx, cy, r, rim)
    p.circle(cx, cy - r * 0.03, r * 0.9, face)
    p.ring(cx, cy, r * 0.66, r * 0.74, deep)
    p.poly(star_points(cx, cy + r * 0.02, r * 0.2, r * 0.48), deep)
    p.poly(star_points(cx, cy - r * 0.02, r * 0.2, r * 0.48), hexc("#FFE27A"))
    p.ring(cx, cy, r * 0.80, r * 0.86, hexc("#FFFFFF", 0.35), 200, 300)


def gift(p, body, ribbon):
    """A wrapped box with a bow, seen from the front and a little above."""
    b, r = hexc(body), hexc(ribbon)
    shade = hexc("#000000", 0.18)
    p.rrect(0.14, 0.42, 0.86, 0.92, 0.04, b)
    p.rrect(0.14, 0.42, 0.86, 0.50, 0.02, shade)
    p.rrect(0.08, 0.30, 0.92, 0.45, 0.04, b)
    p.rrect(0.08, 0.40, 0.92, 0.45, 0.02, shade)
    p.rrect(0.44, 0.30, 0.56, 0.92, 0.01, r)
    p.rrect(0.08, 0.34, 0.92, 0.40, 0.01, r)
    # bow: two loops and a knot
    p.fill(lambda x, y: (x - 0.36) ** 2 / 0.012 + (y - 0.22) ** 2 / 0.005 <= 1, r, (0.2, 0.1, 0.5, 0.34))
    p.fill(lambda x, y: (x - 0.64) ** 2 / 0.012 + (y - 0.22) ** 2 / 0.005 <= 1, r, (0.5, 0.1, 0.8, 0.34))
    p.fill(lambda x, y: (x - 0.36) ** 2 / 0.004 + (y - 0.22) ** 2 / 0.0015 <= 1, shade, (0.28, 0.16, 0.44, 0.28))
    p.fill(lambda x, y: (x - 0.64) ** 2 / 0.004 + (y - 0.22) ** 2 / 0.0015 <= 1, shade, (0.56, 0.16, 0.72, 0.28))
    p.circle(0.5, 0.27, 0.07, r)
    p.ring(0.5, 0.27, 0.04, 0.07, shade, 20, 160)
    p.rrect(0.18, 0.52, 0.30, 0.88, 0.02, hexc("#FFFFFF", 0.16))


def draw_icons(out):
    W = hexc("#FFFFFF")
    # coin
    p = Pic(128)
    coin(p)
    p.save(f"{out}/coin.png")
    # a pile of coins: the prize of a gift box
    p = Pic(192, 160)
    for cx, cy, r in ((0.30, 0.62, 0.20), (0.70, 0.62, 0.20), (0.50, 0.68, 0.22), (0.40, 0.40, 0.19), (0.62, 0.38, 0.19),
                      (0.50, 0.20, 0.18)):
        p.fill(lambda x, y, cx=cx, cy=cy, r=r: (x - cx) ** 2 / (r * 0.84) ** 2 + ((y - cy) * 1.2) ** 2 / r ** 2 <= 1,
               hexc("#000000", 0.25), (cx - r, cy - r, cx + r, cy + r + 0.05))
        sub = Pic(64)
        coin(sub)
        # place the coin: copy with scaling (nearest sample of the supersampled small picture)
        x0, y0, s = int((cx - r * 0.84) * 192), int((cy - r) * 160), int(r * 2 * 160)
        for py in range(s):
            for px in range(s):
                sx, sy = px * 64 // s, py * 64 // s
                src = sub.px[sy * 64 + sx]
                if src[3] <= 0:
                    continue
                tx, ty = x0 + px, y0 + py
                if 0 <= tx < 192 and 0 <= ty < 160:
                    d = p.px[ty * 192 + tx]
                    a = src[3]
                    for i in range(3):
                        d[i] = src[i] + d[i] * (1 - a)
                    d[3] = a + d[3] * (1 - a)
    p.save(f"{out}/prize_coins.png")
    # gift boxes in five wrappings
    for name, body, ribbon in (("gift_red", "#D93A3A", "#FFD23F"), ("gift_orange", "#E8792E", "#FFF1C2"),
                               ("gift_green", "#2E9E57", "#FFD23F"), ("gift_violet", "#7A4FD0", "#8FE3FF"),
                               ("gift_blue", "#2F6FDB", "#FFB020")):
        p = Pic(128)
        gift(p, body, ribbon)
        p.save(f"{out}/{name}.png")
    # stars
    for name, col, edge in (("star", PALETTE["star"], "#B88600"), ("star_empty", "#33425A", "#1C2636")):
        p = Pic(64)
        p.poly(star_points(0.5, 0.54, 0.21, 0.47), hexc(edge))
        p.poly(star_points(0.5, 0.52, 0.18, 0.41), hexc(col))
        p.save(f"{out}/{name}.png")
    # lock (white, tinted where it is used)
    p = Pic(96)
    p.ring(0.5, 0.38, 0.15, 0.23, W, 180, 360)
    p.rrect(0.27, 0.37, 0.35, 0.50, 0.0, W)
    p.rrect(0.65, 0.37, 0.73, 0.50, 0.0, W)
    p.rrect(0.20, 0.46, 0.80, 0.90, 0.08, W)
    p.fill(lambda x, y: (x - 0.5) ** 2 + (y - 0.63) ** 2 <= 0.065 ** 2 or (abs(x - 0.5) <= 0.025 and 0.63 <= y <= 0.78),
           hexc("#0F1724"), (0.4, 0.55, 0.6, 0.8))
    p.save(f"{out}/lock.png")
    # video: a screen with a play mark cut through it, so the icon takes any tint
    p = Pic(96)

    def video(x, y):
        if not (0.06 <= x <= 0.94 and 0.18 <= y <= 0.82):
            return False
        r = 0.12
        qx, qy = min(max(x, 0.06 + r), 0.94 - r), min(max(y, 0.18 + r), 0.82 - r)
        if (x - qx) ** 2 + (y - qy) ** 2 > r * r:
            return False
        in_play = x >= 0.40 and abs(y - 0.5) <= (0.68 - x) * (0.17 / 0.28)
        return not in_play
    p.fill(video, W)
    p.save(f"{out}/video.png")
    # play
    p = Pic(96)
    p.poly([(0.28, 0.16), (0.84, 0.50), (0.28, 0.84)], W)
    p.save(f"{out}/play.png")
    # steering wheel (white): rim, three spokes, hub
    p = Pic(128)
    p.ring(0.5, 0.5, 0.34, 0.46, W)
    p.line(0.16, 0.50, 0.84, 0.50, 0.10, W)
    p.line(0.5, 0.5, 0.5, 0.86, 0.11, W)
    p.circle(0.5, 0.52, 0.15, W)
    p.circle(0.5, 0.52, 0.07, hexc("#0F1724"))
    p.save(f"{out}/wheel.png")
    # arrow keys: two key caps with arrows
    p = Pic(160, 96)
    for x0, pts in ((0.04, [(0.30, 0.50), (0.18, 0.50)]), (0.54, [(0.70, 0.50), (0.82, 0.50)])):
        p.rrect(x0, 0.12, x0 + 0.42, 0.88, 0.08, W)
        p.rrect(x0 + 0.03, 0.16, x0 + 0.39, 0.80, 0.06, hexc("#DDE3EC"))
    p.poly([(0.13, 0.47), (0.33, 0.28), (0.33, 0.66)], hexc("#0F1724"))
    p.poly([(0.87, 0.47), (0.67, 0.28), (0.67, 0.66)], hexc("#0F1724"))
    p.save(f"{out}/arrow_keys.png")
    # chevrons
    for name, flip in (("chevron_left", True), ("chevron_right", False)):
        p = Pic(64)
        a, b, c = (0.36, 0.18), (0.68, 0.5), (0.36, 0.82)
        if flip:
            a, b, c = (1 - a[0], a[1]), (1 - b[0], b[1]), (1 - c[0], c[1])
        p.line(*a, *b, 0.13, W)
        p.line(*b, *c, 0.13, W)
        p.save(f"{out}/{name}.png")
    # the chevron of a list that opens downwards (dropdowns)
    p = Pic(64)
    p.line(0.18, 0.36, 0.5, 0.68, 0.13, W)
    p.line(0.5, 0.68, 0.82, 0.36, 0.13, W)
    p.save(f"{out}/chevron_down.png")
    # close
    p = Pic(64)
    p.line(0.24, 0.24, 0.76, 0.76, 0.12, W)
    p.line(0.76, 0.24, 0.24, 0.76, 0.12, W)
    p.save(f"{out}/close.png")
    # back: an arrow pointing left
    p = Pic(64)
    p.line(0.22, 0.5, 0.80, 0.5, 0.11, W)
    p.line(0.22, 0.5, 0.46, 0.26, 0.11, W)
    p.line(0.22, 0.5, 0.46, 0.74, 0.11, W)
    p.save(f"{out}/back.png")
    # check
    p = Pic(64)
    p.line(0.20, 0.52, 0.42, 0.74, 0.13, W)
    p.line(0.42, 0.74, 0.82, 0.28, 0.13, W)
    p.save(f"{out}/check.png")
    # gear (settings)
    p = Pic(96)

    def gear(x, y):
        dx, dy = x - 0.5, y - 0.5
        r = math.hypot(dx, dy)
        ang = math.atan2(dy, dx)
        tooth = 0.5 + 0.5 * math.cos(ang * 8)
        outer = 0.33 + (0.09 if tooth > 0.45 else 0.0)
        return 0.13 < r <= outer
    p.fill(gear, W)
    p.save(f"{out}/gear.png")
    # garage: a house roof over a car's front
    p = Pic(96)
    p.poly([(0.06, 0.42), (0.5, 0.10), (0.94, 0.42), (0.86, 0.48), (0.5, 0.22), (0.14, 0.48)], W)
    p.rrect(0.24, 0.50, 0.76, 0.78, 0.08, W)
    p.poly([(0.30, 0.52), (0.36, 0.40), (0.64, 0.40), (0.70, 0.52)], W)
    p.circle(0.34, 0.64, 0.05, hexc("#0F1724"))
    p.circle(0.66, 0.64, 0.05, hexc("#0F1724"))
    p.rrect(0.28, 0.76, 0.38, 0.88, 0.02, W)
    p.rrect(0.62, 0.76, 0.72, 0.88, 0.02, W)
    p.save(f"{out}/garage.png")
    # store: a shopping bag
    p = Pic(96)
    p.ring(0.5, 0.36, 0.12, 0.18, W, 180, 360)
    p.rrect(0.18, 0.34, 0.82, 0.90, 0.08, W)
    p.circle(0.38, 0.48, 0.035, hexc("#0F1724"))
    p.circle(0.62, 0.48, 0.035, hexc("#0F1724"))
    p.save(f"{out}/store.png")
    # sun and moon (free drive by day and by night)
    p = Pic(128)
    for i in range(12):
        ang = math.radians(i * 30)
        p.line(0.5 + 0.30 * math.cos(ang), 0.5 + 0.30 * math.sin(ang), 0.5 + 0.44 * math.cos(ang), 0.5 + 0.44 * math.sin(ang),
               0.06, hexc("#FFD23F"))
    p.circle(0.5, 0.5, 0.24, hexc("#FFC531"))
    p.circle(0.46, 0.46, 0.12, hexc("#FFE9A0", 0.6))
    p.save(f"{out}/sun.png")
    p = Pic(128)
    p.fill(lambda x, y: (x - 0.5) ** 2 + (y - 0.5) ** 2 <= 0.36 ** 2 and (x - 0.64) ** 2 + (y - 0.40) ** 2 > 0.30 ** 2,
           hexc("#E9EEF8"))
    for sx, sy, sr in ((0.76, 0.70, 0.035), (0.84, 0.30, 0.025), (0.66, 0.16, 0.02)):
        p.poly(star_points(sx, sy, sr * 0.45, sr * 1.6, 4), hexc("#FFFFFF"))
    p.save(f"{out}/moon.png")
    # dot (page markers)
    p = Pic(32)
    p.circle(0.5, 0.5, 0.46, W)
    p.save(f"{out}/dot.png")
    # trophy (achievements)
    p = Pic(96)
    p.fill(lambda x, y: 0.24 <= x <= 0.76 and 0.14 <= y <= 0.5 and (x - 0.5) ** 2 / 0.07 + (y - 0.14) ** 2 / 0.13 <= 1
           or 0.24 <= x <= 0.76 and 0.12 <= y <= 0.18, W)
    p.ring(0.24, 0.30, 0.06, 0.11, W, 90, 270)
    p.ring(0.76, 0.30, 0.06, 0.11, W, 270, 90)
    p.rrect(0.45, 0.50, 0.55, 0.70, 0.0, W)
    p.rrect(0.30, 0.70, 0.70, 0.86, 0.03, W)
    p.save(f"{out}/trophy.png")


if __name__ == "__main__":
    os.chdir(ROOT)
    draw_shapes("assets/ui/shapes")
    draw_icons("assets/ui/icons")
