"""Writes the level-end screen, "GameOver": the result of the level, the coins it paid, the coin
balance and the ways on (next level, replay, level list, home, garage, store, settings).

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


def go(method):
    return call(G, "GameOver", method)


def text_button(name, k, method, r, color, size=24, active=True):
    return obj(name, r, panel(color), button([go(method)]), children=[label("Label", k, size, bold=True)], active=active)


def coins_row(name, r, text_name, size=30):
    return obj(name, r, children=[
        obj("Coin", rt((0, 0.5), (20, 0), (36, 36)), image(I("coin"))),
        obj(text_name, rt(stretch=((0, 0), (1, 1), (46, 0), (0, 0))), text(size, "#FFE082", "MiddleLeft", True))])


def scene():
    stars = [obj(f"Star{i}", rt((0.5, 1), (-90 + 90 * i, -70 - (12 if i == 1 else 0)), (84, 84)), image(I("star_full")))
             for i in range(3)]
    win = obj("WinPanel", full(), children=stars + [
        label("Title", "LevelEndScreen.LevelComplete.Text", 26, "#A5D6A7", r=rt((0.5, 1), (0, -150), (520, 36)))], active=False)
    lose = obj("LosePanel", full(), children=[
        label("Title", "LevelEndScreen.LevelFailed.Text", 26, "#FF8A80", r=rt((0.5, 1), (0, -70), (520, 40))),
        obj("NormalLoseTexts", rt((0.5, 1), (0, -110), (520, 36)), children=[
            label("Hint", "LevelLose.Hint.Text", 20)]),
        obj("OpenWorldLoseTexts", rt((0.5, 1), (0, -110), (520, 36)), children=[
            label("Hint", "LevelLose.FreeDrive.Text", 20)], active=False)], active=False)
    result = obj("Result", rt((0.5, 1), (0, -40), (600, 330), pivot=(0.5, 1)), panel("#0E2A47E8"), children=[
        win, lose,
        obj("LevelStatus", rt((0.5, 1), (0, -200), (560, 50)), text(38, "#FFFFFF", "MiddleCenter", True, best=True)),
        obj("TryAgain", rt((0.5, 1), (0, -245), (560, 34)), text(22), key("LevelLose.TryAgain.Text"), active=False),
        # The caption ends where the coin row begins, so a longer language never runs into it.
        label("Earned", "LevelEndScreen.CoinsEarned.Text", 24, align="MiddleRight", r=rt((0.5, 1), (-150, -290), (280, 40))),
        coins_row("Coins", rt((0.5, 1), (94, -290), (200, 40)), "CoinsEarned")])
    balance = obj("Balance", rt((1, 1), (-120, -40), (200, 52)), panel("#0B1118B0"), children=[
        coins_row("Coins", full((8, 0), (-8, 0)), "CoinBalance", 26)])
    buttons = [
        text_button("Home", "LevelEndScreen.Home.Button", "OpenChapterSelect", rt((0.5, 0), (-440, 50), (170, 64)), "#455A64"),
        text_button("Levels", "LevelEndScreen.Levels.Button", "OpenLevelSelect", rt((0.5, 0), (-260, 50), (170, 64)), "#37474F"),
        text_button("Garage", "LevelEndScreen.Garage.Button", "Garage", rt((0.5, 0), (-80, 50), (170, 64)), "#1565C0"),
        text_button("RetrySmall", "LevelEndScreen.Replay.Button", "Replay", rt((0.5, 0), (100, 50), (170, 64)), "#6A1B9A"),
        text_button("RetryBig", "LevelEndScreen.TryAgain.Button", "Replay", rt((0.5, 0), (330, 50), (260, 72)), "#6A1B9A",
                    28, active=False),
        text_button("Next", "LevelEndScreen.Next.Button", "OpenNextLevel", rt((0.5, 0), (330, 50), (260, 72)), "#2E7D32", 28),
        text_button("Store", "LevelEndScreen.Store.Button", "OpenStore", rt((0, 1), (90, -40), (150, 52)), "#00838F", 20),
        text_button("Settings", "LevelEndScreen.Settings.Button", "OpenSettings", rt((0, 1), (250, -40), (150, 52)), "#455A64", 20),
        obj("GarageBlip", rt((0.5, 0), (0, 80), (18, 18)), image(None, "#FF5252"), active=False),
        obj("NoInternet", rt((0.5, 0.5), (0, 0), (520, 160)), panel("#3E2723F0"), children=[
            label("Text", "NoInternetPopUp2.Message.Text", 22)], active=False),
    ]
    controller = {"type": "GameOver", "_winPanel": C + "Result/WinPanel", "_losePanel": C + "Result/LosePanel",
                  "nextButton": C + "Next", "retryButtonSmall": C + "RetrySmall", "retryButtonBig": C + "RetryBig",
                  "normalLoseTexts": C + "Result/LosePanel/NormalLoseTexts",
                  "openWorldLoseTexts": C + "Result/LosePanel/OpenWorldLoseTexts",
                  "LevelStatusText": C + "Result/LevelStatus", "LevelLoseTryAgain": C + "Result/TryAgain",
                  "CarUnlockBlip": C + "GarageBlip", "coinsEarnedText": C + "Result/Coins/CoinsEarned",
                  "coinBalanceText": C + "Balance/Coins/CoinBalance", "noInternetPopup": C + "NoInternet",
                  "stars": [C + f"Result/WinPanel/Star{i}" for i in range(3)]}
    safe = obj("SafeArea", full(), {"type": "SafeAreaFitter"}, children=[result, balance] + buttons)
    return {"objects": [
        {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelectedGameObject": C + "Next"}]},
        {"name": "Main Camera", "position": [0, 2.4, -8.5], "rotation": [10, 0, 0],
         "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": "#1B2A3A", "fieldOfView": 40}]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "lightType": "Directional", "intensity": 1.1}]},
        {"name": "CarView", "components": [{"type": "InterimCarView"}]},
        {"name": G, "components": [controller, {"type": "UpsellManager"}]},
        {"name": "Canvas", "components": canvas(0), "children": [safe]}]}


if __name__ == "__main__":
    write("assets/scenes/GameOver.scene.json", scene())
