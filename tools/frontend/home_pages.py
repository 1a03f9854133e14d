"""Lays the home screen ("ChapterSelect") out on two pages of a paged snap scroller: the chapter
grid first, the six also-play tiles second, with previous and next arrows, two page dots and the
promotion caption in the top bar where the XP bar stands. Reads and rewrites the scene file in
place; running it again gives the same file.

Run from the repository root: python3 tools/frontend/home_pages.py
Laid out for the 1280 x 720 reference resolution; every text is a localisation key.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "look"))
from scenes import button, call, full, image, label, obj, panel, rt, text, write  # noqa: E402
import look  # noqa: E402
from icons import Pic, hexc  # noqa: E402

SCENE = "assets/scenes/ChapterSelect.scene.json"
PICS = "prefabs/frontend/"
HOME = "Canvas/Safe/Home/"
PAGES = HOME + "Viewport/Pages/"
OLD_GRID = "Canvas/Safe/ChapterGrid"
WIDTH, HEIGHT = 1140, 440          # one page; the grid leaves room for the dots above the tabs
TILE = 200


def child(o, name):
    for c in o.get("children", []):
        if c["name"] == name:
            return c
    return None


def home_call(method, arg=None):
    return call("Canvas", "ChapterSelect", method, arg)


# The also-play tiles the game ships: the maker's other games, each tile's picture drawn below and
# its name a localisation key. A tile the content server has sent replaces the picture.
BUNDLED = ["Trucks", "Harbour", "Bus", "Rally", "Tow", "Airport"]


def tile(n):
    return obj(f"Tile{n}", rt(size=(TILE, TILE)), look.rounded_image(look.colour("card")),
               look.button_component([home_call(f"promoClick{n}")]), children=[
                   obj("Picture", full((8, 8), (-8, -8)),
                       {"type": "Image", "color": "#FFFFFF", "raycastTarget": False,
                        "sprite": PICS + f"also_play_{n}.png"}),
                   obj("NameBar", rt(stretch=((0, 0), (1, 0), (8, 8), (-8, 48))),
                       {"type": "Image", "color": look.colour("screen", 0.78), "raycastTarget": False}, children=[
                           label("Name", f"Home.AlsoPlay.Game{n}", look.TYPE["caption"], look.colour("text"), bold=True)]),
                   look.focus_ring()])


def tiles_page():
    tiles = [tile(n) for n in range(1, 7)]
    grid = obj("Tiles", rt(size=(3 * TILE + 2 * 40, 2 * TILE + 30)),
               {"type": "GridLayoutGroup", "cellSize": [TILE, TILE], "spacing": [40, 30],
                "constraint": "FixedColumnCount", "constraintCount": 3, "childAlignment": "MiddleCenter"},
               children=tiles)
    none = obj("None", rt(size=(700, 120)), text(28, "#C8D6E8", "MiddleCenter", False, best=True),
               {"type": "LocalizedText", "key": "Home.AlsoPlay.None"}, active=False)
    return obj("AlsoPlay", rt(size=(WIDTH, HEIGHT)), children=[grid, none])


def arrow(name, k, x):
    return obj(name, rt((0.5, 0.5), (x, 0), (56, 110)), panel("#0B1118C0"), button([]), children=[
        label("Label", k, 40, bold=True)])


GIFT = HOME + "Gift/"


def gift_button():
    """The free gift's button, over the chapter pages' top corner (the top bar's middle is the
    banner's). While a gift is ready it shows a red gift, a dot and "Free gift" (the attention
    marker); until then a wrapped gift and the time to the next one. RewardButton refreshes it twice
    a second and opens the gift screen."""
    icon = obj("Icon", rt((0, 0.5), (12, 0), (30, 30), pivot=(0, 0.5)), look.icon_image("gift_violet"))
    ready = obj("Ready", full(), children=[
        obj("Dot", rt((0, 1), (36, -6), (12, 12)), look.rounded_image(look.colour("danger"), "small", raycast=False)),
        obj("Label", full((52, 4), (-10, -4)),
            text(look.TYPE["caption"], look.label_colour("secondary"), "MiddleCenter", True, best=True),
            {"type": "LocalizedText", "key": "Home.Gift.Button"})], active=False)
    badge = obj("Countdown", rt(stretch=((0, 0), (1, 1), (52, 6), (-10, -6))),
                look.rounded_image(look.colour("sunken"), "small", raycast=False), children=[
                    obj("Timer", full((4, 0), (-4, 0)), text(look.TYPE["caption"], look.colour("coin"), "MiddleCenter", True,
                                                             best=True))])
    return obj("Gift", rt((1, 1), (0, 7), (200, 40), pivot=(1, 0)), look.rounded_image(look.fill_colour("secondary")),
               look.button_component([]),
               {"type": "RewardButton", "_image": GIFT + "Icon", "_button": GIFT[:-1], "blip": GIFT + "Ready",
                "timer": GIFT + "Countdown/Timer", "availableImage": look.icon("gift_red")},
               children=[icon, ready, badge, look.focus_ring()])


# The coin price of each locked chapter on its tile, under the lock (the lock badge hides with it).
PRICED = {"Weather": "isWeather", "RoadSigns": "isRoadSigns", "Night": "isNight"}


def unlock_prices(grid):
    for chapter, flag in PRICED.items():
        badge = child(child(grid, chapter), "LockBadge")
        look.comp(child(badge, "Lock"), "RectTransform")["anchoredPosition"] = [0, 18]
        path = PAGES + f"ChapterGrid/{chapter}/LockBadge/Price/Text"
        look.set_child(badge, obj("Price", rt((0.5, 0), (0, 8), (300, 32), pivot=(0.5, 0)),
                                  look.rounded_image(look.colour("sunken", 0.9), "small", raycast=False), children=[
            obj("Text", full((10, 0), (-10, 0)), text(look.TYPE["caption"], look.colour("coin"), "MiddleCenter", True,
                                                     best=True),
                {"type": "ChapterUnlockText", "myText": path, flag: True})]))


def home(grid):
    grid["components"][0].update({"anchoredPosition": [0, 0], "sizeDelta": [WIDTH, HEIGHT]})
    for c in grid["components"]:
        if c["type"] == "GridLayoutGroup":
            c.update({"cellSize": [360, (HEIGHT - 24) // 2], "spacing": [24, 24]})
    pages = obj("Pages", rt(stretch=((0.5, 0), (0.5, 1), (-WIDTH, 0), (WIDTH, 0))), children=[grid, tiles_page()])
    dots = obj("Dots", rt((0.5, 0), (0, -22), (80, 20)),
               {"type": "HorizontalLayoutGroup", "spacing": 16, "childAlignment": "MiddleCenter",
                "childControlWidth": False, "childControlHeight": False,
                "childForceExpandWidth": False, "childForceExpandHeight": False},
               children=[obj(f"Dot{i}", rt(size=(18, 18)), image(PICS + "star_off.png")) for i in (1, 2)])
    node = obj("Home", rt((0.5, 0.5), (0, 0), (WIDTH, HEIGHT)), children=[
        obj("Viewport", full(), image(None, "#00000001"), {"type": "RectMask2D"}, children=[pages]),
        dots, arrow("Prev", "LevelSelect.Previous", -(WIDTH // 2 + 36)), arrow("Next", "LevelSelect.Next", WIDTH // 2 + 36),
        gift_button()])
    node["components"] += [
        {"type": "ScrollRect", "content": PAGES[:-1], "viewport": HOME + "Viewport",
         "horizontal": True, "vertical": False, "movementType": "Unrestricted", "inertia": False},
        {"type": "ScrollSnapRect", "startingPage": 0, "prevButton": HOME + "Prev", "nextButton": HOME + "Next",
         "unselectedPage": PICS + "star_off.png", "selectedPage": PICS + "star_on.png",
         "pageSelectionIcons": HOME + "Dots"}]
    # The arrows report their taps as the home screen's buttons.
    for a, word in ((node["children"][2], "previous_page"), (node["children"][3], "next_page")):
        a["components"].append({"type": "AnalyticsEventForButton", "source": 0, "button_name": word})
    return node


def caption():
    # The XP bar's place and size: the advertising banner takes the middle of the bar.
    return obj("AlsoPlayCaption", rt((0, 0.5), (246, 0), (220, 60), pivot=(0, 0.5)), panel("#6A4CC8"), children=[
        label("Label", "Home.AlsoPlay.Caption", 24, bold=True)], active=False)


XP = "Canvas/Safe/TopBar/XPBar/"


def xp_bar():
    """The top bar's XP bar: "XP", the level as "LVL n" and the fill towards the next level, run by
    the XP bar component (which also opens the chapters whose XP level is reached)."""
    bar = obj("Track", rt(stretch=((0, 0), (1, 0), (76, 8), (-12, 18))), image(None, "#0B1118"), children=[
        obj("Fill Area", full(), children=[obj("Fill", full(), image(None, "#4FC3F7"))]),
        obj("Glow", full((-4, -4), (4, 4)), image(None, "#4FC3F755", raycast=False), active=False)])
    bar["components"].append({"type": "Slider", "fillRect": XP + "Track/Fill Area/Fill", "minValue": 0, "maxValue": 1,
                              "interactable": False, "transition": "None", "navigation": "None"})
    return obj("XPBar", rt((0, 0.5), (246, 0), (220, 60), pivot=(0, 0.5)), image(None, "#1F2B3A"),
               {"type": "CalculateXP", "XPFillSlider": XP + "Track", "XPLevelText": XP + "Level",
                "XPBarGlow": XP + "Track/Glow", "duration": 3},
               children=[
                   obj("Label", rt((0, 0.5), (10, 0), (60, 40), pivot=(0, 0.5)),
                       {"type": "Text", "fontSize": 24, "color": "#8FD0FF", "alignment": "MiddleCenter",
                        "raycastTarget": False, "fontStyle": "Bold", "text": "XP"}),
                   obj("Level", rt(stretch=((0, 0), (1, 1), (76, 20), (-12, -4))),
                       {"type": "Text", "fontSize": 26, "color": "#FFFFFF", "alignment": "MiddleLeft",
                        "raycastTarget": False, "fontStyle": "Bold", "resizeTextForBestFit": True,
                        "resizeTextMinSize": 12, "resizeTextMaxSize": 26}),
                   bar])


# ---- pictures ----------------------------------------------------------------------------------

def gradient(p, top, bottom, until=1.0):
    a, b = hexc(top), hexc(bottom)
    for y in range(int(p.h * until)):
        t = y / max(1, p.h * until - 1)
        c = [a[i] + (b[i] - a[i]) * t for i in range(3)]
        for x in range(p.w):
            p.px[y * p.w + x] = [c[0], c[1], c[2], 1.0]


def wheels(p, xs, y, r):
    for x in xs:
        p.circle(x, y, r, hexc("#14171C"))
        p.circle(x, y, r * 0.45, hexc("#B8C0CA"))


def draw_tiles(out):
    """The six bundled also-play tiles: a scene of each game's vehicle."""
    W = hexc("#FFFFFF")
    scenes = [
        ("#F2994A", "#7A2E12"), ("#56CCF2", "#1C4F7A"), ("#F2C94C", "#7A5A12"),
        ("#EB5757", "#5A1A1A"), ("#6FCF97", "#1E5A3A"), ("#9B8CF2", "#2E2670"),
    ]
    for n, (sky, ground) in enumerate(scenes, 1):
        p = Pic(160)
        gradient(p, sky, ground)
        p.rrect(-0.1, 0.72, 1.1, 1.1, 0.0, hexc("#000000", 0.25))
        if n == 1:     # a truck: cab and trailer
            p.rrect(0.08, 0.36, 0.66, 0.70, 0.03, W)
            p.rrect(0.68, 0.46, 0.90, 0.70, 0.05, hexc("#FFE27A"))
            p.rrect(0.72, 0.50, 0.86, 0.58, 0.02, hexc("#1C2636"))
            wheels(p, (0.2, 0.34, 0.58, 0.80), 0.72, 0.06)
        elif n == 2:   # a harbour: a boat on the water
            p.rrect(-0.1, 0.62, 1.1, 1.1, 0.0, hexc("#1F6FA8"))
            p.poly([(0.16, 0.56), (0.84, 0.56), (0.74, 0.70), (0.26, 0.70)], W)
            p.rrect(0.36, 0.40, 0.62, 0.56, 0.02, hexc("#FFE27A"))
            p.rrect(0.46, 0.24, 0.50, 0.40, 0.0, W)
        elif n == 3:   # a bus with its windows
            p.rrect(0.08, 0.34, 0.92, 0.70, 0.06, W)
            for i in range(5):
                p.rrect(0.13 + i * 0.15, 0.40, 0.25 + i * 0.15, 0.52, 0.02, hexc("#1C2636"))
            wheels(p, (0.26, 0.74), 0.72, 0.07)
        elif n == 4:   # a rally car in a cloud of dust
            for i, (cx, cy, r) in enumerate(((0.16, 0.66, 0.12), (0.08, 0.58, 0.08), (0.28, 0.70, 0.09))):
                p.circle(cx, cy, r, hexc("#F5E0C0", 0.7))
            p.poly([(0.26, 0.64), (0.34, 0.50), (0.50, 0.42), (0.70, 0.44), (0.86, 0.56), (0.90, 0.66), (0.26, 0.68)], W)
            p.poly([(0.46, 0.46), (0.66, 0.46), (0.76, 0.55), (0.40, 0.55)], hexc("#1C2636"))
            wheels(p, (0.40, 0.78), 0.68, 0.07)
        elif n == 5:   # a tow truck with its hook
            p.rrect(0.08, 0.46, 0.70, 0.70, 0.03, W)
            p.rrect(0.50, 0.34, 0.70, 0.50, 0.04, W)
            p.line(0.24, 0.46, 0.06, 0.24, 0.035, hexc("#FFE27A"))
            p.line(0.06, 0.24, 0.06, 0.40, 0.02, hexc("#FFE27A"))
            wheels(p, (0.22, 0.58), 0.72, 0.065)
        else:          # an airport: a plane over the runway
            p.rrect(-0.1, 0.70, 1.1, 0.80, 0.0, hexc("#2A303A"))
            p.poly([(0.10, 0.46), (0.86, 0.40), (0.94, 0.44), (0.86, 0.50), (0.10, 0.52)], W)
            p.poly([(0.40, 0.47), (0.62, 0.20), (0.70, 0.20), (0.58, 0.47)], W)
            p.poly([(0.40, 0.49), (0.62, 0.72), (0.70, 0.72), (0.58, 0.49)], hexc("#E6E9EE"))
            p.poly([(0.12, 0.46), (0.18, 0.30), (0.24, 0.30), (0.22, 0.47)], W)
        p.save(f"{out}/also_play_{n}.png")


def draw_free_drive(out):
    """The Free Drive picker's two views of the city: by day and by night."""
    for name, (sky, horizon, ground, lit) in (("freedrive_day", ("#5AB0F0", "#CDE9FF", "#55A14A", False)),
                                              ("freedrive_night", ("#0B1226", "#2B2A5A", "#1A2430", True))):
        p = Pic(240, 136)
        gradient(p, sky, horizon, 0.62)
        p.rrect(-0.1, 0.62, 1.1, 1.1, 0.0, hexc(ground))
        for i, (x0, w, h) in enumerate(((0.04, 0.1, 0.22), (0.15, 0.08, 0.32), (0.24, 0.12, 0.18), (0.38, 0.07, 0.36),
                                         (0.46, 0.11, 0.26), (0.58, 0.08, 0.4), (0.67, 0.1, 0.2), (0.78, 0.07, 0.3),
                                         (0.86, 0.1, 0.24))):
            body = "#1A2233" if lit else "#8FA3B8"
            p.rrect(x0, 0.62 - h, x0 + w, 0.62, 0.0, hexc(body))
            for k in range(int(h / 0.07)):
                for j in range(int(w / 0.03)):
                    if lit and (i * 5 + k * 3 + j) % 3 == 0:
                        p.rrect(x0 + 0.008 + j * 0.03, 0.62 - h + 0.03 + k * 0.07, x0 + 0.02 + j * 0.03,
                                0.62 - h + 0.05 + k * 0.07, 0.0, hexc(look.colour("coin"), 0.9))
                    elif not lit and (i + k + j) % 2 == 0:
                        p.rrect(x0 + 0.008 + j * 0.03, 0.62 - h + 0.03 + k * 0.07, x0 + 0.02 + j * 0.03,
                                0.62 - h + 0.05 + k * 0.07, 0.0, hexc("#DCEBFA", 0.9))
        p.poly([(0.44, 0.62), (0.56, 0.62), (0.92, 1.0), (0.08, 1.0)], hexc("#2B313B"))
        for k in range(4):
            y0 = 0.66 + k * 0.09
            p.rrect(0.495 - 0.004 * k, y0, 0.505 + 0.004 * k, y0 + 0.04, 0.0, hexc(look.colour("accent")))
        p.save(f"{out}/{name}.png")


# ---- the home screen's pieces in the look ----------------------------------------------------

def find(o, path):
    for part in path.split("/"):
        o = child(o, part)
        if o is None:
            return None
    return o


def more_games(panel_obj):
    """The more-games panel: the six tiles of the second page, and the achievements below them."""
    kids = [c for c in panel_obj["children"] if c["name"] not in ("Tiles",)]
    text_obj = child(panel_obj, "Text")
    if text_obj:
        look.comp(text_obj, "RectTransform").update({"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
                                                      "anchoredPosition": [0, -60], "sizeDelta": [900, 36]})
        look.style_text(text_obj, look.TYPE["body"], "textMuted")
    tiles = []
    for n in range(1, 7):
        t = tile(n)
        t["components"][0].update({"sizeDelta": [170, 170]})
        tiles.append(t)
    grid = obj("Tiles", rt((0.5, 0.5), (0, 8), (3 * 170 + 2 * 30 + 3 * 0, 2 * 170 + 20)),
               {"type": "GridLayoutGroup", "cellSize": [300, 150], "spacing": [30, 20],
                "constraint": "FixedColumnCount", "constraintCount": 3, "childAlignment": "MiddleCenter"},
               children=tiles)
    look.comp(grid, "RectTransform")["sizeDelta"] = [3 * 300 + 2 * 30, 2 * 150 + 20]
    for t in tiles:
        look.comp(t, "RectTransform")["sizeDelta"] = [300, 150]
        pic = child(t, "Picture")
        look.comp(pic, "Image")["preserveAspect"] = False
    ach = child(panel_obj, "Achievements")
    if ach:
        look.comp(ach, "RectTransform").update({"anchoredPosition": [0, 16]})
        look.style_button(ach, "go")
    panel_obj["children"] = kids + [grid]


def free_drive(panel_obj):
    """The Free Drive picker: two cards, the city by day and by night, each with its sun or moon."""
    for name, art, sign in (("Day", "freedrive_day", "sun"), ("Night", "freedrive_night", "moon")):
        card = child(panel_obj, name)
        look.set_image(card, look.rounded_image(look.colour("card"), "large"))
        b = look.comp(card, "Button")
        b["colors"] = look.button_tints()
        label_obj = child(card, "Label")
        card["children"] = [
            obj("Picture", full((10, 64), (-10, -10)),
                {"type": "Image", "color": "#FFFFFF", "raycastTarget": False, "sprite": PICS + art + ".png"}),
            obj("Sign", rt((1, 1), (-44, -44), (60, 60)), look.icon_image(sign)),
            label_obj, look.focus_ring()]
        look.comp(label_obj, "RectTransform").update({"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                                      "anchoredPosition": [0, 8], "sizeDelta": [-20, 52]})
        look.style_text(label_obj, look.TYPE["heading"] - 4, "text", bold=True)
        look.comp(card, "RectTransform")["sizeDelta"] = [440, 300]


def level_tile(template):
    """A level's tile: its number stays readable when locked; the lock sits where the stars would."""
    lock = child(template, "Lock")
    look.set_image(lock, {"type": "Image", "color": look.colour("screen", 0.4), "raycastTarget": False})
    icon = child(lock, "Icon")
    look.comp(icon, "RectTransform").update({"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0.5],
                                             "anchoredPosition": [0, 46], "sizeDelta": [40, 40]})
    look.set_image(icon, look.icon_image("lock", look.colour("textMuted")))


def chapter_popups(safe):
    """The home screen's pop-ups: dim backdrops past the wide-screen insets, rounded windows."""
    kinds = {"Close": "secondary", "Later": "secondary", "Ok": "primary", "UpdateNow": "primary", "DriveNow": "go",
             "UnlockCoins": "go", "UnlockVideos": "info", "Try": "secondary", "Store": "primary", "Day": "primary",
             "Night": "info"}
    for name in ("ChapterLockedPopup", "ChapterUnlockedPopup", "NotEnoughCoinsPopup", "UpdatePopup", "NoInternetPopup",
                 "TryFreeDrive"):
        pop = child(safe, name)
        if pop is None:
            continue
        window = child(pop, "Window")
        present = {c["name"]: kinds[c["name"]] for c in window.get("children", []) if c["name"] in kinds
                   and look.comp(c, "Button")}
        look.style_popup(pop, present)


def coins(safe):
    icon = find(safe, "TopBar/Coins/Icon")
    if icon:
        look.set_image(icon, look.icon_image("coin"))


def top_bar(safe):
    """The top bar's buttons and the lists' Back: rounded, in their colours, with their focus ring."""
    for name, kind in (("TopBar/Store", "go"), ("TopBar/Garage", "primary"), ("TopBar/Settings", "secondary"),
                       ("Back", "secondary")):
        b = find(safe, name)
        if b:
            look.style_button(b, kind)


def main():
    os.makedirs("assets/" + PICS, exist_ok=True)
    draw_tiles("assets/" + PICS)
    draw_free_drive("assets/" + PICS)
    with open(SCENE) as f:
        doc = json.load(f)
    canvas = doc["objects"][0]
    safe = child(canvas, "Safe")
    names = [c["name"] for c in safe["children"]]
    if "Home" in names:
        grid = child(child(child(child(safe, "Home"), "Viewport"), "Pages"), "ChapterGrid")
        at = names.index("Home")
    else:
        grid = child(safe, "ChapterGrid")
        at = names.index("ChapterGrid")
    unlock_prices(grid)
    safe["children"][at] = home(grid)
    top = child(safe, "TopBar")
    top["children"] = [c for c in top["children"] if c["name"] != "AlsoPlayCaption"] + [caption()]
    top["children"] = [xp_bar() if c["name"] == "XPBar" else c for c in top["children"]]

    home_cs = next(c for c in canvas["components"] if c["type"] == "ChapterSelect")
    home_cs["ChapterSelectParent"] = HOME[:-1]
    home_cs["alsoPlayCaption"] = "Canvas/Safe/TopBar/AlsoPlayCaption"
    home_cs["alsoPlayNone"] = PAGES + "AlsoPlay/None"
    home_cs.pop("xpText", None)   # the XP bar writes its own level
    for n in range(1, 7):
        home_cs[f"alsoPlayImg0{n}"] = PAGES + f"AlsoPlay/Tiles/Tile{n}/Picture"

    more_games(find(safe, "Panels/MoreGamesPanel"))
    free_drive(find(safe, "Panels/FreeDrive"))
    for chapter in ("License", "Weather", "RoadSigns", "Night"):
        level_tile(find(safe, f"Panels/{chapter}/List/Content/LevelTemplate"))
    chapter_popups(safe)
    coins(safe)
    top_bar(safe)
    home_cs["moreGamesTiles"] = [f"Canvas/Safe/Panels/MoreGamesPanel/Tiles/Tile{n}/Picture" for n in range(1, 7)]
    # Wide screens match the height and keep the controls 50 units in from the sides.
    canvas["components"] = [c for c in canvas["components"] if c["type"] != "SetCanvasBounds"] + [
        {"type": "SetCanvasBounds", "panel": "Canvas/Safe", "_panelForSafeArea": "Canvas/Safe"}]
    look.wire_focus([canvas])

    # One coin everywhere.
    out = json.dumps(doc, indent=1, ensure_ascii=False).replace(OLD_GRID + "/", PAGES + "ChapterGrid/")
    out = out.replace('"' + PICS + 'coin.png"', '"' + look.icon("coin") + '"')
    write(SCENE, json.loads(out))


if __name__ == "__main__":
    main()
