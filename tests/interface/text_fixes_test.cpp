// Language-dependent layout fixes on the interface toolkit's texts, switching languages through
// the real localisation (string tables of tests/interface/fixtures/i18n).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "interface/text_fixes.hpp"
#include "support/state_fixture.hpp"

using km::Localization;
using km::UiText;

namespace {

// The scene is built in code and holds just a canvas; the tests hang their texts under it.
// Language and string tables are process-wide, so the fixture swaps in its own tables and puts the
// game's back afterwards.
struct TextFixTest : statetest::StateTest {
    km::Object* canvas = nullptr;
    void SetUp() override {
        statetest::StateTest::SetUp();
        km::Paths::SetAssets(KM_TEST_DIR "/fixtures");
        km::Resources::ClearCache();
        // Needed after the path change: tables already read from the previous folder would
        // otherwise stay in force.
        Localization::Reload();
        km::SceneManager::RegisterBuilder("Texts", [](km::Scene&) { km::CreateObject("Canvas")->AddComponent<km::Canvas>(); });
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("Texts"));
        canvas = km::FindObject("Canvas");
    }
    // The base fixture goes down first, while the test tables are still loaded; only then do the
    // game's assets and tables return for later tests.
    void TearDown() override {
        statetest::StateTest::TearDown();
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Resources::ClearCache();
        Localization::Reload();
    }
    UiText* AddText(const std::string& name, km::Object* parent = nullptr) {
        auto* o = km::CreateObject(name, parent ? parent : canvas);
        auto* t = o->AddComponent<UiText>();
        // Two lines, because line spacing affects the height only where there is more than one.
        t->text = "First line\nSecond line";
        return t;
    }
    void Switch(const char* language) { ASSERT_TRUE(Localization::SetLanguage(language)) << language; }
};

}  // namespace

// Three texts separate the rules: a plain one, one with ArabicParams, and one under an inactive
// parent, which the manager must still reach.
TEST_F(TextFixTest, ArabicLineSpacingReachesEveryTextAfterADelay) {
    km::CreateObject("Spacing")->AddComponent<ArabicLinespacingManager>();
    UiText* plain = AddText("Plain");
    UiText* sized = AddText("Sized");
    sized->gameObject()->AddComponent<ArabicParams>();
    km::Object* hidden = km::CreateObject("Hidden", canvas);
    UiText* inactive = AddText("Inside", hidden);
    hidden->SetActive(false);
    km::Engine::Tick(0.02);
    // Measured at the normal spacing of 1, as the reference for the Arabic height below.
    float height = plain->preferredSize().y;

    // Capturing starts before the switch, since the expected line is logged during it.
    km::LogCapture log;
    Switch("Arabic");
    EXPECT_TRUE(log.Contains("ROM:English=Arabic=Arabic"));
    // The two waits straddle the 0.1 s delay: at 0.05 s nothing may have changed, at 0.15 s
    // everything must have.
    km::Engine::RunSeconds(0.05);
    EXPECT_FLOAT_EQ(plain->lineSpacing, 1) << "not before 0.1 s";
    km::Engine::RunSeconds(0.1);
    for (UiText* t : {plain, sized, inactive}) EXPECT_FLOAT_EQ(t->lineSpacing, -1) << t->gameObject()->name;
    EXPECT_EQ(sized->fontSize, 11);
    EXPECT_EQ(sized->resizeTextMaxSize, 11);
    EXPECT_EQ(plain->fontSize, 14) << "sizes change only with ArabicParams";
    // The toolkit draws a negative spacing at its size: two Arabic lines take the same height.
    EXPECT_FLOAT_EQ(plain->preferredSize().y, height);

    Switch("English");
    km::Engine::RunSeconds(0.15);
    EXPECT_FLOAT_EQ(plain->lineSpacing, 1);
    // Leaving Arabic sets 18, not the 14 that a text without ArabicParams shows, so the component
    // brings its own size for other languages too.
    EXPECT_EQ(sized->fontSize, 18);
    EXPECT_EQ(sized->resizeTextMaxSize, 18);

    // A screen loaded while Arabic is in force is re-spaced 0.1 s after it loads.
    Switch("Arabic");
    km::Engine::RunSeconds(0.15);
    km::SceneManager::RegisterBuilder("Next", [](km::Scene&) {
        km::CreateObject("NewCanvas")->AddComponent<km::Canvas>();
        km::CreateObject("NewText", km::FindObject("NewCanvas"))->AddComponent<UiText>();
    });
    // Additive loading keeps the first scene, and with it the spacing manager, alive; the new text
    // can only be re-spaced by that manager.
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("Next", km::LoadMode::Additive));
    auto* fresh = km::FindObject("NewText")->GetComponent<UiText>();
    km::Engine::RunSeconds(0.05);
    EXPECT_FLOAT_EQ(fresh->lineSpacing, 1);
    km::Engine::RunSeconds(0.1);
    EXPECT_FLOAT_EQ(fresh->lineSpacing, -1);
}

TEST_F(TextFixTest, FixedSizesByLanguage) {
    struct Flags {
        bool japanese = false, thai = false, chinese = false, arabic = false;
    };
    // Size 20, minimum 4 and maximum 36 all differ, so a backup stored in the wrong field would
    // show. The flags are set before the first frame and before any language switch.
    auto make = [&](const std::string& name, Flags f) {
        UiText* t = AddText(name);
        t->fontSize = 20;
        t->resizeTextForBestFit = true;
        t->resizeTextMinSize = 4;
        t->resizeTextMaxSize = 36;
        auto* fix = t->gameObject()->AddComponent<LocalisationFixerScript>();
        fix->japaneseRemoveBestFit = f.japanese;
        fix->thaiRemoveBestFit = f.thai;
        fix->chineseRemoveBestFit = f.chinese;
        fix->arabicFit = f.arabic;
        return std::pair{t, fix};
    };
    auto [jp, jpFix] = make("Japanese", {.japanese = true});
    [[maybe_unused]] auto [cn, cnFix] = make("ChineseOnly", {.chinese = true});
    [[maybe_unused]] auto [ar, arFix] = make("ArabicOnly", {.arabic = true});
    km::Engine::Tick(0.02);

    Switch("Japanese");
    EXPECT_EQ(jp->fontSize, 28);
    EXPECT_FALSE(jp->resizeTextForBestFit);
    // Turning best fit off first saves the text's own limits and size, which the return to French
    // below relies on to restore 4 and 36.
    EXPECT_EQ(jpFix->maxTextSizeBackup, 36);
    EXPECT_EQ(jpFix->minTextSizeBackup, 4);
    EXPECT_EQ(jpFix->currentTextSizeBackup, 20);
    // Best fit already off: size and backups stay as they are.
    jp->fontSize = 25;
    Switch("Thai");
    EXPECT_EQ(jp->fontSize, 25);
    EXPECT_EQ(jpFix->maxTextSizeBackup, 36);

    Switch("French");
    EXPECT_TRUE(jp->resizeTextForBestFit);
    EXPECT_EQ(jp->resizeTextMinSize, 4);
    EXPECT_EQ(jp->resizeTextMaxSize, 36);

    // Without the Japanese or Thai flag the script never acts, whatever the language.
    Switch("ChineseSimplified");
    // The Japanese flag makes the script act at all; the Arabic flag then selects the fixed
    // layout.
    auto [both, bothFix] = make("ArabicAndJapanese", {.japanese = true, .arabic = true});
    km::Engine::Tick(0.02);
    Switch("Arabic");
    // Both texts have lived through their own language by now, Chinese or Arabic, and still hold
    // the size and best fit they were made with.
    for (UiText* t : {cn, ar}) {
        EXPECT_EQ(t->fontSize, 20) << t->gameObject()->name;
        EXPECT_TRUE(t->resizeTextForBestFit);
    }
    // Arabic with its fixed layout: no backups taken.
    EXPECT_EQ(both->fontSize, 32);
    EXPECT_FALSE(both->resizeTextForBestFit);
    EXPECT_EQ(both->resizeTextMinSize, 1);
    EXPECT_EQ(both->resizeTextMaxSize, 30);
    // The text itself held 36 and 4, so backups of 20 and 2 show that nothing was copied from it.
    EXPECT_EQ(bothFix->maxTextSizeBackup, 20) << "no backups taken";
    EXPECT_EQ(bothFix->minTextSizeBackup, 2);
}

TEST(AgreeWithCount, TheCountDecidesTheCountedNoun) {
    struct Case { const char* text; int count; const char* shown; };
    // One count settles every "(s)" in the text: 1 drops it, while 0 and larger counts turn it
    // into "s". A text without the marker, such as the Arabic one, comes back unchanged.
    const Case cases[] = {
        {"Drive now: 1 level(s)", 1, "Drive now: 1 level"},
        {"Drive now: 3 level(s)", 3, "Drive now: 3 levels"},
        {"Drive now: 0 level(s)", 0, "Drive now: 0 levels"},
        {"2 level(s), 2 car(s)", 2, "2 levels, 2 cars"},
        {"قُد الآن: 3 مستوى", 3, "قُد الآن: 3 مستوى"},
    };
    for (const Case& c : cases) EXPECT_EQ(AgreeWithCount(c.text, c.count), c.shown) << c.text;
}
