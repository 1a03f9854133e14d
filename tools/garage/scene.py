"""Writes the garage, "Garage": the room with its turntable, the camera, the category bar, the car
strip, the details and unlock panel, the download panel and pop-ups, the tutorial hints, and the
prefabs of the car tile and the add-car panel.

Run from the repository root: python3 tools/garage/scene.py
Laid out for the 1280 x 720 reference resolution; every text is a localisation key. The building
blocks are the in-level interface's (tools/hud/scenes.py).
"""
import functools
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "look"))
from scenes import (I, button, call, canvas, full, image, label, obj, panel, rt, text, write)  # noqa: E402
import look  # noqa: E402
import kit  # noqa: E402
from icons import Pic, hexc  # noqa: E402

G = "Garage"                  # the controller's object
C = "Canvas/SafeArea/"
UI = "Canvas"                 # the interface manager's object
CATEGORIES = ["MUSCLE", "POPULAR", "SPORTS", "CONCEPT", "TRUCKS", "SEDAN", "BUS", "VINTAGE", "DESIGNER", "CRAZY",
              "HATCH", "_911", "SUV", "MYCARS"]


def arrow(sprite):
    # Arrows point the way the layout reads: they turn round in a right-to-left language.
    return dict(image(I(sprite)), mirrorPictureForRightToLeft=True)


def g(method, arg=None):
    return call(G, "BaseGarage", method, arg)


def mat(color, metallic=0.0, smooth=0.3, emission=None):
    m = {"color": color, "metallic": metallic, "smoothness": smooth}
    if emission:
        m["emission"] = emission
    return m


def box(name, pos, scale, material, mesh="Cube", rotation=(0, 0, 0)):
    return {"name": name, "position": list(pos), "rotation": list(rotation), "scale": list(scale),
            "components": [{"type": "MeshFilter", "mesh": mesh},
                           {"type": "MeshRenderer", "materials": [material]}]}


# The garage's buttons are the look's, in the kind their colour stands for.
text_button = functools.partial(kit.text_button, in_look=True)


def card(color=None, corner="large"):
    return look.rounded_image(color or look.colour("panel", 0.88), corner)


# ---- the room --------------------------------------------------------------------------------

PICS = "prefabs/garage/"


# The tool chest's paint, one material shared by its body and its colour changer.
CHEST_PAINT = PICS + "chest_paint.material.json"
CHEST_COLOURS = ["#B3261E", "#1F5FBF", "#2E7D32", "#E8A317", "#6A1B9A"]


def tool_chest(x, z):
    """A roll-away tool chest: red body with five drawers, steel handles, a top and castors. A
    four-finger touch on a touch screen repaints it in the next colour (ColorChanger)."""
    red = CHEST_PAINT
    dark = mat("#3A0C0A", smooth=0.3)
    steel = mat("#C9CED6", metallic=0.9, smooth=0.8)
    parts = [box("Body", (0, 0.62, 0), (1.5, 1.1, 0.8), red),
             box("Top", (0, 1.2, 0), (1.56, 0.06, 0.86), mat("#1E2228", smooth=0.6))]
    for i in range(5):
        y = 0.22 + i * 0.2
        parts.append(box(f"Gap{i}", (0, y + 0.09, -0.405), (1.42, 0.015, 0.01), dark))
        parts.append(box(f"Handle{i}", (0, y, -0.42), (0.9, 0.03, 0.03), steel))
    for i, (dx, dz) in enumerate(((-0.62, -0.3), (0.62, -0.3), (-0.62, 0.3), (0.62, 0.3))):
        parts.append(box(f"Castor{i}", (dx, 0.05, dz), (0.12, 0.1, 0.12), mat("#15171A"), mesh="Cylinder"))
    changer = {"type": "ColorChanger", "myMaterial": CHEST_PAINT, "myColors": CHEST_COLOURS[1:] + CHEST_COLOURS[:1]}
    return {"name": "ToolChest", "position": [x, 0, z], "rotation": [0, 8, 0], "components": [changer],
            "children": parts}


def tyre_stack(x, z, count):
    """Tyres lying flat on each other: black treads with the grey rim seen through each hole."""
    rubber = mat("#17191C", smooth=0.15)
    parts = []
    for i in range(count):
        y = 0.16 + i * 0.3
        off = (0.04 * ((i * 7) % 3 - 1), 0.04 * ((i * 5) % 3 - 1))
        parts.append(box(f"Tyre{i}", (off[0], y, off[1]), (1.1, 0.14, 1.1), rubber, mesh="Cylinder"))
        parts.append(box(f"Wall{i}", (off[0], y + 0.145, off[1]), (0.95, 0.005, 0.95), mat("#2A2D31", smooth=0.3), mesh="Cylinder"))
        parts.append(box(f"Rim{i}", (off[0], y + 0.15, off[1]), (0.55, 0.01, 0.55), mat("#8E97A3", metallic=0.8, smooth=0.7),
                         mesh="Cylinder"))
    return {"name": "Tyres", "position": [x, 0, z], "children": parts}


def cone(name, x, z):
    """A traffic cone of the driving school: stacked rings narrowing to the tip, two white bands."""
    orange, white = mat("#F26B1D", smooth=0.5), mat("#F4F6F8", smooth=0.5)
    parts = [box("Base", (0, 0.02, 0), (0.5, 0.02, 0.5), mat("#1A1C1F"))]
    for i in range(7):
        r = 0.36 - i * 0.045
        parts.append(box(f"Ring{i}", (0, 0.08 + i * 0.09, 0), (r, 0.05, r), white if i in (2, 4) else orange, mesh="Cylinder"))
    return {"name": name, "position": [x, 0, z], "children": parts}


def props(trim):
    steel = mat("#9AA3AE", metallic=0.8, smooth=0.6)
    return [
        # The garage's sign: its plate takes the garage's colour, the painted face the name.
        box("Sign", (0, 5.2, 9.3), (5.6, 1.3, 0.05), mat("#0E2A47", emission="#0A1F35")),
        box("SignFace", (0, 5.2, 9.26), (5.2, 1.1, 1), {"color": "#FFFFFF", "mainTexture": PICS + "sign.png",
                                                       "emission": "#303848", "smoothness": 0.2},
            mesh="Quad"),
        # A wall board of the school's road signs, and the pegboard of tools beside it.
        box("Board", (-5.2, 3.2, 9.32), (2.6, 1.7, 1), {"color": "#FFFFFF", "mainTexture": PICS + "signs_board.png",
                                                        "smoothness": 0.3}, mesh="Quad"),
        box("Pegboard", (5.4, 2.6, 9.32), (2.4, 1.4, 1), {"color": "#FFFFFF", "mainTexture": PICS + "pegboard.png",
                                                          "smoothness": 0.3}, mesh="Quad"),
        box("Shelf", (-7.8, 1.9, 9.0), (2.6, 0.08, 0.8), trim),
        box("ShelfLegL", (-9.0, 0.95, 9.0), (0.06, 1.9, 0.7), steel),
        box("ShelfLegR", (-6.6, 0.95, 9.0), (0.06, 1.9, 0.7), steel),
        box("Can1", (-8.4, 2.1, 9.0), (0.3, 0.18, 0.3), mat("#2563EB", metallic=0.5, smooth=0.6), mesh="Cylinder"),
        box("Can2", (-7.9, 2.1, 9.0), (0.3, 0.18, 0.3), mat("#F2B705", metallic=0.5, smooth=0.6), mesh="Cylinder"),
        box("Can3", (-7.4, 2.1, 9.0), (0.3, 0.18, 0.3), mat("#D9434A", metallic=0.5, smooth=0.6), mesh="Cylinder"),
        tool_chest(-7.6, 8.2),
        tyre_stack(7.6, 8.0, 4),
        tyre_stack(6.2, 8.5, 2),
        cone("Cone1", -4.6, 6.8),
        cone("Cone2", 4.4, 6.9),
    ]


def draw_pictures(out):
    """The garage's painted pictures: its sign, the road-sign board and the pegboard."""
    os.makedirs(out, exist_ok=True)
    # The sign: the word mark's bars of light on the dark plate (letters are not drawn: a stripe of
    # the game's colours and a kestrel's wing shape stand for the name).
    p = Pic(512, 108)
    p.rrect(0.0, 0.0, 1.0, 1.0, 0.06, hexc("#101B2C"))
    p.rrect(0.03, 0.12, 0.97, 0.88, 0.05, hexc("#16263D"))
    p.poly([(0.08, 0.72), (0.2, 0.28), (0.3, 0.5), (0.42, 0.22), (0.36, 0.72)], hexc(look.colour("accent")))
    for i, col in enumerate(("accent", "go", "info", "violet")):
        x0 = 0.48 + i * 0.115
        p.rrect(x0, 0.40, x0 + 0.1, 0.60, 0.03, hexc(look.colour(col)))
    p.save(f"{out}/sign.png")
    # The road-sign board: a stop sign, a give-way triangle, a speed limit and a no-entry disc.
    p = Pic(260, 170)
    p.rrect(0.0, 0.0, 1.0, 1.0, 0.03, hexc("#E6E9EE"))
    p.rrect(0.03, 0.05, 0.97, 0.95, 0.02, hexc("#F7F8FA"))
    octagon = [(0.18 + 0.1 * math.cos(math.radians(22.5 + 45 * i)), 0.3 + 0.15 * math.sin(math.radians(22.5 + 45 * i)))
               for i in range(8)]
    p.poly(octagon, hexc("#C81E1E"))
    p.poly([(0.40, 0.16), (0.58, 0.16), (0.49, 0.44)], hexc("#C81E1E"))
    p.poly([(0.425, 0.19), (0.555, 0.19), (0.49, 0.38)], hexc("#FFFFFF"))
    p.fill(lambda x, y: ((x - 0.8) / 0.1) ** 2 + ((y - 0.3) / 0.15) ** 2 <= 1, hexc("#C81E1E"))
    p.fill(lambda x, y: ((x - 0.8) / 0.075) ** 2 + ((y - 0.3) / 0.112) ** 2 <= 1, hexc("#FFFFFF"))
    p.rrect(0.77, 0.25, 0.79, 0.35, 0.0, hexc("#111111"))
    p.ring(0.815, 0.3, 0.012, 0.028, hexc("#111111"))
    p.fill(lambda x, y: ((x - 0.3) / 0.1) ** 2 + ((y - 0.72) / 0.15) ** 2 <= 1, hexc("#C81E1E"))
    p.rrect(0.23, 0.69, 0.37, 0.75, 0.0, hexc("#FFFFFF"))
    p.rrect(0.6, 0.58, 0.74, 0.86, 0.02, hexc("#1F5FBF"))
    p.rrect(0.64, 0.62, 0.70, 0.78, 0.01, hexc("#FFFFFF"))
    p.save(f"{out}/signs_board.png")
    # The pegboard: holes in a brown board, a spanner, a screwdriver and a hammer hung on it.
    p = Pic(240, 140)
    p.rrect(0.0, 0.0, 1.0, 1.0, 0.02, hexc("#8A6A48"))
    for gy in range(6):
        for gx in range(10):
            p.circle(0.06 + gx * 0.098, 0.09 + gy * 0.165, 0.008, hexc("#4A3826"))
    p.line(0.15, 0.2, 0.15, 0.8, 0.05, hexc("#B8C0CA"))
    p.ring(0.15, 0.17, 0.03, 0.06, hexc("#B8C0CA"))
    p.line(0.4, 0.15, 0.4, 0.55, 0.03, hexc("#C0C7D0"))
    p.rrect(0.37, 0.55, 0.43, 0.85, 0.02, hexc("#D9434A"))
    p.line(0.68, 0.2, 0.68, 0.85, 0.04, hexc("#6B4A2E"))
    p.rrect(0.6, 0.14, 0.8, 0.26, 0.02, hexc("#5F6670"))
    p.line(0.86, 0.15, 0.86, 0.75, 0.025, hexc("#E8B23A"))
    p.save(f"{out}/pegboard.png")


def room():
    wall = mat("#3A4452", smooth=0.2)
    trim = mat("#1E252E", smooth=0.5)
    strip = mat("#FFFFFF", emission="#E8F1FF")
    objs = [
        box("Floor", (0, -0.15, 2), (40, 0.1, 40), mat("#2B3038", metallic=0.1, smooth=0.7)),
        box("BackWall", (0, 4, 9.5), (40, 8.5, 0.3), wall),
        box("LeftWall", (-11, 4, 0), (0.3, 8.5, 40), wall),
        box("RightWall", (11, 4, 0), (0.3, 8.5, 40), wall),
        box("Skirting", (0, 0.25, 9.3), (40, 0.5, 0.1), trim),
        box("LightStrip1", (-3, 7.6, 4), (0.3, 0.08, 14), strip),
        box("LightStrip2", (3, 7.6, 4), (0.3, 0.08, 14), strip),
    ] + props(trim)
    decor = {"name": "Decor", "components": [
        {"type": "GarageColors", "garage1": "Decor/BackWall", "garage2": "Decor/LeftWall", "garage3": "Decor/RightWall",
         "garage4": "Decor/Sign",
         "garage1Colors": ["#3A4452", "#44404E", "#3B4A45"], "garage2Colors": ["#343D4A", "#3E3A47", "#35433F"],
         "garage3Colors": ["#343D4A", "#3E3A47", "#35433F"], "garage4Colors": ["#0E2A47", "#3A1A47", "#1A3A2A"]},
        {"type": "GarageLightController", "directionalLight": "Sun"}],
        "children": objs}
    table = {"name": "Turntable", "rotation": [0, 150, 0], "children": [
        box("Plate", (0, -0.07, 0), (6.4, 0.05, 6.4), mat("#5B6470", metallic=0.6, smooth=0.8), mesh="Cylinder"),
        box("Ring", (0, -0.09, 0), (6.8, 0.04, 6.8), mat("#B98A10", smooth=0.5), mesh="Cylinder")]}
    return [decor, table,
            {"name": "CarSpawnPoint", "position": [0, 0, 0], "rotation": [0, 150, 0]},
            {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "lightType": "Directional",
                                                                       "intensity": 1.0, "shadows": "None"}]},
            {"name": "Fill", "position": [-4, 5, -4], "components": [{"type": "Light", "lightType": "Point", "intensity": 1.4,
                                                                       "range": 18, "color": "#DDE8FF"}]},
            {"name": "RigRoot", "position": [0.43, 6.06, 11.95], "children": [
                {"name": "CameraRig", "position": [-0.43, -2.06, -11.95], "children": [
                    {"name": "Top", "components": [{"type": "Light", "lightType": "Point", "intensity": 1.6, "range": 12,
                                                    "color": "#FFF4E0"}]}]}]},
            # The framing camera backs away from its pivot by the shown car's size; the pivot's height
            # follows the car. The pivot stands in front of the turntable so the car is seen whole.
            {"name": "CameraPivot", "position": [0, 0.5, -4.6], "rotation": [14, 0, 0], "children": [
                {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -2], "rotation": [-10, 0, 0],
                 "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": "#1B2129",
                                 "fieldOfView": 45, "farClipPlane": 200},
                                {"type": "AutoAdjustCamera"}]}]},
            {"name": "SceneSettings", "components": [{"type": "SceneRenderSettings", "ambientLight": "#59606B"}]},
            *lamps()]


def lamps():
    """The lamp over the turntable throws a soft pool of light on the plate and the car; the sign
    lamp throws the workshop's emblem on the back wall (pictures: tools/garage/projections.py)."""
    pool = {"shader": "Unlit", "textures": {"_ShadowTex": "prefabs/garage/floor_light.png"}}
    emblem = {"shader": "Unlit", "textures": {"_MainTex": "prefabs/garage/emblem.png"}}
    return [
        {"name": "FloorLight", "position": [0, 7.4, 0], "rotation": [90, 0, 0], "components": [
            {"type": "Projector", "orthographic": True, "orthographicSize": 3.2, "nearClipPlane": 0.5,
             "farClipPlane": 9},
            {"type": "MaterialEditor", "material": pool, "myProjector": "FloorLight"}]},
        {"name": "SignLamp", "position": [0, 6.9, 6.9], "rotation": [33, 0, 0], "scale": [0.18, 0.06, 0.18],
         "components": [
             {"type": "MeshFilter", "mesh": "Cylinder"},
             {"type": "MeshRenderer", "materials": [mat("#F6C440", emission="#3A2A08")]},
             {"type": "Projector", "fieldOfView": 16, "aspectRatio": 2, "nearClipPlane": 0.5, "farClipPlane": 8},
             {"type": "MaterialHack", "m": emblem}]},
    ]


# ---- the interface ---------------------------------------------------------------------------

def top_bar():
    return [
        # The back button hands its tap to the garage controller itself (BackButton).
        obj("BackButton", rt((0, 1), (56, -42), (64, 64)), look.rounded_image(look.fill_colour("secondary")),
            look.button_component([]), {"type": "BackButton"}, {"type": "GarageBackButtonFunction"},
            children=[obj("Icon", rt(size=(34, 34)), look.icon_image("back", mirror=True)), look.focus_ring()]),
        label("Title", "Garage.Title", look.TYPE["heading"], look.colour("text"), bold=True, align="MiddleLeft",
              r=rt((0, 1), (240, -42), (300, 56))),
        # The balance box keeps itself current (StoreButton) while the store counts coins in over it.
        obj("Balance", rt((1, 1), (-120, -42), (200, 52)), look.rounded_image(look.colour("sunken", 0.9)),
            {"type": "StoreButton", "_lblCoinBalance": C + "Balance/CoinBalance"}, children=[
            obj("Coin", rt((0, 0.5), (28, 0), (36, 36)), look.icon_image("coin")),
            obj("CoinBalance", rt(stretch=((0, 0), (1, 1), (52, 0), (-14, 0))),
                text(look.TYPE["subheading"], look.colour("coin"), "MiddleRight", True))]),
        shop_button(text_button("StoreButton", "Garage.Store.Button", [], rt((1, 1), (-300, -42), (130, 52)), "#1565C0", 20)),
    ]


def shop_button(button):
    """The store button opens the store overlay through its own shop opener (OpenShop)."""
    button["components"].append({"type": "OpenShop"})
    return button


CATEGORY_VIEW = 6 * 134 - 6   # six buttons of 128 with their spacing of 6


def chevron_button(name, r, sprite, calls, component=None):
    """A rounded arrow button; the chevron turns round in right-to-left languages."""
    return obj(name, r, look.rounded_image(look.fill_colour("secondary")), component or look.button_component(calls),
               children=[obj("Icon", rt(size=(30, 30)), look.icon_image(sprite, mirror=True)), look.focus_ring()])


def category_bar():
    buttons = []
    for name in CATEGORIES:
        buttons.append(obj(name + "Button", rt((0, 0.5), (0, 0), (128, 46)), look.rounded_image(look.colour("card"), "small"),
                           {"type": "Toggle", "colors": look.button_tints(), "navigation": "Automatic",
                            "group": C + "CategoryPanel/CategoryScroll/Viewport/Content"},
                           {"type": "CategoryButton", "CarCategory": name},
                           {"type": "LayoutElement", "preferredWidth": 128, "preferredHeight": 46},
                           children=[obj("Label", full((6, 0), (-6, 0)), text(look.TYPE["caption"], look.colour("text"), "MiddleCenter",
                                                                             True, True))]))
    content = obj("Content", rt((0, 0.5), (0, 0), (14 * 134 - 6, 46), pivot=(0, 0.5)),
                  {"type": "ToggleGroup", "allowSwitchOff": True},
                  {"type": "HorizontalLayoutGroup", "spacing": 6, "childControlWidth": True, "childControlHeight": True,
                   "childForceExpandWidth": False, "childForceExpandHeight": False}, children=buttons)
    # The viewport holds exactly six buttons, and the list steps by whole buttons, so no name is ever
    # cut at either end.
    viewport = obj("Viewport", full((6, 0), (-6, 0)), image(None, "#00000001"), {"type": "RectMask2D"}, children=[content])
    bar = obj("CategoryScroll", rt((0.5, 1), (0, -108), (CATEGORY_VIEW + 12, 56)), look.rounded_image(look.colour("panel", 0.85)),
              {"type": "ScrollRect", "content": C + "CategoryPanel/CategoryScroll/Viewport/Content",
               "viewport": C + "CategoryPanel/CategoryScroll/Viewport", "horizontal": True, "vertical": False,
               "movementType": "Clamped"},
              # Jumps step a button and its spacing: 128 + 6.
              {"type": "UIMagnifyScroller", "_center": C + "CategoryPanel/CategoryScroll/Center", "OnlyOnClick": True,
               "registerAsInst": True, "_startOffset": 0, "_xMultiplier": 134 / 128},
              children=[viewport, obj("Center", rt((0.5, 0.5), (0, 0), (2, 2)))])
    return obj("CategoryPanel", full(), children=[
        bar,
        chevron_button("CategoryDown", rt((0.5, 1), (-(CATEGORY_VIEW / 2 + 40), -108), (52, 52)), "chevron_left",
                       [g("PreviousCategory")]),
        chevron_button("CategoryUp", rt((0.5, 1), (CATEGORY_VIEW / 2 + 40, -108), (52, 52)), "chevron_right",
                       [g("NextCategory")]),
    ])


def car_strip():
    content = obj("Content", rt((0, 0.5), (0, 0), (200, 96), pivot=(0, 0.5)),
                  {"type": "HorizontalLayoutGroup", "spacing": 8, "padding": [8, 8, 4, 4], "childControlWidth": False,
                   "childControlHeight": False, "childForceExpandWidth": False, "childForceExpandHeight": False},
                  {"type": "ContentSizeFitter", "horizontalFit": "PreferredSize"})
    viewport = obj("Viewport", full(), image(None, "#00000001"), {"type": "RectMask2D"}, children=[content])
    return obj("CarStrip", rt((0.5, 0), (0, 62), (1100, 104)), card(),
               {"type": "ScrollRect", "content": C + "CarStrip/Viewport/Content", "viewport": C + "CarStrip/Viewport",
                "horizontal": True, "vertical": False, "movementType": "Clamped"},
               {"type": "CanvasGroup"},
               # Jumps step a tile and its spacing: 150 + 8.
               {"type": "UIMagnifyScroller", "_center": C + "CarStrip/Center", "OnlyOnClick": True, "registerAsInst": False,
                "Magnify": False, "_startOffset": 0, "_xMultiplier": 158 / 150},
               {"type": "GarageCarScrollController", "CarPrefab": "prefabs/garage/CarTile.prefab.json",
                "tagrgetTransform": C + "CarStrip/Viewport/Content", "carScrollRect": C + "CarStrip",
                "CarNameScroller": C + "CarStrip/Viewport", "scroller": C + "CarStrip", "carImageGroup": C + "CarStrip"},
               children=[viewport, obj("Center", rt((0.5, 0.5), (0, 0), (2, 2)))])


def details():
    bars = [obj(f"Bar{i}", rt((0, 0.5), (100 + 30 * i, 0), (24, 24)), image(I("pip_green"))) for i in range(6)]
    return obj("Details", rt((0, 0.5), (160, 40), (280, 300)), card(), children=[
        obj("CarNumberParent", rt((0.5, 1), (0, -30), (260, 36)), children=[
            obj("CarNumber", full(), text(22, "#B0BEC5", "MiddleCenter", True))]),
        obj("CarName", rt((0.5, 1), (0, -76), (260, 50)), text(28, "#FFFFFF", "MiddleCenter", True, True)),
        obj("DesignerBadge", rt((0.5, 1), (0, -112), (160, 26)), look.rounded_image(look.colour("violet"), "small"),
            children=[label("Label", "Garage.Designer.Text", 16, bold=True)], active=False),
        label("SpeedLabel", "Garage.Speed.Text", 20, "#B0BEC5", "MiddleLeft", r=rt((0, 1), (70, -150), (120, 30))),
        obj("Speed", rt((1, 1), (-60, -150), (100, 30)), text(22, "#FFFFFF", "MiddleRight", True)),
        label("HealthLabel", "Garage.Health.Text", 20, "#B0BEC5", "MiddleLeft", r=rt((0, 1), (70, -190), (120, 30))),
        obj("Health", rt((1, 1), (-60, -190), (100, 30)), text(22, "#FFFFFF", "MiddleRight", True)),
        obj("HealthBars", rt((0, 1), (0, -228), (260, 30), pivot=(0, 0.5)), children=bars),
        obj("Locked", rt((0.5, 0), (0, 34), (240, 40)), look.rounded_image(look.colour("danger"), "small"), children=[
            label("Label", "Garage.Locked.Text", 20, bold=True)]),
    ])


def purchase():
    buttons = obj("PurchaseButtons", rt((1, 0.5), (-160, 35), (270, 330)),
                  {"type": "VerticalLayoutGroup", "spacing": 40, "childControlWidth": True, "childControlHeight": False,
                   "childForceExpandWidth": True, "childForceExpandHeight": False, "childAlignment": "UpperCenter"},
                  children=[
                      text_button("CoinsButton", "", [g("CoinPurchaseButton")], rt(size=(260, 60)), "#F9A825", 24, icon="coin",
                                  label_name="Price"),
                      text_button("WatchVideoButton", "", [g("WatchVideoToUnlockCar")], rt(size=(260, 60)), "#6A1B9A", 20,
                                  icon="video", label_name="Text"),
                      text_button("TestDriveVideoButton", "", [g("WatchVideoToTestDriveCar")], rt(size=(260, 60)), "#00838F",
                                  20, icon="video", label_name="Text"),
                      text_button("TestDriveButton", "", [], rt(size=(260, 60)), "#00695C", 20, label_name="Text"),
                      text_button("BluePrintsButton", "", [], rt(size=(260, 60)), "#1565C0", active=False, label_name="Price"),
                      text_button("KeysButton", "", [], rt(size=(260, 60)), "#455A64", active=False, label_name="Price"),
                  ])
    return obj("Bottom", full(), children=[
        buttons,
        text_button("SelectCurrentCar", "Cars.Drive.Button", [g("SelectCar")], rt((1, 0), (-160, 236), (260, 66)), "#2E7D32", 26),
        text_button("CustomiseButton", "Garage.Customise.Button", [], rt((1, 0), (-160, 168), (260, 52)), "#37474F", 20),
        # The test-drive line sits on the lit floor: a sunken pill keeps it readable wherever the light falls.
        obj("TestDriveInfoBack", rt((0, 0.5), (160, -140), (280, 32)), look.rounded_image(look.colour("sunken", 0.85), "small", raycast=False)),
        obj("TestDriveInfo", rt((0, 0.5), (160, -140), (264, 30)), text(16, look.colour("text"), "MiddleCenter", False, True)),
        obj("MissionPanel", rt((1, 0), (-160, 150), (10, 10)), active=False),
        obj("CratePanel", rt((1, 0), (-160, 150), (10, 10)), active=False),
    ])


def arrows():
    # The two arrows lead the keys and the controller: left and right step between them, up goes
    # to the category arrows, right of Next to the unlock buttons.
    prev = button([g("_Previous")], "Explicit")
    prev.update({"selectOnRight": C + "Next", "selectOnUp": C + "CategoryPanel/CategoryDown", "selectOnLeft": C + "BackButton"})
    nxt = button([g("SetCarSource", "next"), g("_Next")], "Explicit")
    nxt.update({"selectOnLeft": C + "Previous", "selectOnUp": C + "CategoryPanel/CategoryUp",
                "selectOnRight": C + "Bottom/PurchaseButtons/CoinsButton", "selectOnDown": C + "Bottom/SelectCurrentCar"})
    prev["colors"] = nxt["colors"] = look.button_tints()
    return [chevron_button("Previous", rt((0.5, 0.5), (-290, 10), (72, 72)), "chevron_left", None, prev),
            chevron_button("Next", rt((0.5, 0.5), (290, 10), (72, 72)), "chevron_right", None, nxt)]


def popup(name, title_key, kids, size=(560, 300), active=False):
    wide = look.SPACE["wideEdge"]   # the backdrop reaches past wide screens' side insets
    return obj(name, full((-wide, 0), (wide, 0)), image(None, look.colour("dim", look.POPUP["dimAlpha"])), children=[
        obj("Window", rt((0.5, 0.5), (0, 0), size), card(look.colour("panel")), children=[
            label("Title", title_key, look.TYPE["heading"] - 4, look.colour("text"), bold=True,
                  r=rt((0.5, 1), (0, -44), (size[0] - 40, 50)))] + kids)], active=active)


def popups():
    bar = obj("Bar", rt((0.5, 0.5), (0, -10), (440, 30)), image(None, "#1B2733"), children=[
        obj("Fill", full(), {"type": "Image", "color": "#4FC3F7", "imageType": "Filled", "fillMethod": "Horizontal",
                             "fillAmount": 0, "raycastTarget": False})])
    return [
        popup("DownloadingPanel", "Garage.Downloading.Title", [
            obj("Message", rt((0.5, 0.5), (0, 50), (500, 40)), text(20, "#FFFFFF", "MiddleCenter", True, True)),
            bar,
            obj("Percentage", rt((0.5, 0.5), (0, -50), (300, 36)), text(24, "#FFE082", "MiddleCenter", True)),
            text_button("Cancel", "Garage.Cancel.Button", [g("CancelDownload")], rt((0.5, 0), (0, 44), (200, 56)), "#B71C1C")]),
        popup("CancelConfirm", "Garage.CancelConfirm.Title", [
            label("Message", "Garage.CancelConfirm.Text", 20, r=rt((0.5, 0.5), (0, 20), (500, 60))),
            text_button("Yes", "Garage.Yes.Button", [g("CancelDownloadYes")], rt((0.5, 0), (-110, 44), (180, 56)), "#B71C1C"),
            text_button("No", "Garage.No.Button", [g("CancelDownloadNo")], rt((0.5, 0), (110, 44), (180, 56)), "#2E7D32")]),
        popup("LowMemoryPopup", "Garage.LowMemory.Title", [
            label("Message", "Garage.LowMemory.Text", 20, r=rt((0.5, 0.5), (0, 20), (500, 80))),
            text_button("Ok", "Garage.Ok.Button", [g("LowMemoryPopupOk")], rt((0.5, 0), (0, 44), (180, 56)))]),
        popup("CarRedownloadPopup", "Garage.Redownload.Title", [
            label("Message", "Garage.Redownload.Text", 20, r=rt((0.5, 0.5), (0, 20), (500, 80))),
            text_button("Ok", "Garage.Ok.Button", [call(C + "CarRedownloadPopup", "GameObject", "SetActive", False)],
                        rt((0.5, 0), (0, 44), (180, 56)))]),
        popup("GarageLoadingPopup", "Garage.Loading.Title", [
            obj("Message", rt((0.5, 0.5), (0, 0), (500, 60)), text(20, "#FFFFFF", "MiddleCenter", True, True))]),
        popup("DownloadFailedPopup", "Garage.DownloadFailed.Title", [
            obj("Message", rt((0.5, 0.5), (0, 20), (500, 80)), text(20, "#FFFFFF", "MiddleCenter", False, True)),
            text_button("Ok", "Garage.Ok.Button", [g("CloseDownloadFailed")], rt((0.5, 0), (0, 44), (180, 56)))]),
    ]


def hints():
    def hint(name, k, r):
        return obj(name, r, look.rounded_image(look.colour("accent"), "small"),
                   children=[label("Label", k, 18, look.colour("textDark"), bold=True)], active=False)
    return obj("Hints", full(), children=[
        hint("FTUE_SelectCar", "Garage.FTUE.SelectCar", rt((0.5, 0), (0, 180), (320, 44))),
        hint("FTUE_PurchaseCar", "Garage.FTUE.PurchaseCar", rt((1, 0.5), (-160, 210), (300, 44))),
        hint("FTUE_DriveCar", "Garage.FTUE.DriveCar", rt((1, 0), (-160, 130), (300, 44)))])


def garage_scene():
    b = C + "Bottom/PurchaseButtons/"
    safe = obj("SafeArea", full(), {"type": "SafeAreaFitter"}, children=top_bar() + [
        category_bar(), details(), purchase(), car_strip()] + arrows() + [
        obj("EmptyState", rt((0.5, 0.5), (0, 20), (520, 90)), card(),
            children=[label("Label", "Garage.NoCars.Text", 22)], active=False),
        obj("AddCarParent", rt((0.5, 0.5), (0, 20), (10, 10))),
        hints()] + popups())
    manager = {"type": "BaseGarageUIManager",
               "CarSpeed": C + "Details/Speed", "CarHealth": C + "Details/Health",
               "CoinButtonText": b + "CoinsButton/Price", "BluePrintsButtonText": b + "BluePrintsButton/Price",
               "KeysButtonText": b + "KeysButton/Price", "WatchVideoButtonText": b + "WatchVideoButton/Text",
               "TestDriveVideoButtonText": b + "TestDriveVideoButton/Text", "TestDriveButtonText": b + "TestDriveButton/Text",
               "TestDriveInfoText": C + "Bottom/TestDriveInfo",
               "CarNumberParent": C + "Details/CarNumberParent", "CarNumber": C + "Details/CarNumberParent/CarNumber",
               "CarName": C + "Details/CarName", "purchaseButtonsVerticalLayoutGroup": C + "Bottom/PurchaseButtons",
               "DesignerCarBrandImage": C + "Details/DesignerBadge",
               "CoinsButton": b + "CoinsButton", "BluePrintsButton": b + "BluePrintsButton", "KeysButton": b + "KeysButton",
               "WatchVideoButton": b + "WatchVideoButton", "SelectCurrentCar": C + "Bottom/SelectCurrentCar",
               "SelectCurrentCarText": C + "Bottom/SelectCurrentCar/Label",
               "BottomButtonsPanel": C + "Bottom", "BottomCarUnlockByMissionPanel": C + "Bottom/MissionPanel",
               "BottomCarUnlockByCratePanel": C + "Bottom/CratePanel", "TestDriveVideoButton": b + "TestDriveVideoButton",
               "TestDriveButton": b + "TestDriveButton", "UnlockVehicleLabel": C + "Details/Locked",
               "CustOptionsDummyPanel": C + "Bottom/CustomiseButton", "CarCategoryScrollPanel": C + "CategoryPanel",
               "FadePanel": C + "CategoryPanel",
               "healthBars": [C + f"Details/HealthBars/Bar{i}" for i in range(6)],
               "barON": I("pip_green"), "barOFF": I("pip_gray"),
               "coinBalance": C + "Balance/CoinBalance", "addCarsPrefab": "prefabs/garage/AddCarPanel.prefab.json",
               "addCarsParentTransform": C + "AddCarParent",
               "FTUE_SelectCar": [C + "Hints/FTUE_SelectCar"], "FTUE_PurchaseCar": [C + "Hints/FTUE_PurchaseCar"],
               "FTUE_DriveCar": [C + "Hints/FTUE_DriveCar"]}
    # Wide screens match the height and keep the controls 50 units in from the sides.
    bounds = {"type": "SetCanvasBounds", "panel": "Canvas/SafeArea", "_panelForSafeArea": "Canvas/SafeArea"}
    canvas_obj = {"name": "Canvas", "components": canvas(0) + [manager, bounds], "children": [safe]}
    look.wire_focus([canvas_obj])
    p = C
    controller = {"name": G, "components": [{
        "type": "BaseGarage", "cameraPosition": "RigRoot/CameraRig", "AutoAdjustCam": True, "carSpawnPoint": "CarSpawnPoint",
        "NextButton": p + "Next", "PreviousButton": p + "Previous", "CategoryUpBtn": p + "CategoryPanel/CategoryUp",
        "CategoryDownBtn": p + "CategoryPanel/CategoryDown", "carScrollController": p + "CarStrip",
        "EmptyStatePanel": p + "EmptyState", "hiddenByEmptyState": [p + "Details", p + "Bottom/PurchaseButtons",
                                                                    p + "Bottom/TestDriveInfo"],
        "DownloadingPanel": p + "DownloadingPanel", "DownloadingText": p + "DownloadingPanel/Window/Message",
        "DownloadingPercentageText": p + "DownloadingPanel/Window/Percentage",
        "FillImage": p + "DownloadingPanel/Window/Bar/Fill",
        "DownloadingCancelConfirmPanel": p + "CancelConfirm", "LowMemoryPopup": p + "LowMemoryPopup",
        "CarRedownloadPopup": p + "CarRedownloadPopup", "GarageLoadingPopup": p + "GarageLoadingPopup",
        "GarageLoadingPopupText": p + "GarageLoadingPopup/Window/Message",
        "DownloadFailedPopup": p + "DownloadFailedPopup", "DownloadFailedText": p + "DownloadFailedPopup/Window/Message"}]}
    orbit = {"name": "Orbit", "components": [{"type": "MouseOrbitImproved", "garageBaseObject": "Turntable"}]}
    return {"objects": room() + [orbit, controller, canvas_obj,
                                 {"name": "EventSystem", "components": [{"type": "EventSystem",
                                                                         "firstSelectedGameObject": p + "Next"}]}]}


def car_tile():
    r = "CarTile/"
    return {"object": obj("CarTile", rt(size=(150, 88)), look.rounded_image(look.colour("card")),
                          {"type": "Button", "onClick": [call("CarTile", "CarButton", "Tap")], "colors": look.button_tints(),
                           "navigation": "Automatic", "focusGraphic": {"$ref": "CarTile/Focus", "component": "Image"}},
                          {"type": "CarButton", "SelectedImg": r + "Selected", "UnSelectedImg": r + "UnSelected",
                           "CarImg": r + "Picture", "CarUnlocked": r + "Owned"},
                          children=[
                              obj("UnSelected", full(), image(None, "#00000000", raycast=False)),
                              obj("Selected", full((-3, -3), (3, 3)), look.rounded_image(look.colour("accent")), active=False),
                              obj("Picture", full((4, 4), (-4, -4)), image(None, "#FFFFFF", raycast=False, preserve=True)),
                              obj("Owned", rt((1, 1), (-16, -16), (24, 24)), image(I("tick"), raycast=False), active=False),
                              look.focus_ring()])}


def add_car_panel():
    return {"object": obj("AddCarPanel", rt(size=(420, 200)), card(look.colour("panel")), {"type": "AddCarInGarage"}, children=[
        label("Title", "Garage.AddCar.Title", 26, bold=True, r=rt((0.5, 1), (0, -40), (380, 50))),
        label("Text", "Garage.AddCar.Text", 18, r=rt((0.5, 0.5), (0, 0), (380, 50))),
        text_button("AddButton", "Garage.AddCar.Button", [call("AddCarPanel", "AddCarInGarage", "AddCarButtonPressed")],
                    rt((0.5, 0), (0, 40), (220, 56)))])}


if __name__ == "__main__":
    draw_pictures("assets/" + PICS)
    write("assets/scenes/Garage.scene.json", garage_scene())
    write("assets/prefabs/garage/CarTile.prefab.json", car_tile())
    write("assets/prefabs/garage/AddCarPanel.prefab.json", add_car_panel())
    write("assets/" + CHEST_PAINT, mat(CHEST_COLOURS[0], metallic=0.35, smooth=0.55))
