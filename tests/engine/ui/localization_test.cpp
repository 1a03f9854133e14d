// Localisation: switching languages, falling back to English, formatting, right-to-left shaping.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/utf8.hpp"

namespace kmtest {

using namespace km;

struct Loc : ::testing::Test {
    void SetUp() override {
        Engine::Reset();
        Paths::SetAssets(KM_TEST_DIR "/fixtures");
        Resources::ClearCache();
        Prefs::DeleteKey(Localization::kLanguagePref);
        Localization::Reload();
    }
    void TearDown() override {
        Engine::Reset();
        Prefs::DeleteKey(Localization::kLanguagePref);
        Paths::SetAssets(KM_SOURCE_ASSETS);
        Localization::Reload();
    }
};

std::string TextAt(const char* path) { return FindObject(path)->GetComponent<UiText>()->text; }

TEST_F(Loc, SwitchingRefreshesShowingTextsAndAnnouncesOnce) {
    ASSERT_TRUE(SceneManager::LoadSceneNow("LocFixture"));
    Engine::Tick(1.0 / 60);
    EXPECT_EQ(Localization::CurrentLanguage(), "English");
    EXPECT_EQ(TextAt("Canvas/Shown"), "Hello");
    std::vector<LanguageChange> heard;
    int token = Localization::languageChanged.Add([&](const LanguageChange& c) { heard.push_back(c); });

    EXPECT_TRUE(Localization::SetLanguage("Arabic"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].oldLanguage, "English");
    EXPECT_EQ(heard[0].newLanguage, "Arabic");
    EXPECT_EQ(TextAt("Canvas/Shown"), "مرحبا");
    // Already in force: no second announcement. Unsupported: nothing changes.
    EXPECT_TRUE(Localization::SetLanguage("Arabic"));
    EXPECT_FALSE(Localization::SetLanguage("Klingon"));
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(Localization::CurrentLanguage(), "Arabic");

    // A hidden text catches up when it is shown.
    FindObject("/Canvas")->transform().Find("Hidden")->gameObject()->SetActive(true);
    EXPECT_EQ(TextAt("Canvas/Hidden"), "مرحبا");
    Localization::languageChanged.Remove(token);

    // The choice is stored and comes back on the next start.
    EXPECT_EQ(Prefs::GetString(Localization::kLanguagePref), "Arabic");
    Localization::Reload();
    EXPECT_EQ(Localization::CurrentLanguage(), "Arabic");
}

TEST_F(Loc, MissingKeyFallsBackToEnglishAndLogsOnce) {
    Localization::SetLanguage("Arabic");
    LogCapture log;
    EXPECT_EQ(Localization::Get("OnlyEnglish"), "Only in English");
    EXPECT_EQ(Localization::Get("OnlyEnglish"), "Only in English");
    EXPECT_EQ(log.Count("OnlyEnglish"), 1);
    // Nowhere at all: the key itself, also logged once.
    EXPECT_EQ(Localization::Get("Nowhere.Key"), "Nowhere.Key");
    EXPECT_EQ(Localization::Get("Nowhere.Key"), "Nowhere.Key");
    EXPECT_EQ(log.Count("Nowhere.Key"), 1);
}

// Screen tables in i18n/<Language>/ add to the main table; a broken one is
// named in the log and the rest still load; the folder is not taken for a language.
TEST_F(Loc, ScreenTablesMergeIntoTheLanguage) {
    LogCapture log;
    Localization::Reload();
    EXPECT_EQ(Localization::Get("Screen.Title"), "From the screen table");
    EXPECT_EQ(Localization::Get("Greeting"), "Hello");
    EXPECT_EQ(Localization::Get("OnlyEnglish"), "Only in English");
    EXPECT_EQ(log.Count("a_broken.json"), 1);
}

TEST_F(Loc, ListsLanguagesAndTheirDirection) {
    EXPECT_EQ(Localization::SupportedLanguages(), (std::vector<std::string>{"Arabic", "English", "Hebrew"}));
    EXPECT_TRUE(Localization::IsRightToLeft("Arabic"));
    EXPECT_TRUE(Localization::IsRightToLeft("Hebrew"));
    EXPECT_FALSE(Localization::IsRightToLeft("English"));
}

TEST_F(Loc, FormatsNumberedArgumentsAndNumbers) {
    struct Row {
        std::string pattern;
        std::vector<FormatArg> args;
        std::string out;
    };
    const Row rows[] = {
        {"{0:N0} coins", {1234567}, "1,234,567 coins"},
        {"{0}/{1}", {3, 5}, "3/5"},
        {"{1} before {0}", {"a", "b"}, "b before a"},
        {"{0:F2}", {3.14159}, "3.14"},
        {"{0:N2}", {-1234.5}, "-1,234.50"},
        {"{0:N0}", {999}, "999"},
        {"{0:D3}", {7}, "007"},
        {"{{0}} is literal", {1}, "{0} is literal"},
        {"{0} and {1}", {1}, "1 and {1}"},   // a missing argument stays visible
    };
    for (const Row& r : rows) EXPECT_EQ(Localization::Format(r.pattern, r.args), r.out) << r.pattern;
    Localization::SetLanguage("Arabic");
    EXPECT_EQ(Localization::GetFormat("Coins", {2500}), "2,500 قطعة");
}

TEST_F(Loc, ArabicIsShapedAndReorderedForDisplay) {
    // Meem, reh, hah, beh, alef: joined forms, in visual (right-to-left) order.
    std::u32string shaped = Utf8Decode(Localization::ShapeRTL("مرحبا"));
    EXPECT_EQ(shaped, (std::u32string{0x202D, 0xFE8E, 0xFE92, 0xFEA3, 0xFEAE, 0xFEE3, 0x202C}));
    // Hebrew needs no joining, only the order.
    EXPECT_EQ(Utf8Decode(Localization::ShapeRTL("שלום")), (std::u32string{0x202D, U'ם', U'ו', U'ל', U'ש', 0x202C}));
    // Left-to-right text is left alone; each line is reordered on its own.
    EXPECT_EQ(Localization::ShapeRTL("Level 3"), "Level 3");
    std::u32string two = Utf8Decode(Localization::ShapeRTL("شلوم\nOK"));
    EXPECT_NE(two.find(U'\n'), std::u32string::npos);
    EXPECT_EQ(two.substr(two.find(U'\n')), U"\nOK");
}

}  // namespace kmtest
