"""Writes the older level-selection screens, one scene per chapter ("LevelSelectLicenseTest" and
the others): a top bar (back, chapter name with its lock badge, coins, garage, store, settings),
pages of ten level buttons in a paged snap scroller with previous and next arrows and page dots,
the offline pop-up and the loading canvas of automatic starts. The free-drive screen switches a
day and a night panel with arrows instead.

Run from the repository root: python3 tools/frontend/level_select.py
Laid out for the 1280 x 720 reference resolution; every text is a localisation key. The building
blocks are the in-level interface's (tools/hud/scenes.py).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "look"))
from scenes import (button, call, canvas, full, image, key, label, obj, panel, rt, text, write)  # noqa: E402
from kit import text_button  # noqa: E402

PICS = "prefabs/frontend/"
S = "Screen"                    # the screen component's object
C = "Canvas/Safe/"

# scene, chapter, chapter name key, number of levels (pages of ten), unlock preference
CHAPTERS = [
    ("LevelSelectLicenseTest", "License", "Chapter.License.Button", 40, ""),
    ("LevelSelectParkingGarage", "ParkingGarage", "Chapter.ParkingCars.Button", 40, "IsParkingGarageUnlocked"),
    ("LevelSelectCarControl", "CarControl", "Chapter.CarControl.Button", 40, "IsCarControlUnlocked"),
    ("LevelSelectRoadSigns", "RoadSigns", "Chapter.RoadSigns.Button", 20, "IsRoadSignsUnlocked"),
    ("LevelSelectNight", "Night", "Chapter.NightDrive.Button", 30, "IsNightUnlocked"),
    ("LevelSelectWeather", "Weather", "Chapter.FriendsNWeather.Button", 50, "IsWeatherUnlocked"),
]


def screen_call(method, arg=None):
    return call(S, "LevelSelect", method, arg)


def top_bar(title_key, unlock_pref):
    badge_path = C + "TopBar/Badge/"
    # Below the advertising banner, which takes the middle of the top edge.
    badge = obj("Badge", rt((0.5, 1), (0, -128), (360, 56)), panel("#0B1118B0"), children=[
        label("Name", title_key, 28, bold=True, r=rt(stretch=((0, 0), (1, 1), (16, 0), (-120, 0)))),
        obj("Lock", rt((1, 0.5), (-90, 0), (34, 34)), image(PICS + "lock.png", preserve=True), active=unlock_pref != ""),
        obj("Star", rt((1, 0.5), (-90, 0), (34, 34)), image(PICS + "star_on.png", preserve=True), active=unlock_pref == ""),
        obj("Stars", rt((1, 0.5), (-36, 0), (70, 40)), text(20, "#FFE082", "MiddleCenter", True, best=True)),
        obj("Need", rt((0.5, 0), (0, -26), (360, 30)), text(18, "#FFCDD2", "MiddleCenter", False, best=True)),
        obj("Toast", rt((0.5, 0), (0, -70), (420, 48)), panel("#B71C1CE8"), children=[
            label("Label", "LevelSelect.Locked.Toast", 20, bold=True)], active=False),
    ])
    badge["components"].append(button([call(C + "TopBar/Badge", "ChapterStatus", "toastedMsg")]))
    badge["components"].append({
        "type": "ChapterStatus", "playerprefs_name": unlock_pref, "isLicence": unlock_pref == "",
        "lockImage": badge_path + "Lock", "starImage": badge_path + "Star", "toast": badge_path + "Toast",
        "lockcondition": [badge_path + "Stars", badge_path + "Need"], "stars_required": 30,
        "totalStarsForThisChapter": 60})
    coins = obj("Coins", rt((1, 1), (-120, -36), (190, 52)), panel("#0B1118B0"), children=[
        obj("Coin", rt((0, 0.5), (26, 0), (34, 34)), image("ui/icons/coin.png", preserve=True)),
        obj("Balance", rt(stretch=((0, 0), (1, 1), (50, 0), (-10, 0))), text(24, "#FFE082", "MiddleLeft", True))])
    return obj("TopBar", rt(stretch=((0, 1), (1, 1), (0, -90), (0, 0))), children=[
        text_button("Back", "Common.Back", [screen_call("BackButton")], rt((0, 1), (90, -36), (150, 56)), "#455A64"),
        badge, coins])


def bottom_bar():
    return obj("Bottom", rt(stretch=((0, 0), (1, 0), (0, 0), (0, 84))), children=[
        text_button("Garage", "Home.Garage", [screen_call("GarageBtn")], rt((0.5, 0), (-230, 44), (200, 60)), "#6A1B9A",
                    children=[obj("Blip", rt((1, 1), (-6, -6), (20, 20)), image(None, "#FF5252"), active=False)]),
        text_button("Store", "Home.Store", [screen_call("OpenStore", 1)], rt((0.5, 0), (0, 44), (200, 60)), "#2E7D32"),
        text_button("Settings", "Home.Settings", [screen_call("SettingsBtn")], rt((0.5, 0), (230, 44), (200, 60)), "#37474F"),
    ])


def level_button(n):
    """One level: its number, three stars or a lock; named by its level number."""
    stars = [obj(f"Star{i + 1}", rt((0.5, 0), (-34 + 34 * i, 26), (30, 30)), image(PICS + "star_off.png", preserve=True))
             for i in range(3)]
    number = text(40, "#FFFFFF", "MiddleCenter", True)
    number["text"] = str(n)   # numerals read the same in every language
    b = obj(str(n), rt(), panel("#1E5A8A"), button([screen_call("StartLevel", str(n))]), children=[
        obj("Number", rt((0.5, 0.5), (0, 14), (100, 60)), number),
        *stars,
        obj("Lock", rt((0.5, 0.5), (0, 0), (56, 56)), image(PICS + "lock.png", preserve=True), active=False)])
    b["components"].append({"type": "SelectLevelButtons", "star": PICS + "star_on.png", "noStar": PICS + "star_off.png"})
    return b


def pages(levels):
    count = (levels + 9) // 10
    out = []
    for p in range(count):
        # Rows hang from the top, where two full rows sit, so that the buttons coming in one
        # after another never move the ones already there.
        grid = {"type": "GridLayoutGroup", "padding": [40, 40, 45, 20], "cellSize": [160, 160], "spacing": [40, 30],
                "startCorner": "UpperLeft", "startAxis": "Horizontal", "childAlignment": "UpperCenter",
                "constraint": "FixedColumnCount", "constraintCount": 5}
        buttons = []
        for i in range(min(10, levels - p * 10)):
            n = p * 10 + i + 1
            b = level_button(n)
            at = f"{C}Levels/Viewport/Content/Page{p + 1}/{n}/"
            b["components"][-1].update({"star1": at + "Star1", "star2": at + "Star2", "star3": at + "Star3",
                                        "locksprite": at + "Lock", "text": at + "Number"})
            buttons.append(b)
        # Each page's ten buttons appear one after another whenever the page is shown.
        out.append(obj(f"Page{p + 1}", rt(size=(1280, 440)), grid, {"type": "AnimatedLevels"}, children=buttons))
    return out


def level_pager(levels):
    count = (levels + 9) // 10
    base = C + "Levels/"
    content = obj("Content", rt(stretch=((0.5, 0), (0.5, 1), (-640 * count, 0), (640 * count, 0))), children=pages(levels))
    # The pager opens the scroller on the page of the chapter's last unlocked level.
    content["components"].append({"type": "LevelPage", "scrollRect": C + "Levels", "prevBtn": base + "Prev",
                                  "nextBtn": base + "Next"})
    dots = obj("Dots", rt((0.5, 0), (0, 6), (40 * count, 24)),
               {"type": "HorizontalLayoutGroup", "spacing": 16, "childAlignment": "MiddleCenter",
                "childControlWidth": False, "childControlHeight": False,
                "childForceExpandWidth": False, "childForceExpandHeight": False},
               children=[obj(f"Dot{i + 1}", rt(size=(20, 20)), image(PICS + "star_off.png")) for i in range(count)])
    view = obj("Levels", rt(stretch=((0, 0), (1, 1), (0, 96), (0, -170))), children=[
        obj("Viewport", full(), image(None, "#00000001"), {"type": "RectMask2D"}, children=[content]),
        dots,
        obj("Prev", rt((0, 0.5), (60, 0), (72, 110)), panel("#0B1118C0"), button([], "Automatic"), children=[
            label("Label", "LevelSelect.Previous", 40, bold=True)]),
        obj("Next", rt((1, 0.5), (-60, 0), (72, 110)), panel("#0B1118C0"), button([], "Automatic"), children=[
            label("Label", "LevelSelect.Next", 40, bold=True)])])
    view["components"].append({"type": "ScrollRect", "content": base + "Viewport/Content", "viewport": base + "Viewport",
                               "horizontal": True, "vertical": False, "movementType": "Unrestricted", "inertia": False})
    view["components"].append({"type": "ScrollSnapRect", "startingPage": 0, "prevButton": base + "Prev",
                               "nextButton": base + "Next", "unselectedPage": PICS + "star_off.png",
                               "selectedPage": PICS + "star_on.png", "pageSelectionIcons": base + "Dots",
                               "totalPages": count})
    return view


def free_drive_panels():
    base = C + "Modes/"
    def mode(name, k, level, color):
        return obj(name, rt((0.5, 0.5), (0, 0), (520, 360)), panel(color), children=[
            label("Title", k, 44, bold=True, r=rt((0.5, 1), (0, -70), (480, 70))),
            obj("Picture", rt((0.5, 0.5), (0, 10), (200, 130)), image(PICS + "chapter_freedrive.png", preserve=True)),
            text_button("Drive", "Chapter.DriveNow", [screen_call("StartLevel", str(level))],
                        rt((0.5, 0), (0, 60), (260, 70)), "#2E7D32", 26)])
    node = obj("Modes", rt(stretch=((0, 0), (1, 1), (0, 96), (0, -170))), children=[
        mode("Day", "FreeDrive.Day", 0, "#1E5A8A"), mode("Night", "FreeDrive.Night", 1, "#1A237E"),
        obj("Left", rt((0, 0.5), (200, 0), (72, 110)), panel("#0B1118C0"),
            button([call(C + "Modes", "LevelSelectionAnim", "Leftbutton")]), children=[
                label("Label", "LevelSelect.Previous", 40, bold=True)]),
        obj("Right", rt((1, 0.5), (-200, 0), (72, 110)), panel("#0B1118C0"),
            button([call(C + "Modes", "LevelSelectionAnim", "RightBtn")]), children=[
                label("Label", "LevelSelect.Next", 40, bold=True)])])
    node["components"].append({"type": "LevelSelectionAnim", "panels": [base + "Day", base + "Night"],
                               "left": base + "Left", "right": base + "Right"})
    return node


def offline_popup():
    return obj("NoInternetPopup", full(), image(None, "#000000B0"), children=[
        obj("Window", rt((0.5, 0.5), (0, 0), (560, 280)), panel("#0E2A47F4"), children=[
            label("Message", "LevelSelect.NoInternet", 26, r=rt((0.5, 1), (0, -90), (500, 120))),
            text_button("OK", "LevelSelect.Ok", [call(C + "NoInternetPopup", "GameObject", "SetActive", False)],
                        rt((0.5, 0), (0, 56), (200, 64)), "#2E7D32")])], active=False)


def scene(name, mode, title_key, levels, unlock_pref, free_drive=False):
    body = free_drive_panels() if free_drive else level_pager(levels)
    first = C + ("Modes/Day/Drive" if free_drive else "Levels/Viewport/Content/Page1/1")
    safe = obj("Safe", full(), {"type": "SafeAreaFitter"}, children=[
        top_bar(title_key, unlock_pref), body, bottom_bar(), offline_popup(),
        obj("FTUELoading", full(), image(None, "#0B1118"), children=[
            label("Label", "Common.Loading", 40, bold=True)], active=False)])
    screen = {"type": "LevelSelect", "coinBalance": C + "TopBar/Coins/Balance", "CarUnlockBlip": C + "Bottom/Garage/Blip",
              "noInternetPopup": C + "NoInternetPopup", "FTUE_LoadingCanvas": C + "FTUELoading"}
    return {"objects": [
        {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelectedGameObject": first}]},
        {"name": "Main Camera", "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": "#123A5E"}]},
        # The oldest chapter screen's handlers ride along; no control of this game binds them.
        {"name": S, "components": [screen, {"type": "Chapters"}]},
        {"name": "Canvas", "components": canvas(0), "children": [
            obj("Backdrop", full(), image(None, "#123A5E")), safe]}]}


if __name__ == "__main__":
    for name, mode, title, levels, pref in CHAPTERS:
        write(f"assets/scenes/{name}.scene.json", scene(name, mode, title, levels, pref))
    write("assets/scenes/LevelSelectFreeDrive.scene.json",
          scene("LevelSelectFreeDrive", "FreeDrive", "Chapter.OpenWorld.Button", 0, "IsFreeDriveUnlocked", free_drive=True))
