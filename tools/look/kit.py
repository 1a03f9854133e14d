"""The screens' building blocks for every scene generator: panels, cards, buttons by what they are
for, text buttons, coin amounts, badges and pop-ups, made from the values of assets/ui/look.json
(docs/look.md) through tools/look/look.py, on the scene format's basics of tools/hud/scenes.py.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "hud"))
import look  # noqa: E402
from look import (BUTTON, BUTTON_KINDS, POPUP, RADIUS, SPACE, TYPE, button_tints, colour, icon, rounded,  # noqa: E402,F401
                  shape, shape_border)

import scenes as base  # noqa: E402
from scenes import NOTCH_INSET, full, key, obj, rt  # noqa: E402


def shaped(name, fill, raycast=True):
    """An Image drawn with one of the look's nine-sliced shapes, tinted by fill."""
    return {"type": "Image", "sprite": shape(name), "color": fill, "imageType": "Sliced",
            "spriteBorder": shape_border(name), "pixelsPerUnitMultiplier": 2, "raycastTarget": raycast}


def picture(name, tint="#FFFFFF", raycast=False):
    """One of the look's icons, kept in proportion."""
    return {"type": "Image", "sprite": icon(name), "color": tint, "preserveAspect": True, "raycastTarget": raycast}


def plain(fill, raycast=False):
    return {"type": "Image", "color": fill, "raycastTarget": raycast}


def words(size, tint=None, align="MiddleCenter", bold=False, fit=True, minimum=None):
    """A text; by default it shrinks to fit its box (down to the type scale's minimum), so it never
    clips, and a number is never cut."""
    c = {"type": "Text", "fontSize": size, "color": tint or colour("text"), "alignment": align, "raycastTarget": False}
    if bold:
        c["fontStyle"] = "Bold"
    if fit:
        c.update({"resizeTextForBestFit": True, "resizeTextMinSize": min(size, minimum or TYPE["minimum"]),
                  "resizeTextMaxSize": size})
    return c


def text_obj(name, r, k, size, tint=None, align="MiddleCenter", bold=False, active=True):
    return obj(name, r, words(size, tint, align, bold), key(k) if k else None, active=active)


def panel(name, r, *extra, children=(), fill=None, active=True):
    """A screen's large panel: round_large in the panel colour."""
    return obj(name, r, shaped(rounded("large"), fill or colour("panel")), *extra, children=children, active=active)


def card(name, r, *extra, children=(), fill=None, active=True):
    """A card on a panel: round_medium in the card colour."""
    return obj(name, r, shaped(rounded("medium"), fill or colour("card")), *extra, children=children, active=active)


def sunken(name, r, children=(), active=True):
    return obj(name, r, shaped(rounded("small"), colour("sunken"), raycast=False), children=children, active=active)


def focus_ring():
    ring = BUTTON["focusRing"]
    c = shaped("focus_ring", colour("focus"), raycast=False)
    c["enabled"] = False
    return obj("Focus", full((-ring, -ring), (ring, ring)), c)


def button(name, calls, r, k=None, kind="secondary", size=None, icon_name=None, nav="Automatic", active=True,
           children=(), label_name="Label"):
    """A button coloured by what it is for (primary, go, secondary, danger, info): its label in
    the subheading size, an icon on the reading side's start, the focus ring just outside it."""
    fill, label_colour = BUTTON_KINDS[kind]
    size = size or TYPE["subheading"]
    path_children = [focus_ring()]
    left = SPACE["s"]
    if icon_name:
        path_children.append(obj("Icon", rt((0, 0.5), (SPACE["l"] + 16, 0), (32, 32)), picture(icon_name)))
        left = SPACE["l"] + 40
    if k is not None:
        path_children.append(obj(label_name, rt(stretch=((0, 0), (1, 1), (left, 0), (-SPACE["s"], 0))),
                                 words(size, colour(label_colour), bold=True), key(k) if k else None))
    b = {"type": "Button", "onClick": calls, "colors": button_tints(), "navigation": nav,
         "focusGraphic": None}
    o = obj(name, r, shaped(rounded("medium"), colour(fill)), b, children=path_children + list(children), active=active)
    return o


def resolve_focus(objects, prefix=""):
    """Points every button's focus ring at its own "Focus" child, by the paths the scene gives
    them; call it once on the scene's root objects."""
    for o in objects:
        path = prefix + o["name"]
        for c in o.get("components", []):
            if c.get("type") == "Button" and "focusGraphic" in c:
                if any(ch["name"] == "Focus" for ch in o.get("children", [])):
                    c["focusGraphic"] = path + "/Focus"
                else:
                    del c["focusGraphic"]
        resolve_focus(o.get("children", []), path + "/")
    return objects


def coin_amount(name, r, text_name, size=None, align="MiddleLeft", coin_size=32, active=True):
    """The one coin, then the number in the coin colour, bold; the number fits its box."""
    size = size or TYPE["subheading"]
    return obj(name, r, children=[
        obj("Coin", rt((0, 0.5), (coin_size / 2, 0), (coin_size, coin_size)), picture("coin")),
        obj(text_name, rt(stretch=((0, 0), (1, 1), (coin_size + SPACE["s"], 0), (0, 0))),
            words(size, colour("coin"), align, True))], active=active)


def badge(name, r, k=None, tint="accent", size=None, children=(), active=True):
    label = []
    if k is not None:
        label = [obj("Label", full((SPACE["xs"], 0), (-SPACE["xs"], 0)), words(size or TYPE["small"], colour("textDark"), bold=True),
                     key(k) if k else None)]
    return obj(name, r, shaped(rounded("small"), colour(tint), raycast=False), children=label + list(children), active=active)


def backdrop_rect():
    # Past the notch inset of wide screens, so the dim covers the whole screen.
    return full((-NOTCH_INSET, 0), (NOTCH_INSET, 0))


def popup(name, size, children, active=False, window_name="Window"):
    """A pop-up: the dim backdrop that takes the pointer and the centred window in the panel colour."""
    return obj(name, backdrop_rect(), plain(colour("dim", POPUP["dimAlpha"]), raycast=True), children=[
        obj(window_name, rt((0.5, 0.5), (0, 0), size), shaped(rounded("large"), colour("panel")), children=children)],
        active=active)


def star(name, r, earned=True, active=True):
    return obj(name, r, picture("star" if earned else "star_empty"), active=active)


# The older screens name a button by its colour; in the look each of those colours stands for
# what the button is for (docs/look.md). Violet has no kind: it keeps its own palette colour.
COLOUR_KINDS = {"#F9A825": "primary", "#2E7D32": "go", "#37474F": "secondary", "#1565C0": "info", "#B71C1C": "danger",
                "#6A1B9A": "violet", "#00838F": "info", "#00695C": "go", "#455A64": "secondary"}
ICON_NAMES = {"coin": "coin", "video": "video"}


def text_button(name, k, calls, r, color="#2E7D32", size=22, active=True, icon=None, label_name="Label",
                children=(), in_look=False):
    """A button with a bold label (k: its localisation key). By default the older form, a panel in
    `color`; with in_look, the look's rounded button in the kind that colour stands for, with an
    optional icon ("coin", "video") before the label and the focus ring."""
    if not in_look:
        return obj(name, r, base.panel(color), base.button(calls),
                   children=[base.label(label_name, k, size, bold=True)] + list(children), active=active)
    kind = COLOUR_KINDS.get(color, "secondary")
    fill = look.colour(kind) if kind == "violet" else look.fill_colour(kind)
    ink = look.colour("text") if kind == "violet" else look.label_colour(kind)
    kids = []
    if icon:
        tint = "#FFFFFF" if icon == "coin" else ink
        kids.append(obj("Icon", rt((0, 0.5), (32, 0), (34, 34)), look.icon_image(ICON_NAMES[icon], tint)))
        kids.append(obj(label_name, rt(stretch=((0, 0), (1, 1), (56, 0), (-10, 0))),
                        base.text(size, ink, "MiddleCenter", True, True), key(k) if k else None))
    else:
        kids.append(base.label(label_name, k, size, ink, bold=True))
    kids += list(children)
    kids.append(look.focus_ring())
    return obj(name, r, look.rounded_image(fill), look.button_component(calls), children=kids, active=active)
