// The advertising facade: start-up after the privacy choice, the banner by rights and scenes,
// interstitials by rights, pause, connection and pacing, their retries and the music around them.
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/core/time.hpp"
#include "sound/audio_manager.hpp"
#include "state/state_links.hpp"
#include "support/store_fixture.hpp"

using namespace storetest;
using VGC = VrelGameConstants;

namespace {

using FacadeTest = StoreTest;

// The builder registered under the name adds nothing to the scene, so a test can load whatever
// scene name it needs, and what changes after the load comes from code that reacts to the name
// alone.
void LoadNamed(const std::string& name) {
    km::SceneManager::RegisterBuilder(name, [](km::Scene&) {});
    km::SceneManager::LoadSceneNow(name);
}

// InitAdNetwork is called once, before either condition holds, and is never repeated here. The
// later start therefore has to come from the facade still waiting on its own, first for the choice
// and then for the connection.
TEST_F(FacadeTest, AdsWaitForThePrivacyChoiceAndAConnection) {
    VrelAdHelper::SetProvider(std::make_unique<ScriptedAdService>());
    VGC::VrelGDPRPopupShown = false;
    VrelAdHelper::Instance().InitAdNetwork();
    Run(3);
    EXPECT_FALSE(VrelAdHelper::isAdsSdkInitilised);
    VGC::VrelGDPRPopupShown = true;
    Offline(true);
    Run(3);
    EXPECT_FALSE(VrelAdHelper::isAdsSdkInitilised);
    // With the choice already made, the connection is the last thing missing; the pending start
    // has to notice it within 1.1 s.
    Offline(false);
    Run(1.1);
    EXPECT_TRUE(VrelAdHelper::isAdsSdkInitilised);
    // Initialisation asks for the banner and the first interstitial.
    EXPECT_TRUE(VrelAdHelper::isBannerAdCreated);
    EXPECT_TRUE(VGC::isInterstitialLoaded);
}

// Each block clears the flag it set before the next one begins, since a right left on would change
// what the following block sees.
TEST_F(FacadeTest, BannerFollowsRightsPauseAndScenes) {
    ASSERT_TRUE(VrelAdHelper::isBannerAdCreated);
    IAdProvider& p = VrelAdHelper::Provider();
    struct Step {
        const char* scene;
        bool shown;
    };
    // The scene-load rule: hidden on the title and in the garage, shown on level lists and the
    // end screens, left alone elsewhere.
    for (Step s : {Step{"GameOver", true}, Step{"Garage", false}, Step{"ChapterSelect", false},
                   Step{"InterimScreen", true}, Step{"Intro", false}, Step{"LevelSelectNight", true}}) {
        // The table's order matters: apart from ChapterSelect, which follows Garage, each step
        // expects the opposite of the step before, so a rule that did nothing would fail.
        // ChapterSelect checks that a hidden banner stays hidden.
        LoadNamed(s.scene);
        Run(0.05);
        EXPECT_EQ(p.BannerShowing(), s.shown) << s.scene;
    }
    // AllCarsRight only silences the scene rule; screens still switch the banner.
    VGC::AllCarsRight = true;
    // The table ended on LevelSelectNight with the banner showing, and it also proved that Garage
    // normally hides it. A banner still showing after this load means the scene rule was skipped.
    LoadNamed("Garage");
    EXPECT_TRUE(p.BannerShowing());
    VrelAdHelper::ToggleBanner(false, "test");
    EXPECT_FALSE(p.BannerShowing());
    VGC::AllCarsRight = false;
    // The ad pause keeps whatever the banner was.
    VrelAdHelper::ToggleBanner(true, "test");
    VGC::TempAdsDisabled = true;
    // This asks for the banner to be hidden during the ad pause. The request has to be ignored, so
    // the banner switched on just before stays up.
    VrelAdHelper::ToggleBanner(false, "test");
    EXPECT_TRUE(p.BannerShowing());
    VGC::TempAdsDisabled = false;
    // No-ads: any switch removes the banner, and none is loaded again.
    VGC::NoAdsRight = true;
    // The argument asks for a banner, yet under the no-ads right the call takes the existing one
    // away.
    VrelAdHelper::ToggleBanner(true, "test");
    Run(1);
    EXPECT_FALSE(p.BannerShowing());
    // A second request a second later shows that the removal lasts: with no banner left, a load
    // started by this call would have had time to bring one back.
    VrelAdHelper::ToggleBanner(true, "test");
    Run(1);
    EXPECT_FALSE(p.BannerShowing());
}

// A loaded banner need not be a visible one. The level, the setting and the scene are all in place
// before InitAdNetwork, because the banner's visibility is settled when its load completes.
TEST_F(FacadeTest, BannerLoadedInALevelFollowsTheInGameSetting) {
    VrelAdHelper::SetProvider(std::make_unique<ScriptedAdService>());
    LevelOf level;
    // The binding is declared after the level it refers to, so it is destroyed first and never
    // outlives it.
    km::Bound<RewardedLevel> running(StoreLinks::level, level);
    VGC::IsInGameBannerOn = 0;
    LoadNamed("LicenseBase");
    VrelAdHelper::Instance().InitAdNetwork();
    Run(0.2);
    EXPECT_TRUE(VrelAdHelper::isBannerAdCreated);
    EXPECT_FALSE(VrelAdHelper::Provider().BannerShowing());
}

TEST_F(FacadeTest, BannerLoadFailureRetriesAfterTwoSeconds) {
    VrelAdHelper::SetProvider(std::make_unique<ScriptedAdService>());
    // The cast reaches the scripted settings, which the provider interface does not offer here.
    // The pointer holds as long as no other provider is set.
    auto* svc = static_cast<ScriptedAdService*>(&VrelAdHelper::Provider());
    svc->settings.bannerFill = false;
    VrelAdHelper::Instance().InitAdNetwork();
    Run(0.1);
    EXPECT_FALSE(VrelAdHelper::isBannerAdCreated);
    // Fill is back long before the retry is due, so the remaining delay is the facade's own. At
    // 1.6 s after the start there is still no banner; at 2.3 s the two-second retry has brought
    // it.
    svc->settings.bannerFill = true;
    Run(1.5);
    EXPECT_FALSE(VrelAdHelper::isBannerAdCreated);
    Run(0.7);
    EXPECT_TRUE(VrelAdHelper::isBannerAdCreated);
}

TEST_F(FacadeTest, InterstitialsAreBarredByRightsPauseAndConnection) {
    VrelAdHelper& h = VrelAdHelper::Instance();
    // A timer this high rules out pacing as the cause of a refusal, leaving only the bar under
    // test.
    VrelAdHelper::interstitialTimer = 1000;
    ASSERT_TRUE(VGC::isInterstitialLoaded);
    struct Bar {
        // Null in the row that tests the lost connection, which has no setting to switch; the loop
        // checks for it before each write.
        const Setting<bool>* right;
        bool offline;
    };
    for (Bar b : {Bar{&VGC::NoAdsRight, false}, Bar{&VGC::AllCarsRight, false}, Bar{&VGC::AllChaptersRight, false},
                  Bar{&VGC::TempAdsDisabled, false}, Bar{nullptr, true}}) {
        if (b.right) *b.right = true;
        Offline(b.offline);
        EXPECT_FALSE(h.CheckForAllowedInterstitial());
        EXPECT_FALSE(ads->IsShowing());
        // Cleared before the next row so that each bar is tested alone.
        if (b.right) *b.right = false;
    }
    Offline(false);
    // The counter-check: with every bar lifted and nothing else changed, the same interstitial is
    // allowed, so each refusal above was due to its bar.
    EXPECT_TRUE(h.CheckForAllowedInterstitial());
}

TEST_F(FacadeTest, PacingKeepsTheLoadedInterstitialUntilItsTime) {
    VrelAdHelper& h = VrelAdHelper::Instance();
    // The interval is 60 s of running game time. The checks fall at 30 s, at 30 s again after a
    // paused minute, and at 61 s.
    VGC::InterstitialTimer = 60;
    VrelAdHelper::interstitialTimer = 0;
    Run(30);
    EXPECT_FALSE(h.CheckForAllowedInterstitial());
    EXPECT_TRUE(VGC::isInterstitialLoaded);
    // The timer stands still while the game is paused.
    km::Time::timeScale = 0;
    // Had the timer run on through the pause it would read about 90 here, and the next check would
    // wrongly be allowed.
    Run(60);
    km::Time::timeScale = 1;
    EXPECT_FALSE(h.CheckForAllowedInterstitial());
    Run(31);
    int closes = 0;
    h.InterstitialClosedEvent.Add([&] { ++closes; });
    EXPECT_TRUE(h.CheckForAllowedInterstitial());
    Run(0.1);
    EXPECT_TRUE(ads->IsShowing());
    Run(1.1);   // the scripted interstitial closes after a second
    EXPECT_FALSE(ads->IsShowing());
    EXPECT_EQ(closes, 1);
    // The timer had passed 60 before the advert; a value below 1 shows that it was started afresh
    // and the next interval counts from there.
    EXPECT_LT(VrelAdHelper::interstitialTimer, 1.f);
    // The close asked for the next one.
    EXPECT_TRUE(VGC::isInterstitialLoaded);
}

TEST_F(FacadeTest, LoadFailuresBackOffUpToAMinute) {
    auto svc = std::make_unique<ScriptedAdService>();
    svc->settings.interstitialFill = false;
    VrelAdHelper::SetProvider(std::move(svc));
    // Reports left from the fixture's own start-up would otherwise be counted as failures of this
    // provider.
    StoreAnalytics::recent.clear();
    // Counts failures from the analytics reports. The name is compared first, so the pairs are
    // only indexed for ads_status events, whose first two pairs are expected to be the advert kind
    // and the status.
    auto failures = [] {
        int n = 0;
        for (auto& e : StoreAnalytics::recent)
            n += e.name == "ads_status" && e.pairs[0].second == "interstitial" && e.pairs[1].second == "ad_load_failed";
        return n;
    };
    // Initialisation asks for the first interstitial, which fails.
    VrelAdHelper::Instance().InitAdNetwork();
    Run(0.05);
    EXPECT_EQ(failures(), 1);
    // Retries after 2, 4, 8, 16, 32, then 64 s each: the times between failures.
    std::vector<double> gaps;
    // Taken up to 0.05 s after the first failure, so the first gap can measure slightly short; the
    // 0.1 s tolerance below covers it.
    double last = km::Time::time();
    int seen = 1;
    // The seven gaps add up to 190 s. The limit on game time ends the loop if the retries stop,
    // and the size check then fails instead of the test hanging.
    while (gaps.size() < 7 && km::Time::time() < 400) {
        // Single frames keep the measured gaps accurate to about 1/60 s; a longer step would blur
        // the two-second one.
        km::Engine::Tick(1.0 / 60);
        if (failures() > seen) {
            seen = failures();
            gaps.push_back(km::Time::time() - last);
            last = km::Time::time();
        }
    }
    const double want[] = {2, 4, 8, 16, 32, 64, 64};
    ASSERT_EQ(gaps.size(), 7u);
    for (size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], want[i], 0.1) << "retry " << i + 1;
}

// Both music sources are checked, the menu's through its mute flag and the level's through its
// volume, once with music on and once with it off.
TEST_F(FacadeTest, MusicIsMutedDuringAnInterstitialAndRestoredByTheMusicSetting) {
    km::Object* menu = km::CreateObject("Audio");
    auto* src = menu->AddComponent<km::AudioSource>();
    auto* aud = menu->AddComponent<AudioManager>();
    aud->menuAudioSource = src;
    km::Object* level = km::CreateObject("LevelMusic");
    auto* gsrc = level->AddComponent<km::AudioSource>();
    level->AddComponent<GameplayAudio>();
    Run(0.05);
    ASSERT_TRUE(GameplayAudio::instance);
    for (int music : {1, 0}) {
        AudioSettings::MUSIC_STATE = music;
        VGC::music = 6.f;
        // The menu source starts unmuted in both rounds. With music off it has to end up muted,
        // which proves that the close follows the setting and does not put back the state from
        // before the advert.
        src->mute = false;
        gsrc->volume = AudioSettings::MusicVolume();
        VrelAdHelper::interstitialTimer = 1000;
        while (!VrelAdHelper::Instance().CheckForAllowedInterstitial()) Run(0.1);
        Run(0.05);
        EXPECT_TRUE(src->mute);
        EXPECT_EQ(gsrc->volume, 0.f);
        // Together with the 0.05 s above this passes the scripted advert's one second, so the
        // close has been handled.
        Run(1.2);
        EXPECT_FALSE(ads->IsShowing());
        EXPECT_EQ(src->mute, music == 0) << "music " << music;
        EXPECT_FLOAT_EQ(gsrc->volume, music ? 1.f : 0.f);
    }
}

TEST_F(FacadeTest, TheAdPauseEndIsKeptAcrossARestart) {
    DateTime end = DateTime::Now().AddSeconds(600);
    VrelAdHelper::adEnableTime = end;
    VGC::TempAdsDisabled = true;
    // A new run: the facade's memory is gone, the preferences are not.
    VrelAdHelper::ResetState();
    EXPECT_EQ(DateTime(VrelAdHelper::adEnableTime), end);
    ASSERT_TRUE(StateLinks::ads);
    // The same time must also be reachable through the state link, which other code can use
    // without the facade.
    EXPECT_EQ(StateLinks::ads->AdEnableTime(), end);
}

TEST_F(FacadeTest, ASecondFacadeDestroysItselfAndTheKeptOneGoesOn) {
    // The address is taken before the second component exists, so the comparison below shows which
    // of the two survived.
    VrelAdHelper* kept = &VrelAdHelper::Instance();
    km::Object* again = km::CreateObject("VrelAdHelper");
    again->AddComponent<VrelAdHelper>();
    Run(0.05);
    EXPECT_EQ(VrelAdHelper::instance.get(), kept);
    EXPECT_TRUE(VrelAdHelper::isAdsSdkInitilised);
}

}  // namespace
