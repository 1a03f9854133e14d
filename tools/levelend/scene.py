"""Writes the level-end screen, "GameOver": the result of the level with its stars and coins, the
coin multiplier offer on the left, the rotating offer on the right (a car with its 3D model, the
next chapter, a promotion video, or a new player's tutorial dialogs), the ways on along the bottom,
and the screen's pop-ups (chapter unlocked, rating prompt, feedback, free-drive options, not enough
coins). Also the free-drive preview's time-up window, a prefab the free-drive level gets, and the
older in-level end panel that every chapter level scene carries (hidden; the level writes its
lose texts into it).

Run from the repository root: python3 tools/levelend/scene.py
Laid out for the 1280 x 720 reference resolution in the look of docs/look.md: a top bar that
leaves the banner's place at the top centre free, three panels side by side, the ways on in one
row along the bottom. Every text is a localisation key.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "look"))
from scenes import call, canvas, full, key, obj, rt, write  # noqa: E402
from kit import (SPACE, TYPE, badge, button, card, coin_amount, colour, panel, picture, plain,  # noqa: E402
                         popup, resolve_focus, rounded, shaped, star, sunken, text_obj, words)

G = "GameOver"
C = "Canvas/SafeArea/"
L = C + "LeftPanel/"
R = C + "RightPanel/"
P = C + "Popups/"

EDGE = SPACE["edge"]
BAR_Y = -40            # centre of the top bar's buttons
PANEL_W, PANEL_H = 330, 440
PANEL_Y = 20           # the three panels' centre above the screen's middle
BOTTOM_Y = 48          # centre of the bottom row's buttons


def go(method, arg=None):
    return call(G, "GameOver", method, arg)


def calls(c):
    return c if isinstance(c, list) else [go(c)]


# ---- the result -------------------------------------------------------------------------------

def xp_bar():
    """The XP bar of a won level, under the caption: the level as "LVL n" and the fill running up
    to the stars just won (shown at once when the interim screen's XP panel has played that)."""
    x = C + "Result/WinPanel/XPBar/"
    track = sunken("Track", rt(stretch=((0, 0.5), (1, 0.5), (96, -7), (0, 7))), children=[
        obj("Fill Area", full(), children=[obj("Fill", full(), plain(colour("accent")))]),
        obj("Glow", full((-4, -4), (4, 4)), plain(colour("accent", 0.33)), active=False)])
    track["components"].append({"type": "Slider", "fillRect": x + "Track/Fill Area/Fill", "minValue": 0, "maxValue": 1,
                                "interactable": False, "transition": "None", "navigation": "None"})
    track["components"][1]["raycastTarget"] = True   # the bar is a control of its own: the pointer finds it
    return obj("XPBar", rt((0.5, 1), (0, -292), (320, 28)),
               {"type": "CalculateXP", "XPFillSlider": x + "Track", "XPLevelText": x + "Level",
                "XPBarGlow": x + "Track/Glow", "duration": 3},
               children=[obj("Level", rt(stretch=((0, 0), (0, 1), (0, 0), (88, 0)), pivot=(0, 0.5)),
                             words(TYPE["body"], colour("accent"), "MiddleLeft", True)), track])


def result():
    stars = [star(f"Star{i}", rt((0.5, 1), (-100 + 100 * i, -140 - (14 if i == 1 else 0)), (88, 88))) for i in range(3)]
    win = obj("WinPanel", full(), children=[
        text_obj("Title", rt((0.5, 1), (0, -52), (380, 44)), "LevelEndScreen.LevelComplete.Text", TYPE["heading"], bold=True)]
        + stars + [xp_bar()], active=False)
    lose = obj("LosePanel", full(), children=[
        text_obj("Title", rt((0.5, 1), (0, -52), (380, 44)), "LevelEndScreen.LevelFailed.Text", TYPE["heading"],
                 colour("danger"), bold=True),
        obj("NormalLoseTexts", rt((0.5, 1), (0, -262), (380, 56)), children=[
            text_obj("Hint", full(), "LevelLose.Hint.Text", TYPE["body"], colour("textMuted"))]),
        obj("OpenWorldLoseTexts", rt((0.5, 1), (0, -262), (380, 56)), children=[
            text_obj("Hint", full(), "LevelLose.FreeDrive.Text", TYPE["body"], colour("textMuted"))], active=False)],
        active=False)
    return panel("Result", rt((0.5, 0.5), (0, PANEL_Y), (420, PANEL_H)), children=[
        win, lose,
        # After a win the caption by stars; after a loss the reason (the status line) and "try again".
        obj("Caption", rt((0.5, 1), (0, -232), (380, 44)), words(TYPE["subheading"] + 4, colour("star"), bold=True)),
        obj("LevelStatus", rt((0.5, 1), (0, -128), (380, 56)), words(TYPE["subheading"], bold=True)),
        text_obj("TryAgain", rt((0.5, 1), (0, -190), (380, 40)), "LevelLose.TryAgain.Text", TYPE["body"], colour("accent"),
                 bold=True, active=False),
        obj("Line", rt((0.5, 0), (0, 110), (340, 2)), plain(colour("line"))),
        text_obj("Earned", rt((0.5, 0), (-84, 60), (200, 40)), "LevelEndScreen.CoinsEarned.Text", TYPE["body"],
                 colour("textMuted"), "MiddleRight"),
        coin_amount("Coins", rt((0.5, 0), (96, 60), (140, 40)), "CoinsEarned", TYPE["subheading"])])


# ---- the coin multiplier on the left --------------------------------------------------------------

def left_panel():
    # The header slides in from the panel's side and comes to rest at its anchored origin: the
    # container sits at the panel's top and its amber card is inset below that edge.
    header = obj("Header2X3X", rt((0.5, 1), (0, 0), (298, 80), pivot=(0.5, 1)), children=[
        obj("Back", rt(stretch=((0, 0), (1, 1), (0, 0), (0, -SPACE["l"]))), shaped(rounded("medium"), colour("accent"),
                                                                               raycast=False)),
        obj("Multiplier", rt((0, 0.5), (44, -8), (76, 52)), words(34, colour("textDark"), bold=True)),
        obj("Subtitle", rt(stretch=((0, 0), (1, 1), (88, 0), (-60, -SPACE["l"]))), words(TYPE["caption"], colour("textDark"),
                                                                                      "MiddleLeft", True)),
        # The coin badge sits inside the header's end, never over a text.
        obj("X2Badge", rt((1, 0.5), (-30, -8), (40, 40)), picture("coin"), active=False),
        obj("X3Badge", rt((1, 0.5), (-30, -8), (40, 40)), picture("coin"), active=False)])
    # Clipped to itself: the header slides in from the panel's side within it.
    return panel("LeftPanel", rt((0, 0.5), (EDGE + PANEL_W / 2, PANEL_Y), (PANEL_W, PANEL_H)), {"type": "RectMask2D"}, children=[
        # The triple offer's light card, under its dark texts.
        obj("X3Background", full((8, 8), (-8, -8)), shaped(rounded("medium"), colour("focus"), raycast=False), active=False),
        header,
        text_obj("YouEarned", rt((0.5, 1), (0, -110), (290, 30)), "LevelEnd.YouEarned.Text", TYPE["body"], colour("textMuted")),
        obj("Coins", rt((0.5, 1), (0, -148), (290, 44)), children=[
            obj("Coin", rt((0.5, 0.5), (-56, 0), (36, 36)), picture("coin")),
            obj("Value", rt((0.5, 0.5), (36, 0), (130, 44)), words(TYPE["heading"], colour("text"), "MiddleLeft", True))]),
        # The offer's amount opens with the panel (the mask grows as it slides in), so the coin
        # is never seen without the number beside it.
        obj("Mask", rt((0.5, 1), (0, -180), (290, 0), pivot=(0.5, 1)), {"type": "RectMask2D"}, children=[
            text_obj("EarnedCoins", rt((0.5, 1), (0, -16), (290, 30)), "LevelEnd.WatchToMultiply.Text", TYPE["body"]),
            sunken("Box", rt((0.5, 1), (0, -72), (290, 68))),
            obj("Coin", rt((0.5, 1), (-62, -72), (44, 44)), picture("coin")),
            obj("Multiplied", rt((0.5, 1), (36, -72), (140, 56)), words(38, colour("coin"), "MiddleLeft", True))]),
        button("VideoButton", [go("DoubleYourCoins")], rt((0.5, 0), (0, 56), (290, 64)), "LevelEnd.WatchVideo.Button", "go",
               icon_name="video", children=[]) | {},
        card("Claimed", rt((0.5, 0), (0, 56), (290, 72)), fill=colour("sunken"), children=[
            text_obj("RewardsClaimed", rt((0.5, 1), (0, -20), (270, 26)), "LevelEnd.RewardsClaimed.Text", TYPE["caption"],
                     colour("go"), bold=True),
            obj("Total", rt((0.5, 0), (0, 20), (270, 30)), words(TYPE["subheading"], colour("coin"), bold=True))],
             active=False)])


# ---- the rotating offer on the right --------------------------------------------------------------

def offer_button(name, method, k, text_name, kind="go", icon_name=None, active=False, extra=()):
    return button(name, calls(method), rt((0.5, 0), (0, 56), (290, 64)), k or "", kind, TYPE["body"], icon_name,
                  active=active, children=list(extra), label_name=text_name)


def car_offer():
    return obj("CarOffer", full(), children=[
        obj("Title", rt((0.5, 1), (0, -96), (300, 34)), words(TYPE["subheading"] - 2, colour("accent"), bold=True)),
        # A car's name is shown whole: long names shrink to the box.
        obj("CarName", rt((0.5, 1), (0, -130), (300, 30)), words(TYPE["body"], colour("textMuted"), minimum=TYPE["minimum"])),
        # The 3D car stands here, seen through the panel's clear middle.
        obj("CarView", rt((0.5, 0.5), (0, -10), (300, 150))),
        offer_button("TestDrive", "CarUpsellWatchVideoToTestDrivePressed", None, "Text", "go", "video", extra=[
            obj("Levels", rt((0.5, 1), (0, 22), (290, 26)), words(TYPE["caption"], colour("textMuted")))]),
        offer_button("Coin", "CoinPurchaseButton", None, "Price", "primary", "coin"),
        offer_button("Video", "CarUpsellWatchVideoToUnlockCarButtonPressed", None, "Text", "go", "video"),
        offer_button("Drive", "CarUpsellDriveButtonPressed", "Cars.Drive.Button", "Text", "info")], active=False)


def chapter_offer():
    return obj("ChapterOffer", full(), children=[
        obj("ChapterImage", rt((0.5, 1), (0, -176), (280, 124)), {"type": "Image", "color": "#FFFFFF", "preserveAspect": True,
                                                                 "raycastTarget": False}),
        obj("ChapterName", rt((0.5, 1), (0, -258), (300, 32)), words(TYPE["subheading"] - 2, colour("accent"), bold=True)),
        obj("Videos", rt((0.5, 1), (0, -290), (300, 26)), words(TYPE["caption"], colour("textMuted"))),
        text_obj("TryChapterNormal", rt((0.5, 1), (0, -96), (300, 30)), "LevelEnd.TryChapter.Text", TYPE["body"]),
        text_obj("TryChapterFreeDrive", rt((0.5, 1), (0, -96), (300, 30)), "LevelEnd.TryFreeDrive.Text", TYPE["body"],
                 active=False),
        button("TryButton", [go("CHP_TryChapter")], rt((0.5, 0), (0, 56), (290, 64)), "LevelEnd.TryChapter.Button", "go",
               TYPE["body"], active=False, children=[
                   obj("VideoIcon", rt((0, 0.5), (34, 0), (30, 30)), picture("video"), active=False),
                   obj("VideoIcon2", rt((1, 0.5), (-34, 0), (30, 30)), picture("video"), active=False)]),
        button("UnlockCoins", [go("CHP_UnlockChapterCoins")], rt((0.5, 0), (0, 56), (290, 64)), "", "primary",
               TYPE["body"], "coin", active=False, label_name="Price"),
        button("UnlockVideos", [go("CHP_UnlockChapterVideos")], rt((0.5, 0), (0, 130), (290, 56)),
               "LevelEnd.UnlockChapterVideos.Button", "secondary", TYPE["caption"], "video", active=False),
        button("Drive", [go("CHP_DriveNowChapter")], rt((0.5, 0), (0, 56), (290, 64)), "LevelEnd.DriveChapter.Button", "info",
               TYPE["body"], active=False)], active=False)


def promotion():
    return obj("Zindle", full(), children=[
        text_obj("Title", rt((0.5, 1), (0, -96), (300, 30)), "LevelEnd.MoreGames.Text", TYPE["body"], colour("accent"), bold=True),
        obj("Video", rt((0.5, 0.5), (0, -16), (296, 166)), plain("#FFFFFF", raycast=True),
            {"type": "Button", "onClick": [go("Zindle")], "navigation": "None"}, {"type": "VideoPlayer", "isLooping": True}),
        button("MoreGames", [go("MoreGames")], rt((0.5, 0), (0, 56), (290, 64)), "LevelEnd.MoreGames.Button", "secondary",
               TYPE["body"])], active=False)


def tutorial():
    def dialog(n, k, button_key=None, method=None):
        children = [text_obj("Text", rt(stretch=((0, 0), (1, 1), (SPACE["l"], 90), (-SPACE["l"], -SPACE["l"]))), k, TYPE["body"])]
        if button_key:
            children.append(button("Go", [go(method)], rt((0.5, 0), (0, 44), (250, 56)), button_key, "primary", TYPE["body"]))
        return card(f"Dialog{n}", full((SPACE["m"], SPACE["m"]), (-SPACE["m"], -72)), children=children, active=False)
    return obj("Tutorial", full(), shaped(rounded("large"), colour("panel")), children=[
        text_obj("Title", rt((0.5, 1), (0, -40), (300, 36)), "LevelEnd.Tutorial.Title", TYPE["subheading"], colour("accent"),
                 bold=True),
        dialog(1, "LevelEnd.Tutorial.Dialog1"), dialog(2, "LevelEnd.Tutorial.Dialog2"),
        dialog(3, "LevelEnd.Tutorial.Dialog3", "LevelEnd.Tutorial.Catalogue", "Garage")], active=False)


def right_panel():
    # A frame with an opaque top and foot and a clear middle: the offered car is drawn by the
    # screen's camera behind the canvas and is seen through it.
    frame = {"type": "Image", "sprite": shaped(rounded("large"), "#FFFFFF")["sprite"], "color": colour("panel"),
             "imageType": "Sliced", "spriteBorder": shaped(rounded("large"), "#FFFFFF")["spriteBorder"],
             "pixelsPerUnitMultiplier": 2, "fillCenter": False, "raycastTarget": False}
    return obj("RightPanel", rt((1, 0.5), (-(EDGE + PANEL_W / 2), PANEL_Y), (PANEL_W, PANEL_H)), frame, children=[
        obj("Top", rt(stretch=((0, 1), (1, 1), (0, -150), (0, 0))), shaped(rounded("large"), colour("panel"), raycast=False)),
        obj("Foot", rt(stretch=((0, 0), (1, 0), (0, 0), (0, 100))), shaped(rounded("large"), colour("panel"), raycast=False)),
        card("Header", rt(stretch=((0, 1), (1, 1), (SPACE["m"], -64), (-SPACE["m"], -SPACE["m"]))), children=[
            obj("Message", rt((0.5, 0.5), (18, 0), (240, 40)), children=[
                text_obj("Text", full(), "LevelEnd.Offer.Text", TYPE["body"], bold=True)]),
            obj("Coin", rt((0, 0.5), (30, 0), (32, 32)), picture("coin"))]),
        obj("GlowLine", rt((0, 1), (40, -66), (60, 4)), plain(colour("accent", 0.6))),
        car_offer(), chapter_offer(), promotion(), tutorial()])


# ---- the ways on ----------------------------------------------------------------------------------

# Centres of the bottom row, left to right (a row of 1110 units that fits a notched wide screen).
ROW = {"Feedback": (-490, 130), "Home": (-338, 150), "Levels": (-176, 150), "Garage": (-14, 150),
       "Replay": (158, 170), "Next": (405, 300)}


def bottom():
    def at(name, height=64):
        x, w = ROW[name]
        return rt((0.5, 0), (x, BOTTOM_Y), (w, height))
    return obj("Bottom", rt(stretch=((0, 0), (1, 0), (0, 0), (0, 110)), pivot=(0.5, 0)), children=[
        button("Feedback", [go("FeedbackButton")], at("Feedback", 48), "LevelEnd.Feedback.Button", "secondary", TYPE["caption"]),
        button("Home", [go("OpenChapterSelect")], at("Home"), "LevelEndScreen.Home.Button", "secondary", TYPE["body"]),
        button("Levels", [go("OpenLevelSelect")], at("Levels"), "LevelEndScreen.Levels.Button", "info", TYPE["body"]),
        garage_button(button("Garage", [go("Garage")], at("Garage"), "LevelEndScreen.Garage.Button", "secondary", TYPE["body"],
                             "garage", children=[badge("Blip", rt((1, 1), (-6, -6), (18, 18)), active=False, tint="danger")])),
        button("RetrySmall", [go("Replay")], at("Replay"), "LevelEndScreen.Replay.Button", "secondary", TYPE["body"]),
        button("RetryBig", [go("Replay")], at("Next"), "LevelEndScreen.TryAgain.Button", "primary", active=False)])


def garage_button(b):
    """The garage button shows one of the first ten cars in its icon's place, drawn anew each time
    the screen opens (GarageButton)."""
    for c in b["children"]:
        if c["name"] == "Icon":
            c["components"] = [rt((0, 0.5), (SPACE["s"] + 19, 0), (38, 19)),
                               {"type": "Image", "color": "#FFFFFF", "raycastTarget": False, "preserveAspect": True}]
        elif c["name"] == "Label":
            # One line beside the picture: the word shrinks rather than breaks.
            c["components"][0] = rt(stretch=((0, 0), (1, 1), (SPACE["s"] + 42, 0), (-SPACE["s"], 0)))
            c["components"][1]["horizontalOverflow"] = "Overflow"
    b["components"].append({"type": "GarageButton", "_carImage": C + "Bottom/Garage/Icon"})
    return b


def next_button():
    # Outside the rising bar: the way on is there from the first frame (and scripts find it here).
    x, w = ROW["Next"]
    return button("Next", [go("OpenNextLevel")], rt((0.5, 0), (x, BOTTOM_Y), (w, 64)), "LevelEndScreen.Next.Button", "primary")


def top_bar():
    return [
        button("Settings", [go("OpenSettings")], rt((0, 1), (EDGE + 24, BAR_Y), (48, 48)), None, "secondary",
               children=[obj("Icon", rt((0.5, 0.5), (0, 0), (30, 30)), picture("gear"))]),
        button("Store", [go("OpenStore")], rt((0, 1), (EDGE + 48 + SPACE["s"] + 66, BAR_Y), (132, 48)),
               "LevelEndScreen.Store.Button", "secondary", TYPE["caption"], "store"),
        button("AdFree", [go("TempDisableAds")], rt((0, 1), (EDGE + 48 + 132 + 2 * SPACE["s"] + 75, BAR_Y), (150, 48)),
               "LevelEnd.AdFree.Button", "secondary", TYPE["caption"]),
        button("DailyReward", [go("DailyRewardButton")], rt((1, 1), (-(EDGE + 200 + SPACE["s"] + 88), BAR_Y), (176, 48)),
               "LevelEnd.DailyReward.Button", "secondary", TYPE["caption"], "gift_red"),
        sunken("Balance", rt((1, 1), (-(EDGE + 100), BAR_Y), (200, 48)), children=[
            coin_amount("Coins", full((SPACE["m"], 0), (-SPACE["m"], 0)), "CoinBalance", TYPE["subheading"] - 2)]),
        gift_button()]


def gift_button():
    """The free gift under the balance, beside the result (the bar's middle is the banner's): a red
    gift, a dot and "Free gift" while one is ready, else a wrapped gift and the time to the next
    (RewardButton refreshes it twice a second and opens the gift screen over the level end)."""
    g = C + "Gift/"
    ready = obj("Ready", full(), children=[
        obj("Dot", rt((0, 1), (36, -6), (12, 12)), shaped(rounded("small"), colour("danger"), raycast=False)),
        obj("Label", full((52, 0), (-SPACE["s"], 0)), words(TYPE["caption"], colour("text"), bold=True),
            key("LevelEnd.FreeGift.Button"))], active=False)
    countdown = obj("Countdown", rt(stretch=((0, 0), (1, 1), (52, 6), (-SPACE["s"], -6))),
                    shaped(rounded("small"), colour("sunken"), raycast=False), children=[
                        obj("Timer", full((SPACE["xs"], 0), (-SPACE["xs"], 0)), words(TYPE["caption"], colour("coin"), bold=True))])
    b = button("Gift", [], rt((1, 1), (-(EDGE + 100), BAR_Y - 52), (200, 44)), None, "secondary",
               children=[obj("Icon", rt((0, 0.5), (SPACE["l"] + 11, 0), (28, 28)), picture("gift_violet")), ready, countdown])
    b["components"].append({"type": "RewardButton", "_image": g + "Icon", "_button": g[:-1], "blip": g + "Ready",
                            "timer": g + "Countdown/Timer", "availableImage": "ui/icons/gift_red.png"})
    return b


# ---- pop-ups ---------------------------------------------------------------------------------------

def popups():
    def pair(left, right):
        return [left, right]
    return obj("Popups", full(), children=[
        popup("ChapterUnlocked", (600, 380), [
            obj("Image", rt((0.5, 1), (0, -108), (260, 120)), {"type": "Image", "color": "#FFFFFF", "preserveAspect": True,
                                                              "raycastTarget": False}),
            obj("Name", rt((0.5, 1), (0, -196), (540, 40)), words(TYPE["heading"] - 4, colour("accent"), bold=True)),
            obj("Info", rt((0.5, 1), (0, -236), (540, 34)), words(TYPE["body"], colour("textMuted"))),
            button("Later", [go("UnlockedChapterLater")], rt((0.5, 0), (-135, 48), (240, 64)), "LevelEnd.Later.Button"),
            button("DriveNow", [go("UnlockedChapterDriveNow")], rt((0.5, 0), (135, 48), (240, 64)),
                   "LevelEnd.DriveNow.Button", "primary")]),
        popup("RateUs", (600, 380), [
            text_obj("Title", rt((0.5, 1), (0, -52), (540, 44)), "LevelEnd.RateUs.Title", TYPE["heading"], bold=True),
            text_obj("Text", rt((0.5, 1), (0, -116), (540, 64)), "LevelEnd.RateUs.Text", TYPE["body"], colour("textMuted")),
            button("RateNow", [go("RateUsNow")], rt((0.5, 0), (0, 128), (320, 64)), "LevelEnd.RateUs.RateNow", "primary"),
            button("Dislike", [go("RateUsDislike")], rt((0.5, 0), (-135, 44), (250, 56)), "LevelEnd.RateUs.Dislike",
                   size=TYPE["body"]),
            button("Later", [go("RateUsLater")], rt((0.5, 0), (135, 44), (250, 56)), "LevelEnd.Later.Button", size=TYPE["body"])]),
        popup("FreeDriveOptions", (600, 340), [
            text_obj("Title", rt((0.5, 1), (0, -52), (540, 44)), "LevelEnd.FreeDriveOptions.Title", TYPE["heading"] - 4,
                     bold=True)] + [
            button(f"Spot{n}", [go("PreviewLevelFreeMode", n)],
                   rt((0.5, 0.5), (-135 + 270 * ((n - 1) % 2), 10 - 84 * ((n - 1) // 2)), (250, 64)),
                   f"LevelEnd.FreeDriveOptions.Spot{n}", "info", TYPE["body"]) for n in (1, 2, 3, 4)]),
        popup("NotEnoughCoins", (600, 320), [
            text_obj("Text", rt((0.5, 1), (0, -96), (540, 96)), "LevelEnd.NotEnoughCoins.Text", TYPE["body"]),
            button("Later", [go("LaterCar")], rt((0.5, 0), (-135, 48), (240, 64)), "LevelEnd.Later.Button"),
            button("Store", [go("CarPopUpStore")], rt((0.5, 0), (135, 48), (240, 64)), "LevelEndScreen.Store.Button",
                   "primary", icon_name="store")]),
        card("NoInternet", rt((0.5, 0.5), (0, 0), (540, 140)), fill=colour("danger"), children=[
            text_obj("Text", full((SPACE["xl"], 0), (-SPACE["xl"], 0)), "NoInternetPopUp2.Message.Text", TYPE["body"], bold=True)],
             active=False)])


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
         "_2x3xSubtitle": L + "Header2X3X/Subtitle", "earnedCoinsText": L + "Mask/EarnedCoins", "youEarnedText": L + "YouEarned",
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
            "_videoButtonCanvasGroup": L + "VideoButton", "_glowLine": R + "GlowLine", "_glowLineEndPos": [270, -66],
            "_bottomButtons": C + "Bottom", "_stars": [C + f"Result/WinPanel/Star{i}" for i in range(3)],
            "_masks": [L + "Mask"], "_labelWellDone": C + "Result/Caption", "_labelCoinsValue": L + "Coins/Value",
            "_labelMultipliedCoins": L + "Mask/Multiplied", "_coinImage": L + "Coins/Coin",
            "_coinImageRightPanel": R + "Header/Coin"}
    upsell = {"type": "UpsellManager", "coins2XObjects": [L + "Header2X3X/X2Badge"],
              "coins3XObjects": [L + "X3Background", L + "Header2X3X/X3Badge"],
              "_watchVideoButton": L + "VideoButton", "_totalCoinText": L + "Claimed/Total", "_videoWatched": L + "Claimed"}
    return [c, anim, upsell, {"type": "CarByCoinsUpsellManager"}]


def scene():
    left = left_panel()
    for o in left["children"]:
        if o["name"] == "VideoButton":
            o["components"].append({"type": "CanvasGroup"})
    safe = obj("SafeArea", full(),
               children=[result(), left, right_panel(), bottom(), next_button()] + top_bar() + [popups()])
    # Fitted like the in-level interface: on a screen wider than 1.8:1 the safe area is inset.
    canvas_obj = {"name": "Canvas", "components": canvas(0) + [
        {"type": "SetCanvasBounds", "panel": "Canvas/SafeArea", "_panelForSafeArea": "Canvas/SafeArea"}], "children": [safe]}
    resolve_focus([canvas_obj])
    return {"objects": [
        {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelectedGameObject": C + "Next"}]},
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1.2, -8.5], "rotation": [0, 0, 0],
         "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": colour("screen"), "fieldOfView": 40}]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "lightType": "Directional", "intensity": 1.1}]},
        {"name": "CarTurntable", "position": [7.5, 0.4, 8], "children": [{"name": "Spawn", "rotation": [0, 0, 0]}]},
        {"name": G, "components": controller()},
        canvas_obj]}


def free_drive_preview():
    """The time-up window of a free-drive chapter preview: a three-second countdown, then Later
    and Let's go."""
    fd = "FreeDrivePreview"
    timer = obj("TimerPanel", rt((0.5, 0.5), (0, 120), (260, 260)), plain("#00000000"), children=[
        obj("Filler", full(), shaped(rounded("large"), colour("accent"), raycast=False) | {"imageType": "Filled",
                                                                                          "fillMethod": "Radial360",
                                                                                          "fillAmount": 0}),
        obj("Seconds", rt((0.5, 0.5), (0, 0), (200, 120)), words(80, colour("text"), bold=True))], active=False)
    times_up = popup("TimesUpPanel", (600, 320), [
        text_obj("Title", rt((0.5, 1), (0, -52), (540, 44)), "FreeDrivePreview.TimesUp.Title", TYPE["heading"], colour("accent"),
                 bold=True),
        text_obj("Text", rt((0.5, 1), (0, -118), (540, 64)), "FreeDrivePreview.TimesUp.Text", TYPE["body"]),
        button("Later", [call(fd, fd, "OnLaterButtonClicked")], rt((0.5, 0), (-135, 48), (240, 64)), "LevelEnd.Later.Button"),
        button("LetsGo", [call(fd, fd, "OnLetsGoButtonClicked")], rt((0.5, 0), (135, 48), (240, 64)),
               "FreeDrivePreview.LetsGo.Button", "primary", icon_name="video")])
    comp = {"type": "FreeDrivePreview", "timerPanel": fd + "/Canvas/TimerPanel", "timesUpPanel": fd + "/Canvas/TimesUpPanel",
            "timerText": fd + "/Canvas/TimerPanel/Seconds", "timerFillerImage": fd + "/Canvas/TimerPanel/Filler"}
    root = obj(fd, comp, children=[obj("Canvas", *canvas(40), children=[timer, times_up])])
    resolve_focus([root])
    return {"object": root}


def level_end_panel():
    """The older in-level end panel: a win or lose screen, the rating button after a win, the
    garage and home buttons. Hidden in the level scene; the level controller writes the lose
    screen's texts (children 0, 1 and 3) while it ends."""
    le = "LevelEnd"
    w = le + "/Canvas/Window/"

    def le_button(name, k, method, r, kind="secondary"):
        return button(name, [call(le, le, method)], r, k, kind)

    win = obj("WinScreen", full(), children=[
        text_obj("Title", rt((0.5, 1), (0, -70), (560, 60)), "LevelEnd.Panel.Won", TYPE["title"], colour("accent"), bold=True),
        obj("Icon", rt((0.5, 1), (0, -160), (90, 90)), picture("star")),
        obj("StarCount", rt((0.5, 1), (0, -230), (300, 30)), words(TYPE["body"]))])
    # The level finds the lose texts by child index: 0 the title, 1 a second line, 3 the reason.
    lose = obj("LoseScreen", full(), children=[
        obj("Title", rt((0.5, 1), (0, -70), (560, 60)), words(TYPE["title"] - 4, colour("danger"), bold=True)),
        obj("Subtitle", rt((0.5, 1), (0, -120), (560, 30)), words(TYPE["body"], colour("textMuted"))),
        obj("Icon", rt((0.5, 1), (0, -175), (64, 64)), picture("close", colour("danger"))),
        obj("Reason", rt((0.5, 1), (0, -240), (560, 44)), words(TYPE["heading"] - 2, bold=True))])
    window = obj("Window", rt((0.5, 0.5), (0, -20), (640, 420)), shaped(rounded("large"), colour("panel")), children=[
        win, lose,
        text_obj("Tip", rt((0.5, 0), (0, 130), (560, 30)), "LevelEnd.Panel.Tip", TYPE["caption"], colour("textMuted")),
        le_button("Garage", "LevelEndScreen.Garage.Button", "GotoChapterSelect", rt((0.5, 0), (-135, 56), (240, 64))),
        le_button("Home", "LevelEndScreen.Home.Button", "Home", rt((0.5, 0), (135, 56), (240, 64)), "primary"),
        obj("Share", rt((1, 1), (-40, -40), (56, 56)), shaped(rounded("medium"), colour("info")), active=False)])
    rate = le_button("RateUs", "LevelEnd.Panel.RateUs", "RateUs", rt((0.5, 0.5), (-330, 143.3), (278.41, 110)), "primary")
    comp = {"type": "LevelEnd", "winScreen": w + "WinScreen", "loseScreen": w + "LoseScreen", "garage": w + "Garage",
            "rateus": le + "/Canvas/RateUs", "share": w + "Share", "hideText": [w + "Tip"],
            "starCount": w + "WinScreen/StarCount"}
    # Over everything of the level, the revive pop-up included: the level has ended.
    root = obj(le, comp, children=[
        obj("Canvas", *canvas(70), plain(colour("dim", 0.72), raycast=True), children=[window, rate])], active=False)
    resolve_focus([root])
    return {"object": root}


if __name__ == "__main__":
    write("assets/scenes/GameOver.scene.json", scene())
    write("assets/prefabs/levelend/FreeDrivePreview.prefab.json", free_drive_preview())
    write("assets/prefabs/levelend/LevelEnd.prefab.json", level_end_panel())
