"""Writes the interim screen, "InterimScreen": stars and coins of the won level, the XP panel with
its level-up bonus, the coin flip, the double-coins and ad-free offers, gift and daily-reward
entries, the rating prompt, the chapter-unlock pop-up and the bottom buttons.

Run from the repository root: python3 tools/interim/scene.py
Laid out for the 1280 x 720 reference resolution; every text is a localisation key. The building
blocks are the in-level interface's (tools/hud/scenes.py).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
from scenes import (I, button, call, canvas, full, image, key, label, obj, panel, rt, text, write)  # noqa: E402

S = "InterimScreen"            # the screen's controller object
C = "Canvas/SafeArea/"


def screen_call(method, arg=None):
    return call(S, "InterimScreen", method, arg)


def hide(path):
    return call(path, "GameObject", "SetActive", False)


# The screen's buttons are strongly coloured, so a tint towards yellow would hardly show the
# focus: they rest a little dimmed and the focused one lights up to its full colour.
FOCUS_COLORS = {"normalColor": [0.72, 0.72, 0.72, 1], "highlightedColor": [0.86, 0.86, 0.86, 1],
                "pressedColor": [0.5, 0.5, 0.5, 1], "selectedColor": [1, 1, 1, 1],
                "disabledColor": [0.45, 0.45, 0.45, 0.6], "colorMultiplier": 1, "fadeDuration": 0.1}


def text_button(name, k, calls, r, color="#2E7D32", size=24, active=True):
    b = dict(button(calls), colors=FOCUS_COLORS)
    return obj(name, r, panel(color), b, children=[label("Label", k, size, bold=True)], active=active)


def coins_row(name, r, text_name="Amount", size=30):
    return obj(name, r, children=[
        obj("Coin", rt((0, 0.5), (20, 0), (36, 36)), image(I("coin"))),
        obj(text_name, rt(stretch=((0, 0), (1, 1), (46, 0), (0, 0))), text(size, "#FFE082", "MiddleLeft", True))])


def result_panel():
    stars = [obj(f"Star{i}", rt((0.5, 1), (-90 + 90 * i, -70 - (12 if i == 1 else 0)), (84, 84)), image(I("star_full")),
                 active=False) for i in range(3)]
    # Below the banner at the top centre.
    return obj("Result", rt((0.5, 1), (0, -58), (560, 300), pivot=(0.5, 1)), panel("#0E2A47E8"), children=stars + [
        label("Caption", "InterimScreen.Superb.Text", 40, "#FFFFFF", bold=True, r=rt((0.5, 1), (0, -160), (520, 50))),
        label("YouEarned", "InterimScreen.YouEarned.Text", 24, r=rt((0.5, 1), (-88, -215), (220, 40))),
        coins_row("Earned", rt((0.5, 1), (90, -215), (200, 40)), "TotalCoins"),
    ])


def balance_bar():
    return obj("Balance", rt((1, 1), (-120, -40), (200, 52)), panel("#0B1118B0"), children=[
        coins_row("Coins", full((8, 0), (-8, 0)), "CoinBalance", 26)])


def xp_panel():
    x = C + "XPPanel/Window/"
    bar = obj("XPBar", rt((0.5, 1), (0, -120), (420, 30)), image(None, "#1B2733"), children=[
        obj("Fill Area", full(), children=[obj("Fill", full(), image(None, "#4FC3F7"))]),
        obj("Glow", full((-6, -6), (6, 6)), image(None, "#4FC3F755"), active=False)],
    )
    bar["components"].append({"type": "Slider", "fillRect": x + "XPBar/Fill Area/Fill", "minValue": 0, "maxValue": 1,
                              "interactable": False, "transition": "None", "navigation": "None"})
    return obj("XPPanel", full(), image(None, "#000000B0"), children=[
        obj("Window", rt((0.5, 0.5), (0, 0), (640, 420)), panel("#0E2A47F4"), children=[
            label("Title", "InterimScreen.LevelUp.Title", 36, bold=True, r=rt((0.5, 1), (0, -50), (600, 50))),
            obj("Level", rt((0.5, 1), (-250, -120), (70, 70)), image(I("star_full")), children=[
                obj("LevelText", full(), text(26, "#0B1118", "MiddleCenter", True))]),
            bar,
            label("Bonus", "", 26, "#FFE082", bold=True, r=rt((0.5, 1), (0, -190), (600, 40))),
            coins_row("Balance", rt((0.5, 1), (-60, -240), (240, 40)), "CoinBalance", 26),
            text_button("Collect", "InterimScreen.Collect.Button", [call(C + "XPPanel", "InterimScreenXPManager", "CollectCoins")],
                        rt((0.5, 0), (-110, 60), (200, 64))),
            text_button("Store", "InterimScreen.Store.Button", [screen_call("OpenStore")],
                        rt((0.5, 0), (110, 60), (200, 64)), "#1565C0"),
            text_button("OK", "InterimScreen.Ok.Button", [call(C + "XPPanel", "InterimScreenXPManager", "OK"),
                                                          call(C + "XPPanel", "InterimScreenXPManager", "CloseInterimXPScreen")],
                        rt((0.5, 0), (0, 124), (160, 50)), "#455A64", active=False),
        ])],
        active=True)


def coin_flip():
    f = C + "CoinFlip/"
    missed = [label("Missed", "InterimScreen.MissedIt.Text", 28, "#FF8A80", bold=True, r=rt((0.5, 0.5), (0, -10), (380, 50)))]
    # Its lower edge clear of the bottom buttons (which reach 82 units up).
    return obj("CoinFlip", rt((0.5, 0), (0, 100), (460, 190), pivot=(0.5, 0)), panel("#0E2A47E8"), children=[
        obj("Option1", full(), children=[
            obj("Coin3X", rt((0, 0.5), (80, 10), (100, 100)), image(I("coin")), children=[
                obj("Text", full(), text(34, "#5D4037", "MiddleCenter", True), key("InterimScreen.3X"))],
                active=False),
            obj("Coin2X", rt((0, 0.5), (80, 10), (100, 100)), image(I("coin")), children=[
                obj("Text", full(), text(34, "#5D4037", "MiddleCenter", True), key("InterimScreen.2X"))], active=False),
            label("X3Text", "InterimScreen.Triple.Text", 24, bold=True, r=rt((0.5, 1), (60, -34), (280, 40))),
            label("X2Text", "InterimScreen.Double.Text", 24, bold=True, r=rt((0.5, 1), (60, -34), (280, 40))),
            coins_row("Reward", rt((0.5, 1), (60, -80), (220, 40)), "RewardText", 28)]),
        obj("Option2", full(), active=False),
        obj("Timer", rt((0.5, 0), (60, 24), (300, 14)), image(None, "#FFFFFF30"), children=[
            obj("Bar", full(), image(None, "#FFC107"), {"type": "Image", "imageType": "Filled", "fillMethod": "Horizontal",
                                                          "color": "#FFC107", "raycastTarget": False})]),
        obj("WatchVideo", rt((1, 0.5), (-80, 0), (140, 64)), panel("#2E7D32"),
            button([call(f.rstrip("/"), "InterimCoinFlipPanel", "OnWatchAVideoTapped")]),
            children=[obj("Icon", rt((0, 0.5), (26, 0), (36, 36)), image(I("video"))),
                      label("Label", "InterimScreen.Watch.Button", 20, bold=True,
                            r=rt(stretch=((0, 0), (1, 1), (46, 0), (-6, 0))))]),
        obj("Rewarded", full(), children=[
            obj("X3Congrats", rt((0, 0.5), (80, 0), (100, 100)), image(I("star_full")), active=False),
            obj("X2Congrats", rt((0, 0.5), (80, 0), (100, 100)), image(I("star_full")), active=False),
            obj("Congrats", rt((0.5, 0.5), (60, 0), (300, 60)), text(28, "#A5D6A7", "MiddleCenter", True))],
            active=False),
    ] + [obj("MissedIt", full(), children=missed, active=False)], active=False)


def offers():
    return [
        obj("DoubleCoins", rt((0, 0.5), (150, -30), (240, 220)), panel("#0E2A47E8"), children=[
            obj("Instructor", rt((0.5, 1), (0, -60), (96, 96)), image(None, "#FFFFFF")),
            text_button("DoubleCoinsBtn", "InterimScreen.DoubleCoins.Button", [screen_call("WatchVideoForDoubleCoins")],
                        rt((0.5, 0), (0, 44), (200, 56)), size=20),
            obj("CollectedDoubleCoin", rt((0.5, 0), (0, 44), (200, 56)), children=[
                label("Label", "InterimScreen.Collected.Text", 20, "#A5D6A7")], active=False)
        ], active=False),
        obj("DisableAds", rt((1, 0.5), (-150, -30), (240, 220)), panel("#0E2A47E8"), children=[
            obj("BeforeAdFree", full(), children=[
                obj("AdFreeText", rt((0.5, 1), (0, -60), (220, 70)), text(20, "#FFFFFF", "MiddleCenter", True)),
                coins_row("Bonus", rt((0.5, 1), (-20, -120), (140, 36)), "BonusCoins", 22),
                text_button("Watch", "InterimScreen.Watch.Button", [screen_call("TempDisableAds")], rt((0.5, 0), (0, 44), (200, 56)))]),
            obj("AfterAdFree", full(), children=[label("Done", "InterimScreen.AdFree.Done", 22, "#A5D6A7")], active=False)],
            active=False),
        obj("Gift", rt((1, 0.5), (-150, 200), (240, 100)), panel("#0E2A47E8"), children=[
            text_button("CollectGift", "InterimScreen.Gift.Button", [screen_call("ShowGiftScreen")], rt((0.5, 0.5), (0, 0), (200, 56))),
            obj("CollectedGift", rt((0.5, 0.5), (0, 0), (200, 56)), children=[
                label("Label", "InterimScreen.Gift.Collected", 20, "#A5D6A7")], active=False)],
            active=False),
    ]


def chapter_unlock():
    names = ["ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"]
    popups = [obj(n, full(), children=[
        label("Title", f"InterimScreen.Unlock.{n}", 32, bold=True, r=rt((0.5, 1), (0, -60), (560, 50))),
        label("Info", "ChapterUnlocked.PopUp.Text", 22, r=rt((0.5, 0.5), (0, 20), (560, 60))),
        text_button("Drive", "InterimScreen.Drive.Button", [screen_call("OpenChapter", n)], rt((0.5, 0), (0, 60), (220, 64)),
                    active=False)], active=False) for n in names]
    p = C + "ChapterUnlock/"
    return obj("ChapterUnlock", full(), image(None, "#000000C0"), children=[
        obj("Window", rt((0.5, 0.5), (0, 0), (640, 380)), panel("#0E2A47F8"), children=popups + [
            text_button("Unlock", "InterimScreen.Unlock.Button", [screen_call("UnlockChapter")],
                        rt((0.5, 0), (0, 60), (220, 64))),
            text_button("LevelSelect", "InterimScreen.LevelSelect.Button", [screen_call("OpenLevelSelect")],
                        rt((0, 0), (120, 30), (180, 48)), "#1565C0", size=18),
            text_button("Close", "InterimScreen.Close.Button", [screen_call("CloseChapterUnlockPopup"), hide(p.rstrip("/"))],
                        rt((1, 1), (-50, -40), (80, 48)), "#B71C1C", size=18)])], active=False)


def rate_us():
    p = C + "RateUs"
    return obj("RateUs", full(), image(None, "#000000C0"), children=[
        obj("Window", rt((0.5, 0.5), (0, 0), (600, 320)), panel("#0E2A47F8"), children=[
            label("Title", "RateUs.Title.Text", 34, bold=True, r=rt((0.5, 1), (0, -60), (560, 50))),
            label("Message", "RateUs.Message.Text", 22, r=rt((0.5, 0.5), (0, 20), (540, 70))),
            text_button("RateNow", "RateUs.RateNow.Button", [screen_call("RateUsNow")], rt((0.5, 0), (-170, 56), (160, 56))),
            text_button("Later", "RateUs.Later.Button", [screen_call("RateUsLater")], rt((0.5, 0), (0, 56), (160, 56)), "#455A64"),
            text_button("Dislike", "RateUs.Dislike.Button", [screen_call("RateUsDislike")], rt((0.5, 0), (170, 56), (160, 56)),
                        "#6D4C41")])], active=False)


def bottom_buttons():
    b = [("Home", "InterimScreen.Home.Button", "OpenChapterSelect", "#455A64"),
         ("Replay", "InterimScreen.Replay.Button", "Replay", "#6A1B9A"),
         ("Garage", "InterimScreen.Garage.Button", "OpenGarage", "#1565C0"),
         ("Next", "InterimScreen.Next.Button", "ShowEndScreen", "#2E7D32")]
    row = []
    for i, (name, k, method, color) in enumerate(b):
        arg = False if method == "OpenGarage" else None
        node = text_button(name, k, [screen_call(method, arg)], rt((0.5, 0), (-330 + 220 * i, 50), (200, 64)), color)
        node["components"].append({"type": "InterimBottomButton"})
        row.append(node)
    row.append(obj("DailyReward", rt((0, 1), (70, -40), (64, 64)), image(I("star_full")),
                   button([screen_call("DailyRewardButton")]), children=[
                       obj("Blip", rt((1, 1), (-8, -8), (18, 18)), image(None, "#FF5252"), active=False)]))
    row.append(obj("GarageBlip", rt((0.5, 0), (-110 + 90, 80), (18, 18)), image(None, "#FF5252"), active=False))
    return row


def scene():
    screen = {"type": "InterimScreen",
              "star": [C + f"Result/Star{i}" for i in range(3)],
              "captionText": C + "Result/Caption", "youEarnedText": C + "Result/YouEarned",
              "totalCoinText": C + "Result/Earned/TotalCoins", "coinBalanceText": C + "Balance/Coins/CoinBalance",
              "interimCanvas": "Canvas", "mainCamera": "Main Camera", "carCamera": "CarView",
              "doubleCoinsPopup": C + "DoubleCoins", "doubleCoinIntructorImage": C + "DoubleCoins/Instructor",
              "doubleCoinIntructorSprites": [I("star_full"), I("coin"), I("video"), I("tick")],
              "collectedTextDoubleCoin": C + "DoubleCoins/CollectedDoubleCoin",
              "doubleCoinsBtn": C + "DoubleCoins/DoubleCoinsBtn", "coin3x2xPanel": C + "CoinFlip",
              "disableAdsPopup": C + "DisableAds", "beforeAdFree": C + "DisableAds/BeforeAdFree",
              "afterAdFree": C + "DisableAds/AfterAdFree", "adFreeBtnText": C + "DisableAds/BeforeAdFree/AdFreeText",
              "pauseAdsBonusCoinsText": C + "DisableAds/BeforeAdFree/Bonus/BonusCoins",
              "giftPopup": C + "Gift", "collectedTextGift": C + "Gift/CollectedGift", "collectGiftBtn": C + "Gift/CollectGift",
              "dailyRewardButton": C + "DailyReward", "dailyRewardBlip": C + "DailyReward/Blip",
              "carUnlockBlip": C + "GarageBlip",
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
            "rewardText": f + "Option1/Reward/RewardText"}
    flip_node = coin_flip()
    flip_node["components"].append(flip)
    xp_node = xp_panel()
    xp_node["components"].append(xp)
    xp_node["components"].append({"type": "StartXPAnim"})
    # The panel's reveal: the bar animation and the bonus once the panel is up.
    xp_node["components"].append({"type": "InterimXPPanelReveal", "delay": 0.6})
    # The rating prompt, when it comes, lies over the XP panel until it is answered.
    safe = obj("SafeArea", full(), {"type": "SafeAreaFitter"}, children=[
        result_panel(), balance_bar(), *offers(), flip_node, *bottom_buttons(), chapter_unlock(), xp_node, rate_us()])
    canvas_obj = {"name": "Canvas", "components": canvas(0), "children": [safe]}
    return {"objects": [
        {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelectedGameObject": C + "XPPanel/Window/Collect"}]},
        {"name": "Main Camera", "position": [0, 2.4, -8.5], "rotation": [10, 0, 0],
         "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": "#16324F", "fieldOfView": 40}]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "lightType": "Directional", "intensity": 1.1}]},
        {"name": "CarView", "position": [0, 0, 0], "components": [{"type": "InterimCarView"}]},
        {"name": S, "components": [screen, {"type": "UpsellManager"}]},
        canvas_obj]}


if __name__ == "__main__":
    write("assets/scenes/InterimScreen.scene.json", scene())
