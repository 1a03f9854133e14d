"""Writes the services' own screens, each loaded over the current screen: the feedback form
("FeedbackForm"), the tracking-consent primer ("ConsentPrimer"), the review dialog
("ReviewDialog") and the achievements list ("Achievements").

Run from the repository root: python3 tools/services/scenes.py
Laid out for the 1280 x 720 reference resolution; every text is a localisation key. The building
blocks are the in-level interface's (tools/hud/scenes.py).
"""
import functools
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "hud"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "look"))
from scenes import (I, button, call, canvas, full, image, key, label, obj, panel, rt, text, write)  # noqa: E402
import kit  # noqa: E402
from look import icon  # noqa: E402

SCRIM = "#000000B8"
WINDOW = "#0E2A47"   # opaque: the screen behind never shows through the words


def event_system(first):
    return obj("EventSystem", {"type": "EventSystem", "firstSelectedGameObject": first})


# The services' screens set their buttons' labels a size larger.
text_button = functools.partial(kit.text_button, size=26)


def dropdown(name, path, heading, r):
    """A list with its heading as the first child (the form sets the heading's text)."""
    item = obj("Item", rt((0, 1), (0, 0), (0, 48), pivot=(0.5, 1)), image(None, "#33475B"), {"type": "Toggle"},
               children=[obj("Item Label", full((14, 0), (-14, 0)), text(22, "#FFFFFF", "MiddleLeft"))])
    item["components"][0] = {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                             "anchoredPosition": [0, 0], "sizeDelta": [0, 48]}
    content = obj("Content", {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                              "anchoredPosition": [0, 0], "sizeDelta": [0, 48]}, children=[item])
    template = obj("Template", {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 1],
                                "anchoredPosition": [0, -2], "sizeDelta": [0, 250]},
                   image(None, "#263445"), {"type": "Canvas", "overrideSorting": True, "sortingOrder": 30000},
                   children=[obj("Viewport", full(), {"type": "RectMask2D"}, children=[content])], active=False)
    heading_obj = obj("Heading", rt((0, 1), (0, 30), (300, 30), pivot=(0, 0)), text(22, "#B3E5FC", "LowerLeft", True),
                      key(heading))
    caption = obj("Caption", full((14, 0), (-40, 0)), text(24, "#FFFFFF", "MiddleLeft"))
    # The look's downward chevron: the list opens below its box.
    arrow = obj("Arrow", rt((1, 0.5), (-22, 0), (24, 24)), image(icon("chevron_down"), "#B3E5FC", raycast=False, preserve=True))
    return obj(name, r, image(None, "#33475B"),
               {"type": "Dropdown", "template": path + "/Template", "captionText": path + "/Caption",
                "itemText": path + "/Template/Viewport/Content/Item/Item Label",
                "colors": {"normalColor": [1, 1, 1, 1], "highlightedColor": [0.85, 0.92, 1, 1],
                           "pressedColor": [0.62, 0.7, 0.8, 1], "selectedColor": [1, 0.9, 0.55, 1],
                           "disabledColor": [0.55, 0.55, 0.55, 0.6], "colorMultiplier": 1, "fadeDuration": 0.1}},
               children=[heading_obj, caption, arrow, template])


def feedback_form():
    F = "FeedbackCanvas/Form/Window/"
    field = obj("Feedback", rt((0.5, 1), (0, -190), (780, 150)), image(None, "#F5F7FA"),
                {"type": "InputField", "textComponent": F + "Feedback/Text", "placeholder": F + "Feedback/Placeholder",
                 "characterLimit": 1000, "lineType": "MultiLineNewline"},
                children=[obj("Placeholder", full((16, 10), (-16, -10)), text(22, "#5F6B7A", "UpperLeft"),
                              key("FeedbackScreen.Placeholder.Text")),
                          obj("Text", full((16, 10), (-16, -10)),
                              dict(text(22, "#1B2430", "UpperLeft"), supportRichText=False))])
    form = obj("Form", full(), image(None, SCRIM), {
        "type": "FeedbackScript", "feedbackText": F + "Feedback", "submitButton": F + "Submit",
        "SubmitButtonText": F + "Submit/Label", "age": F + "Age", "gender": F + "Gender", "statusText": F + "Status"},
        children=[obj("Window", rt((0.5, 0.5), (0, 0), (880, 600)), panel(WINDOW), children=[
            label("Title", "FeedbackScreen.Title.Text", 36, bold=True, r=rt((0.5, 1), (0, -45), (800, 50))),
            label("Message", "FeedbackScreen.Message.Text", 22, "#E3F2FD", r=rt((0.5, 1), (0, -90), (800, 36))),
            field,
            dropdown("Age", F + "Age", "FeedbackScreen.AgeGroup.Text", rt((0.5, 1), (-200, -375), (360, 54))),
            dropdown("Gender", F + "Gender", "FeedbackScreen.IAmA.Text", rt((0.5, 1), (200, -375), (360, 54))),
            obj("Status", rt((0.5, 0), (0, 130), (800, 34)), text(22, "#FFCC80", "MiddleCenter")),
            text_button("Later", "FeedbackScreen.Later.Text", [call("FeedbackCanvas/Form", "FeedbackScript", "HideFeedBackPanel")],
                        rt((0.5, 0), (-160, 60), (260, 68)), "#455A64"),
            text_button("Submit", "FeedbackScreen.Submit.Text", [call("FeedbackCanvas/Form", "FeedbackScript", "feedback")],
                        rt((0.5, 0), (160, 60), (260, 68)), "#FFFFFF"),
        ])])
    # The send button is white with a dark label, as the form dims both while it cannot send.
    form["children"][0]["children"][-1]["children"][0]["components"][1]["color"] = "#000000"
    return {"objects": [event_system(F + "Feedback"), obj("FeedbackCanvas", *canvas(40), children=[form])]}


def consent_primer():
    V = "ConsentCanvas/ATTView/"
    window = obj("Window", rt((0.5, 0.5), (0, 0), (820, 520)), panel(WINDOW), children=[
        obj("Character", rt((0, 0.5), (110, 20), (150, 220)), image("prefabs/frontend/instructor_1.png", preserve=True)),
        label("Title", "ATT.Title.Text", 34, bold=True, r=rt((0.5, 1), (60, -60), (620, 50))),
        label("Message", "ATT.Message.Text", 24, "#E3F2FD", align="UpperLeft", r=rt((0.5, 1), (80, -200), (560, 190))),
        label("Note", "ATT.Note.Text", 20, "#B3E5FC", r=rt((0.5, 0), (80, 150), (560, 40))),
        text_button("Deny", "ATT.Deny.Button", [], rt((0.5, 0), (-90, 70), (240, 68)), "#455A64"),
        text_button("Allow", "ATT.Allow.Button", [], rt((0.5, 0), (200, 70), (240, 68))),
    ])
    view = obj("ATTView", full(), image(None, SCRIM), {
        "type": "AppTrackginTransperencyView", "btnEnableAtt": [V + "Window/Allow"], "btnDisableAtt": [V + "Window/Deny"],
        "gdprView": V + "Window/Character", "gameOverView": V + "Window"}, children=[window], active=False)
    root = obj("ATTApplication", {"type": "AppTrackingTransparencyApplication", "source": "GDPR",
                                  "ATTView": "ConsentCanvas/ATTView", "Controller": "ATTApplication"},
               {"type": "AppTrackingTransperencyController", "initOnStart": True})
    return {"objects": [event_system(V + "Window/Allow"), root, obj("ConsentCanvas", *canvas(45), children=[view])]}


def review_dialog():
    D = "ReviewCanvas/Review/"
    stars = [obj(f"Star{i}", rt((0.5, 1), (-140 + 70 * i, -150), (60, 60)), image(I("star_full"))) for i in range(5)]
    window = obj("Window", rt((0.5, 0.5), (0, 0), (680, 420)), panel(WINDOW), children=stars + [
        label("Title", "Review.Title.Text", 34, bold=True, r=rt((0.5, 1), (0, -60), (620, 50))),
        label("Message", "Review.Message.Text", 24, "#E3F2FD", r=rt((0.5, 1), (0, -230), (600, 80))),
        text_button("NotNow", "Review.NotNow.Button", [call(D.rstrip("/"), "InAppReviewDialog", "NotNow")],
                    rt((0.5, 0), (-140, 60), (240, 68)), "#455A64"),
        text_button("Rate", "Review.Rate.Button", [call(D.rstrip("/"), "InAppReviewDialog", "RateNow")],
                    rt((0.5, 0), (140, 60), (240, 68))),
    ])
    review = obj("Review", full(), image(None, SCRIM), {"type": "InAppReviewDialog"}, children=[window])
    return {"objects": [event_system(D + "Window/Rate"), obj("ReviewCanvas", *canvas(46), children=[review])]}


def achievements():
    A = "AchievementsCanvas/Achievements/"
    row = obj("Row", rt((0.5, 1), (0, 0), (396, 56), pivot=(0.5, 1)), image(None, "#16395E"), children=[
        obj("Badge", rt((0, 0.5), (30, 0), (36, 36)), image(I("star_full"))),
        obj("Title", rt((0, 0.5), (58, 0), (226, 44), pivot=(0, 0.5)), text(22, "#FFFFFF", "MiddleLeft", best=True)),
        obj("State", rt((1, 0.5), (-12, 0), (96, 44), pivot=(1, 0.5)), text(18, "#FFE082", "MiddleRight", True, best=True)),
    ], active=False)
    window = obj("Window", rt((0.5, 0.5), (0, 0), (860, 660)), panel(WINDOW), children=[
        label("Title", "Achievements.Title.Text", 36, bold=True, r=rt((0.5, 1), (0, -45), (760, 50))),
        label("Leaderboards", "Achievements.Leaderboards.Text", 24, "#B3E5FC", r=rt((0.5, 1), (0, -90), (760, 34))),
        obj("List", rt((0.5, 1), (0, -115), (800, 450), pivot=(0.5, 1)), children=[row]),
        text_button("Close", "Achievements.Close.Button", [call(A.rstrip("/"), "AchievementsScreen", "Close")],
                    rt((0.5, 0), (0, 50), (240, 64)), "#455A64"),
    ])
    screen = obj("Achievements", full(), image(None, SCRIM), {
        "type": "AchievementsScreen", "list": A + "Window/List", "rowTemplate": A + "Window/List/Row",
        "leaderboardNote": A + "Window/Leaderboards"}, children=[window])
    return {"objects": [event_system(A + "Window/Close"), obj("AchievementsCanvas", *canvas(44), children=[screen])]}


if __name__ == "__main__":
    write("assets/scenes/FeedbackForm.scene.json", feedback_form())
    write("assets/scenes/ConsentPrimer.scene.json", consent_primer())
    write("assets/scenes/ReviewDialog.scene.json", review_dialog())
    write("assets/scenes/Achievements.scene.json", achievements())
