"""Writes the level-end screen, "GameOver": the result of the level with its stars and coins, the
coin multiplier offer on the left, the rotating offer on the right (a car with its 3D model, the
next chapter, a promotion video, or a new player's tutorial dialogs), the ways on along the bottom,
and the screen's pop-ups (chapter unlocked, rating prompt, feedback, free-drive options, not enough
coins). Also the free-drive preview's time-up window, a prefab the free-drive level gets, and the
older in-level end panel that every chapter level scene carries (hidden; the level writes its
lose texts into it).

Run from the repository root: python3 tools/levelend/scene.py
Laid out for the 1280 x 720 reference resolution; every text is a localisation key. The building
blocks are the in-level interface's (tools/hud/scenes.py).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
from scenes import (I, button, call, canvas, full, image, key, label, obj, panel, rt, text, write)  # noqa: E402

G = "GameOver"
C = "Canvas/SafeArea/"
L = C + "LeftPanel/"
R = C + "RightPanel/"
P = C + "Popups/"


def go(method, arg=None):
    return call(G, "GameOver", method, arg)


def text_button(name, k, calls, r, color, size=24, active=True, children=()):
    calls = calls if isinstance(calls, list) else [go(calls)]
    return obj(name, r, panel(color), button(calls), children=[label("Label", k, size, bold=True)] + list(children),
               active=active)


def value(name, r, size=30, color="#FFE082", align="MiddleCenter"):
    return obj(name, r, text(size, color, align, True))


def coins_row(name, r, text_name, size=30):
    return obj(name, r, children=[
        obj("Coin", rt((0, 0.5), (20, 0), (36, 36)), image(I("coin"))),
        obj(text_name, rt(stretch=((0, 0), (1, 1), (46, 0), (0, 0))), text(size, "#FFE082", "MiddleLeft", True))])


def xp_bar():
    """The XP bar of a won level: the level as "LVL n" and the fill running up to the stars just
    won (shown at once when the interim screen's XP panel has played that already)."""
    x = C + "Result/WinPanel/XPBar/"
    track = obj("Track", rt(stretch=((0, 0.5), (1, 0.5), (96, -7), (0, 7))), image(None, "#0B1118"), children=[
        obj("Fill Area", full(), children=[obj("Fill", full(), image(None, "#4FC3F7"))]),
        obj("Glow", full((-4, -4), (4, 4)), image(None, "#4FC3F755", raycast=False), active=False)])
    track["components"].append({"type": "Slider", "fillRect": x + "Track/Fill Area/Fill", "minValue": 0, "maxValue": 1,
                                "interactable": False, "transition": "None", "navigation": "None"})
    return obj("XPBar", rt((0.5, 1), (0, -234), (300, 30)),
               {"type": "CalculateXP", "XPFillSlider": x + "Track", "XPLevelText": x + "Level",
                "XPBarGlow": x + "Track/Glow", "duration": 3},
               children=[obj("Level", rt(stretch=((0, 0), (0, 1), (0, 0), (88, 0)), pivot=(0, 0.5)),
                             text(22, "#8FD0FF", "MiddleLeft", True, best=True)), track])


def result():
    stars = [obj(f"Star{i}", rt((0.5, 1), (-90 + 90 * i, -62 - (12 if i == 1 else 0)), (80, 80)), image(I("star_full")))
             for i in range(3)]
    win = obj("WinPanel", full(), children=stars + [
        label("Title", "LevelEndScreen.LevelComplete.Text", 24, "#A5D6A7", r=rt((0.5, 1), (0, -128), (400, 32))),
        xp_bar()],
        active=False)
    lose = obj("LosePanel", full(), children=[
        label("Title", "LevelEndScreen.LevelFailed.Text", 26, "#FF8A80", r=rt((0.5, 1), (0, -60), (400, 40))),
        obj("NormalLoseTexts", rt((0.5, 1), (0, -100), (400, 36)), children=[label("Hint", "LevelLose.Hint.Text", 18)]),
        obj("OpenWorldLoseTexts", rt((0.5, 1), (0, -100), (400, 36)), children=[
            label("Hint", "LevelLose.FreeDrive.Text", 18)], active=False)], active=False)
    return obj("Result", rt((0.5, 1), (0, -24), (440, 300), pivot=(0.5, 1)), panel("#0E2A47E8"), children=[
        win, lose,
        obj("Caption", rt((0.5, 1), (0, -158), (420, 34)), text(24, "#FFD54F", "MiddleCenter", True)),
        obj("LevelStatus", rt((0.5, 1), (0, -196), (420, 44)), text(32, "#FFFFFF", "MiddleCenter", True, best=True)),
        obj("TryAgain", rt((0.5, 1), (0, -236), (420, 30)), text(20), key("LevelLose.TryAgain.Text"), active=False),
        label("Earned", "LevelEndScreen.CoinsEarned.Text", 22, align="MiddleRight", r=rt((0.5, 1), (-90, -272), (220, 36))),
        coins_row("Coins", rt((0.5, 1), (110, -272), (170, 36)), "CoinsEarned", 26)])


def left_panel():
    return obj("LeftPanel", rt((0, 0.5), (200, 10), (330, 380)), panel("#123A5EEE"), children=[
        # The triple offer's light card, under its dark texts.
        obj("X3Background", full((6, 6), (-6, -6)), panel("#FFE7A3"), active=False),
        obj("Header2X3X", rt((0.5, 1), (0, -36), (300, 56)), panel("#F9A825"), children=[
            obj("Multiplier", rt((0, 0.5), (50, 0), (80, 50)), text(34, "#3E2723", "MiddleCenter", True)),
            # Its right end stays clear of the coin badge on the header's corner.
            obj("Subtitle", rt(stretch=((0, 0), (1, 1), (86, 0), (-44, 0))), text(18, "#3E2723", "MiddleLeft", True, best=True))]),
        obj("X2Badge", rt((1, 1), (-18, -8), (44, 44)), image(I("coin"), "#FFFFFF"), active=False),
        obj("X3Badge", rt((1, 1), (-18, -8), (44, 44)), image(I("coin"), "#FFB300"), active=False),
        obj("YouEarned", rt((0.5, 1), (0, -92), (300, 30)), text(20, "#FFFFFF", "MiddleCenter"), key("LevelEnd.YouEarned.Text")),
        obj("Coins", rt((0.5, 1), (0, -130), (300, 44)), children=[
            obj("Coin", rt((0.5, 0.5), (-70, 0), (40, 40)), image(I("coin"))),
            value("Value", rt((0.5, 0.5), (30, 0), (150, 44)), 32, "#FFFFFF", "MiddleLeft")]),
        obj("EarnedCoins", rt((0.5, 1), (0, -170), (300, 28)), text(18, "#FFFFFF"), key("LevelEnd.WatchToMultiply.Text")),
        obj("Mask", rt((0.5, 1), (0, -222), (300, 70)), panel("#0B2236"), children=[
            obj("Coin", rt((0.5, 0.5), (-70, 0), (40, 40)), image(I("coin"))),
            value("Multiplied", rt((0.5, 0.5), (30, 0), (150, 48)), 36, "#FFE082", "MiddleLeft")]),
        obj("VideoButton", rt((0.5, 0), (0, 56), (260, 64)), panel("#2E7D32"), {"type": "CanvasGroup"},
            button([go("DoubleYourCoins")]), children=[
                obj("Icon", rt((0, 0.5), (34, 0), (36, 36)), image(I("video"))),
                obj("Label", rt(stretch=((0, 0), (1, 1), (56, 0), (-8, 0))), text(22, "#FFFFFF", "MiddleCenter", True, best=True),
                    key("LevelEnd.WatchVideo.Button"))]),
        obj("Claimed", rt((0.5, 0), (0, 56), (280, 64)), panel("#1B5E20"), children=[
            obj("RewardsClaimed", rt((0.5, 1), (0, -16), (260, 26)), text(18, "#FFFFFF", "MiddleCenter", True),
                key("LevelEnd.RewardsClaimed.Text")),
            obj("Total", rt((0.5, 0), (0, 18), (260, 28)), text(24, "#FFE082", "MiddleCenter", True))], active=False)])


def car_offer():
    def group(name, method, k, text_name, extra=(), active=False, color="#2E7D32"):
        return obj(name, rt((0.5, 0), (0, 44), (280, 64)), panel(color), button([go(method)]), children=[
            obj(text_name, rt(stretch=((0, 0), (1, 1), (12, 0), (-12, 0))), text(22, "#FFFFFF", "MiddleCenter", True, best=True),
                key(k) if k else None)] + list(extra), active=active)
    return obj("CarOffer", full(), children=[
        obj("Title", rt((0.5, 1), (0, -78), (300, 34)), text(22, "#FFD54F", "MiddleCenter", True, best=True)),
        obj("CarName", rt((0.5, 1), (0, -108), (300, 26)), text(18, "#B3E5FC", "MiddleCenter")),
        obj("CarView", rt((0.5, 0.5), (0, -6), (300, 150))),
        group("TestDrive", "CarUpsellWatchVideoToTestDrivePressed", None, "Text", extra=[
            obj("Levels", rt((0.5, 1), (0, 16), (280, 22)), text(16, "#FFFFFF"))]),
        group("Coin", "CoinPurchaseButton", None, "Price", color="#F9A825", extra=[
            obj("Coin", rt((0, 0.5), (36, 0), (32, 32)), image(I("coin")))]),
        group("Video", "CarUpsellWatchVideoToUnlockCarButtonPressed", None, "Text"),
        group("Drive", "CarUpsellDriveButtonPressed", "Cars.Drive.Button", "Text", color="#1565C0")], active=False)


def chapter_offer():
    return obj("ChapterOffer", full(), children=[
        obj("ChapterImage", rt((0.5, 1), (0, -160), (280, 120)), image(None, "#FFFFFF", preserve=True)),
        obj("ChapterName", rt((0.5, 1), (0, -232), (300, 30)), text(22, "#FFD54F", "MiddleCenter", True, best=True)),
        obj("Videos", rt((0.5, 1), (0, -262), (300, 24)), text(16, "#B3E5FC")),
        obj("TryChapterNormal", rt((0.5, 1), (0, -76), (300, 26)), text(18), key("LevelEnd.TryChapter.Text")),
        obj("TryChapterFreeDrive", rt((0.5, 1), (0, -76), (300, 26)), text(18), key("LevelEnd.TryFreeDrive.Text"), active=False),
        text_button("TryButton", "LevelEnd.TryChapter.Button", "CHP_TryChapter", rt((0.5, 0), (0, 44), (260, 60)), "#2E7D32",
                    22, active=False, children=[
                        obj("VideoIcon", rt((0, 0.5), (30, 0), (30, 30)), image(I("video")), active=False),
                        obj("VideoIcon2", rt((1, 0.5), (-30, 0), (30, 30)), image(I("video")), active=False)]),
        obj("UnlockCoins", rt((0.5, 0), (0, 44), (260, 60)), panel("#F9A825"), button([go("CHP_UnlockChapterCoins")]), children=[
            obj("Coin", rt((0, 0.5), (36, 0), (32, 32)), image(I("coin"))),
            obj("Price", rt(stretch=((0, 0), (1, 1), (60, 0), (-10, 0))), text(24, "#3E2723", "MiddleCenter", True))],
            active=False),
        text_button("UnlockVideos", "LevelEnd.UnlockChapterVideos.Button", "CHP_UnlockChapterVideos",
                    rt((0.5, 0), (0, 110), (260, 50)), "#6A1B9A", 20, active=False),
        text_button("Drive", "LevelEnd.DriveChapter.Button", "CHP_DriveNowChapter", rt((0.5, 0), (0, 44), (260, 60)), "#1565C0",
                    22, active=False)], active=False)


def promotion():
    return obj("Zindle", full(), children=[
        obj("Title", rt((0.5, 1), (0, -78), (300, 30)), text(20, "#FFD54F", "MiddleCenter", True), key("LevelEnd.MoreGames.Text")),
        obj("Video", rt((0.5, 0.5), (0, -20), (296, 166)), image(None, "#FFFFFF"), button([go("Zindle")]),
            {"type": "VideoPlayer", "isLooping": True}),
        text_button("MoreGames", "LevelEnd.MoreGames.Button", "MoreGames", rt((0.5, 0), (0, 44), (260, 56)), "#455A64", 20)],
        active=False)


def tutorial():
    def dialog(n, k, button_key=None, method=None):
        children = [label("Text", k, 20, r=rt(stretch=((0, 0), (1, 1), (16, 70), (-16, -16))))]
        if button_key:
            children.append(text_button("Go", button_key, method, rt((0.5, 0), (0, 40), (220, 54)), "#1565C0", 20))
        return obj(f"Dialog{n}", full((8, 8), (-8, -60)), panel("#0B2236"), children=children, active=False)
    return obj("Tutorial", full(), panel("#123A5EF4"), children=[
        label("Title", "LevelEnd.Tutorial.Title", 22, "#FFD54F", r=rt((0.5, 1), (0, -30), (300, 36))),
        dialog(1, "LevelEnd.Tutorial.Dialog1"), dialog(2, "LevelEnd.Tutorial.Dialog2"),
        dialog(3, "LevelEnd.Tutorial.Dialog3", "LevelEnd.Tutorial.Catalogue", "Garage")], active=False)


def right_panel():
    return obj("RightPanel", rt((1, 0.5), (-200, 10), (330, 380)), panel("#123A5E70"), children=[
        obj("Header", rt(stretch=((0, 1), (1, 1), (0, -56), (0, 0))), panel("#123A5EF4"), children=[
            obj("Message", rt((0.5, 0.5), (16, 0), (260, 40)), children=[
                label("Text", "LevelEnd.Offer.Text", 22, "#FFFFFF")]),
            obj("Coin", rt((0, 0.5), (30, 0), (34, 34)), image(I("coin")))]),
        obj("GlowLine", rt((0, 1), (40, -58), (60, 4)), image(None, "#FFE08299")),
        car_offer(), chapter_offer(), promotion(), tutorial()])


def bottom():
    return obj("Bottom", rt((0.5, 0), (0, 0), (1280, 110), pivot=(0.5, 0)), children=[
        text_button("Home", "LevelEndScreen.Home.Button", "OpenChapterSelect", rt((0.5, 0), (-470, 40), (150, 60)), "#455A64"),
        text_button("Levels", "LevelEndScreen.Levels.Button", "OpenLevelSelect", rt((0.5, 0), (-310, 40), (150, 60)), "#37474F"),
        text_button("Garage", "LevelEndScreen.Garage.Button", "Garage", rt((0.5, 0), (-150, 40), (150, 60)), "#1565C0",
                    children=[obj("Blip", rt((1, 1), (-8, -8), (18, 18)), image(None, "#FF5252"), active=False)]),
        text_button("RetrySmall", "LevelEndScreen.Replay.Button", "Replay", rt((0.5, 0), (20, 40), (170, 60)), "#6A1B9A"),
        text_button("RetryBig", "LevelEndScreen.TryAgain.Button", "Replay", rt((0.5, 0), (290, 40), (300, 70)), "#6A1B9A", 28,
                    active=False),
        ])


def next_button():
    # Outside the rising bar: the way on is there from the first frame (and scripts find it here).
    return text_button("Next", "LevelEndScreen.Next.Button", "OpenNextLevel", rt((0.5, 0), (290, 40), (300, 70)), "#2E7D32", 28)


def top_bar():
    return [
        text_button("Store", "LevelEndScreen.Store.Button", "OpenStore", rt((0, 1), (80, -36), (140, 48)), "#00838F", 20),
        text_button("Settings", "LevelEndScreen.Settings.Button", "OpenSettings", rt((0, 1), (230, -36), (140, 48)), "#455A64", 20),
        text_button("DailyReward", "LevelEnd.DailyReward.Button", "DailyRewardButton", rt((0, 1), (380, -36), (140, 48)),
                    "#AD1457", 20),
        text_button("AdFree", "LevelEnd.AdFree.Button", "TempDisableAds", rt((1, 1), (-400, -36), (160, 48)), "#37474F", 18),
        text_button("Feedback", "LevelEnd.Feedback.Button", "FeedbackButton", rt((1, 1), (-250, -36), (120, 48)), "#37474F", 18),
        obj("Balance", rt((1, 1), (-100, -36), (170, 48)), panel("#0B1118B0"), children=[
            coins_row("Coins", full((8, 0), (-8, 0)), "CoinBalance", 24)])]


def popup(name, children, size=(560, 320), active=False):
    return obj(name, full(), image(None, "#000000B0"), children=[
        obj("Window", rt((0.5, 0.5), (0, 0), size), panel("#0E2A47F8"), children=children)], active=active)


def popups():
    return obj("Popups", full(), children=[
        popup("ChapterUnlocked", [
            obj("Image", rt((0.5, 1), (0, -100), (240, 110)), image(None, "#FFFFFF", preserve=True)),
            obj("Name", rt((0.5, 1), (0, -178), (500, 34)), text(26, "#FFD54F", "MiddleCenter", True)),
            obj("Info", rt((0.5, 1), (0, -214), (500, 30)), text(18)),
            text_button("Later", "LevelEnd.Later.Button", "UnlockedChapterLater", rt((0.5, 0), (-120, 40), (200, 56)), "#455A64", 20),
            text_button("DriveNow", "LevelEnd.DriveNow.Button", "UnlockedChapterDriveNow", rt((0.5, 0), (120, 40), (200, 56)),
                        "#2E7D32", 20)], (560, 340)),
        popup("RateUs", [
            label("Title", "LevelEnd.RateUs.Title", 28, "#FFD54F", r=rt((0.5, 1), (0, -44), (500, 40))),
            label("Text", "LevelEnd.RateUs.Text", 20, r=rt((0.5, 1), (0, -104), (500, 60))),
            text_button("RateNow", "LevelEnd.RateUs.RateNow", "RateUsNow", rt((0.5, 0), (0, 110), (300, 56)), "#2E7D32", 22),
            text_button("Dislike", "LevelEnd.RateUs.Dislike", "RateUsDislike", rt((0.5, 0), (-120, 40), (200, 50)), "#6A1B9A", 18),
            text_button("Later", "LevelEnd.Later.Button", "RateUsLater", rt((0.5, 0), (120, 40), (200, 50)), "#455A64", 18)],
            (560, 340)),
        popup("FreeDriveOptions", [
            label("Title", "LevelEnd.FreeDriveOptions.Title", 24, "#FFD54F", r=rt((0.5, 1), (0, -44), (500, 40)))] + [
            text_button(f"Spot{n}", f"LevelEnd.FreeDriveOptions.Spot{n}", [go("PreviewLevelFreeMode", n)],
                        rt((0.5, 0.5), (-130 + 260 * ((n - 1) % 2), 30 - 80 * ((n - 1) // 2)), (230, 60)), "#1565C0", 20)
            for n in (1, 2, 3, 4)]),
        popup("NotEnoughCoins", [
            label("Text", "LevelEnd.NotEnoughCoins.Text", 22, r=rt((0.5, 1), (0, -80), (500, 80))),
            text_button("Later", "LevelEnd.Later.Button", "LaterCar", rt((0.5, 0), (-120, 40), (200, 50)), "#455A64", 20),
            text_button("Store", "LevelEndScreen.Store.Button", "CarPopUpStore", rt((0.5, 0), (120, 40), (200, 50)), "#00838F", 20)]),
        obj("NoInternet", rt((0.5, 0.5), (0, 0), (520, 160)), panel("#3E2723F0"), children=[
            label("Text", "NoInternetPopUp2.Message.Text", 22)], active=False)])


def controller():
    c = {"type": "GameOver", "_winPanel": C + "Result/WinPanel", "_losePanel": C + "Result/LosePanel",
         "nextButton": C + "Next", "retryButtonSmall": C + "Bottom/RetrySmall", "retryButtonBig": C + "Bottom/RetryBig",
         "normalLoseTexts": C + "Result/LosePanel/NormalLoseTexts",
         "openWorldLoseTexts": C + "Result/LosePanel/OpenWorldLoseTexts",
         "LevelStatusText": C + "Result/LevelStatus", "LevelLoseTryAgain": C + "Result/TryAgain",
         "CarUnlockBlip": C + "Bottom/Garage/Blip", "coinsEarnedText": C + "Result/Coins/CoinsEarned",
         "coinBalanceText": C + "Balance/Coins/CoinBalance", "noInternetPopup": P + "NoInternet",
         "stars": [C + f"Result/WinPanel/Star{i}" for i in range(3)],
         "_animationManager": G, "_upsellManager": G,
         "FTUE_5_0_Panel": R + "Tutorial", "FTUE_Dialog1": R + "Tutorial/Dialog1", "FTUE_Dialog2": R + "Tutorial/Dialog2",
         "FTUE_Dialog3": R + "Tutorial/Dialog3",
         "FTUE_Dialog1_ObjectsToBeDisabled": [R + "CarOffer"], "FTUE_Dialog2_ObjectsToBeDisabled": [R + "CarOffer"],
         "FTUE_Dialog3_ObjectsToBeDisabled": [R + "CarOffer"],
         "_2x3xSubtitle": L + "Header2X3X/Subtitle", "earnedCoinsText": L + "EarnedCoins", "youEarnedText": L + "YouEarned",
         "earnedCoinsAmountText": L + "Coins/Value", "rewardsClaimedText": L + "Claimed/RewardsClaimed",
         "multiplierText": L + "Header2X3X/Multiplier",
         "rightCarUpsellPanel": R + "CarOffer", "rightCarUpsellTestDriveGO": R + "CarOffer/TestDrive",
         "rightCarUpsellCoinGO": R + "CarOffer/Coin", "rightCarUpsellVideoGO": R + "CarOffer/Video",
         "rightCarUpsellDriveButtonGO": R + "CarOffer/Drive", "rightCarUpsellTitleText": R + "CarOffer/Title",
         "rightCarUpsellTestDriveText": R + "CarOffer/TestDrive/Text",
         "rightCarUpsellTestDriveLevelsText": R + "CarOffer/TestDrive/Levels",
         "rightCarUpsellDriveText": R + "CarOffer/Drive/Text", "rightCarUpsellCoinText": R + "CarOffer/Coin/Price",
         "rightCarUpsellVideoText": R + "CarOffer/Video/Text", "rightCarUpsellCarName": R + "CarOffer/CarName",
         "carViewRect": R + "CarOffer/CarView", "carCamera": "CarTurntable", "carSpawnPoint": "CarTurntable/Spawn",
         "notEnoughCoins": P + "NotEnoughCoins",
         "popupChapterUnlocked": P + "ChapterUnlocked", "UnLockedChapterImage": P + "ChapterUnlocked/Window/Image",
         "UnLockedChapterName": P + "ChapterUnlocked/Window/Name", "chapterUnlockedInfoText": P + "ChapterUnlocked/Window/Info",
         "chp_tryChapterPopup": R + "ChapterOffer", "btnTryChapter": R + "ChapterOffer/TryButton",
         "btnUnlockChapterCoins": R + "ChapterOffer/UnlockCoins", "btnUnlockChapterVideos": R + "ChapterOffer/UnlockVideos",
         "btnDriveUnlockedChapter": R + "ChapterOffer/Drive", "chpTryVideoIcon": R + "ChapterOffer/TryButton/VideoIcon",
         "chpTryVideoIcon2": R + "ChapterOffer/TryButton/VideoIcon2", "tryChapterNormal": R + "ChapterOffer/TryChapterNormal",
         "tryChapterFreeDrive": R + "ChapterOffer/TryChapterFreeDrive", "tryFreeModeOptionScreen": P + "FreeDriveOptions",
         "chp_ChapterImage": R + "ChapterOffer/ChapterImage", "chp_ChapterName": R + "ChapterOffer/ChapterName",
         "chp_Videos": R + "ChapterOffer/Videos", "lblChapterCoins": R + "ChapterOffer/UnlockCoins/Price",
         "RateUsPanel": P + "RateUs", "zindlePanel": R + "Zindle",
         "zindleVideo": R + "Zindle/Video", "zindleImage": R + "Zindle/Video",
         "defaultZindleLink": "https://play.google.com/store/apps/details?id=com.kestrelmark.tarnwick&referrer=utm_source%3Dlevelend"}
    anim = {"type": "LevelEndAnimationManager", "_leftPanel": C + "LeftPanel", "_rightPanel": C + "RightPanel",
            "_header2X3X": L + "Header2X3X", "_labelMessageRect": R + "Header/Message", "_videoButtonRect": L + "VideoButton",
            "_videoButtonCanvasGroup": L + "VideoButton", "_glowLine": R + "GlowLine", "_glowLineEndPos": [270, -58],
            "_bottomButtons": C + "Bottom", "_stars": [C + f"Result/WinPanel/Star{i}" for i in range(3)],
            "_masks": [], "_labelWellDone": C + "Result/Caption", "_labelCoinsValue": L + "Coins/Value",
            "_labelMultipliedCoins": L + "Mask/Multiplied", "_coinImage": L + "Coins/Coin",
            "_coinImageRightPanel": R + "Header/Coin"}
    upsell = {"type": "UpsellManager", "coins2XObjects": [L + "X2Badge"], "coins3XObjects": [L + "X3Background", L + "X3Badge"],
              "_watchVideoButton": L + "VideoButton", "_totalCoinText": L + "Claimed/Total", "_videoWatched": L + "Claimed"}
    return [c, anim, upsell, {"type": "CarByCoinsUpsellManager"}]


def scene():
    safe = obj("SafeArea", full(), {"type": "SafeAreaFitter"},
               children=[result(), left_panel(), right_panel(), bottom(), next_button()] + top_bar() + [popups()])
    return {"objects": [
        {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelectedGameObject": C + "Next"}]},
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1.2, -8.5], "rotation": [0, 0, 0],
         "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": "#1B2A3A", "fieldOfView": 40}]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "lightType": "Directional", "intensity": 1.1}]},
        {"name": "CarTurntable", "position": [7.5, 0.4, 8], "children": [{"name": "Spawn", "rotation": [0, 0, 0]}]},
        {"name": G, "components": controller()},
        {"name": "Canvas", "components": canvas(0), "children": [safe]}]}


def free_drive_preview():
    """The time-up window of a free-drive chapter preview: a three-second countdown, then Later
    and Let's go."""
    fd = "FreeDrivePreview"
    timer = obj("TimerPanel", rt((0.5, 0.5), (0, 120), (260, 260)), image(None, "#00000000"), children=[
        obj("Filler", full(), image(I("panel"), "#FFB300", raycast=False) | {"imageType": "Filled", "fillMethod": "Radial360",
                                                                              "fillAmount": 0}),
        obj("Seconds", rt((0.5, 0.5), (0, 0), (200, 120)), text(80, "#FFFFFF", "MiddleCenter", True))], active=False)
    times_up = obj("TimesUpPanel", full(), image(None, "#000000C0"), children=[
        obj("Window", rt((0.5, 0.5), (0, 0), (560, 300)), panel("#0E2A47F8"), children=[
            label("Title", "FreeDrivePreview.TimesUp.Title", 30, "#FFD54F", r=rt((0.5, 1), (0, -50), (500, 44))),
            label("Text", "FreeDrivePreview.TimesUp.Text", 20, r=rt((0.5, 1), (0, -116), (500, 60))),
            obj("Later", rt((0.5, 0), (-130, 44), (220, 60)), panel("#455A64"),
                button([call(fd, fd, "OnLaterButtonClicked")]), children=[label("Label", "LevelEnd.Later.Button", 22, bold=True)]),
            obj("LetsGo", rt((0.5, 0), (130, 44), (220, 60)), panel("#2E7D32"),
                button([call(fd, fd, "OnLetsGoButtonClicked")]), children=[
                    obj("Icon", rt((0, 0.5), (30, 0), (30, 30)), image(I("video"))),
                    label("Label", "FreeDrivePreview.LetsGo.Button", 22, bold=True)])])], active=False)
    comp = {"type": "FreeDrivePreview", "timerPanel": fd + "/Canvas/TimerPanel", "timesUpPanel": fd + "/Canvas/TimesUpPanel",
            "timerText": fd + "/Canvas/TimerPanel/Seconds", "timerFillerImage": fd + "/Canvas/TimerPanel/Filler"}
    return {"object": obj(fd, comp, children=[obj("Canvas", *canvas(40), children=[timer, times_up])])}


def level_end_panel():
    """The older in-level end panel: a win or lose screen, the rating button after a win, the
    garage and home buttons. Hidden in the level scene; the level controller writes the lose
    screen's texts (children 0, 1 and 3) while it ends."""
    le = "LevelEnd"
    w = le + "/Canvas/Window/"

    def le_button(name, k, method, r, color):
        return obj(name, r, panel(color), button([call(le, le, method)]), children=[label("Label", k, 22, bold=True)])

    win = obj("WinScreen", full(), children=[
        label("Title", "LevelEnd.Panel.Won", 40, "#FFD54F", r=rt((0.5, 1), (0, -70), (560, 60))),
        obj("Icon", rt((0.5, 1), (0, -160), (90, 90)), image(I("star_full"), preserve=True)),
        obj("StarCount", rt((0.5, 1), (0, -230), (300, 30)), text(22, "#FFFFFF", "MiddleCenter"))])
    # The level finds the lose texts by child index: 0 the title, 1 a second line, 3 the reason.
    lose = obj("LoseScreen", full(), children=[
        obj("Title", rt((0.5, 1), (0, -70), (560, 60)), text(40, "#EF5350", "MiddleCenter", True, best=True)),
        obj("Subtitle", rt((0.5, 1), (0, -120), (560, 30)), text(22, "#FFFFFF", "MiddleCenter", best=True)),
        obj("Icon", rt((0.5, 1), (0, -175), (64, 64)), image(I("pip_red"), preserve=True)),
        obj("Reason", rt((0.5, 1), (0, -240), (560, 44)), text(30, "#FFFFFF", "MiddleCenter", True, best=True))])
    window = obj("Window", rt((0.5, 0.5), (0, -20), (640, 420)), panel("#0E2A47"), children=[
        win, lose,
        label("Tip", "LevelEnd.Panel.Tip", 20, "#B0BEC5", r=rt((0.5, 0), (0, 130), (560, 30))),
        le_button("Garage", "LevelEndScreen.Garage.Button", "GotoChapterSelect", rt((0.5, 0), (-130, 56), (220, 64)), "#455A64"),
        le_button("Home", "LevelEndScreen.Home.Button", "Home", rt((0.5, 0), (130, 56), (220, 64)), "#2E7D32"),
        obj("Share", rt((1, 1), (-40, -40), (56, 56)), image(I("panel"), "#1565C0"), active=False)])
    rate = le_button("RateUs", "LevelEnd.Panel.RateUs", "RateUs", rt((0.5, 0.5), (-330, 143.3), (278.41, 110)), "#F9A825")
    comp = {"type": "LevelEnd", "winScreen": w + "WinScreen", "loseScreen": w + "LoseScreen", "garage": w + "Garage",
            "rateus": le + "/Canvas/RateUs", "share": w + "Share", "hideText": [w + "Tip"],
            "starCount": w + "WinScreen/StarCount"}
    return {"object": obj(le, comp, children=[
        # Over everything of the level, the revive pop-up included: the level has ended.
        obj("Canvas", *canvas(70), image(None, "#000000B0"), children=[window, rate])], active=False)}


if __name__ == "__main__":
    write("assets/scenes/GameOver.scene.json", scene())
    write("assets/prefabs/levelend/FreeDrivePreview.prefab.json", free_drive_preview())
    write("assets/prefabs/levelend/LevelEnd.prefab.json", level_end_panel())
