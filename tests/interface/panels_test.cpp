// The message dialog and the pop-up queue on the real interface: the fixture screen
// StateFixtureDialog holds the dialog prefab, a pop-up canvas and pop-up templates.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/input/input.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui.hpp"
#include "interface/dialog_panel.hpp"
#include "interface/popup_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/state_fixture.hpp"

using namespace Vrel::UI;
using km::Object;
using km::Ui;

namespace {

Object* Find(const std::string& path) { return statetest::FindAny(path); }

// Loads the fixture screen from the source assets and finds the dialog through its static
// Instance. Input is reset on both sides of a test, so a key left down cannot reach the next one.
struct PanelTest : statetest::StateTest {
    DialogPanel* dialog = nullptr;

    void SetUp() override {
        statetest::StateTest::SetUp();
        km::Input::Reset();
        // The asset root comes first; the cleared cache and the reloaded texts then draw on it
        // rather than on what an earlier test had loaded.
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Resources::ClearCache();
        km::Localization::Reload();
        km::Screen::Set(1280, 720);
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("StateFixtureDialog"));
        Frame();
        // Taps and hit tests need laid-out rectangles, so the layout is forced before the first
        // test step.
        km::Canvas::ForceUpdateCanvases();
        dialog = DialogPanel::Instance.get();
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // use the pointer unchecked.
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        km::Input::Reset();
        statetest::StateTest::TearDown();
    }
    // One frame with input given to the input layer first, as the window would.
    void Frame(const std::function<void()>& input = {}) {
        // Input has to fall between BeginFrame and Tick, so that the tick sees it as belonging to
        // this frame.
        km::Input::BeginFrame(1.f / 60);
        if (input) input();
        km::Engine::Tick(1.0 / 60);
    }
    std::string Text(const std::string& path) { return Ui::TextOf(Find(path)); }
};

// A plain char pointer, which is why it is wrapped in std::string wherever a path is added to it.
constexpr const char* kDlg = "Dialog/Panel/Window/";

}  // namespace

TEST_F(PanelTest, DialogVariantsShowTheirTextsAndIcon) {
    Object* panel = Find("Dialog/Panel");
    Object* icon = Find(std::string(kDlg) + "Body/Icon");
    EXPECT_FALSE(panel->activeInHierarchy()) << "hidden until asked";

    struct Step {
        const char* variant;
        std::function<void()> show;
        std::string message;
        bool icon;
    };
    const std::string noInternet = "No internet connection. Please check your connection and try again.";
    const std::string thanks = "Thank you! Your feedback has been sent.";
    // The order matters, because all steps share one dialog and a plain one leaves the icon as it
    // was. It is therefore shown once after a variant with the icon and once after one without,
    // expecting true and then false.
    const Step steps[] = {
        {"no internet", [] { VrelGameConstants::ShowNoInternetPopup(); }, noInternet, true},
        // A plain dialog keeps the icon of the variant before it.
        {"plain after no internet", [&] { dialog->ShowDialog("Plain words", true); }, "Plain words", true},
        {"feedback", [&] { dialog->ShowFeedbackOKDialog(StateLinks::Localise("FeedbackScreen.SuccessPopUp.Message.Text")); },
         thanks, false},
        {"plain after feedback", [&] { dialog->ShowDialog("More words", true); }, "More words", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.variant);
        s.show();
        Frame();
        EXPECT_TRUE(dialog->IsPanelOn());
        EXPECT_TRUE(panel->activeInHierarchy());
        EXPECT_EQ(icon->activeInHierarchy(), s.icon);
        EXPECT_EQ(Text(std::string(kDlg) + "Body/Message"), s.message);
        // The title and the button text are the same for each variant; only message and icon
        // change.
        EXPECT_EQ(Text(std::string(kDlg) + "TitleBar/Title"), "Notice");
        EXPECT_EQ(Text(std::string(kDlg) + "OkButton"), "OK");
        // The dialog covers the screen: its button takes the pointer, the screen's does not.
        EXPECT_FALSE(Ui::Tap(Find("Canvas/SafeArea/ScreenButton")));
        // The error names the object that took the tap, which proves that the dialog blocked it
        // and not some other fault of the button.
        EXPECT_NE(Ui::lastError().find("Dialog/Panel"), std::string::npos) << Ui::lastError();
    }
    // Hiding keeps the last message for the next time.
    dialog->ShowDialog("ignored", false);
    // With false the panel closes and the text passed along is not written, so the message of the
    // last step remains.
    Frame();
    EXPECT_FALSE(panel->activeInHierarchy());
    EXPECT_EQ(Text(std::string(kDlg) + "Body/Message"), "More words");
    // The same tap was refused in each step above, so its success now shows that the closed panel
    // no longer takes the pointer.
    EXPECT_TRUE(Ui::Tap(Find("Canvas/SafeArea/ScreenButton"))) << Ui::lastError();
}

TEST_F(PanelTest, CloseButtonHidesOnceByPointerKeyboardAndController) {
    auto* ok = Find(std::string(kDlg) + "OkButton")->GetComponent<km::Button>();
    ASSERT_NE(ok, nullptr);
    int clicks = 0;
    // The test's listener joins the button's own action, so clicks can be counted while the dialog
    // still closes by itself.
    ok->onClick.AddListener([&] { ++clicks; });
    // Taken once while the dialog is hidden; the screen size stays the same, so the point serves
    // every round.
    glm::vec2 at = Ui::ScreenPointOf(ok->gameObject());

    struct Way {
        const char* name;
        std::function<void()> down, up;
    };
    // Press and release are kept apart because each goes into a frame of its own, as with a real
    // finger or key. The lambdas read the point by reference, so it has to outlive the table.
    const Way ways[] = {
        {"pointer", [&] { km::Input::InjectPointer(0, at, km::TouchPhase::Began); },
         [&] { km::Input::InjectPointer(0, at, km::TouchPhase::Ended); }},
        {"Enter", [] { km::Input::InjectKey(km::KeyCode::Return, true); },
         [] { km::Input::InjectKey(km::KeyCode::Return, false); }},
        {"controller A", [] { km::Input::InjectButton(km::GamepadButton::A, true); },
         [] { km::Input::InjectButton(km::GamepadButton::A, false); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        clicks = 0;
        VrelGameConstants::ShowNoInternetPopup();
        Frame();
        ASSERT_TRUE(dialog->IsPanelOn());
        // Enter and the controller button act on the selected control, so without this selection
        // only the pointer could close the dialog.
        EXPECT_EQ(km::EventSystem::current()->currentSelectedGameObject(), ok->gameObject())
            << "the close control takes the keys while the dialog shows";
        Frame(w.down);
        // The extra frame after the release would bring out a second click or a late reopening.
        Frame(w.up);
        Frame();
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(dialog->IsPanelOn());
        EXPECT_FALSE(Find("Dialog/Panel")->activeInHierarchy());
        // Pressing again reaches nothing: the hidden dialog's control let go of the selection.
        Frame(w.down);
        Frame(w.up);
        // The counter is reset only at the head of a round, so 1 here means that the second press
        // added nothing.
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(km::EventSystem::current()->currentSelectedGameObject(), nullptr);
    }
    // Arrows stay on the dialog's one control instead of wandering to the screen below.
    VrelGameConstants::ShowNoInternetPopup();
    Frame();
    for (auto dir : {km::MoveDirection::Up, km::MoveDirection::Down, km::MoveDirection::Left, km::MoveDirection::Right})
        Ui::Navigate(dir);
    EXPECT_EQ(km::EventSystem::current()->currentSelectedGameObject(), ok->gameObject());
}

namespace {
// Uses the manager and canvas that come with the fixture screen instead of building them, and
// closes pop-ups through their real buttons.
struct PopupPanelTest : PanelTest {
    PopupManager* manager = nullptr;
    void SetUp() override {
        PanelTest::SetUp();
        manager = PopupManager::Instance.get();
        ASSERT_NE(manager, nullptr);
        // Pop-ups open under the registered canvas, so it is registered here before any test adds
        // one.
        Find("Canvas")->GetComponent<PopupCanvas>()->SetCanvas();
    }
    Popup* Template(const std::string& name) { return Find("PopupTemplates/" + name)->GetComponent<Popup>(); }
    // Titles of the pop-ups open on the canvas, bottom first.
    std::vector<std::string> Showing() {
        std::vector<std::string> out;
        // Later children are drawn over earlier ones, so the order of this list is also the
        // stacking order.
        for (auto* t : Find("Canvas")->transform().children()) {
            Object* o = t->gameObject();
            if (o->destroyed() || !o->activeInHierarchy()) continue;
            // The canvas holds the screen's own controls too; the suffix given to copies picks out
            // the pop-ups.
            if (o->name.find("(Clone)") == std::string::npos) continue;
            out.push_back(Ui::TextOf(o->transform().Find("Window/Title")->gameObject()));
        }
        return out;
    }
    // Closes the pop-up on top through its own button, as a player would; it goes at the end of
    // that frame and the next one shows in the frame after.
    void TapClose() {
        glm::vec2 centre(km::Screen::width() / 2.f, km::Screen::height() / 2.f);
        Object* top = Ui::HitAt(centre);
        ASSERT_NE(top, nullptr);
        // The hit may be any part deep inside the pop-up. Climbing stops at the object directly
        // below Canvas, which is the copy's root, and the button's path starts from there.
        while (top->transform().parent() && top->transform().parent()->gameObject()->name != "Canvas")
            top = top->transform().parent()->gameObject();
        ASSERT_TRUE(Ui::Tap(top->transform().Find("Window/CloseButton")->gameObject())) << Ui::lastError();
        Frame();
        Frame();
    }
};
}  // namespace

TEST_F(PopupPanelTest, QueuedPopupsShowOneAtATimeOnTheCanvas) {
    // All three are added before a frame passes, so the second and third have to wait for the one
    // before them to close.
    for (const char* name : {"PopupA", "PopupB", "PopupC"})
        manager->AddPopup(Template(name), PopupManager::PopupOpenMode::Immediate);
    Frame();
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        auto now = Showing();
        ASSERT_EQ(now.size(), 1u) << "one at a time";
        seen.push_back(now[0]);
        TapClose();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"First pop-up", "Second pop-up", "Third pop-up"}));
    EXPECT_TRUE(Showing().empty());
    EXPECT_FALSE(manager->HasActivePopup());
}

TEST_F(PopupPanelTest, OverlaysShowAboveByPriority) {
    // The lower priority goes in first, so "Urgent notice" opening ahead of it shows that priority
    // decides and not arrival.
    manager->AddPopup(Template("Overlay3"), PopupManager::PopupOpenMode::NextFrame);
    manager->AddPopup(Template("Overlay5"), PopupManager::PopupOpenMode::NextFrame);
    manager->AddPopup(Template("PopupA"), PopupManager::PopupOpenMode::NextFrame);
    Frame();
    // The ordinary pop-up and the most urgent overlay are open; the overlay lies on top.
    EXPECT_EQ(Showing(), (std::vector<std::string>{"First pop-up", "Urgent notice"}));
    // The tap hits whatever lies on top, here the overlay. The ordinary pop-up has its own turn
    // and stays open beneath while the overlays follow one another.
    TapClose();
    EXPECT_EQ(Showing(), (std::vector<std::string>{"First pop-up", "Later notice"}));
    TapClose();
    EXPECT_EQ(Showing(), (std::vector<std::string>{"First pop-up"}));
    EXPECT_TRUE(manager->overlayQueue.empty());
    // Keys reach the pop-up first: its canvas is the top one with a control.
    Ui::Navigate(km::MoveDirection::Down);
    // No control was pointed at beforehand: the first arrow key has to land on the pop-up's
    // button, and Submit then presses it.
    EXPECT_EQ(km::EventSystem::current()->currentSelectedGameObject()->name, "CloseButton");
    Ui::Submit();
    // One frame is enough, since nothing else is waiting to open.
    Frame();
    EXPECT_TRUE(Showing().empty());
}

TEST_F(PopupPanelTest, DialogCoversPopupsAndScreenshot) {
    manager->AddPopup(Template("PopupA"), PopupManager::PopupOpenMode::Immediate);
    VrelGameConstants::ShowNoInternetPopup();
    Frame();
    // The centre of the 1280x720 screen, where the open pop-up and the dialog overlap, so the hit
    // tells which lies on top.
    Object* hit = Ui::HitAt({640, 360});
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->transform().IsChildOf(&Find("Dialog")->transform())) << hit->path();

    // The pixel checks need a GL context. Without one the test is skipped from here on, after the
    // hit test above has already run.
    if (!km::RenderScreenshot(KM_BINARY_DIR "/state_dialog.png")) GTEST_SKIP() << "no offscreen GL context here";
    km::RenderDevice* device = km::RenderDevice::current();
    ASSERT_NE(device, nullptr);
    // Channels run from 0 to 1 and are scaled to 0..255. Each may be off by less than 8: for 0x26
    // = 38, values between 30 and 46 pass.
    auto near = [](km::Color c, int r, int g, int b) {
        return std::abs(c.r * 255 - r) < 8 && std::abs(c.g * 255 - g) < 8 && std::abs(c.b * 255 - b) < 8;
    };
    // Window, title bar and close button in their colours; the screen around them dimmed.
    EXPECT_TRUE(near(device->ReadPixel(280, 400), 0x26, 0x34, 0x45));
    // Rows count from the top: the title bar lies at 160, above the window body at 400 and the
    // button at 516.
    EXPECT_TRUE(near(device->ReadPixel(280, 160), 0x1B, 0x24, 0x30));
    EXPECT_TRUE(near(device->ReadPixel(530, 516), 0x3D, 0x8B, 0xFD));
    km::Color outside = device->ReadPixel(100, 650);
    // The sum could reach 3, so 0.12 means about 0.04 a channel on average, or 10 of 255: nearly
    // black.
    EXPECT_LT(outside.r + outside.g + outside.b, 0.12f);
}
