"""Writes the in-level interface's string tables (English and Arabic).

Run from the repository root: python3 tools/hud/texts.py
The level descriptions follow a few lesson patterns per chapter; the rest are the screen texts.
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
    "HUD.HowToPlay.Title": ("HOW TO PLAY", "طريقة اللعب"),
    "HUD.HowToPlay.Steer": ("Turn the wheel (or the arrows) to steer", "أدر المقود (أو الأسهم) للتوجيه"),
    "HUD.HowToPlay.Pedals": ("Press the pedals to drive and to brake; hold brake to reverse",
                             "اضغط الدواسات للقيادة والفرملة؛ اضغط الفرامل مطولاً للرجوع"),
    "HUD.HowToPlay.Park": ("Park inside every marked spot to pass", "اركن داخل كل مكان محدد لتنجح"),
    "HUD.Intro.Title": ("YOUR LESSON", "درسك"),
    "HUD.Intro.Controls": ("CONTROLS", "التحكم"),
    "HUD.Intro.Continue": ("CONTINUE", "متابعة"),
    "HUD.NightTutorial.C1": ("NIGHT DRIVING WILL BE DIFFICULT WITHOUT HEADLIGHTS!\nPLEASE SWITCH THEM ON NOW.",
                             "القيادة ليلاً صعبة بدون المصابيح!\nمن فضلك شغّلها الآن."),
    "HUD.NightTutorial.C2": ("GREAT! NOW TAP AGAIN TO SHIFT TO HIGH BEAM LIGHTS.",
                             "رائع! اضغط مرة أخرى للتبديل إلى الضوء العالي."),
    "HUD.NightTutorial.C3": ("WELL DONE!\nDRIVE SAFELY!", "أحسنت!\nقد بأمان!"),
    "NightDrive.L1.C1": ("NIGHT DRIVING WILL BE DIFFICULT WITHOUT HEADLIGHTS! PLEASE SWITCH THEM ON NOW.",
                         "القيادة ليلاً صعبة بدون المصابيح! من فضلك شغّلها الآن."),
    "NightDrive.L1.C2": ("GREAT! NOW TAP AGAIN TO SHIFT TO HIGH BEAM LIGHTS", "رائع! اضغط مرة أخرى للتبديل إلى الضوء العالي"),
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
    "OpenWorld.Intro.Text": ("Drive anywhere in the city, collect stars and coins, and enjoy the ride.",
                             "قُد في أي مكان في المدينة، واجمع النجوم والعملات، واستمتع بالرحلة."),
}

LICENSE_FIRST = ("Hi, I am {0}, your instructor!\\NStart the engine, fasten your seat belt and drive to the marked spot.",
                 "مرحباً، أنا {0}، مدربك!\\Nشغّل المحرك واربط حزام الأمان وقُد إلى المكان المحدد.")

PATTERNS = {
    "LicenseTQuest": [
        ("Drive carefully along the road and park in the marked spot.", "قُد بحذر على الطريق واركن في المكان المحدد."),
        ("Reverse into the parking bay without touching the cones.", "ارجع إلى موقف السيارات دون لمس الأقماع."),
        ("Follow the lane, keep to the speed limit and park.", "اتبع المسار والتزم بحد السرعة واركن."),
        ("Park between the two cars without a scratch.", "اركن بين السيارتين دون أي خدش."),
    ],
    "ParkingGarage": [
        ("Find your way through the garage and park in the marked bay.", "اعثر على طريقك في المرآب واركن في الموقف المحدد."),
        ("Climb the ramp slowly and park on the upper deck.", "اصعد المنحدر ببطء واركن في الطابق العلوي."),
    ],
    "CarControl": [
        ("Weave through the cones without touching them.", "تعرّج بين الأقماع دون لمسها."),
        ("Stop inside the box, then reverse out.", "توقف داخل المربع ثم ارجع للخلف."),
    ],
    "RoadSigns": [
        ("Obey every sign on the way and park at the end.", "التزم بكل إشارة في الطريق واركن في النهاية."),
        ("Stop at the stop sign, give way, then drive on.", "توقف عند إشارة قف، وأفسح الطريق، ثم تابع."),
        ("No U-turns here: find the right way round.", "ممنوع الدوران هنا: ابحث عن الطريق الصحيح."),
    ],
    "FriendsNWeather": [
        ("Your friend needs a lift: drive safely in this weather.", "صديقك يحتاج توصيلة: قُد بأمان في هذا الطقس."),
        ("Rain makes the road slippery. Brake early and park.", "المطر يجعل الطريق زلقاً. اضغط الفرامل مبكراً واركن."),
        ("It is dark: switch your headlights on and park.", "الظلام حالك: شغّل المصابيح واركن."),
    ],
}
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
