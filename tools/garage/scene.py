"""Writes the garage, "Garage": the room with its turntable, the camera, the category bar, the car
strip, the details and unlock panel, the download panel and pop-ups, the tutorial hints, and the
prefabs of the car tile and the add-car panel.

Run from the repository root: python3 tools/garage/scene.py
Laid out for the 1280 x 720 reference resolution; every text is a localisation key. The building
blocks are the in-level interface's (tools/hud/scenes.py).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
from scenes import (I, button, call, canvas, full, image, label, obj, panel, rt, text, write)  # noqa: E402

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


def text_button(name, k, calls, r, color="#2E7D32", size=22, active=True, icon=None, label_name="Label"):
    kids = []
    if icon:
        kids.append(obj("Icon", rt((0, 0.5), (30, 0), (34, 34)), image(I(icon), raycast=False)))
        kids.append(obj(label_name, rt(stretch=((0, 0), (1, 1), (52, 0), (-8, 0))), text(size, "#FFFFFF", "MiddleCenter", True, True),
                        {"type": "LocalizedText", "key": k} if k else None))
    else:
        kids.append(label(label_name, k, size, bold=True))
    return obj(name, r, panel(color), button(calls), children=kids, active=active)


# ---- the room --------------------------------------------------------------------------------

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
        box("Shelf", (-7.5, 1.2, 8.6), (3, 0.1, 1.2), trim),
        box("Toolbox", (-7.5, 0.55, 8.6), (1.6, 1.2, 0.9), mat("#C62828", metallic=0.3, smooth=0.5)),
        box("Tyres", (7.8, 0.4, 8.2), (1.4, 0.8, 1.4), mat("#15171A", smooth=0.2), mesh="Cylinder"),
        box("Tyres2", (7.8, 1.2, 8.2), (1.4, 0.8, 1.4), mat("#15171A", smooth=0.2), mesh="Cylinder"),
        box("Sign", (0, 5.2, 9.3), (5.5, 1.2, 0.05), mat("#0E2A47", emission="#0A1F35")),
    ]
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
            {"type": "Projector", "orthographic": True, "orthographicSize": 4.4, "nearClipPlane": 0.5,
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
        obj("BackButton", rt((0, 1), (56, -42), (64, 64)), arrow("arrow_left"), button([g("BackButtonPressed")]),
            {"type": "GarageBackButtonFunction"}),
        label("Title", "Garage.Title", 34, bold=True, align="MiddleLeft", r=rt((0, 1), (240, -42), (300, 56))),
        obj("Balance", rt((1, 1), (-120, -42), (200, 52)), panel("#0B1118B0"), children=[
            obj("Coin", rt((0, 0.5), (26, 0), (34, 34)), image(I("coin"))),
            obj("CoinBalance", rt(stretch=((0, 0), (1, 1), (50, 0), (-10, 0))), text(26, "#FFE082", "MiddleLeft", True))]),
        text_button("StoreButton", "Garage.Store.Button", [g("OpenStore")], rt((1, 1), (-300, -42), (130, 52)), "#1565C0", 20),
    ]


def category_bar():
    buttons = []
    for name in CATEGORIES:
        buttons.append(obj(name + "Button", rt((0, 0.5), (0, 0), (128, 46)), panel("#0B1118C0"),
                           {"type": "Toggle", "colors": button([])["colors"], "navigation": "Horizontal",
                            "group": C + "CategoryPanel/CategoryScroll/Viewport/Content"},
                           {"type": "CategoryButton", "CarCategory": name},
                           {"type": "LayoutElement", "preferredWidth": 128, "preferredHeight": 46},
                           children=[obj("Label", full(), text(20, "#FFFFFF", "MiddleCenter", True, True))]))
    content = obj("Content", rt((0, 0.5), (0, 0), (14 * 134, 46), pivot=(0, 0.5)),
                  {"type": "ToggleGroup", "allowSwitchOff": True},
                  {"type": "HorizontalLayoutGroup", "spacing": 6, "childControlWidth": True, "childControlHeight": True,
                   "childForceExpandWidth": False, "childForceExpandHeight": False}, children=buttons)
    viewport = obj("Viewport", full(), image(None, "#00000001"), {"type": "RectMask2D"}, children=[content])
    bar = obj("CategoryScroll", rt((0.5, 1), (0, -108), (860, 52)), panel("#0B111880"),
              {"type": "ScrollRect", "content": C + "CategoryPanel/CategoryScroll/Viewport/Content",
               "viewport": C + "CategoryPanel/CategoryScroll/Viewport", "horizontal": True, "vertical": False,
               "movementType": "Clamped"},
              # Jumps step a button and its spacing: 128 + 6.
              {"type": "UIMagnifyScroller", "_center": C + "CategoryPanel/CategoryScroll/Center", "OnlyOnClick": True,
               "registerAsInst": True, "_startOffset": 0, "_xMultiplier": 134 / 128},
              children=[viewport, obj("Center", rt((0.5, 0.5), (0, 0), (2, 2)))])
    return obj("CategoryPanel", full(), children=[
        bar,
        obj("CategoryDown", rt((0.5, 1), (-462, -108), (52, 52)), arrow("arrow_left"), button([g("PreviousCategory")])),
        obj("CategoryUp", rt((0.5, 1), (462, -108), (52, 52)), arrow("arrow_right"), button([g("NextCategory")])),
    ])


def car_strip():
    content = obj("Content", rt((0, 0.5), (0, 0), (200, 96), pivot=(0, 0.5)),
                  {"type": "HorizontalLayoutGroup", "spacing": 8, "padding": [8, 8, 4, 4], "childControlWidth": False,
                   "childControlHeight": False, "childForceExpandWidth": False, "childForceExpandHeight": False},
                  {"type": "ContentSizeFitter", "horizontalFit": "PreferredSize"})
    viewport = obj("Viewport", full(), image(None, "#00000001"), {"type": "RectMask2D"}, children=[content])
    return obj("CarStrip", rt((0.5, 0), (0, 62), (1100, 104)), panel("#0B1118B0"),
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
    return obj("Details", rt((0, 0.5), (160, 40), (280, 300)), panel("#0B1118C8"), children=[
        obj("CarNumberParent", rt((0.5, 1), (0, -30), (260, 36)), children=[
            obj("CarNumber", full(), text(22, "#B0BEC5", "MiddleCenter", True))]),
        obj("CarName", rt((0.5, 1), (0, -76), (260, 50)), text(28, "#FFFFFF", "MiddleCenter", True, True)),
        obj("DesignerBadge", rt((0.5, 1), (0, -112), (160, 26)), panel("#8E24AA"),
            children=[label("Label", "Garage.Designer.Text", 16, bold=True)], active=False),
        label("SpeedLabel", "Garage.Speed.Text", 20, "#B0BEC5", "MiddleLeft", r=rt((0, 1), (70, -150), (120, 30))),
        obj("Speed", rt((1, 1), (-60, -150), (100, 30)), text(22, "#FFFFFF", "MiddleRight", True)),
        label("HealthLabel", "Garage.Health.Text", 20, "#B0BEC5", "MiddleLeft", r=rt((0, 1), (70, -190), (120, 30))),
        obj("Health", rt((1, 1), (-60, -190), (100, 30)), text(22, "#FFFFFF", "MiddleRight", True)),
        obj("HealthBars", rt((0, 1), (0, -228), (260, 30), pivot=(0, 0.5)), children=bars),
        obj("Locked", rt((0.5, 0), (0, 34), (240, 40)), panel("#B71C1C"), children=[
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
        obj("TestDriveInfo", rt((0, 0.5), (160, -132), (280, 30)), text(16, "#B0BEC5", "MiddleCenter", False, True)),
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
    return [obj("Previous", rt((0.5, 0.5), (-290, 10), (72, 72)), arrow("arrow_left"), prev),
            obj("Next", rt((0.5, 0.5), (290, 10), (72, 72)), arrow("arrow_right"), nxt)]


def popup(name, title_key, kids, size=(560, 300), active=False):
    return obj(name, full(), image(None, "#000000A0"), children=[
        obj("Window", rt((0.5, 0.5), (0, 0), size), panel("#0E2A47F4"), children=[
            label("Title", title_key, 28, bold=True, r=rt((0.5, 1), (0, -44), (size[0] - 40, 50)))] + kids)], active=active)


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
        return obj(name, r, panel("#F5B400"), children=[label("Label", k, 18, "#0B1118", bold=True)], active=False)
    return obj("Hints", full(), children=[
        hint("FTUE_SelectCar", "Garage.FTUE.SelectCar", rt((0.5, 0), (0, 180), (320, 44))),
        hint("FTUE_PurchaseCar", "Garage.FTUE.PurchaseCar", rt((1, 0.5), (-160, 210), (300, 44))),
        hint("FTUE_DriveCar", "Garage.FTUE.DriveCar", rt((1, 0), (-160, 130), (300, 44)))])


def garage_scene():
    b = C + "Bottom/PurchaseButtons/"
    safe = obj("SafeArea", full(), {"type": "SafeAreaFitter"}, children=top_bar() + [
        category_bar(), details(), purchase(), car_strip()] + arrows() + [
        obj("EmptyState", rt((0.5, 0.5), (0, 20), (520, 90)), panel("#0B1118D8"),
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
    canvas_obj = {"name": "Canvas", "components": canvas(0) + [manager], "children": [safe]}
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
    return {"object": obj("CarTile", rt(size=(150, 88)), panel("#1B2733"),
                          {"type": "Button", "onClick": [call("CarTile", "CarButton", "Tap")], "colors": button([])["colors"],
                           "navigation": "Horizontal"},
                          {"type": "CarButton", "SelectedImg": r + "Selected", "UnSelectedImg": r + "UnSelected",
                           "CarImg": r + "Picture", "CarUnlocked": r + "Owned"},
                          children=[
                              obj("UnSelected", full(), image(None, "#00000000", raycast=False)),
                              obj("Selected", full((-3, -3), (3, 3)), panel("#F5B400", sliced=True), active=False),
                              obj("Picture", full((4, 4), (-4, -4)), image(None, "#FFFFFF", raycast=False, preserve=True)),
                              obj("Owned", rt((1, 1), (-16, -16), (24, 24)), image(I("tick"), raycast=False), active=False)])}


def add_car_panel():
    return {"object": obj("AddCarPanel", rt(size=(420, 200)), panel("#0E2A47F0"), {"type": "AddCarInGarage"}, children=[
        label("Title", "Garage.AddCar.Title", 26, bold=True, r=rt((0.5, 1), (0, -40), (380, 50))),
        label("Text", "Garage.AddCar.Text", 18, r=rt((0.5, 0.5), (0, 0), (380, 50))),
        text_button("AddButton", "Garage.AddCar.Button", [call("AddCarPanel", "AddCarInGarage", "AddCarButtonPressed")],
                    rt((0.5, 0), (0, 40), (220, 56)))])}


if __name__ == "__main__":
    write("assets/scenes/Garage.scene.json", garage_scene())
    write("assets/prefabs/garage/CarTile.prefab.json", car_tile())
    write("assets/prefabs/garage/AddCarPanel.prefab.json", add_car_panel())
