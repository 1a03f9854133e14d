// The tracking-consent primer on its own screen: the showings it counts and stops after, the
// stored answer, the views each answer hides, the hand-back to the title screen, its analytics
// and the tracking status the rest of the game reads.
#include <gtest/gtest.h>

#include "support/content_fixture.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/selectable.hpp"
#include "recorded_lines.hpp"
#include "services/analytics_helper.hpp"
#include "services/app_tracking.hpp"

namespace {

using namespace Vrel::ATT;

// A title screen that counts the primer's hand-backs.
struct CountingTitle final : TitleScreenHandback {
    int handedBack = 0;
    void PrivacyStepDone() override { ++handedBack; }
};

struct ConsentPrimerTest : contenttest::ContentTest {
    CountingTitle title;
    void SetUp() override {
        ContentTest::SetUp();
        AnalyticsHelper::ResetRun();
        VrelGameConstants::VrelGDPRPopupShown = true;
        AppTrackingTransparencyApplication::titleScreen.Bind(title);
    }
    void TearDown() override {
        AppTrackingTransparencyApplication::titleScreen.Reset();
        AnalyticsHelper::ResetRun();
        ContentTest::TearDown();
    }
    AppTrackingTransparencyApplication* Show() {
        EXPECT_TRUE(km::SceneManager::LoadSceneNow("ConsentPrimer", km::LoadMode::Additive));
        km::Engine::Tick(1.0 / 60);   // the controller's Start runs the flow
        return AppTrackingTransparencyApplication::Instance();
    }
    std::vector<std::string> Events() { return servicestest::Briefs(AnalyticsRecorder::file()); }
    static km::Button* Button(AppTrackingTransparencyApplication* app, const char* name) {
        auto* t = app->ATTView->gameObject()->transform().Find(std::string("Window/") + name);
        return t ? t->gameObject()->GetComponent<km::Button>() : nullptr;
    }
};

TEST_F(ConsentPrimerTest, TheFirstShowingFromTheTitleScreenAndItsAllow) {
    VrelGameConstants::lastPlayedLevel = std::string("");
    auto* app = Show();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ATTView);
    EXPECT_TRUE(app->ATTView->gameObject()->activeInHierarchy());
    EXPECT_EQ(app->Model.AppTrackingTransparencyPopUpCount(), 1);
    EXPECT_EQ(app->Model.AppTrackingTransparencyState(), 0);
    EXPECT_EQ(TrackingAuthorizationStatus(), ATTAuthorizationStatus::NotDetermined);

    Button(app, "Allow")->Press();
    EXPECT_FALSE(app->ATTView->gameObject()->activeSelf());
    EXPECT_EQ(app->Model.AppTrackingTransparencyState(), 1);
    EXPECT_EQ(title.handedBack, 1);
    EXPECT_EQ(TrackingAuthorizationStatus(), ATTAuthorizationStatus::Authorized);
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "display_att_popup_custom action=shown session_count=1 content_name=license_quest level=1 source=gdpr",
                            "display_att_popup_custom action=tap button_name=allow session_count=1 content_name=license_quest level=1 source=gdpr"}));
    // Once allowed, never shown again.
    app->Controller->InitAppTracking();
    EXPECT_EQ(app->Model.AppTrackingTransparencyPopUpCount(), 1);
}

TEST_F(ConsentPrimerTest, DenialsHideOnlyTheLevelEndsViewAndTheShowingsStopAtTheLimit) {
    auto* app = Show();
    ASSERT_TRUE(app);
    Button(app, "Deny")->Press();
    // From the title screen the views stay as they are; the title screen goes on.
    EXPECT_TRUE(app->ATTView->gameObject()->activeSelf());
    EXPECT_EQ(title.handedBack, 1);
    EXPECT_EQ(app->Model.AppTrackingTransparencyState(), 2);
    EXPECT_EQ(TrackingAuthorizationStatus(), ATTAuthorizationStatus::Denied);
    EXPECT_EQ(Events().back(),
              "display_att_popup_custom action=tap button_name=deny session_count=1 content_name=license_quest level=1 source=gdpr");

    app->Model.Source = ATTPrimerSource::GameOver;
    app->Controller->InitAppTracking();   // second showing
    EXPECT_EQ(app->Model.AppTrackingTransparencyPopUpCount(), 2);
    EXPECT_EQ(app->Model.AppTrackingTransparencyState(), 0);
    app->ATTView->OnDeny();
    EXPECT_FALSE(app->ATTView->gameObject()->activeSelf());
    EXPECT_EQ(title.handedBack, 1) << "only the title screen's showing hands back";

    EXPECT_TRUE(app->Controller->CanShow());
    EXPECT_EQ(Events().back(), "get_device_settings_att source=gameover status=denied");
    app->Controller->InitAppTracking();   // third showing reaches the built-in limit
    app->Controller->InitAppTracking();
    EXPECT_EQ(app->Model.AppTrackingTransparencyPopUpCount(), 3);
    EXPECT_FALSE(app->Controller->CanShow());
    // The answers survive a restart.
    km::Prefs::Save();
    km::Prefs::Close();
    ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
    EXPECT_EQ(AppTrackingData{}.AppTrackingTransparencyPopUpCount(), 3);
    EXPECT_TRUE(AppTrackingData{}.IsCompleted());
}

TEST_F(ConsentPrimerTest, OpenedAgainInOneRunTheNewScreenShowsAndAnswers) {
    auto* first = Show();
    ASSERT_TRUE(first);
    Button(first, "Deny")->Press();
    km::SceneManager::UnloadScene("ConsentPrimer");
    km::Engine::Tick(1.0 / 60);

    // The primer's scene again: its own root takes over from the one that survived the first.
    auto* second = Show();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->ATTView);
    EXPECT_TRUE(second->ATTView->gameObject()->activeInHierarchy());
    EXPECT_EQ(second->Model.AppTrackingTransparencyPopUpCount(), 2);
    Button(second, "Allow")->Press();
    EXPECT_EQ(second->Model.AppTrackingTransparencyState(), 1);
    km::Engine::Tick(1.0 / 60);
    EXPECT_EQ(km::FindObjectsOfType<AppTrackingTransparencyApplication>().size(), 1u);
}

}  // namespace
