"""Writes the in-level interface scenes: "HUD", "HUD free", "Pause" and the revive pop-up prefab.

Run from the repository root: python3 tools/hud/scenes.py
Every layout is for the 1280 x 720 reference resolution; the canvases scale with the screen and
fit the safe area by screen class. Every text is a localisation key.
"""
import json
import os
import sys

ICONS = "prefabs/hud/icons/"


def I(name):
    return ICONS + name + ".png"


# ---- building blocks -------------------------------------------------------------------------

def rt(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5), stretch=None):
    """A RectTransform: anchored at a point, or stretched over (amin, amax) with insets."""
    if stretch is not None:
        amin, amax, omin, omax = stretch
        return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
                "offsetMin": list(omin), "offsetMax": list(omax)}
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def full(omin=(0, 0), omax=(0, 0)):
    return rt(stretch=((0, 0), (1, 1), omin, omax))


# On wide screens the safe area is inset from both sides for notches; a pop-up's backdrop inside it
# reaches past the inset so it still covers the whole screen (its centred window does not move).
NOTCH_INSET = 50


def backdrop():
    return full((-NOTCH_INSET, 0), (NOTCH_INSET, 0))


def obj(name, *components, children=(), active=True):
    o = {"name": name, "components": [c for c in components if c]}
    if children:
        o["children"] = list(children)
    if not active:
        o["active"] = False
    return o


def image(sprite=None, color="#FFFFFF", sliced=False, raycast=True, preserve=False):
    c = {"type": "Image", "color": color, "raycastTarget": raycast}
    if sprite:
        c["sprite"] = sprite
    if sliced:
        c["imageType"] = "Sliced"
        c["spriteBorder"] = [24, 24, 24, 24]
    if preserve:
        c["preserveAspect"] = True
    return c


def panel(color, sliced=True):
    return image(I("panel"), color, sliced=sliced)


def text(size=24, color="#FFFFFF", align="MiddleCenter", bold=False, best=False):
    c = {"type": "Text", "fontSize": size, "color": color, "alignment": align, "raycastTarget": False}
    if bold:
        c["fontStyle"] = "Bold"
    if best:
        c.update({"resizeTextForBestFit": True, "resizeTextMinSize": 10, "resizeTextMaxSize": size})
    return c


def key(k):
    return {"type": "LocalizedText", "key": k}


def label(name, k, size=24, color="#FFFFFF", align="MiddleCenter", bold=False, r=None):
    return obj(name, r or full(), text(size, color, align, bold, best=True), key(k) if k else None)


def call(target, component, method, arg=None, dynamic=False):
    b = {"target": target, "component": component, "method": method}
    if arg is not None:
        b["argument"] = arg
    if dynamic:
        b["dynamic"] = True
    return b


COLORS = {"normalColor": [1, 1, 1, 1], "highlightedColor": [0.85, 0.92, 1, 1], "pressedColor": [0.62, 0.7, 0.8, 1],
          "selectedColor": [1, 0.9, 0.55, 1], "disabledColor": [0.55, 0.55, 0.55, 0.6], "colorMultiplier": 1,
          "fadeDuration": 0.1}


def button(calls, nav="Automatic"):
    return {"type": "Button", "onClick": calls, "colors": COLORS, "navigation": nav}


UI = "HUD Prefab"           # the interface object of the "HUD" scene


def ui_call(method, arg=None):
    return call(UI, "UIManager", method, arg)


def round_button(name, sprite, calls, r, nav="None", active=True, children=()):
    return obj(name, r, image(I(sprite)), button(calls, nav), children=children, active=active)


def pedal(name, sprite, method, press, r, parent=None, is_pedal=True):
    """A held button: the value while held, 0 on release. The two pedals also report their presses:
    on the very first drive the accelerator pulses until it is pressed, and the brake waits until
    the car has started. The steering arrows (is_pedal False) only steer."""
    path = (parent or OS) + name
    accelerator = press > 0
    down, up = [ui_call(method, press)], [ui_call(method, 0.0)]
    comps = [image(I(sprite), preserve=True),
             {"type": "Button", "onClick": [], "colors": COLORS, "navigation": "None"},
             {"type": "ButtonCallBacks", "PointerDown": down, "PointerUp": up}]
    if is_pedal:
        down.append(call(path, "DrivingButtons", "isDown"))
        up.append(call(path, "DrivingButtons", "isUp"))
        comps.append({"type": "DrivingButtons", "isAcce": accelerator, "isBrake": not accelerator, "myImage": path})
        if accelerator:
            comps.append({"type": "Animator", "controller": "anim/hud/PedalHint.controller.json"})
            comps[-2]["myAnimator"] = path
    return obj(name, r, *comps)


def canvas(order, scaler=True):
    comps = [{"type": "Canvas", "renderMode": "ScreenSpaceOverlay", "sortingOrder": order}]
    if scaler:
        comps.append({"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720],
                      "matchWidthOrHeight": 0.5})
    return comps


def lk():
    """The look's blocks (tools/look/kit.py), imported when a piece is made."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "look")
    if here not in sys.path:
        sys.path.insert(0, here)
    import kit
    return kit


def hud_panel(fill_name="panel", alpha=0.92):
    """A floating HUD card in the look's colours, a little see-through over the road."""
    L = lk()
    return L.shaped(L.rounded("medium"), L.colour(fill_name, alpha))


# ---- the on-screen controls ------------------------------------------------------------------

P = "HUD Canvas/SafeArea/"
OS = P + "OnScreenUI/"


def unmirrored(o):
    """Keeps an element where it is laid out in right-to-left languages too: the driving controls
    sit on the side the player chose."""
    for c in o["components"]:
        if c["type"] == "RectTransform":
            c["mirrorForRightToLeft"] = False
    return o


def lives_panel(n):
    pips = [obj(f"Pip{i}", rt((0, 0.5), (22 + i * 38, 0), (34, 34)), image(I("pip_green"))) for i in range(n)]
    return obj(f"Lives{n}", rt((0, 1), (96, -34), (20 + 38 * n, 44), pivot=(0, 0.5)),
               panel("#0B1118B0"), children=pips, active=False)


def on_screen_ui():
    c = []
    c.append(unmirrored(obj("SteeringWheel", rt((0, 0), (137, 137), (120, 120)), image(I("steering_wheel"), preserve=True),
                            {"type": "Steering", "UI_Element": OS + "SteeringWheel", "maximumSteeringAngle": 200,
                             "wheelReleasedSpeed": 200},
                            {"type": "SteerLockMechanism"})))
    c.append(unmirrored(pedal("Acc", "pedal_accelerator", "Accelerator", 1.0, rt((1, 0), (-70, 91.5), (70, 120)))))
    c.append(unmirrored(pedal("Brakes", "pedal_brake_reverse", "Brake", -1.0, rt((1, 0), (-190, 79.5), (110, 80)))))
    # arrow sets, one per side
    for side, a in (("Left", 0), ("Right", 1)):
        x = 90 if a == 0 else -250
        c.append(unmirrored(obj(f"TouchButtons{side}", rt((a, 0), (0, 0), (0, 0)),
                     children=[pedal("TurnLeft", "arrow_left", "TurnLeftButton", -1.0, rt((a, 0), (x, 110), (110, 110)),
                                     OS + f"TouchButtons{side}/", is_pedal=False),
                               pedal("TurnRight", "arrow_right", "TurnRightButton", 1.0, rt((a, 0), (x + 150, 110), (110, 110)),
                                     OS + f"TouchButtons{side}/", is_pedal=False)],
                     active=False)))
    # buttons of the car
    def blinker(name, sprite, side, other, r):
        path = OS + "Blinkers/" + name
        return obj(name, r, image(I(sprite)), button([call(path, "Blinkers", "StartBlinker")], "None"),
                   {"type": "Blinkers", "myType": side, "otherBlinker": OS + "Blinkers/" + other, "myChild": path + "/Lit"},
                   children=[obj("Lit", full((-6, -6), (6, 6)), image(I("timer_ring"), "#3DDC5A", raycast=False),
                                 active=False)])
    c.append(unmirrored(obj("Blinkers", full((0, -80), (0, -80)), children=[
        blinker("LeftBlinker", "indicator_left", "Left", "RightBlinker", rt((0, 0.5), (70, 41), (64, 64))),
        blinker("RightBlinker", "indicator_right", "Right", "LeftBlinker", rt((0, 0.5), (192, 41), (64, 64)))])))
    # The engine and seat-belt row; the interface moves it down a row in rain (UpdateDrive).
    c.append(obj("StartButtons", full((0, -60), (0, -60)), children=[
        round_button("SeatBelt", "seatbelt_off", [ui_call("SeatBelt")], rt((0, 1), (50.8, -180), (64, 64))),
        round_button("EngineStart", "engine_stopped", [ui_call("StartEngine")], rt((0, 1), (119.8, -180), (64, 64)))]))
    c.append(round_button("Honk", "horn", [ui_call("Honk")], rt((0, 1), (70, -150), (64, 64))))
    c.append(round_button("Headlights", "headlight_off", [ui_call("ToggleDipperLights", True)], rt((0, 1), (192, -150), (64, 64)),
                          active=False))
    c.append(round_button("Wiper", "wiper_off", [ui_call("ToggleWiper")], rt((1, 1), (-66, -250), (64, 64)), active=False))
    c.append(round_button("CamButton", "camera", [ui_call("NormalCam")], rt((1, 0.5), (-166, 41), (64, 64))))
    c.append(round_button("CamButton2", "rear_camera", [ui_call("BackCam")], rt((1, 0.5), (-66, 41), (64, 64))))
    c.append(round_button("MiniMapButton", "map", [ui_call("MiniMapBtnPressed")], rt((1, 1), (-66, -150), (64, 64)), active=False))
    c.append(round_button("ManualGear", "gear_d", [ui_call("ToggleManualDriveGear")], rt((1, 0.5), (-50, -60), (64, 64)),
                          active=False))
    c.append(obj("Gear", rt((1, 0.5), (-166, -60), (64, 64)), children=[
        round_button("GearOn", "gear_d", [ui_call("SwitchGear")], full()),
        round_button("GearReverse", "gear_r", [ui_call("SwitchGear")], full(), active=False)], active=False))
    c.append(round_button("PauseButton", "pause", [ui_call("_Pause")], rt((0, 1), (48, -40), (56, 56))))
    # notices beside the controls
    c.append(obj("MiniMapNAL", rt((0, 1), (170, -150), (260, 50)), panel("#0B1118D0"),
                 children=[label("Text", "HUD.Map.NotAvailable", 18)], active=False))
    c.append(obj("MiniMapNAR", rt((1, 1), (-170, -150), (260, 50)), panel("#0B1118D0"),
                 children=[label("Text", "HUD.Map.NotAvailable", 18)], active=False))
    return obj("OnScreenUI", full(), children=c, active=False)


def top_bar():
    L = lk()
    c = [lives_panel(n) for n in (3, 4, 5, 6)]
    stars = [obj(f"Star{i}", rt((0.5, 1), (-44 + 44 * i, -30), (40, 40)), image(I("star_empty"))) for i in range(3)]
    c.append(obj("Stars", rt((0.5, 1), (0, 0), (0, 0)), children=stars))
    c.append(obj("CoinsPanel", rt((1, 1), (-200, -37), (150, 44), pivot=(1, 0.5)), hud_panel("sunken", 0.8), children=[
        obj("Coin", rt((0, 0.5), (24, 0), (30, 30)), L.picture("coin")),
        obj("CoinsText", rt(stretch=((0, 0), (1, 1), (46, 0), (-12, 0))), L.words(24, L.colour("coin"), "MiddleRight", True),
            {"type": "LocalizedText", "key": ""})]))
    # The clock beside the stars, clear of the guide arrow that turns in the top of the view below them.
    c.append(obj("TimerPanel", rt((0.5, 1), (170, -30), (150, 40)), hud_panel("sunken", 0.8), children=[
        obj("Timer", full(), L.words(26, bold=True))], active=False))
    c.append(obj("SpeedPanel", rt((0.5, 0), (0, 40), (170, 52)), hud_panel("sunken", 0.8), children=[
        obj("Speed", full(), L.words(30, bold=True))]))
    c.append(obj("Distance", rt((0.5, 0), (0, 96), (200, 30)), L.words(18)))
    c.append(dashboard())
    return c


def dashboard():
    """The rev counter beside the speed: its needle, the gear letter and the shift bar under it.
    An instrument, so it keeps its place and its turn in right-to-left languages."""
    d = P + "Dashboard/"
    return unmirrored(obj("Dashboard", rt((0.5, 0), (-150, 62), (96, 96)), image(I("tacho_face"), raycast=False),
                          {"type": "VehicleGUI", "tachometerNeedle": d + "Needle", "GearText": d + "Gear",
                           "barShiftGUI": d + "Shift/Bar"},
                          children=[
                              obj("Needle", rt((0.5, 0.5), (0, 0), (10, 80)), image(I("tacho_needle"), raycast=False)),
                              obj("Gear", rt((0.5, 0.5), (0, -27), (40, 24)), text(18, "#FFFFFF", "MiddleCenter", True)),
                              obj("Shift", rt((0.5, 0), (0, -6), (76, 6)), image(None, "#0B1118B0", raycast=False), children=[
                                  obj("Bar", rt(stretch=((0, 0), (1, 1), (0, 0), (0, 0)), pivot=(0, 0.5)),
                                      image(None, "#4FC3F7", raycast=False))])]))


def notices():
    L = lk()
    c = []
    # The notices that may stay up while the car drives (the instructor banner, the reward notice,
    # the start notice and the friends' card) share the low slot over the speed, where they cover
    # neither the guide, spot and compass arrows at the top of the view nor the road ahead; the
    # HUD manager's NoticeStack stands the ones that show at once one above the other.
    # instructor banner
    c.append(obj("NotificationPanel", rt((0.5, 0), (0, 124), (640, 100), pivot=(0.5, 0)), hud_panel(), children=[
        obj("InstructorFace", rt((0, 0.5), (54, 0), (84, 84)), image(None, "#FFFFFF")),
        obj("Box", rt(stretch=((0, 0), (1, 1), (106, 8), (-20, -8))), children=[
            obj("NotificationText", full(), L.words(L.TYPE["body"], align="MiddleLeft", bold=True))])], active=False))
    # Reward and penalty notice, in the low slot.
    c.append(obj("RewardPenalty", rt((0.5, 0), (0, 124), (380, 76), pivot=(0.5, 0)), hud_panel("sunken", 0.9), children=[
        obj("Amount", rt(stretch=((0, 0.5), (1, 1), (12, 0), (-12, -4))), L.words(24, L.colour("go"), bold=True)),
        obj("Reason", rt(stretch=((0, 0), (1, 0.5), (12, 4), (-12, 0))), L.words(18, L.colour("textMuted")))], active=False))
    # seat-belt hints, one per side
    for side, a, x in (("LHC", 0, 180), ("RHC", 1, -180)):
        c.append(obj(f"SeatbeltNotification{side}", rt((a, 1), (x, -320), (300, 64)), hud_panel("danger", 0.94), children=[
            obj("Text", rt(stretch=((0, 0), (1, 1), (12, 4), (-12, -4))), L.words(18, bold=True))], active=False))
    # indicator hint
    c.append(obj("BlinkersNotification", full(), children=[
        obj("Left", rt((0, 0.5), (190, -100), (330, 60)), hud_panel(), children=[
            obj("Text", full((12, 0), (-12, 0)), L.words(18, bold=True), key("HUD.Blinkers.Hint"))], active=False),
        obj("Right", rt((1, 0.5), (-190, 60), (330, 60)), hud_panel(), children=[
            obj("Text", full((12, 0), (-12, 0)), L.words(18, bold=True), key("HUD.Blinkers.Hint"))], active=False)],
        active=False))
    # The weather chapter's friends introduce themselves once, low on the screen between the wheel
    # and the pedals, above the speed; the card slides in, stays a few seconds and goes.
    L2 = lk()
    c.append(obj("WeatherFriend", full(), {"type": "WeatherCharIntro"}, {"type": "LowerNotification"},
                 {"type": "Animator", "controller": "anim/hud/WeatherFriend.controller.json"}, children=[
        obj("Card", rt((0.5, 0), (0, 124), (560, 84), pivot=(0.5, 0)), hud_panel("panel", 0.94), children=[
            obj("Face", rt((0, 0.5), (8, 0), (70, 70), pivot=(0, 0.5)), image(None, "#FFFFFF", raycast=False, preserve=True),
                {"type": "CharacterImageTeamSelection", "team_one": "resources/Char/Noah_happy.png",
                 "team_two": "resources/Char/Olivia_happy.png"}),
            obj("Text", rt(stretch=((0, 0), (1, 1), (88, 6), (-14, -6))), L2.words(18, align="MiddleLeft", bold=True),
                key("HUD.WeatherFriend.Intro"))])], active=False))
    # wiper hint placement panel
    c.append(obj("WiperNotification", rt((1, 1), (-308, -250), (300, 60)), {"type": "CheckWiperPos"}, active=False))
    # The start notice: the car may already move under it, so it is a card in the low slot, clear
    # of the arrows and of the controls, with no backdrop to catch the clicks.
    # No arrow navigation on its OK: the arrows steer the car while the notice is up.
    c.append(obj("NotificationFull", full(), children=[
        obj("Window", rt((0.5, 0), (0, 124), (640, 104), pivot=(0.5, 0)), hud_panel("panel", 0.95), children=[
            obj("Text", rt(stretch=((0, 0), (1, 1), (24, 8), (-196, -8))), L.words(L.TYPE["body"], align="MiddleLeft", bold=True)),
            L.button("OK", [ui_call("OKOnFullNotification")], rt((1, 0.5), (-96, 0), (160, 60)), "Description.L.Ok.Button",
                     "primary", L.TYPE["subheading"], nav="None")])], active=False))
    return c


def hint_boxes(name, component, extra, xs=(295, -306)):
    def box(side, a, x):
        return obj(f"Notification{side}", rt((a, 1), (x, -257), (330, 86)), hud_panel(), children=[
            obj("Face", rt((0, 0.5), (8, 0), (70, 70), pivot=(0, 0.5)), image(I("pip_gray"))),
            obj("Text", rt(stretch=((0, 0), (1, 1), (86, 6), (-10, -6))), lk().words(18, align="MiddleLeft", bold=True))],
            active=False)
    comp = {"type": component, "notificationL": f"{P}{name}/NotificationL", "notificationR": f"{P}{name}/NotificationR",
            "instructionTextL": f"{P}{name}/NotificationL/Text", "instructionTextR": f"{P}{name}/NotificationR/Text",
            "instructorL": f"{P}{name}/NotificationL/Face", "instructorR": f"{P}{name}/NotificationR/Face"}
    comp.update(extra)
    return obj(name, full(), comp, children=[box("L", 0, xs[0]), box("R", 1, xs[1])], active=False)


def how_to_play():
    L = lk()

    def row(name, k, icon_name, y):
        return obj(name + "Row", rt((0.5, 1), (0, y), (680, 60)), children=[
            obj("Icon", rt((0, 0.5), (30, 0), (48, 48)), L.picture(icon_name)),
            obj(name, rt(stretch=((0, 0), (1, 1), (72, 0), (0, 0))), L.words(L.TYPE["body"], align="MiddleLeft"), key(k))])
    return L.popup("HowToPlay", (760, 440), [
        L.text_obj("Title", rt((0.5, 1), (0, -52), (700, 48)), "HUD.HowToPlay.Title", L.TYPE["heading"], L.colour("accent"),
                   bold=True),
        # The chosen instructor beside the title.
        obj("Instructor", rt((0.5, 1), (-310, -52), (72, 72)), image(I("pip_gray"), preserve=True, raycast=False),
            {"type": "Intructor", "characterImage": P + "HowToPlay/Window/Instructor",
             "characterImages": [f"resources/Char/{n}_happy.png" for n in ("Amelia", "Daniel", "Emma", "Jason")]}),
        row("Steer", "HUD.HowToPlay.Steer", "arrow_keys", -122),
        row("Pedals", "HUD.HowToPlay.Pedals", "wheel", -190),
        row("Park", "HUD.HowToPlay.Park", "check", -258),
        L.button("OK", [call("HUDManager", "HUDManager", "HowToPlayOk")], rt((0.5, 0), (0, 56), (260, 64)),
                 "Description.L.Ok.Button", "primary")])


def intro(first_level_tutorial):
    face = "HUD  Prefab In Game/Pages/Page 1/Window/Character"
    ok_calls = [call("HUD  Prefab In Game", "InGameHUD", "NextPage"),
                call("HUD  Prefab In Game", "InGameHUD", "StartGame"),
                ui_call("StartGame")]
    L = lk()
    page = obj("Page 1", full(), children=[
        obj("Window", rt((0.5, 0.5), (0, -10), (980, 420)), L.shaped(L.rounded("large"), L.colour("panel")), children=[
            # The chosen instructor's face replaces it as the level starts; the road-sign lessons keep
            # this one, the chapter's own instructor.
            obj("Character", rt((0, 0.5), (100, 10), (260, 260), pivot=(0, 0.5)),
                image("resources/Char/Daniel_happy.png", preserve=True)),
            obj("Description", rt(stretch=((0, 0.5), (1, 0.5), (403, -82), (-16, 82))),
                L.words(26, align="UpperLeft", bold=True)),
            obj("TitleRoot", rt(stretch=((0, 1), (1, 1), (0, -110), (0, 0))), children=[
                obj("TitleValue", rt((0, 0), (0, 0), (0, 0)), text(2, "#00000000")),
                obj("TitleText", rt(stretch=((0, 0.5), (1, 0.5), (403, -3), (-16, 47))),
                    L.words(30, L.colour("accent"), "MiddleLeft", True), key("HUD.Intro.Title"))]),
            L.button("OK", ok_calls, rt((1, 0), (-150, 60), (240, 70)), "", "primary", 28),
            L.button("Controls", [call("HUD  Prefab In Game", "InGameHUD", "ShowInitialControlSelection")],
                     rt((1, 0), (-400, 60), (220, 70)), "HUD.Intro.Controls", "secondary", 22)])])

    # The layout buttons answer to both: the intro stores the choice and flips the controls, the
    # panel marks the chosen layout (it takes no click) and lets the game run on when closed.
    choice = "HUD  Prefab In Game/SelectControl"

    def side(name, thumb, label_key, num, x):
        b = L.button(name, [call("HUD  Prefab In Game", "InGameHUD", "SelectControl", num),
                            call(choice, "ControlSelect", "SelectLHC" if num == 1 else "SelectRHC")],
                     rt((0.5, 0.5), (x, 10), (280, 150)), None, "info", children=[
                         obj("Thumb", rt((0.5, 0.5), (0, 14), (160, 100)), image(I(thumb), raycast=False)),
                         obj("Label", rt((0.5, 0), (0, 20), (260, 30)), L.words(20, bold=True), key(label_key))])
        # The chosen layout takes no click: it stands out at full colour, the other is dimmed.
        tints = dict(b["components"][2]["colors"])
        tints.update({"normalColor": [0.55, 0.55, 0.6, 1], "disabledColor": [1, 1, 1, 1]})
        b["components"][2]["colors"] = tints
        return b
    select = L.popup("SelectControl", (760, 400), [
        L.text_obj("Title", rt((0.5, 1), (0, -48), (700, 48)), "Controls.Side.Title", L.TYPE["heading"], L.colour("accent"),
                   bold=True),
        side("LeftHand", "thumb_steering_normal", "Controls.Side.Left", 2, -170),
        side("RightHand", "thumb_steering_flipped", "Controls.Side.Right", 1, 170),
        L.button("Continue", [call("HUD  Prefab In Game", "InGameHUD", "ContinuePressedSelectControlScreen"),
                              call(choice, "ControlSelect", "OnContinue")],
                 rt((0.5, 0), (0, 50), (260, 64)), "HUD.Intro.Continue", "primary")])
    # "drive" 1 is the layout of the right-hand button, 2 that of the left-hand one.
    select["components"].append({"type": "ControlSelect", "LHC": choice + "/Window/RightHand",
                                 "RHC": choice + "/Window/LeftHand"})
    comp = {"type": "InGameHUD", "allPages": ["HUD  Prefab In Game/Pages/Page 1"],
            "selectControlPanel": "HUD  Prefab In Game/SelectControl",
            "introText": "HUD  Prefab In Game/Pages/Page 1/Window/Description",
            "introTitle": "HUD  Prefab In Game/Pages/Page 1/Window/TitleRoot/TitleValue",
            "instructorFace": face,
            "instructorFaceSprites": [f"resources/Char/{n}_happy.png" for n in ("Amelia", "Daniel", "Emma", "Jason")],
            "weatherFriendsSprites": [f"resources/Char/{n}_happy.png" for n in ("Noah", "Olivia", "Liam", "Sophia")],
            "weatherFriendNameSprites": ["Noah", "Olivia", "Liam", "Sophia"],
            "weatherFriendsNames": [["Noah", "Olivia", "Liam", "Sophia"][i % 4] for i in range(40)],
            "lblOKButtontext": "HUD  Prefab In Game/Pages/Page 1/Window/OK/Label",
            "introBG": "HUD  Prefab In Game",
            "pageButtons": ["HUD  Prefab In Game/Pages/Page 1/Window/OK"]}
    return obj("HUD  Prefab In Game", *canvas(20), image(None, L.colour("dim", 0.9)), comp,
               children=[obj("Pages", full(), children=[page]), select])


def ui_manager(free):
    lives = {n: [f"{P}Lives{n}/Pip{i}" for i in range(n)] for n in (3, 4, 5, 6)}
    c = {"type": "UIManager",
         "steeringWheel": OS + "SteeringWheel", "acc": OS + "Acc", "brakes": OS + "Brakes",
         "leftBlinkerButton": OS + "Blinkers/LeftBlinker", "rightBlinkerButton": OS + "Blinkers/RightBlinker",
         "seatBeltButton": OS + "StartButtons/SeatBelt", "engineStartButton": OS + "StartButtons/EngineStart",
         "camButton": OS + "CamButton", "camButton2": OS + "CamButton2", "miniMapBtn": OS + "MiniMapButton",
         "honkButton": OS + "Honk", "headlightToggle": OS + "Headlights", "wiperBtn": OS + "Wiper", "weatherCharIntro": P + "WeatherFriend",
         "coinsPanel": P + "CoinsPanel",
         "touchButtonsLeft": OS + "TouchButtonsLeft", "touchButtonsRight": OS + "TouchButtonsRight",
         "steering": OS + "SteeringWheel", "imageManualDrive": OS + "ManualGear",
         "timer": P + "TimerPanel/Timer", "box1": P + "NotificationPanel/Box",
         "engineButton": OS + "StartButtons/EngineStart",
         "engineStartedSprite": I("engine_started"), "engineStoppedSprite": I("engine_stopped"),
         "seatBeltOnSprite": I("seatbelt_on"), "seatBeltOffSprite": I("seatbelt_off"),
         "gearOn": OS + "Gear/GearOn", "gearReverse": OS + "Gear/GearReverse",
         "spriteManualD": I("gear_d"), "spriteManualR": I("gear_r"),
         "brakeButton": OS + "Brakes", "spriteBrake": I("pedal_brake"), "spriteBrakeReverse": I("pedal_brake_reverse"),
         "brakeImage": OS + "Brakes", "brakeSprite": I("pedal_brake"), "brakeReverseSprite": I("pedal_brake_reverse"),
         "wiperBtnImage": OS + "Wiper", "wiperBtnSprites": [I("wiper_off"), I("wiper_on")],
         "headlightToggleSprites": [I("headlight_off"), I("headlight_low"), I("headlight_high")],
         "spotLightNightMode": "RevivePopup/CarCamera/NightSpot",
         "miniMapNANotificationL": OS + "MiniMapNAL", "miniMapNANotificationR": OS + "MiniMapNAR",
         "onScreenUIPanel": OS[:-1],
         "distanceText": P + "Distance",
         "healthPanel6": P + "Lives6", "healthPanel5": P + "Lives5", "healthPanel4": P + "Lives4", "healthPanel3": P + "Lives3",
         "lives": lives[6], "lives5Health": lives[5], "lives4Health": lives[4], "lives3Health": lives[3],
         "damageGreen": I("pip_green"), "damageYellow": I("pip_yellow"), "damageRed": I("pip_red"), "damageGray": I("pip_gray"),
         "speedText": P + "SpeedPanel/Speed",
         "stars": [f"{P}Stars/Star{i}" for i in range(3)], "starSprite": I("star_full"),
         "coinsText": P + "CoinsPanel/CoinsText",
         "rewardPenaltyObj": P + "RewardPenalty", "coinsRewardText": P + "RewardPenalty/Amount",
         "rewardText": P + "RewardPenalty/Reason",
         "seatbeltNotificationLHC": P + "SeatbeltNotificationLHC", "seatbeltNotificationRHC": P + "SeatbeltNotificationRHC",
         "seatbeltNotificationTextLHC": P + "SeatbeltNotificationLHC/Text",
         "seatbeltNotificationTextRHC": P + "SeatbeltNotificationRHC/Text",
         "leftBlinkersNotification": P + "BlinkersNotification/Left",
         "rightBlinkersNotification": P + "BlinkersNotification/Right",
         "blinkersNotificationPanel": P + "BlinkersNotification",
         "wiperNotificationPanel": P + "WiperNotification",
         "notificationPanel": P + "NotificationPanel", "notificationText": P + "NotificationPanel/Box/NotificationText",
         "objectsToHideOnInstructorPopUp": [],
         "notificationPanelFull": P + "NotificationFull", "FullNotificationText": P + "NotificationFull/Window/Text",
         "instructorFace": P + "NotificationPanel/InstructorFace",
         "revivePanel": "RevivePopup/Panel", "reviveText": "RevivePopup/Panel/Window/Message",
         "reviveTimer": "RevivePopup/Panel/Window/Timer/Ring",
         "reviveVideoButton": "RevivePopup/Panel/Window/Video", "reviveCoinsButton": "RevivePopup/Panel/Window/Coins",
         "reviveCoinsPriceText": "RevivePopup/Panel/Window/Coins/Price"}
    return obj(UI, c)


def free_drive_coin():
    """The "+3" that rises under the coin counter when a free-drive star pays."""
    return obj("FreeDriveCoin", rt((1, 1), (-235, -92), (120, 56)),
               {"type": "Animator", "controller": "anim/hud/FreeDriveCoin.controller.json"},
               {"type": "FreeDriveCoin", "myText": P + "FreeDriveCoin/Text"},
               children=[obj("Text", full(), text(40, "#FFD23F", "MiddleCenter", True), active=False)])


def mini_map():
    """Free drive's mini-map: a camera high over the car looking down draws the streets around it
    into the picture beside the left-hand buttons, with the car's arrow at its centre; the map
    button shows it, its close button hides it."""
    L = lk()
    m = "MiniMap/"
    camera = obj("MapCamera", {"type": "Camera", "orthographic": True, "orthographicSize": 45, "nearClipPlane": 1,
                               "farClipPlane": 400, "clearFlags": "SolidColor", "backgroundColor": "#1B2733",
                               "depth": -10},
                 {"type": "Map", "playerCam": m + "MapCamera", "playerMark": m + "MapCamera/PlayerMark"},
                 children=[obj("PlayerMark", {"type": "CamFollw", "isCompass": True}, children=[
                     obj("Arrow", {"type": "MeshFilter", "mesh": "Arrow"},
                         {"type": "MeshRenderer", "castShadows": False, "receiveShadows": False,
                          "materials": [{"color": "#FF7043", "emission": "#FF7043"}]})])])
    camera["position"] = [0, 150, 0]
    camera["rotation"] = [90, 0, 0]
    camera["children"][0]["position"] = [0, 0, 70]          # 80 m above the ground, over the city's roofs
    camera["children"][0]["children"][0]["scale"] = [14, 14, 14]
    # Beside the buttons of the top corner, so it follows them to the right in right-to-left
    # languages; the picture itself is never flipped.
    items = obj("Items", full(), children=[
        obj("Frame", rt((0, 1), (262, -214), (188, 188)), hud_panel("sunken", 0.9), children=[
            obj("Picture", rt((0.5, 0.5), (0, 0), (176, 176)), image(None, "#FFFFFF", raycast=False),
                {"type": "CameraPicture", "camera": m + "MapCamera", "width": 256, "height": 256}),
            L.button("Close", [call("MiniMap", "MiniMapManager", "DisableMiniMap")], rt((1, 1), (-4, -4), (44, 44)),
                     None, "secondary", icon_name="close")])], active=False)
    return obj("MiniMap", {"type": "MiniMapManager", "miniMap": m + "MapCanvas", "miniMapObject": m + "MapCamera",
                           "miniMapUIItems": m + "MapCanvas/Items"},
               children=[camera, obj("MapCanvas", *canvas(6),
                                     # Inset like the interface beside it, so the frame keeps its place by the buttons.
                                     {"type": "SetCanvasBounds", "panel": m + "MapCanvas/Items",
                                      "_panelForSafeArea": m + "MapCanvas/Items"},
                                     {"type": "BannerClearance", "scaler": m + "MapCanvas", "area": m + "MapCanvas/Items"},
                                     children=[items])])


def hud_scene(free):
    extra = [free_drive_coin()] if free else []
    safe = obj("SafeArea", full(), children=top_bar() + extra + [on_screen_ui()] + notices() + [
        hint_boxes("NightHints", "NightDriveNotification",
                   {"instructorSprites": [f"resources/CharWithoutCircle/{n}_happy.png" for n in ("Amelia", "Daniel", "Emma", "Jason")]},
                   (335, -335)),
        hint_boxes("WiperHints", "WeatherWiperNotification", {}),
        how_to_play()])
    hud_canvas = obj("HUD Canvas", *canvas(5),
                     {"type": "SetCanvasBounds", "panel": "HUD Canvas/SafeArea", "_panelForSafeArea": "HUD Canvas/SafeArea"},
                     children=[safe], active=False)
    objects = [
        obj("EventSystem", {"type": "EventSystem", "selectOnNavigate": False}),
        ui_manager(free),
        obj("HUDManager", {"type": "HUDManager", "hudCanvas": "HUD Canvas", "howToPlay": P + "HowToPlay",
                           "brakes": OS + "Brakes", "nightDriveNotification": P + "NightHints",
                           "weatherNotification": P + "WiperHints", "revivePopup": "RevivePopup/Panel"},
            # The banner takes its own strip at the top instead of covering the view.
            {"type": "BannerClearance", "scaler": "HUD Canvas", "area": "HUD Canvas/SafeArea"},
            # Holds the flag that a lower notification is on screen.
            {"type": "LowerNotificationSystem"},
            {"type": "NoticeStack", "under": [P + "WeatherFriend/Card"],
             "notices": [P + "NotificationFull/Window", P + "NotificationPanel", P + "RewardPenalty"]}),
        revive_prefab()["object"],
        hud_canvas,
    ]
    objects.append(intro(True))
    if free:
        objects.append(mini_map())
    lk().resolve_focus(objects)
    return {"objects": objects}


# ---- revive pop-up ---------------------------------------------------------------------------

def revive_prefab():
    R = "RevivePopup/Panel/Window/"
    L = lk()
    look_panel = L.shaped(L.rounded("large"), L.colour("panel"))
    frame = dict(look_panel, raycastTarget=False)
    # The car is drawn by its own camera into a picture of its own, shown in the offer's window:
    # nothing of the level or its interface behind the pop-up ever shows in it.
    offer = obj("Offer", rt((1, 0.5), (-230, 0), (400, 460)), children=[
        obj("Frame", full(), frame),
        obj("TitleBack", rt(stretch=((0, 1), (1, 1), (0, -72), (0, 0))), dict(look_panel, raycastTarget=False)),
        obj("ButtonBack", rt(stretch=((0, 0), (1, 0), (0, 0), (0, 124))), dict(look_panel, raycastTarget=False)),
        obj("Title", rt((0.5, 1), (0, -36), (370, 44)), L.words(L.TYPE["subheading"], L.colour("accent"), bold=True),
            key("Revive.Offer.Title")),
        obj("CarPicture", rt((0.5, 0.5), (0, 25), (384, 250)), image(None, "#FFFFFF", raycast=False),
            {"type": "CameraPicture", "camera": "RevivePopup/CarCamera", "width": 768, "height": 500}),
        obj("CarWindow", rt((0.5, 0.5), (0, 25), (384, 250)), dict(L.shaped(L.rounded("medium"), L.colour("line")),
                                                                  fillCenter=False, raycastTarget=False)),
        obj("CarName", rt((0.5, 0.5), (0, -96), (360, 30)), L.words(18, L.colour("textMuted")), active=False),
        L.button("TestDrive", [call("RevivePopup/Panel", "ReviveScreenUpdate", "CarUpsellWatchVideoToTestDrivePressed",
                                    "RevivePopup/Panel/Window/Offer/TestDrive/VideoMark")],
                 rt((0.5, 0), (0, 62), (340, 72)), None, "go", active=False, children=[
                     obj("VideoMark", rt((0, 0.5), (40, 0), (40, 40)), L.picture("video")),
                     obj("Count", rt(stretch=((0, 0), (1, 1), (72, 4), (-12, -4))), L.words(22, bold=True))]),
        L.button("Drive", [call("RevivePopup/Panel", "ReviveScreenUpdate", "CarUpsellDriveButtonPressed")],
                 rt((0.5, 0), (0, 62), (340, 72)), "Cars.Drive.Button", "primary", active=False, label_name="Text")])
    window = obj("Window", rt((0.5, 0.5), (0, 0), (1060, 500)), children=[
        obj("Left", rt((0, 0.5), (330, 0), (640, 480)), look_panel),
        obj("Title", rt((0, 1), (330, -56), (580, 56)), L.words(L.TYPE["title"], L.colour("accent"), bold=True),
            key("Revive.Title")),
        obj("Message", rt((0, 1), (330, -114), (580, 48)), L.words(L.TYPE["body"]), key("Revive.Crashed")),
        obj("Timer", rt((0, 1), (330, -214), (120, 120)), children=[
            obj("Back", full(), image(I("timer_ring"), L.colour("sunken"), raycast=False)),
            obj("Ring", full(), {"type": "Image", "sprite": I("timer_ring"), "color": L.colour("accent"), "imageType": "Filled",
                                 "fillMethod": "Radial360", "fillAmount": 1, "raycastTarget": False})]),
        L.button("Video", [ui_call("WatchAd")], rt((0, 1), (180, -350), (280, 84)), "Revive.Video", "go", 24, "video",
                 label_name="Text"),
        L.button("Coins", [ui_call("ReviveUsingCoins")], rt((0, 1), (480, -350), (280, 84)), None, "primary", children=[
            obj("Coin", rt((0, 0.5), (40, 0), (40, 40)), L.picture("coin")),
            obj("Label", rt(stretch=((0, 0.5), (1, 1), (70, 0), (-12, -6))), L.words(20, L.colour("textDark"), bold=True),
                key("Revive.Coins")),
            obj("Price", rt(stretch=((0, 0), (1, 0.5), (70, 6), (-12, 0))), L.words(26, L.colour("textDark"), bold=True))]),
        L.button("NoThanks", [ui_call("NoThanksOnRevive", True)], rt((0, 1), (330, -448), (280, 56)), "Revive.NoThanks",
                 "secondary", 22, label_name="Text"),
        offer])
    spot = obj("NightSpot", {"type": "Light", "color": [1, 0.95, 0.8, 1], "intensity": 2, "range": 14}, active=False)
    comp = {"type": "ReviveScreenUpdate", "carCamera": "RevivePopup/CarCamera", "carSpawnPoint": "RevivePopup/CarCamera/Spawn",
            "rightCarUpsellTestDriveGO": R + "Offer/TestDrive", "rightCarUpsellDriveButtonGO": R + "Offer/Drive",
            "rightCarUpsellTestDriveLevelPlayCountText": R + "Offer/TestDrive/Count",
            "rightCarUpsellDriveText": R + "Offer/Drive/Text", "rightCarUpsellTitleText": R + "Offer/Title",
            "carNameText": R + "Offer/CarName", "DayLight": "RevivePopup/CarCamera/DayLight",
            "NightLight": "RevivePopup/CarCamera/NightLight", "carWindow": R + "Offer/CarWindow"}
    popup_canvas = obj("Panel", *canvas(60), image(None, L.colour("dim", 0.6)), comp, children=[window], active=False)
    camera = obj("CarCamera", {"type": "Camera", "depth": 10, "clearFlags": "SolidColor",
                               "backgroundColor": [0.16, 0.27, 0.4, 1], "fieldOfView": 30, "nearClipPlane": 0.3,
                               "farClipPlane": 40, "cullingMask": 1 << 12},
                 children=[obj("Spawn"),
                           obj("DayLight", {"type": "Light", "color": [1, 1, 1, 1], "intensity": 3, "range": 30}),
                           obj("NightLight", {"type": "Light", "color": [0.6, 0.7, 1, 1], "intensity": 2, "range": 30},
                               active=False),
                           spot], active=False)
    camera["position"] = [0, -480, 0]
    camera["layer"] = 12
    camera["children"][0]["position"] = [0, -0.7, 11]
    camera["children"][0]["rotation"] = [0, 215, 0]
    camera["children"][1]["position"] = [3, 3, 6]
    camera["children"][2]["position"] = [3, 3, 6]
    camera["children"][3]["position"] = [0, 4, 9]
    root = obj("RevivePopup", children=[camera, popup_canvas])
    L.resolve_focus([root])
    return {"object": root}


# ---- pause menu ------------------------------------------------------------------------------

PM = "PauseMenu/"


def pause_scene():
    L = lk()
    KINDS = {"#2E7D32": "primary", "#37474F": "secondary", "#C62828": "danger"}

    def pbtn(name, k, method, r, color="#37474F", size=24):
        return L.button(name, [call("PauseMenu", "Pause", method)], r, k, KINDS.get(color, "secondary"), size)

    def panel(color, sliced=True):
        # The menu's own surfaces in the look: the window, its cards and the chips.
        if color.startswith("#0E2A47"):
            return L.shaped(L.rounded("large"), L.colour("panel"))
        if color.startswith("#12324F"):
            return L.shaped(L.rounded("medium"), L.colour("card"), raycast=False)
        if color == "#263445":
            return L.shaped(L.rounded("small"), L.colour("sunken"))
        if color == "#3D9BFF":
            return L.shaped(L.rounded("small"), L.colour("accent"))
        if color == "#2E7D32":
            return L.shaped(L.rounded("medium"), L.colour("go"))
        return L.shaped(L.rounded("medium"), L.colour("cardRaised"))

    def slider(name, method, y, lo=0, hi=6):
        base = f"{PM}Panel/Window/Settings/{name}"
        return obj(name, rt((0, 1), (340, y), (300, 36)), L.plain("#00000000", raycast=True),
                   {"type": "Slider", "minValue": lo, "maxValue": hi, "wholeNumbers": True, "value": 3,
                    "fillRect": base + "/Fill Area/Fill", "handleRect": base + "/Handle Area/Handle",
                    "targetGraphic": base + "/Handle Area/Handle", "colors": COLORS,
                    "onValueChanged": [call("PauseMenu", "Pause", method)]},
                   children=[obj("Background", rt(stretch=((0, 0.35), (1, 0.65), (0, 0), (0, 0))), panel("#263445")),
                             obj("Fill Area", rt(stretch=((0, 0.35), (1, 0.65), (12, 0), (-12, 0))), children=[
                                 obj("Fill", rt(stretch=((0, 0), (0, 1), (0, 0), (0, 0))), panel("#3D9BFF"))]),
                             obj("Handle Area", rt(stretch=((0, 0), (1, 1), (12, 0), (-12, 0))), children=[
                                 obj("Handle", rt(stretch=((0, 0), (0, 1), (-14, 0), (14, 0))), image(I("pip_gray")))])])

    def toggle(name, method, y, k):
        base = f"{PM}Panel/Window/Settings/{name}"
        return obj(name, rt((0, 1), (340, y), (300, 40)), L.plain("#00000000", raycast=True),
                   {"type": "Toggle", "isOn": False, "graphic": base + "/Box/Check", "colors": COLORS,
                    "targetGraphic": base + "/Box", "onValueChanged": [call("PauseMenu", "Pause", method)]},
                   children=[obj("Box", rt((0, 0.5), (20, 0), (36, 36)), panel("#263445"), children=[
                       obj("Check", full((4, 4), (-4, -4)), image(I("tick"), raycast=False))]),
                       label("Label", k, 20, align="MiddleLeft", r=rt(stretch=((0, 0), (1, 1), (48, 0), (0, 0))))])

    def row_label(name, k, y):
        return label(name, k, 20, L.colour("textMuted"), "MiddleLeft", r=rt((0, 1), (110, y), (200, 36)))

    S = f"{PM}Panel/Window/Settings/"
    settings = obj("Settings", rt((1, 0.5), (-320, -20), (620, 470)), panel("#12324FF0"), children=[
        label("ControlsTitle", "Pause.Controls", 24, L.colour("accent"), bold=True, r=rt((0.5, 1), (0, -26), (580, 36))),
        row_label("SideLabel", "Controls.Side.Title", -72),
        obj("LHC", rt((0, 1), (300, -72), (120, 44)), children=[
            obj("Select", full(), panel("#37474F"), button([call("PauseMenu", "Pause", "SelectControl", 2)]),
                children=[label("Label", "Controls.Side.Left", 18, bold=True)]),
            obj("Selected", full(), panel("#2E7D32"), children=[label("Label", "Controls.Side.Left", 18, bold=True)],
                active=False)]),
        obj("RHC", rt((0, 1), (440, -72), (120, 44)), children=[
            obj("Select", full(), panel("#37474F"), button([call("PauseMenu", "Pause", "SelectControl", 1)]),
                children=[label("Label", "Controls.Side.Right", 18, bold=True)]),
            obj("Selected", full(), panel("#2E7D32"), children=[label("Label", "Controls.Side.Right", 18, bold=True)],
                active=False)]),
        obj("SteeringThumb", rt((1, 1), (-64, -72), (80, 50)), image(I("thumb_steering_normal"), raycast=False)),
        row_label("InputLabel", "Pause.Steering", -126),
        obj("Steering", rt((0, 1), (300, -126), (120, 44)), panel("#37474F"),
            button([call("PauseMenu", "Pause", "SelectSteering")]),
            children=[label("Label", "Controls.Steering", 18, bold=True),
                      obj("Tick", rt((1, 1), (-6, -6), (22, 22)), image(I("tick"), raycast=False), active=False)]),
        obj("Arrows", rt((0, 1), (440, -126), (120, 44)), panel("#37474F"),
            button([call("PauseMenu", "Pause", "SelectArrows")]),
            children=[label("Label", "Controls.Arrows", 18, bold=True),
                      obj("Tick", rt((1, 1), (-6, -6), (22, 22)), image(I("tick"), raycast=False), active=False)]),
        obj("ArrowsThumb", rt((1, 1), (-64, -126), (80, 50)), image(I("thumb_arrows_normal"), raycast=False)),
        row_label("SensitivityLabel", "Pause.Sensitivity", -178),
        slider("Sensitivity", "ChangeSensitivity", -178, 0, 11),
        row_label("ManualLabel", "Pause.Gearbox", -226),
        obj("Manual", rt((0, 1), (360, -226), (220, 44)), panel("#37474F"),
            button([call("PauseMenu", "Pause", "ToggleManualControl")]),
            children=[obj("Text", full(), text(18, "#FFFFFF", "MiddleCenter", True, True)),
                      obj("Tick", rt((1, 1), (-6, -6), (22, 22)), image(I("tick"), raycast=False), active=False)]),
        toggle("ABS", "ToggleABS", -270, "Pause.ABS"),
        toggle("Flip", "FlipControlsNew", -312, "Pause.Flip"),
        label("AudioTitle", "Pause.Audio", 24, L.colour("accent"), bold=True, r=rt((0.5, 1), (0, -352), (580, 36))),
        row_label("MusicLabel", "Pause.Music", -392),
        slider("Music", "UpdateMusic", -392),
        obj("MusicButton", rt((1, 1), (-50, -392), (42, 42)), image(I("audio_on")),
            button([call("PauseMenu", "Pause", "toggleMusic")])),
        row_label("SfxLabel", "Pause.Sfx", -438),
        slider("Sfx", "UpdateSFX", -438),
        obj("SfxButton", rt((1, 1), (-50, -438), (42, 42)), image(I("audio_on")),
            button([call("PauseMenu", "Pause", "toggleSFX")]))])

    M = f"{PM}Panel/Window/Menu/"
    menu = obj("Menu", rt((0, 0.5), (180, -20), (300, 470)), children=[
        pbtn("Resume", "Pause.Resume", "Resume", rt((0.5, 1), (0, -40), (280, 70)), "#2E7D32", 30),
        obj("Replay", rt((0.5, 1), (0, -122), (280, 58)), children=[
            pbtn("Restart", "Pause.Restart", "Restart", full())]),
        pbtn("Home", "Pause.Home", "Home", rt((0.5, 1), (0, -192), (280, 58))),
        pbtn("LevelSelect", "Pause.LevelSelect", "LevelSelect", rt((0.5, 1), (0, -262), (280, 58))),
        # The garage button shows one of the first cars, drawn anew each time (GarageButtons).
        obj("Garage", rt((0.5, 1), (0, -332), (280, 58)), panel("#37474F"),
            button([call("PauseMenu", "Pause", "GarageBtn")]),
            {"type": "GarageButtons", "carImage": M + "Garage/Car"},
            children=[obj("Car", rt((0, 0.5), (14, 0), (80, 40), pivot=(0, 0.5)),
                          image(raycast=False, preserve=True)),
                      label("Label", "Pause.Garage", 24, bold=True, r=full((100, 4), (-16, -4))),
                      obj("Blip", rt((1, 1), (-8, -8), (22, 22)), image(I("pip_red"), raycast=False), active=False)]),
        pbtn("Settings", "Pause.Settings", "OpenSettings", rt((0.5, 1), (-72, -404), (136, 54)), size=18),
        pbtn("MoreGames", "Pause.MoreGames", "OpenMoreGames", rt((0.5, 1), (72, -404), (136, 54)), size=18)])
    window = obj("Window", rt((0.5, 0.5), (0, 0), (1000, 600)), panel("#0E2A47F8"), children=[
        obj("Chapter", rt((0.5, 1), (0, -34), (900, 44)), text(30, L.colour("accent"), "MiddleCenter", True, True)),
        obj("Level", rt((0.5, 1), (0, -70), (900, 30)), text(22, "#FFFFFF", "MiddleCenter", False, True)),
        menu, settings])

    def confirm(name, k, yes, no):
        return L.popup(name, (620, 320), [
            L.text_obj("Question", rt((0.5, 1), (0, -100), (560, 120)), k, L.TYPE["heading"] - 4, bold=True),
            L.button("Yes", [call("PauseMenu", "Pause", yes)], rt((0.5, 0), (-135, 56), (240, 64)), "Pause.Yes", "danger"),
            L.button("No", [call("PauseMenu", "Pause", no)], rt((0.5, 0), (135, 56), (240, 64)), "Pause.No", "primary")])

    comp = {"type": "Pause", "pausePanel": PM + "Panel", "reallyWantToQuitPanel": PM + "Quit",
            "reallyWantToRestartPanel": PM + "RestartConfirm", "Replay": M + "Replay",
            "_currentChapter": PM + "Panel/Window/Chapter", "_currentLevel": PM + "Panel/Window/Level",
            "carUnlockBlip": M + "Garage/Blip",
            "sfxSlider": S + "Sfx", "musicSlider": S + "Music", "musicButton": S + "MusicButton", "sfxButton": S + "SfxButton",
            "audioMuteButton": I("audio_mute"), "audioOnButton": I("audio_on"),
            "lhcSelectBtn": S + "LHC/Select", "lhcSelectedBtn": S + "LHC/Selected",
            "rhcSelectBtn": S + "RHC/Select", "rhcSelectedBtn": S + "RHC/Selected",
            "flipControlsToggle": S + "Flip", "imageSteeringThumb": S + "SteeringThumb", "imageArrowsThumb": S + "ArrowsThumb",
            "spriteSteeringNormal": I("thumb_steering_normal"), "spriteSteeringFlipped": I("thumb_steering_flipped"),
            "spriteArrowsNormal": I("thumb_arrows_normal"), "spriteArrowsFlipped": I("thumb_arrows_flipped"),
            "chkSteering": S + "Steering/Tick", "chkArrows": S + "Arrows/Tick",
            "sensitivitySlider": S + "Sensitivity", "sensitivityLabel": S + "SensitivityLabel", "chkManualDrive": S + "Manual/Tick", "txtManualControl": S + "Manual/Text",
            "absToggle": S + "ABS",
            "firstSelected": M + "Resume", "quitFirstSelected": PM + "Quit/Window/No",
            "restartFirstSelected": PM + "RestartConfirm/Window/No"}
    root = obj("PauseMenu", *canvas(40), comp, children=[
        obj("Panel", full(), image(None, L.colour("dim", L.POPUP["dimAlpha"])), children=[window]),
        confirm("Quit", "Pause.Quit.Question", "Yes", "No"),
        confirm("RestartConfirm", "Pause.Restart.Question", "RestartYes", "RestartNo")])
    L.resolve_focus([root])
    return {"objects": [root]}


def write(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    write("assets/scenes/HUD.scene.json", hud_scene(False))
    write("assets/scenes/HUD free.scene.json", hud_scene(True))
    write("assets/scenes/Pause.scene.json", pause_scene())
