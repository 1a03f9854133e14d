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
from scenes import button, call, full, image, label, obj, panel, rt, text, write  # noqa: E402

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


def tiles_page():
    tiles = []
    for n in range(1, 7):
        t = obj(f"Tile{n}", rt(size=(TILE, TILE)), panel("#22324A"),
                button([home_call(f"promoClick{n}")]), children=[
                    obj("Picture", full((8, 8), (-8, -8)), image(None, "#FFFFFF", raycast=False))], active=False)
        tiles.append(t)
    grid = obj("Tiles", rt(size=(3 * TILE + 2 * 40, 2 * TILE + 30)),
               {"type": "GridLayoutGroup", "cellSize": [TILE, TILE], "spacing": [40, 30],
                "constraint": "FixedColumnCount", "constraintCount": 3, "childAlignment": "MiddleCenter"},
               children=tiles)
    none = obj("None", rt(size=(700, 120)), text(28, "#C8D6E8", "MiddleCenter", False, best=True),
               {"type": "LocalizedText", "key": "Home.AlsoPlay.None"})
    return obj("AlsoPlay", rt(size=(WIDTH, HEIGHT)), children=[grid, none])


def arrow(name, k, x):
    return obj(name, rt((0.5, 0.5), (x, 0), (56, 110)), panel("#0B1118C0"), button([]), children=[
        label("Label", k, 40, bold=True)])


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
        dots, arrow("Prev", "LevelSelect.Previous", -(WIDTH // 2 + 36)), arrow("Next", "LevelSelect.Next", WIDTH // 2 + 36)])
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


def main():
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

    out = json.dumps(doc, indent=1, ensure_ascii=False).replace(OLD_GRID + "/", PAGES + "ChapterGrid/")
    write(SCENE, json.loads(out))


if __name__ == "__main__":
    main()
