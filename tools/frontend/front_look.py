"""Brings the front end's hand-made scenes to the game's look (docs/look.md): the start-up splash
("Boot", "MainSCene"), the title screen ("Intro"), the loading overlay ("Loading") and the settings
overlay ("Settings"): the painted dusk road behind the word mark, a real progress bar, rounded
panels and buttons with their focus ring, the steering choice's wheel and arrow keys. Draws the
pictures it uses into assets/prefabs/frontend. Reads and rewrites the scene files in place,
touching only what it styles; running it again gives the same files. (The home screen's pass is
tools/frontend/home_pages.py.)

Run from the repository root: python3 tools/frontend/front_look.py
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "hud"))
sys.path.insert(0, os.path.join(HERE, "..", "look"))
import look  # noqa: E402
from icons import Pic, hexc  # noqa: E402
from scenes import obj, rt, text, write  # noqa: E402

PICS = "prefabs/frontend/"


# ---- pictures ----------------------------------------------------------------------------------

def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


def dusk_road(path, w=480, h=270):
    """The title's backdrop: a dusk sky over a city skyline and a road running to the horizon."""
    p = Pic(w, h)
    top, mid, glow = hexc("#0D1729"), hexc("#2B2550"), hexc("#C9653E")
    horizon = 0.6
    for y in range(h):
        v = y / (h - 1)
        if v < horizon:
            t = v / horizon
            c = lerp(top, mid, min(1.0, t * 1.25)) if t < 0.8 else lerp(mid, glow, (t - 0.8) / 0.2)
        else:
            c = lerp(hexc("#1A2233"), hexc("#0E141F"), (v - horizon) / (1 - horizon))
        for x in range(w):
            p.px[y * w + x] = [c[0], c[1], c[2], 1.0]
    # the skyline: blocks of dark towers with a few lit windows
    x = 0.0
    heights = [0.08, 0.12, 0.06, 0.15, 0.1, 0.05, 0.13, 0.09, 0.17, 0.07, 0.11, 0.14, 0.06, 0.1, 0.13, 0.08, 0.16, 0.1]
    i = 0
    while x < 1.0:
        bw = 0.035 + 0.02 * ((i * 7) % 3)
        bh = heights[i % len(heights)]
        p.rrect(x, horizon - bh, x + bw, horizon + 0.002, 0.0, hexc("#131A2A"))
        for wy in range(int(bh / 0.04)):
            for wx in range(int(bw / 0.014)):
                if (i * 31 + wy * 17 + wx * 13) % 7 == 0:
                    cx = x + 0.006 + wx * 0.014
                    cy = horizon - bh + 0.02 + wy * 0.04
                    p.rrect(cx, cy, cx + 0.005, cy + 0.012, 0.0, hexc(look.colour("coin"), 0.8))
        x += bw + 0.004
        i += 1
    # the road, its edges and the centre dashes, narrowing to the horizon
    p.poly([(0.47, horizon), (0.53, horizon), (1.05, 1.0), (-0.05, 1.0)], hexc("#2A303A"))
    p.poly([(0.468, horizon), (0.474, horizon), (0.02, 1.0), (-0.02, 1.0)], hexc("#D7DCE4", 0.9))
    p.poly([(0.526, horizon), (0.532, horizon), (1.02, 1.0), (0.98, 1.0)], hexc("#D7DCE4", 0.9))
    for k in range(8):
        t0, t1 = (k + 0.1) / 8.0, (k + 0.55) / 8.0
        y0, y1 = horizon + (1 - horizon) * t0 ** 1.6, horizon + (1 - horizon) * t1 ** 1.6
        w0, w1 = 0.003 + 0.012 * t0 ** 1.6, 0.003 + 0.012 * t1 ** 1.6
        p.poly([(0.5 - w0, y0), (0.5 + w0, y0), (0.5 + w1, y1), (0.5 - w1, y1)], hexc(look.colour("accent")))
    p.save(path)


def emblem(path):
    """The word mark's emblem: a kestrel in flight, its two swept wings and body, in amber."""
    p = Pic(160, 96)
    amber, deep = hexc(look.colour("accent")), hexc(look.colour("accentDeep"))
    p.poly([(0.50, 0.62), (0.30, 0.30), (0.04, 0.22), (0.22, 0.44), (0.44, 0.74)], amber)
    p.poly([(0.50, 0.62), (0.70, 0.30), (0.96, 0.22), (0.78, 0.44), (0.56, 0.74)], amber)
    p.poly([(0.44, 0.56), (0.50, 0.44), (0.56, 0.56), (0.50, 0.92)], deep)
    p.save(path)


# ---- scene editing: the look's helpers (tools/look/look.py) ------------------------------------

find, comp, set_image, set_child, drop_child = look.find, look.comp, look.set_image, look.set_child, look.drop_child
style_text, style_button, style_popup = look.style_text, look.style_button, look.style_popup


def backdrop(name="Background"):
    return obj(name, rt(stretch=((0, 0), (1, 1), (0, 0), (0, 0))),
               {"type": "Image", "color": "#FFFFFF", "raycastTarget": False, "sprite": PICS + "title_backdrop.png"})


def word_mark(canvas, title_y=150):
    """The emblem over the game's name, the name, an amber rule and the subtitle."""
    set_child(canvas, obj("Emblem", rt((0.5, 0.5), (0, title_y + 92), (160, 96)),
                          {"type": "Image", "color": "#FFFFFF", "raycastTarget": False, "sprite": PICS + "emblem.png",
                           "preserveAspect": True}), index=1)
    title = find(canvas["children"], "Title")
    comp(title, "RectTransform").update({"anchoredPosition": [0, title_y], "sizeDelta": [0, 110]})
    style_text(title, look.TYPE["display"] + 20, "text", bold=True)
    for k in ("outline", "outlineColor", "outlineWidth"):
        comp(title, "Text").pop(k, None)
    sub = find(canvas["children"], "Subtitle")
    comp(sub, "RectTransform").update({"anchoredPosition": [0, title_y - 78], "sizeDelta": [0, 40]})
    style_text(sub, look.TYPE["subheading"], "textMuted")
    idx = canvas["children"].index(sub)
    set_child(canvas, obj("Rule", rt((0.5, 0.5), (0, title_y - 50), (220, 5)),
                          look.rounded_image(look.colour("accent"), "small", raycast=False)), index=idx)


def splash(canvas):
    """The painted backdrop and the word mark, as the start-up scenes show them."""
    drop_child(canvas, "Road")
    drop_child(canvas, "Background")
    set_child(canvas, backdrop(), index=0)
    word_mark(canvas)


def main_scene(doc):
    splash(find(doc["objects"], "Canvas"))


def boot(doc):
    canvas = find(doc["objects"], "BootCanvas")
    splash(canvas)
    # The progress bar: a rounded well with the amber fill; no handle.
    bar = find(canvas["children"], "ProgressBar")
    comp(bar, "RectTransform").update({"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0.5],
                                       "anchoredPosition": [0, 120], "sizeDelta": [520, 18]})
    set_image(find(bar["children"], "Background"), look.rounded_image(look.colour("sunken", 0.9), "small", raycast=False))
    set_image(find(bar["children"], "FillArea/Fill"), look.rounded_image(look.colour("accent"), "small", raycast=False))
    set_image(find(bar["children"], "HandleArea/Handle"), {"type": "Image", "color": "#00000000", "raycastTarget": False})
    spinner = find(canvas["children"], "Spinner")
    comp(spinner, "RectTransform").update({"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0.5],
                                           "anchoredPosition": [0, 160], "sizeDelta": [0, 36]})
    style_text(spinner, look.TYPE["body"], "textMuted")


def intro(doc):
    canvas = find(doc["objects"], "Canvas")
    splash(canvas)
    hint = find(canvas["children"], "TapHint")
    # The hint sits on a dark pill over the road, clear of its markings.
    set_child(canvas, obj("TapHintBack", rt((0.5, 0), (0, 175), (440, 64)),
                          look.rounded_image(look.colour("screen", 0.85), "large", raycast=False)),
              index=canvas["children"].index(hint))
    comp(hint, "RectTransform").update({"anchoredPosition": [0, 150], "sizeDelta": [0, 50]})
    style_text(hint, look.TYPE["heading"], "accent", bold=True)
    for k in ("outline", "outlineColor", "outlineWidth"):
        comp(hint, "Text").pop(k, None)
    style_text(find(canvas["children"], "LogoDesktop"), look.TYPE["caption"], "textMuted")
    style_popup(find(canvas["children"], "PrivacyPopup"), {"Terms": "secondary", "PrivacyPolicy": "secondary",
                                                           "Accept": "primary"})
    style_popup(find(canvas["children"], "ExitPanel"), {"ExitAd": "info", "No": "secondary", "Yes": "danger"})
    look.wire_focus([canvas])


def loading(doc):
    overlay = find(doc["objects"], "LoadingOverlay")
    canvas = find(overlay["children"], "Canvas")
    drop_child(canvas, "Road")
    cover = find(canvas["children"], "Cover")
    set_image(cover, {"type": "Image", "color": "#FFFFFF", "sprite": PICS + "title_backdrop.png"})
    # A veil over the backdrop so the words stand out; the bar below the title fills as it loads.
    set_child(canvas, obj("Veil", rt(stretch=((0, 0), (1, 1), (0, 0), (0, 0))),
                          {"type": "Image", "color": look.colour("screen", 0.55), "raycastTarget": False}), index=1)
    title = find(canvas["children"], "Title")
    comp(title, "RectTransform").update({"anchoredPosition": [0, 60], "sizeDelta": [0, 80]})
    style_text(title, look.TYPE["title"] + 8, "text", bold=True)
    idx = canvas["children"].index(find(canvas["children"], "Percentage"))
    set_child(canvas, obj("Bar", rt((0.5, 0.5), (0, -4), (520, 18)),
                          look.rounded_image(look.colour("sunken", 0.9), "small", raycast=False), children=[
                              obj("Fill", rt(stretch=((0, 0), (1, 1), (0, 0), (0, 0))),
                                  {"type": "Image", "color": look.colour("accent"), "raycastTarget": False,
                                   "imageType": "Filled", "fillMethod": "Horizontal", "fillAmount": 0})]), index=idx)
    pct = find(canvas["children"], "Percentage")
    comp(pct, "RectTransform").update({"anchoredPosition": [0, -44], "sizeDelta": [0, 40]})
    style_text(pct, look.TYPE["subheading"], "coin", bold=True)
    comp(pct, "LoadingTips")["loadingBar"] = {"$ref": "LoadingOverlay/Canvas/Bar/Fill", "component": "Image"}
    dialog = find(canvas["children"], "FailureDialog")
    buttons = {k["name"]: ("primary" if i == 0 else "secondary")
               for i, k in enumerate(c for c in find(dialog["children"], "Window").get("children", []) if comp(c, "Button"))}
    style_popup(dialog, buttons)
    look.wire_focus(doc["objects"])


# ---- the settings' own pages -------------------------------------------------------------------

SETTINGS = "SettingsOverlay/Window/Pages/"
# How to play, one page a topic, in the order a new driver needs them.
TUTORIAL_PAGES = [("Drive", "arrow_keys"), ("Signals", "moon"), ("Rules", "check"), ("Park", "garage"),
                  ("Stars", "trophy")]


def ui_call(target, component, method, arg=None):
    c = {"target": target, "component": component, "method": method}
    if arg is not None:
        c["argument"] = arg
    return c


def words(size, colour_name="text", align="MiddleCenter", bold=False, fit=True):
    t = {"type": "Text", "fontSize": size, "color": look.colour(colour_name), "alignment": align, "raycastTarget": False}
    if bold:
        t["fontStyle"] = "Bold"
    if fit:
        t.update({"resizeTextForBestFit": True, "resizeTextMinSize": look.TYPE["minimum"], "resizeTextMaxSize": size})
    return t


def key(k):
    return {"type": "LocalizedText", "key": k}


def settings_button(name, calls, r, k, kind="secondary", icon_name=None, icon_end=False, interactable=True,
                    active=True, extra=()):
    """A button of the settings overlay: rounded, its label in the subheading size, an optional icon at
    the reading side's start (or end), the focus ring."""
    b = look.button_component(calls)
    if not interactable:
        b["interactable"] = False
    kids = []
    inset = (look.SPACE["s"], look.SPACE["s"])
    if icon_name:
        side = 1 if icon_end else 0
        x = -(look.SPACE["l"] + 14) if icon_end else look.SPACE["l"] + 14
        kids.append(obj("Icon", rt((side, 0.5), (x, 0), (28, 28)), look.icon_image(icon_name, mirror=True)))
        inset = (look.SPACE["s"], look.SPACE["l"] + 36) if icon_end else (look.SPACE["l"] + 36, look.SPACE["s"])
    kids.append(obj("Label", rt(stretch=((0, 0), (1, 1), (inset[0], 0), (-inset[1], 0))),
                    words(look.TYPE["subheading"], look.BUTTON_KINDS[kind][1], bold=True), key(k)))
    kids.append(look.focus_ring())
    return obj(name, r, look.rounded_image(look.fill_colour(kind)), b, *extra, children=kids, active=active)


def tutorial_page(i, name, icon_name):
    n = len(TUTORIAL_PAGES)
    dots = obj("Dots", rt((0.5, 0), (0, 34), (n * 14 + (n - 1) * 12, 14)),
               {"type": "HorizontalLayoutGroup", "spacing": 12, "childAlignment": "MiddleCenter",
                "childControlWidth": False, "childControlHeight": False,
                "childForceExpandWidth": False, "childForceExpandHeight": False},
               children=[obj(f"Dot{d}", rt(size=(14, 14)),
                             look.rounded_image(look.colour("accent" if d == i else "line"), "small", raycast=False))
                         for d in range(n)])
    body_size = look.TYPE["body"] + 2
    return obj(f"Page{i}", rt(stretch=((0, 0), (1, 1), (40, 100), (-40, -10))),
               look.rounded_image(look.colour("card"), "large", raycast=False), children=[
        obj("Icon", rt((0, 0.5), (130, 20), (150, 150)), look.icon_image(icon_name, look.colour("accent"))),
        obj("Title", rt(stretch=((0, 1), (1, 1), (250, -100), (-40, -30))),
            words(look.TYPE["heading"], "accent", "MiddleLeft", bold=True), key(f"Settings.Tutorial.{name}.Title")),
        # The sentences run longer in Arabic: its size steps down a point there.
        obj("Text", rt(stretch=((0, 0), (1, 1), (250, 70), (-40, -110))),
            words(body_size, "text", "UpperLeft"), key(f"Settings.Tutorial.{name}.Text"),
            {"type": "ArabicParams", "othersMaxFontSize": body_size, "arabicMaxFontSize": body_size - 1}),
        dots], active=i == 0)


def tutorials(pages):
    """How to play: a page a topic, turned by Previous and Next."""
    t = find(pages["children"], "Tutorials")
    path = SETTINGS + "Tutorials/"
    t["children"] = [tutorial_page(i, n, ic) for i, (n, ic) in enumerate(TUTORIAL_PAGES)] + [
        settings_button("Prev", [ui_call(SETTINGS + "Tutorials", "Tutorials", "ShowPrevTutorial")],
                        rt((0.5, 0), (-170, 46), (300, 64)), "Settings.Tutorial.Prev", icon_name="chevron_left",
                        interactable=False),
        settings_button("Next", [ui_call(SETTINGS + "Tutorials", "Tutorials", "ShowNextTutorial")],
                        rt((0.5, 0), (170, 46), (300, 64)), "Settings.Tutorial.Next", "primary",
                        icon_name="chevron_right", icon_end=True)]
    t["components"] = [c for c in t["components"] if c["type"] == "RectTransform"] + [
        {"type": "Tutorials", "tutorialPages": [path + f"Page{i}" for i in range(len(TUTORIAL_PAGES))],
         "prevButton": path + "Prev", "nextButton": path + "Next"}]


def rate_slot(pages):
    """The menu's rating slot: Rate us while the game may ask for a rating, else Send feedback. Rate us
    shows the review dialog by showing the review object again."""
    menu = find(pages["children"], "Menu")
    # Nine entries: three rows of three.
    comp(menu, "GridLayoutGroup").update({"cellSize": [336, 70], "spacing": [24, 22], "constraintCount": 3})
    for b in menu["children"]:
        label = find(b.get("children", []), "Label")
        if label and comp(label, "Text"):
            t = comp(label, "Text")
            t.update({"resizeTextForBestFit": True, "resizeTextMinSize": look.TYPE["minimum"],
                      "resizeTextMaxSize": t["fontSize"]})
    slot = SETTINGS + "Menu/Rate/"
    review = slot + "Review"
    rate = settings_button("RateUs", [
        ui_call(review, "GameObject", "SetActive", False), ui_call(review, "GameObject", "SetActive", True)],
        rt(stretch=((0, 0), (1, 1), (0, 0), (0, 0))), "Settings.RateUs", icon_name="star", active=False,
        extra=({"type": "RateUsButton"},))
    feedback = settings_button("Feedback", [ui_call("SettingsOverlay", "Settings", "OpenFeedback")],
                               rt(stretch=((0, 0), (1, 1), (0, 0), (0, 0))), "Settings.Feedback", active=False,
                               extra=({"type": "DynamicRateUsAlternate"},))
    set_child(menu, obj("Rate", rt(size=(520, 70)),
                        {"type": "DynamicRateUs", "rateUsButton": slot + "RateUs", "alternateButton": slot + "Feedback"},
                        children=[rate, feedback, obj("Review", rt(size=(0, 0)), {"type": "InappReview"}, active=False)]))


def saved_tick(pages):
    """The controls page confirms each change with a tick that shows for two seconds."""
    controls = find(pages["children"], "Controls")
    tick = SETTINGS + "Controls/Saved"
    set_child(controls, obj("Saved", rt((1, 0), (-110, 16), (190, 44), pivot=(0.5, 0)),
                            look.rounded_image(look.colour("go"), "small", raycast=False), {"type": "TickmarkScript"},
                            children=[
                                obj("Icon", rt((0, 0.5), (26, 0), (26, 26)), look.icon_image("check", look.colour("textDark"))),
                                obj("Label", rt(stretch=((0, 0), (1, 1), (44, 0), (-10, 0))),
                                    words(look.TYPE["caption"], "textDark", bold=True), key("Settings.Saved"))],
                            active=False))
    show = ui_call(tick, "TickmarkScript", "showTickMark")
    for name in ("Steering/Choice/Wheel", "Steering/Choice/Arrows", "Manual/ManualButton"):
        b = comp(find(controls["children"], name), "Button")
        b["onClick"] = [c for c in b.get("onClick", []) if c.get("method") != "showTickMark"] + [show]


def settings(doc):
    overlay = find(doc["objects"], "SettingsOverlay")
    window = find(overlay["children"], "Window")
    wide = look.SPACE["wideEdge"]
    dim = find(overlay["children"], "Dim")
    set_image(dim, {"type": "Image", "color": look.colour("dim", look.POPUP["dimAlpha"])})
    comp(dim, "RectTransform").update({"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [-wide, 0], "offsetMax": [wide, 0]})
    for k in ("sizeDelta", "anchoredPosition"):
        comp(dim, "RectTransform").pop(k, None)
    set_image(window, look.rounded_image(look.colour("panel"), "large"))
    set_image(find(window["children"], "Header"), look.rounded_image(look.colour("card"), "large"))
    style_button(find(window["children"], "Close"), "danger")
    style_button(find(window["children"], "SubBack"), "secondary")
    for b in find(window["children"], "Pages/Menu")["children"]:
        if comp(b, "Button"):   # the rating slot holds its own buttons
            style_button(b, "secondary")
    controls = find(window["children"], "Pages/Controls")
    for row in controls["children"]:
        cap = find(row["children"], "Caption")
        if cap:
            comp(cap, "Text")["color"] = look.colour("text")
    # The steering choice shows the wheel and the arrow keys it stands for (the same either side).
    for name, pic in (("Steering/Choice/Wheel/Thumb", "wheel"), ("Steering/Choice/Arrows/Thumb", "arrow_keys")):
        t = find(controls["children"], name)
        if t:
            set_image(t, look.icon_image(pic))
    for name in ("Steering/Choice/Wheel", "Steering/Choice/Arrows", "Manual/ManualButton"):
        b = find(controls["children"], name)
        if b:
            style_button(b, "secondary")
    pages = find(window["children"], "Pages")
    # The switches and choices: rounded like the buttons, the amber bar or tick for the state, and
    # the focus ring on every control the keys reach.
    for name in ("Controls/Side/SideGroup/Left", "Controls/Side/SideGroup/Flip", "Controls/Side/SideGroup/Right",
                 "Controls/ABS/AbsToggle", "Language/List/English", "Language/List/Arabic"):
        o = find(pages["children"], name)
        if not o:
            continue
        set_image(o, look.rounded_image(look.fill_colour("secondary"), "small"))
        t = comp(o, "Toggle")
        if t:
            t["colors"] = look.button_tints()
            t.pop("focusGraphic", None)
            look.set_child(o, look.focus_ring())
    for name in ("Audio/MusicSwitch/Button", "Audio/SfxSwitch/Button", "Instructor/Choices/Instructor0",
                 "Instructor/Choices/Instructor1", "Instructor/Choices/Instructor2", "Instructor/Choices/Instructor3"):
        b = find(pages["children"], name)
        if b:
            style_button(b, "secondary")
    inst = find(pages["children"], "Instructor")
    if inst and comp(inst, "Image"):
        set_image(inst, look.rounded_image(comp(inst, "Image")["color"], "large"))
    for name in ("Audio/Music/Slider", "Audio/Sfx/Slider"):
        o = find(pages["children"], name)
        if o:
            comp(o, "Slider").pop("focusGraphic", None)
            look.set_child(o, look.focus_ring())
    look.sliders(doc["objects"])
    s = comp(overlay, "Settings")
    tutorials(pages)
    rate_slot(pages)
    saved_tick(pages)
    for field, pic in (("spriteSteeringNormal", "wheel"), ("spriteSteeringFlipped", "wheel"),
                       ("spriteArrowsNormal", "arrow_keys"), ("spriteArrowsFlipped", "arrow_keys")):
        s[field] = look.icon(pic)
    look.wire_focus(doc["objects"])


def rewrite(path, fn):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    fn(doc)
    write(path, doc)


if __name__ == "__main__":
    os.chdir(os.path.join(HERE, "..", ".."))
    dusk_road("assets/" + PICS + "title_backdrop.png")
    emblem("assets/" + PICS + "emblem.png")
    rewrite("assets/scenes/Boot.scene.json", boot)
    rewrite("assets/scenes/MainSCene.scene.json", main_scene)
    rewrite("assets/scenes/Intro.scene.json", intro)
    rewrite("assets/scenes/Loading.scene.json", loading)
    rewrite("assets/scenes/Settings.scene.json", settings)
