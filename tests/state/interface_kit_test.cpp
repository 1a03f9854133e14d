/*
 * Tests screen classification and canvas scaling, the dialog panel, the popup queue and the
 * language fixes for texts on an engine ticked by hand. Components are created and given their
 * fields first, and the next tick starts them, so a field set after that tick can come too late.
 * The popup tests hand inactive templates to a manager, which shows copies under the registered
 * canvas. The text tests put fake texts and a language callback behind static hooks. Much of this
 * state is static and outlives a test, so the fixture puts it back in TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/screen.hpp"
#include "state/device_size.hpp"
#include "state/dialog_panel.hpp"
#include "state/popup_manager.hpp"
#include "state/state_links.hpp"
#include "state/text_fixes.hpp"
#include "state/vrel_game_constants.hpp"
#include "state_fixture.hpp"

using namespace Vrel::UI;
using VGC = VrelGameConstants;
using Aspect = DeviceSize::ScreenAspect;

namespace statetest {
// A text of the interface toolkit, as far as the language fixes see it.
class FakeText : public km::Component {
public:
    TextStyle style;
};
KM_COMPONENT(FakeText) {}
}  // namespace statetest
using statetest::FakeText;

namespace {
struct KitTest : statetest::StateTest {
    void SetUp() override {
        statetest::StateTest::SetUp();
        // The builder has to be known before the scene is loaded; it adds nothing, so a test
        // starts from an empty scene.
        km::SceneManager::RegisterBuilder("Fixture", [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("Fixture");
    }
    void TearDown() override {
        km::Screen::Set(1280, 720);
        StateLinks::display = {};
        // The callbacks of some tests capture locals by reference, and those are gone by now. They
        // are cleared before the base TearDown so that nothing it runs can call them.
        StateLinks::crashKey = nullptr;
        VGC::isPhoneX = false;
        DeviceSize::ResetClassification();
        TextRegistry::forEach = nullptr;
        TextRegistry::of = nullptr;
        Languages::current = nullptr;
        statetest::StateTest::TearDown();
    }
};
}  // namespace

TEST_F(KitTest, AspectClassesAndCanvasMatchForListedScreens) {
    struct Case {
        int w, h;
        Aspect aspect;
        bool phoneX;
        float match;   // canvas match of a default SetCanvasBounds
    };
    const Case cases[] = {
        {2048, 1536, Aspect::ASPECT_4_3, false, 0},      // row 2 matches before 2048:1536
        {1280, 750, Aspect::ASPECT_80_47, false, 0},     // 128:75 falls within 0.02 of 80:47 first
        {1708, 960, Aspect::ASPECT_16_9, false, 0},      // 427:240
        {2160, 1080, Aspect::ASPECT_2160_1080, true, 1},
        {2960, 1440, Aspect::ASPECT_19_9, false, 1},
        {1920, 1080, Aspect::ASPECT_16_9, false, 0},
        {2436, 1125, Aspect::ASPECT_2436_1125, false, 1},
        {3000, 1000, Aspect::ASPECT_16_9, false, 1},     // no class: stays 16:9
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The class is kept in statics, so without these resets a case would start with the result
        // of the previous screen. 3000 x 1000 in particular relies on this, as it matches no class
        // and reports the value the reset leaves.
        DeviceSize::ResetClassification();
        VGC::isPhoneX = false;
        km::Screen::Set(c.w, c.h);
        auto* o = km::CreateObject("Screen");
        o->AddComponent<DeviceSize>();
        auto* canvas = o->AddComponent<SetCanvasBounds>();
        canvas->hasPanelForSafeArea = true;
        km::Engine::Tick(0.02);
        EXPECT_EQ(DeviceSize::m_curAspectRatio, c.aspect);
        EXPECT_EQ(VGC::isPhoneX, c.phoneX);
        EXPECT_FLOAT_EQ(canvas->matchWidthOrHeight, c.match);
        // The side insets come with match 1, that is, on the screens of the table from 2:1 up.
        if (c.match == 1) {
            EXPECT_EQ(canvas->safeAreaOffsetMin, glm::vec2(50, 0));
            EXPECT_EQ(canvas->safeAreaOffsetMax, glm::vec2(-50, 0));
        }
        km::DestroyImmediate(o);
    }

    // Ratio exactly 1.8 keeps the scene's value; 1.35 matches the width.
    for (auto [w, normal, expected] : {std::tuple{1800, 0.7f, 0.7f}, std::tuple{1350, 0.7f, 0.f}}) {
        // With a height of 1000 the width is the ratio in thousandths. 1.8 is the border: the
        // narrower screens of the table gave 0 and the wider ones 1, while on the border the
        // scene's 0.7 survives.
        km::Screen::Set(w, 1000);
        auto* canvas = km::CreateObject("Canvas")->AddComponent<SetCanvasBounds>();
        canvas->matchValueNormal = normal;
        km::Engine::Tick(0.02);
        EXPECT_FLOAT_EQ(canvas->matchWidthOrHeight, expected) << w;
    }
    EXPECT_EQ(DragThresholdForCanvasScale({1, 1, 1}), 8);
}

TEST_F(KitTest, PhoneTestByDiagonal) {
    struct Case {
        int w, h;
        float dpi;
        bool phone;
    };
    // The limit is a diagonal of 6.5 in, inclusive: 1950 / 300 = 6.5 passes and 1953 / 300 = 6.51
    // does not. For the tablet the diagonal is 2560 pixels, and 2560 / 264 is about 9.7.
    const Case cases[] = {
        {1950, 0, 300, true},     // 6.5 in wide, no height: diagonal 6.5
        {1953, 0, 300, false},    // 6.51 in
        {1080, 2400, 0, true},    // no density: cannot be computed, counts as a phone
        {2048, 1536, 264, false}, // a tablet, 9.7 in
    };
    for (const auto& c : cases) {
        StateLinks::display = {c.w, c.h, c.dpi, c.dpi};
        EXPECT_EQ(DeviceSize::isPhone(), c.phone) << c.w << "x" << c.h << " at " << c.dpi;
    }
}

TEST_F(KitTest, DialogVariantsKeepTheirIconAndMessage) {
    auto* root = km::CreateObject("Dialog");
    auto* panel = km::CreateObject("Panel", root);
    auto* icon = km::CreateObject("Icon", panel);
    auto* d = root->AddComponent<DialogPanel>();
    d->panel = panel;
    d->_icon = icon;
    km::Engine::Tick(0.02);
    ASSERT_EQ(DialogPanel::Instance.get(), d);
    EXPECT_FALSE(d->IsPanelOn()) << "hidden when it starts";

    VGC::ShowNoInternetPopup();
    EXPECT_TRUE(d->IsPanelOn());
    EXPECT_TRUE(icon->activeSelf());
    EXPECT_EQ(d->_lblMessage, "NoInternetPopUp2.Message.Text");
    d->ShowDialog("plain", true);
    EXPECT_TRUE(icon->activeSelf()) << "the icon stays until the next variant call";
    // Hiding through this call leaves the label alone, so the text of the last shown dialog stays.
    d->ShowDialog("ignored", false);
    EXPECT_FALSE(d->IsPanelOn());
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(d->_lblMessage, "plain");
    d->ShowFeedbackOKDialog("thanks");
    EXPECT_FALSE(icon->activeSelf());
    EXPECT_TRUE(panel->activeSelf());
    d->HideDialog();
    EXPECT_FALSE(d->IsPanelOn());
}

namespace {
// Adds a popup manager and one canvas to the kit fixture. The tick starts both before SetCanvas
// registers the canvas, under which the copies will appear.
struct PopupTest : KitTest {
    PopupManager* manager = nullptr;
    PopupCanvas* canvas = nullptr;
    void SetUp() override {
        KitTest::SetUp();
        manager = km::CreateObject("Popups")->AddComponent<PopupManager>();
        canvas = km::CreateObject("CanvasA")->AddComponent<PopupCanvas>();
        canvas->screen = "A";
        km::Engine::Tick(0.02);
        canvas->SetCanvas();
    }
    Popup* Template(const std::string& name) {
        auto* o = km::CreateObject(name);
        // Switched off before the component is added, so the template itself does not come up as a
        // shown popup.
        o->SetActive(false);
        return o->AddComponent<Popup>();
    }
    OverlayPopup* Overlay(const std::string& name, int priority) {
        auto* o = km::CreateObject(name);
        o->SetActive(false);
        auto* p = o->AddComponent<OverlayPopup>();
        p->priority = priority;
        return p;
    }
    // Names of the shown copies under the canvas.
    std::vector<std::string> Shown() const {
        // Copies that are inactive or already marked destroyed can still be children of the
        // canvas, so both are left out.
        std::vector<std::string> out;
        for (auto* t : canvas->transform().children())
            if (t->gameObject()->activeSelf() && !t->gameObject()->destroyed()) out.push_back(t->gameObject()->name);
        return out;
    }
    void Frame() { km::Engine::Tick(0.02); }
};
}  // namespace

TEST_F(PopupTest, OrdinaryPopupsShowOneAtATimeInOrder) {
    Popup* a = Template("A");
    Popup* b = Template("B");
    Popup* c = Template("C");
    // Immediate still respects the one popup on show: A opens within the call, B and C wait.
    manager->AddPopup(a, PopupManager::PopupOpenMode::Immediate);
    manager->AddPopup(b, PopupManager::PopupOpenMode::Immediate);
    manager->AddPopup(c, PopupManager::PopupOpenMode::Immediate);
    EXPECT_EQ(Shown(), std::vector<std::string>{"A(Clone)"});
    EXPECT_TRUE(manager->HasActivePopup());
    EXPECT_EQ(a->CurrentState(), Popup::State::Dormant) << "templates stay dormant";
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) {
        // The first frame lets the next popup open, and the frame after Close removes the closed
        // one; without it the next round could count the old copy.
        Frame();
        auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        order.push_back(shown[0]);
        manager->Close();
        Frame();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A(Clone)", "B(Clone)", "C(Clone)"}));
    EXPECT_FALSE(manager->HasActivePopup());
    EXPECT_EQ(manager->popupCount, 0);

    manager->AddPopup(a, PopupManager::PopupOpenMode::NextFrame);
    EXPECT_TRUE(Shown().empty());
    Frame();
    EXPECT_EQ(Shown(), std::vector<std::string>{"A(Clone)"});
}

TEST_F(PopupTest, OverlaysByPriority) {
    // The higher number goes first: Three joins behind Five, although a newcomer of equal priority
    // would go in front.
    manager->AddPopup(Overlay("Five", 5), PopupManager::PopupOpenMode::NextFrame);
    manager->AddPopup(Overlay("Three", 3), PopupManager::PopupOpenMode::NextFrame);
    Frame();
    EXPECT_EQ(Shown(), std::vector<std::string>{"Five(Clone)"});
    manager->Close();
    Frame();   // closed and removed
    Frame();   // the next one shows
    EXPECT_EQ(Shown(), std::vector<std::string>{"Three(Clone)"});
    manager->Close();
    Frame();
    EXPECT_TRUE(manager->overlayQueue.empty());

    // A newcomer of equal priority goes in front.
    OverlayPopup* first = Overlay("First5", 5);
    manager->AddPopup(first, PopupManager::PopupOpenMode::NextFrame);
    manager->AddPopup(Overlay("Second5", 5), PopupManager::PopupOpenMode::NextFrame);
    EXPECT_EQ(manager->overlayQueue[0]->gameObject()->name, "Second5");
    // Emptied by hand, since the immediate overlay below opens at once only into an empty list.
    manager->overlayQueue.clear();

    manager->AddPopup(Overlay("Now", 1), PopupManager::PopupOpenMode::Immediate);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Now(Clone)"}) << "immediate into an empty list";
}

TEST_F(PopupTest, CanvasStackRegistersTheCoveredCanvasAgain) {
    std::vector<std::string> keys;
    StateLinks::crashKey = [&](std::string_view k, std::string_view v) { keys.push_back(std::string(k) + "=" + std::string(v)); };
    auto* b = km::CreateObject("CanvasB")->AddComponent<PopupCanvas>();
    b->screen = "B";
    b->SetCanvas();
    EXPECT_EQ(manager->popupCanvas.get(), b);
    // The destroy takes effect in the next frame: the key is first set to null and then to the
    // covered canvas A.
    km::Destroy(b->gameObject());
    Frame();
    EXPECT_EQ(manager->popupCanvas.get(), canvas);
    EXPECT_EQ(keys, (std::vector<std::string>{"popup_canvas=B", "popup_canvas=null", "popup_canvas=A"}));
}

TEST_F(KitTest, RightToLeftSpacingAndFixedSizes) {
    std::string language = "English";
    // Captured by reference, so assigning language below changes what the fixes read. Assigning
    // alone notifies no one, which is why an event, a direct call, a scene load or a component's
    // start follows it.
    Languages::current = [&] { return language; };
    TextRegistry::forEach = [](const std::function<void(km::Object&, TextStyle&)>& fn) {
        for (auto* t : km::FindObjectsOfType<FakeText>(true)) fn(*t->gameObject(), t->style);
    };
    TextRegistry::of = [](km::Object& o) -> TextStyle* {
        auto* t = o.GetComponent<FakeText>();
        return t ? &t->style : nullptr;
    };
    km::CreateObject("Spacing")->AddComponent<ArabicLinespacingManager>();
    auto* plainObj = km::CreateObject("Plain");
    auto* plain = plainObj->AddComponent<FakeText>();
    auto* sized = km::CreateObject("Sized");
    auto* sizedText = sized->AddComponent<FakeText>();
    sized->AddComponent<ArabicParams>();
    km::Engine::Tick(0.02);

    language = "Arabic";
    Languages::changed.Raise({"English", "Arabic"});
    // The change is applied after a delay of 0.1 s: at 0.05 s nothing has moved, and at 0.15 s it
    // has.
    km::Engine::RunSeconds(0.05);
    EXPECT_FLOAT_EQ(plain->style.lineSpacing, 1) << "not before 0.1 s";
    km::Engine::RunSeconds(0.1);
    EXPECT_FLOAT_EQ(plain->style.lineSpacing, -1);
    EXPECT_EQ(sizedText->style.fontSize, 11);
    EXPECT_EQ(sizedText->style.resizeTextMaxSize, 11);

    language = "English";
    ArabicLinespacingManager::INSTANCE->UpdateLineSpacing();
    km::Engine::RunSeconds(0.15);
    EXPECT_FLOAT_EQ(plain->style.lineSpacing, 1);
    EXPECT_EQ(sizedText->style.fontSize, 18);

    // A scene loaded while Arabic is active is re-spaced after the load.
    language = "Arabic";
    km::SceneManager::RegisterBuilder("Next", [](km::Scene&) {
        km::CreateObject("NewText")->AddComponent<FakeText>();
    });
    km::SceneManager::LoadSceneNow("Next", km::LoadMode::Additive);
    km::Engine::RunSeconds(0.15);
    EXPECT_FLOAT_EQ(km::FindObject("NewText")->GetComponent<FakeText>()->style.lineSpacing, -1);

    // Fixed sizes: Japanese switches best fit off once; French restores it.
    auto* jp = km::CreateObject("Jp");
    auto* jpText = jp->AddComponent<FakeText>();
    jpText->style = {1, 20, true, 4, 36};
    auto* fixer = jp->AddComponent<LocalisationFixerScript>();
    fixer->japaneseRemoveBestFit = true;
    // Set before the tick, so the fixer finds Japanese when it starts; no event is needed for this
    // first fix.
    language = "Japanese";
    km::Engine::Tick(0.02);
    EXPECT_EQ(jpText->style.fontSize, 28);
    EXPECT_FALSE(jpText->style.resizeTextForBestFit);
    EXPECT_EQ(fixer->maxTextSizeBackup, 36);
    // 25 is a marker: a second run of the fix would put 28 back and could overwrite the saved
    // limits 4 and 36.
    jpText->style.fontSize = 25;
    Languages::changed.Raise({"Japanese", "Japanese"});
    EXPECT_EQ(jpText->style.fontSize, 25) << "already fixed: size and backups stay";
    language = "French";
    Languages::changed.Raise({"Japanese", "French"});
    EXPECT_TRUE(jpText->style.resizeTextForBestFit);
    EXPECT_EQ(jpText->style.resizeTextMinSize, 4);
    EXPECT_EQ(jpText->style.resizeTextMaxSize, 36);

    // Only the Chinese or Arabic flag: the script never changes the text.
    auto* cn = km::CreateObject("Cn");
    auto* cnText = cn->AddComponent<FakeText>();
    cn->AddComponent<LocalisationFixerScript>()->chineseRemoveBestFit = true;
    language = "ChineseSimplified";
    km::Engine::Tick(0.02);
    Languages::changed.Raise({"French", "ChineseSimplified"});
    // Still the size a new text starts with, even after the start and an event both saw Chinese.
    EXPECT_EQ(cnText->style.fontSize, 14);
}
