"""Writes the in-level interface's string tables (English and Arabic).

Run from the repository root: python3 tools/hud/texts.py
A chapter's first levels are described in their own lines, the generated ones by a general line;
the rest are the screen texts.
"""
import json
import os

TEXTS = {
    # instruments and notices
    "HUD.Speed.Mph": ("{0} mph", "{0} ميل/س"),
    "HUD.Credit.Added": ("+{0} credit added!!", "+{0} رصيد أُضيف!!"),
    "HUD.Credits.Added": ("+{0} credits added!!", "+{0} أرصدة أُضيفت!!"),
    "HUD.Credits.Lost": ("{0} credits lost!!", "{0} أرصدة ضاعت!!"),
    "HUD.Engine.Started": ("Engine Started!", "تم تشغيل المحرك!"),
    "HUD.SeatBelt.Hint": ("PLEASE PUT ON YOUR SEAT BELT!", "من فضلك اربط حزام الأمان!"),
    "HUD.Map.NotAvailable": ("Map is available in free drive", "الخريطة متاحة في القيادة الحرة"),
    "HUD.Blinkers.Hint": ("Use your indicator before turning", "استخدم الإشارة قبل الانعطاف"),
    "HUD.WeatherFriend.Intro": ("Your friends ride with you through the weather chapter. In the rain, press R for the wipers.",
                                "أصدقاؤك يرافقونك في فصل الطقس. تحت المطر اضغط R لتشغيل المساحات."),
    "HUD.HowToPlay.Title": ("HOW TO PLAY", "طريقة اللعب"),
    "HUD.HowToPlay.Steer": ("Steer with the Left and Right keys or A and D, or drag the wheel",
                            "وجّه بمفتاحي اليسار واليمين أو A و D، أو اسحب المقود"),
    "HUD.HowToPlay.Pedals": ("Drive with Up or W; brake with Down or S, and hold it to reverse",
                             "انطلق بالسهم العلوي أو W، وافرمل بالسهم السفلي أو S، واستمر للرجوع"),
    "HUD.HowToPlay.Park": ("Park inside every marked spot to pass", "اركن داخل كل مكان محدد لتنجح"),
    "HUD.Intro.Title": ("YOUR LESSON", "درسك"),
    "HUD.Intro.Controls": ("CONTROLS", "التحكم"),
    "HUD.Intro.Continue": ("CONTINUE", "متابعة"),
    "HUD.NightTutorial.C1": ("NIGHT DRIVING WILL BE DIFFICULT WITHOUT HEADLIGHTS!\nPLEASE SWITCH THEM ON NOW.",
                             "القيادة ليلاً صعبة بدون المصابيح!\nمن فضلك شغّلها الآن."),
    "HUD.NightTutorial.C2": ("GREAT! NOW CLICK IT AGAIN, OR PRESS L, TO SHIFT TO HIGH BEAM LIGHTS.",
                             "رائع! انقر عليه مرة أخرى، أو اضغط L، للتبديل إلى الضوء العالي."),
    "HUD.NightTutorial.C3": ("WELL DONE!\nDRIVE SAFELY!", "أحسنت!\nقد بأمان!"),
    "NightDrive.L1.C1": ("NIGHT DRIVING WILL BE DIFFICULT WITHOUT HEADLIGHTS! PLEASE SWITCH THEM ON NOW.",
                         "القيادة ليلاً صعبة بدون المصابيح! من فضلك شغّلها الآن."),
    "NightDrive.L1.C2": ("GREAT! NOW CLICK IT AGAIN, OR PRESS L, TO SHIFT TO HIGH BEAM LIGHTS",
                         "رائع! انقر عليه مرة أخرى، أو اضغط L، للتبديل إلى الضوء العالي"),
    "NightDrive.L1.C3": ("WELL DONE! DRIVE SAFELY!", "أحسنت! قد بأمان!"),
    "NightDrive.L6.C1": ("USE WIPERS TO CLEAN THE RAIN ON THE WINDSHIELD.", "استخدم المساحات لتنظيف المطر عن الزجاج الأمامي."),
    "Description.L.Letsgo.Button": ("LET'S GO", "هيا بنا"),
    # controls
    "Controls.Side.Title": ("Control side", "جهة التحكم"),
    "Controls.Side.Left": ("Left hand", "اليد اليسرى"),
    "Controls.Side.Right": ("Right hand", "اليد اليمنى"),
    "Controls.Steering": ("Wheel", "المقود"),
    "Controls.Arrows": ("Arrows", "الأسهم"),
    # pause menu
    "Pause.Chapter": ("Chapter", "الفصل"),
    "Pause.LevelNo": ("Level", "المستوى"),
    "Pause.Resume": ("RESUME", "استئناف"),
    "Pause.Restart": ("RESTART", "إعادة"),
    "Pause.Home": ("HOME", "الرئيسية"),
    "Pause.LevelSelect": ("LEVELS", "المستويات"),
    "Pause.Garage": ("GARAGE", "المرآب"),
    "Pause.Settings": ("SETTINGS", "الإعدادات"),
    "Pause.MoreGames": ("MORE GAMES", "ألعاب أخرى"),
    "Pause.Controls": ("CONTROLS", "التحكم"),
    "Pause.Steering": ("Steering", "التوجيه"),
    "Pause.Sensitivity": ("Tilt sensitivity", "حساسية الإمالة"),
    "Pause.Gearbox": ("Gearbox", "ناقل الحركة"),
    "Pause.ABS": ("Anti-lock brakes", "مانع انغلاق المكابح"),
    "Pause.Flip": ("Flip controls", "عكس التحكم"),
    "Pause.Audio": ("AUDIO", "الصوت"),
    "Pause.Music": ("Music", "الموسيقى"),
    "Pause.Sfx": ("Sound effects", "المؤثرات"),
    "Pause.Yes": ("YES", "نعم"),
    "Pause.No": ("NO", "لا"),
    "Pause.Quit.Question": ("Leave this level? Your progress in it will be lost.",
                            "مغادرة هذا المستوى؟ سيضيع تقدمك فيه."),
    "Pause.Restart.Question": ("Restart this level from the beginning?", "إعادة هذا المستوى من البداية؟"),
    "Chapter.LicenseTest.Button": ("Licence test", "اختبار الرخصة"),
    # revive pop-up and its car offer
    "Revive.Title": ("REVIVE?", "إنعاش؟"),
    "Revive.Crashed": ("OPPs! you crashed your car.", "عذراً! لقد حطمت سيارتك."),
    "Revive.TimeUp": ("Time is up!", "انتهى الوقت!"),
    "Revive.Video": ("WATCH VIDEO", "شاهد فيديو"),
    "Revive.Coins": ("USE COINS", "استخدم العملات"),
    "Revive.NoThanks": ("NO THANKS", "لا شكراً"),
    "Revive.Offer.Title": ("TRY THIS CAR", "جرّب هذه السيارة"),
    "LevelEndScreen.TryThisCar.Text": ("TRY THIS CAR", "جرّب هذه السيارة"),
    "Cars.Drive.Button": ("DRIVE", "قُد"),
    "Garage.Driving.Button": ("DRIVING...", "جارٍ القيادة..."),
    "Garage.TestDrive.Text": ("Test drive for {0} level(s)", "قيادة تجريبية لـ {0} مستوى"),
    "TestDrive.DriveNow": ("Drive now: {0} level(s)", "قُد الآن: {0} مستوى"),
    # The instructor's words that the level's rules send as English text.
    "HUD.Instructor.ReverseOnly": ("Hey! You need to park in reverse only.", "انتبه! عليك أن تركن بالرجوع إلى الخلف فقط."),
    "HUD.Instructor.SignLife": ("Watch it! You’ll lose a life if you don’t follow the road sign.",
                                "انتبه! ستخسر حياة إن لم تتبع إشارة الطريق."),
    "HUD.Instructor.MissSign": ("Watch it! You’ll lose a life when you miss the road sign.",
                                "انتبه! ستخسر حياة إن فاتتك إشارة الطريق."),
    "HUD.Instructor.LastLife": ("Careful! You’re down to last life.", "احذر! بقيت لك حياة أخيرة."),
    "HUD.Instructor.RuinCar": ("Careful! You’ll ruin the car.", "احذر! ستُتلف السيارة."),
    "HUD.Instructor.Hurt": ("Ouch! We could’ve gotten hurt.", "آه! كدنا نتأذى."),
    "HUD.Instructor.Signal": ("Breaking the signal will cost you a life!", "تجاوز الإشارة الضوئية سيكلفك حياة!"),
    "HUD.Instructor.KeepRight": ("Keep to the right side of the road!", "التزم بالجانب الأيمن من الطريق!"),
    "HUD.Instructor.Restricted": ("That area is restricted.", "هذه المنطقة محظورة."),
    "OpenWorld.Intro.Text": ("Drive anywhere in the city, collect stars and coins, and enjoy the ride.",
                             "قُد في أي مكان في المدينة، واجمع النجوم والعملات، واستمتع بالرحلة."),
}

LICENSE_FIRST = ("Hi, I am {0}, your instructor!\\NStart the engine, fasten your seat belt and drive to the marked spot.",
                 "مرحباً، أنا {0}، مدربك!\\Nشغّل المحرك واربط حزام الأمان وقُد إلى المكان المحدد.")

# The generated levels past each chapter's lessons: a line that holds for any of them.
PATTERNS = {
    "LicenseTQuest": [
        ("Follow the route, keep to the rules of the road and park in the marked spot.",
         "اتبع الطريق والتزم بقواعد المرور واركن في المكان المحدد."),
        ("Watch the signs on the way and park in the marked spot.", "انتبه للإشارات في الطريق واركن في المكان المحدد."),
    ],
    "ParkingGarage": [
        ("Find the marked bay and park in it before the time runs out.", "اعثر على الموقف المحدد واركن فيه قبل نفاد الوقت."),
    ],
    "CarControl": [
        ("Indicate at every turn, keep under the limits and park.", "استخدم الإشارة عند كل منعطف والتزم بحدود السرعة واركن."),
    ],
    "RoadSigns": [
        ("Obey every sign on the way and park at the end.", "التزم بكل إشارة في الطريق واركن في النهاية."),
    ],
    "FriendsNWeather": [
        ("Rain makes the road slippery. Brake early and park before the time runs out.",
         "المطر يجعل الطريق زلقاً. اضغط الفرامل مبكراً واركن قبل نفاد الوقت."),
    ],
}

# A chapter's opening lessons are described by their captions in assets/i18n/*/levels.json,
# so the intro page asks for what the level really teaches. The Night chapter shows no
# description and shares its keys with the weather levels.
LESSON_FILES = {"LicenseTQuest": "License", "ParkingGarage": "ParkingGarage", "CarControl": "CarControl",
                "RoadSigns": "RoadSigns", "FriendsNWeather": "Weather"}


def level_strings(language):
    """The level captions' own table (keys such as "Lesson.License.1")."""
    with open(f"assets/i18n/{language}/levels.json", encoding="utf-8") as f:
        return json.load(f)["strings"]


def lessons(chapter):
    """(level, English, Arabic) of the chapter's hand-written levels; a line without Arabic stops the run.

    A level's text is a caption key of assets/i18n/*/levels.json."""
    with open(f"assets/world/levels/{LESSON_FILES[chapter]}.json", encoding="utf-8") as f:
        levels = json.load(f)["levels"]
    en_keys, ar_keys = level_strings("English"), level_strings("Arabic")
    for lv in levels:
        text = lv.get("text")
        if not text:
            continue
        if text not in en_keys or text not in ar_keys:
            raise SystemExit(f"texts.py: no English and Arabic caption for the lesson line {text!r}")
        yield lv["level"], en_keys[text], ar_keys[text]


COUNTS = {"LicenseTQuest": 240, "ParkingGarage": 60, "CarControl": 60, "RoadSigns": 60, "FriendsNWeather": 60}


def tables():
    en, ar = {}, {}
    for k, (e, a) in TEXTS.items():
        en[k], ar[k] = e, a
    for chapter, pats in PATTERNS.items():
        for n in range(1, COUNTS[chapter] + 1):
            e, a = pats[(n - 1) % len(pats)]
            en[f"{chapter}.Description.L{n}"] = e
            ar[f"{chapter}.Description.L{n}"] = a
        for n, e, a in lessons(chapter):
            en[f"{chapter}.Description.L{n}"], ar[f"{chapter}.Description.L{n}"] = e, a
    en["LicenseTQuest.Description.L1"], ar["LicenseTQuest.Description.L1"] = LICENSE_FIRST
    return en, ar


def write(path, strings):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"strings": dict(sorted(strings.items()))}, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    en, ar = tables()
    write("assets/i18n/English/hud.json", en)
    write("assets/i18n/Arabic/hud.json", ar)
