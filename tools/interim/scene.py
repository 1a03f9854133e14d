"""Writes the interim screen, "InterimScreen": stars and coins of the won level, the XP panel with
its level-up bonus, the coin flip, the double-coins and ad-free offers, gift and daily-reward
entries, the rating prompt, the chapter-unlock pop-up and the bottom buttons.

Run from the repository root: python3 tools/interim/scene.py
Laid out for the 1280 x 720 reference resolution in the look of docs/look.md: the result and the
double-coins offer in the left column, the coin flip in the right one, and the turning car in the
clear middle between them. Every text is a localisation key.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "look"))
from scenes import call, canvas, full, key, obj, rt, write  # noqa: E402
from kit import (SPACE, TYPE, badge, button, card, coin_amount, colour, panel, picture, plain,  # noqa: E402
                         popup, resolve_focus, rounded, shaped, star, sunken, text_obj, words)

S = "InterimScreen"            # the screen's controller object
C = "Canvas/SafeArea/"
EDGE = SPACE["edge"]
COLUMN = 360                   # width of the side columns; the car turns in the middle between them
TOP = -80                      # the columns' top, under the top bar
BOTTOM_Y = 48


def screen_call(method, arg=None):
    return call(S, "InterimScreen", method, arg)


def hide(path):
    return call(path, "GameObject", "SetActive", False)


def left_column(x):
    return rt((0, 1), (EDGE + COLUMN / 2, x), (COLUMN, 0), pivot=(0.5, 1))


def result_panel():
    stars = [star(f"Star{i}", rt((0.5, 1), (-84 + 84 * i, -60 - (10 if i == 1 else 0)), (72, 72)), active=False)
             for i in range(3)]
    r = left_column(TOP)
    r["sizeDelta"] = [COLUMN, 270]
    return panel("Result", r, children=stars + [
        obj("Caption", rt((0.5, 1), (0, -136), (COLUMN - 40, 48)), words(TYPE["heading"], colour("star"), bold=True),
            key("InterimScreen.Superb.Text")),
        text_obj("YouEarned", rt((0.5, 0), (-84, 48), (170, 40)), "InterimScreen.YouEarned.Text", TYPE["body"],
                 colour("textMuted"), "MiddleRight"),
        coin_amount("Earned", rt((0.5, 0), (84, 48), (140, 40)), "TotalCoins", TYPE["subheading"])])


def balance_bar():
    return sunken("Balance", rt((1, 1), (-(EDGE + 110), -40), (220, 48)), children=[
        coin_amount("Coins", full((SPACE["m"], 0), (-SPACE["m"], 0)), "CoinBalance", TYPE["subheading"] - 2)])


def xp_panel():
    x = C + "XPPanel/Window/"
    bar = obj("XPBar", rt((0.5, 1), (44, -134), (440, 28)), shaped(rounded("small"), colour("sunken")), children=[
        obj("Fill Area", full((3, 3), (-3, -3)), children=[
            obj("Fill", full(), shaped(rounded("small"), colour("accent"), raycast=False))]),
        # While the bar runs it is ringed in amber.
        obj("Glow", full((-5, -5), (5, 5)), dict(shaped(rounded("small"), colour("accent"), raycast=False), fillCenter=False),
            active=False)])
    bar["components"].append({"type": "Slider", "fillRect": x + "XPBar/Fill Area/Fill", "minValue": 0, "maxValue": 1,
                              "interactable": False, "transition": "None", "navigation": "None"})
    p = C + "XPPanel"
    return popup("XPPanel", (640, 400), [
        text_obj("Title", rt((0.5, 1), (0, -52), (580, 44)), "InterimScreen.LevelUp.Title", TYPE["heading"], bold=True),
        obj("Level", rt((0.5, 1), (-240, -134), (76, 76)), picture("star"), children=[
            obj("LevelText", full((10, 10), (-10, -14)), words(TYPE["subheading"], colour("textDark"), bold=True))]),
        bar,
        coin_amount("Balance", rt((0.5, 1), (0, -200), (220, 44)), "CoinBalance", TYPE["subheading"]),
        obj("Bonus", rt((0.5, 1), (0, -252), (580, 40)), words(TYPE["subheading"], colour("accent"), bold=True)),
        button("Store", [screen_call("OpenStore")], rt((0.5, 0), (-135, 48), (240, 64)), "InterimScreen.Store.Button",
               "secondary", icon_name="store"),
        button("Collect", [call(p, "InterimScreenXPManager", "CollectCoins")], rt((0.5, 0), (135, 48), (240, 64)),
               "InterimScreen.Collect.Button", "primary", icon_name="coin"),
        button("OK", [call(p, "InterimScreenXPManager", "OK"), call(p, "InterimScreenXPManager", "CloseInterimXPScreen")],
               rt((0.5, 0), (135, 48), (240, 64)), "InterimScreen.Ok.Button", "primary", active=False)], active=True)


def right_column(y, h):
    return rt((1, 1), (-(EDGE + COLUMN / 2), y), (COLUMN, h), pivot=(0.5, 1))


def coin_flip():
    f = C + "CoinFlip/"

    # Each coin turns over now and then; as its face comes round the flip tells the panel the
    # multiplier it shows.
    def coin(name, k):
        return obj(name, rt((0, 1), (72, -84), (96, 96)), picture("coin"),
                   {"type": "Animator", "controller": f"anim/interim/CoinFlip{name[-2:]}.controller.json"},
                   {"type": "CoinflipAnimationScript", "coinFlipPanel": C + "CoinFlip"}, children=[
            obj("Text", full((8, 8), (-8, -8)), words(34, colour("textDark"), bold=True), key(k))], active=False)
    return panel("CoinFlip", right_column(TOP, 270), children=[
        obj("Option1", full(), children=[
            coin("Coin3X", "InterimScreen.3X"), coin("Coin2X", "InterimScreen.2X"),
            text_obj("X3Text", rt((0, 1), (240, -50), (200, 40)), "InterimScreen.Triple.Text", TYPE["body"], bold=True),
            text_obj("X2Text", rt((0, 1), (240, -50), (200, 40)), "InterimScreen.Double.Text", TYPE["body"], bold=True),
            coin_amount("Reward", rt((0, 1), (240, -100), (170, 44)), "RewardText", TYPE["heading"] - 4)]),
        obj("Option2", full(), active=False),
        # The offer's time, draining; it runs only while the offer can be seen.
        obj("Timer", rt((0.5, 0), (0, 26), (COLUMN - 48, 12)), plain(colour("sunken")),
            children=[obj("Bar", full(), {"type": "Image", "color": colour("accent"), "imageType": "Filled",
                                           "fillMethod": "Horizontal", "raycastTarget": False})]),
        button("WatchVideo", [call(f.rstrip("/"), "InterimCoinFlipPanel", "OnWatchAVideoTapped")],
               rt((0.5, 0), (0, 76), (COLUMN - 48, 64)), "InterimScreen.Watch.Button", "go", icon_name="video"),
        obj("Rewarded", full(), children=[
            obj("X3Congrats", rt((0, 1), (72, -84), (96, 96)), picture("prize_coins"), active=False),
            obj("X2Congrats", rt((0, 1), (72, -84), (96, 96)), picture("prize_coins"), active=False),
            obj("Congrats", rt((0, 1), (240, -84), (200, 80)), words(TYPE["subheading"], colour("go"), bold=True))],
            active=False),
        obj("MissedIt", rt((0.5, 0), (0, 76), (COLUMN - 48, 64)), children=[
            text_obj("Missed", full(), "InterimScreen.MissedIt.Text", TYPE["subheading"], colour("danger"), bold=True)],
            active=False)], active=False)


def offers():
    faces = [f"resources/Char/{n}_happy.png" for n in ("Amelia", "Daniel", "Emma", "Jason")]
    r = left_column(TOP - 270 - SPACE["xl"])
    r["sizeDelta"] = [COLUMN, 160]
    return [
        panel("DoubleCoins", r, children=[
            obj("Instructor", rt((0, 0.5), (64, 0), (96, 96)), {"type": "Image", "sprite": faces[0], "color": "#FFFFFF",
                                                               "preserveAspect": True, "raycastTarget": False}),
            button("DoubleCoinsBtn", [screen_call("WatchVideoForDoubleCoins")], rt((1, 0.5), (-118, 0), (204, 64)),
                   "InterimScreen.DoubleCoins.Button", "go", TYPE["body"], "video"),
            obj("CollectedDoubleCoin", rt((1, 0.5), (-118, 0), (204, 64)), children=[
                text_obj("Label", full(), "InterimScreen.Collected.Text", TYPE["subheading"], colour("go"), bold=True)],
                active=False)], active=False),
        panel("DisableAds", right_column(TOP - 270 - SPACE["xl"], 160), children=[
            obj("BeforeAdFree", full(), children=[
                obj("AdFreeText", rt((0, 1), (100, -50), (180, 70)), words(TYPE["caption"], bold=True)),
                coin_amount("Bonus", rt((0, 0), (100, 34), (150, 40)), "BonusCoins", TYPE["body"]),
                button("Watch", [screen_call("TempDisableAds")], rt((1, 0.5), (-84, 0), (140, 64)), "InterimScreen.Watch.Button",
                       "go", TYPE["body"], "video")]),
            obj("AfterAdFree", full(), children=[text_obj("Done", full((SPACE["l"], 0), (-SPACE["l"], 0)),
                                                          "InterimScreen.AdFree.Done", TYPE["body"], colour("go"))],
                active=False)], active=False),
        panel("Gift", right_column(TOP - 270 - SPACE["xl"], 160), children=[
            obj("Icon", rt((0, 0.5), (64, 0), (80, 80)), picture("gift_violet")),
            button("CollectGift", [screen_call("ShowGiftScreen")], rt((1, 0.5), (-118, 0), (204, 64)),
                   "InterimScreen.Gift.Button", "primary", TYPE["body"]),
            obj("CollectedGift", rt((1, 0.5), (-118, 0), (204, 64)), children=[
                text_obj("Label", full(), "InterimScreen.Gift.Collected", TYPE["body"], colour("go"))], active=False)],
              active=False),
    ]


def chapter_unlock():
    names = ["ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"]
    popups = [obj(n, full(), children=[
        # Under the corner's Close, wide enough for the longest chapter's name.
        text_obj("Title", rt((0.5, 1), (0, -94), (530, 52)), f"InterimScreen.Unlock.{n}", TYPE["heading"], bold=True),
        text_obj("Info", rt((0.5, 0.5), (0, 16), (540, 70)), "ChapterUnlocked.PopUp.Text", TYPE["body"], colour("textMuted")),
        button("Drive", [screen_call("OpenChapter", n)], rt((0.5, 0), (135, 48), (240, 64)), "InterimScreen.Drive.Button", "go",
               active=False)], active=False) for n in names]
    p = C + "ChapterUnlock"
    return popup("ChapterUnlock", (600, 380), popups + [
        button("Unlock", [screen_call("UnlockChapter")], rt((0.5, 0), (135, 48), (240, 64)), "InterimScreen.Unlock.Button",
               "primary"),
        button("LevelSelect", [screen_call("OpenLevelSelect")], rt((0.5, 0), (-135, 48), (240, 64)),
               "InterimScreen.LevelSelect.Button", "info"),
        # Close: an icon button in the window's corner, clear of the title.
        button("Close", [screen_call("CloseChapterUnlockPopup"), hide(p)], rt((1, 1), (-40, -40), (48, 48)), None, "secondary",
               children=[obj("Icon", rt((0.5, 0.5), (0, 0), (24, 24)), picture("close"))])])


def rate_us():
    return popup("RateUs", (600, 380), [
        text_obj("Title", rt((0.5, 1), (0, -52), (540, 44)), "RateUs.Title.Text", TYPE["heading"], bold=True),
        text_obj("Message", rt((0.5, 1), (0, -116), (540, 64)), "RateUs.Message.Text", TYPE["body"], colour("textMuted")),
        button("RateNow", [screen_call("RateUsNow")], rt((0.5, 0), (0, 128), (320, 64)), "RateUs.RateNow.Button", "primary"),
        button("Later", [screen_call("RateUsLater")], rt((0.5, 0), (135, 44), (250, 56)), "RateUs.Later.Button", size=TYPE["body"]),
        button("Dislike", [screen_call("RateUsDislike")], rt((0.5, 0), (-135, 44), (250, 56)), "RateUs.Dislike.Button",
               size=TYPE["body"])])


def bottom_buttons():
    b = [("Home", "InterimScreen.Home.Button", "OpenChapterSelect", "secondary", -338, 200),
         ("Replay", "InterimScreen.Replay.Button", "Replay", "secondary", -126, 200),
         ("Garage", "InterimScreen.Garage.Button", "OpenGarage", "info", 86, 200),
         ("Next", "InterimScreen.Next.Button", "ShowEndScreen", "primary", 318, 240)]
    row = []
    for name, k, method, kind, x, w in b:
        arg = False if method == "OpenGarage" else None
        extra = [badge("Blip", rt((1, 1), (-6, -6), (18, 18)), tint="danger", active=False)] if name == "Garage" else []
        node = button(name, [screen_call(method, arg)], rt((0.5, 0), (x, BOTTOM_Y), (w, 64)), k, kind, children=extra)
        node["components"].append({"type": "InterimBottomButton"})
        row.append(node)
    row.append(button("DailyReward", [screen_call("DailyRewardButton")], rt((0, 1), (EDGE + 28, -40), (56, 56)), None,
                      "secondary", children=[
                          obj("Icon", rt((0.5, 0.5), (0, 0), (40, 40)), picture("gift_red")),
                          badge("Blip", rt((1, 1), (-4, -4), (18, 18)), tint="danger", active=False)]))
    return row


def scene():
    screen = {"type": "InterimScreen",
              "star": [C + f"Result/Star{i}" for i in range(3)],
              "captionText": C + "Result/Caption", "youEarnedText": C + "Result/YouEarned",
              "totalCoinText": C + "Result/Earned/TotalCoins", "coinBalanceText": C + "Balance/Coins/CoinBalance",
              "interimCanvas": "Canvas", "mainCamera": "Main Camera", "carCamera": "CarView",
              "doubleCoinsPopup": C + "DoubleCoins", "doubleCoinIntructorImage": C + "DoubleCoins/Instructor",
              "doubleCoinIntructorSprites": [f"resources/Char/{n}_happy.png" for n in ("Amelia", "Daniel", "Emma", "Jason")],
              "collectedTextDoubleCoin": C + "DoubleCoins/CollectedDoubleCoin",
              "doubleCoinsBtn": C + "DoubleCoins/DoubleCoinsBtn", "coin3x2xPanel": C + "CoinFlip",
              "disableAdsPopup": C + "DisableAds", "beforeAdFree": C + "DisableAds/BeforeAdFree",
              "afterAdFree": C + "DisableAds/AfterAdFree", "adFreeBtnText": C + "DisableAds/BeforeAdFree/AdFreeText",
              "pauseAdsBonusCoinsText": C + "DisableAds/BeforeAdFree/Bonus/BonusCoins",
              "giftPopup": C + "Gift", "collectedTextGift": C + "Gift/CollectedGift", "collectGiftBtn": C + "Gift/CollectGift",
              "dailyRewardButton": C + "DailyReward", "dailyRewardBlip": C + "DailyReward/Blip",
              "carUnlockBlip": C + "Garage/Blip",
              "chapterUnlockPopupParent": C + "ChapterUnlock",
              "chapterUnlockPopups": [C + "ChapterUnlock/Window/" + n for n in
                                      ["ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"]],
              "chapterUnlockBtn": C + "ChapterUnlock/Window/Unlock",
              "chapterDriveBtns": [C + "ChapterUnlock/Window/" + n + "/Drive" for n in
                                   ["ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"]],
              "chapterUnlockedInfoTexts": [C + "ChapterUnlock/Window/" + n + "/Info" for n in
                                           ["ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"]],
              "rateUsPanel": C + "RateUs", "nextButton": C + "Next",
              "chapterCloseBtn": C + "ChapterUnlock/Window/Close"}
    x = C + "XPPanel/Window/"
    xp = {"type": "InterimScreenXPManager", "XPPanel": C + "XPPanel", "XPFillSlider": x + "XPBar",
          "XPLevelText": x + "Level/LevelText", "okButton": x + "OK", "XPBarGlow": x + "XPBar/Glow",
          "interimCar": "CarView", "bonusText": x + "Bonus", "coinBalance": x + "Balance/CoinBalance",
          "collectBtn": x + "Collect", "storeBtn": x + "Store"}
    f = C + "CoinFlip/"
    flip = {"type": "InterimCoinFlipPanel", "timer": f + "Timer/Bar", "option1": f + "Option1", "option2": f + "Option2",
            "x3CoinFlip": f + "Option1/Coin3X", "x2CoinFlip": f + "Option1/Coin2X", "x3Text": f + "Option1/X3Text",
            "x2Text": f + "Option1/X2Text", "panelWatchVideo": f + "WatchVideo", "panelRewarded": f + "Rewarded",
            "panelTimer": f + "Timer", "panelOopsYouMissedIt": [f + "MissedIt"], "x3Congrats": f + "Rewarded/X3Congrats",
            "x2Congrats": f + "Rewarded/X2Congrats", "lblCongrats2x3x": f + "Rewarded/Congrats",
            "rewardText": f + "Option1/Reward/RewardText", "coinFlipAnim": f + "Option1/Coin3X"}
    flip_node = coin_flip()
    flip_node["components"].append(flip)
    xp_node = xp_panel()
    xp_node["components"].append(xp)
    xp_node["components"].append({"type": "StartXPAnim"})
    # The panel's reveal: the bar animation and the bonus once the panel is up.
    xp_node["components"].append({"type": "InterimXPPanelReveal", "delay": 0.6})
    # The rating prompt, when it comes, lies over the XP panel until it is answered.
    safe = obj("SafeArea", full(), children=[
        result_panel(), balance_bar(), *offers(), flip_node, *bottom_buttons(), chapter_unlock(), xp_node, rate_us()])
    # Fitted like the in-level interface: on a screen wider than 1.8:1 the safe area is inset.
    canvas_obj = {"name": "Canvas", "components": canvas(0) + [
        {"type": "SetCanvasBounds", "panel": "Canvas/SafeArea", "_panelForSafeArea": "Canvas/SafeArea"}], "children": [safe]}
    resolve_focus([canvas_obj])
    return {"objects": [
        {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelectedGameObject": C + "XPPanel/Window/Collect"}]},
        # Far enough back that the turning car stays in the clear middle between the columns.
        {"name": "Main Camera", "position": [0, 2.9, -11.5], "rotation": [9, 0, 0],
         "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": colour("screen"), "fieldOfView": 40}]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "lightType": "Directional", "intensity": 1.1}]},
        {"name": "CarView", "position": [0, 0, 0], "components": [{"type": "InterimCarView"}]},
        {"name": S, "components": [screen, {"type": "UpsellManager"}]},
        canvas_obj]}


if __name__ == "__main__":
    write("assets/scenes/InterimScreen.scene.json", scene())
