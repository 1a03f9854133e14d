// The promotion caches against the content server on loopback: tiles and in-game promotions
// downloaded, re-encoded and recorded; unchanged entries left alone; broken and hostile
// documents (refused addresses, links outside the allowed hosts, media that are huge, not
// pictures or not videos, names that try to leave the folder) leave the cache as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include "engine/core/paths.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/services/url_opener.hpp"
#include "services/analytics_helper.hpp"
#include "services/promotions.hpp"
#include "support/services_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Png(int w, int h) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 3, 200);
    std::string out;
    stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), size_t(n)); },
                           &out, w, h, 3, px.data(), w * 3);
    return out;
}

std::string Mp4(size_t size = 64) {
    std::string v(size, '\0');
    v.replace(4, 8, "ftypisom");
    return v;
}

struct PromotionsTest : servicestest::ServicesTest {
    void SetUp() override {
        ServicesTest::SetUp();
        AnalyticsHelper::ResetRun();
        AnalyticsHelper::ServicesReady();
        VrelZindlecaching::zindleLoaded = false;
        RemoteConfigHelper::fetchAnswered = true;   // the values below stand for this launch's fetch
        km::UrlOpener::allowedHosts() = {"kestrelmark.example"};
        Serve();
        Helper();
    }
    void TearDown() override {
        AnalyticsHelper::ResetRun();
        RemoteConfigHelper::fetchAnswered = false;
        ServicesTest::TearDown();
    }
    void Values(const json& moreGames, const json& inGame) {
        bool done = false;
        rc->SetDefaults({{"more_games", km::ConfigValue(moreGames.dump())}, {"ingame_multi_promo", km::ConfigValue(inGame.dump())}},
                        [&] { done = true; });
        ASSERT_TRUE(Pump([&] { return done; }));
    }
    static json Slot(const std::string& image, const std::string& link, const std::string& campaign) {
        return {{"image_url", image}, {"click_url", link}, {"campaign", campaign}};
    }
    // A new launch of the cache: the earlier component goes, remote configuration stays.
    void RunTiles() {
        if (DynamicAlsoPlay::alsoPlay) km::DestroyImmediate(DynamicAlsoPlay::alsoPlay->gameObject());
        km::CreateObject("Promos")->AddComponent<DynamicAlsoPlay>();
        km::Engine::Tick(1.0 / 60);
        ASSERT_TRUE(Pump([] { return DynamicAlsoPlay::alsoPlay && DynamicAlsoPlay::alsoPlay->finished; }));
    }
    VrelZindlecaching* RunInGame() {
        if (VrelZindlecaching::zindle) km::DestroyImmediate(VrelZindlecaching::zindle->gameObject());
        auto* z = km::CreateObject("Zindle")->AddComponent<VrelZindlecaching>();
        km::Engine::Tick(1.0 / 60);
        EXPECT_TRUE(Pump([z] { return !z->running(); }));
        return z;
    }
};

TEST_F(PromotionsTest, TilesAreCachedAsPngOnceAndOnlyChangedSlotsAreFetchedAgain) {
    server->Put("/promo/one.jpg", Png(8, 6), "image/png");
    server->Put("/promo/three.png", Png(4, 4), "image/png");
    Values({{"one", Slot(server->Url("/promo/one.jpg"), "https://store.kestrelmark.example/one", "spring")},
            {"three", Slot(server->Url("/promo/three.png"), "https://store.kestrelmark.example/three", "summer")},
            {"four", "not an object"}},
           json::object());
    RunTiles();
    for (int n : {1, 3}) {
        EXPECT_TRUE(promo_media::CachedFileValid(DynamicAlsoPlay::TileFile(n), false)) << n;
        EXPECT_EQ(km::Prefs::GetString("also_play_image_url_" + std::to_string(n)).rfind("http://127.0.0.1", 0), 0u);
    }
    for (int n : {2, 4, 5, 6}) EXPECT_FALSE(fs::exists(DynamicAlsoPlay::TileFile(n))) << n;
    EXPECT_EQ(km::Prefs::GetString("also_play_click_url_3"), "https://store.kestrelmark.example/three");
    EXPECT_EQ(VrelGameConstants::GetCampaignID(1, true), "spring");

    // The same document at the next launch fetches nothing; a changed link alone changes nothing.
    Values({{"one", Slot(server->Url("/promo/one.jpg"), "https://store.kestrelmark.example/other", "autumn")},
            {"three", Slot(server->Url("/promo/three.png"), "https://store.kestrelmark.example/three", "summer")}},
           json::object());
    int before = server->RequestCount("/promo/one.jpg");
    RunTiles();
    EXPECT_EQ(server->RequestCount("/promo/one.jpg"), before);
    EXPECT_EQ(km::Prefs::GetString("also_play_click_url_1"), "https://store.kestrelmark.example/one");

    // A cached file that no longer decodes counts as missing and is fetched again.
    std::ofstream(DynamicAlsoPlay::TileFile(1)) << "damaged";
    RunTiles();
    EXPECT_EQ(server->RequestCount("/promo/one.jpg"), before + 1);
    EXPECT_TRUE(promo_media::CachedFileValid(DynamicAlsoPlay::TileFile(1), false));
}

TEST_F(PromotionsTest, BrokenAndHostileTilesLeaveTheCacheAsItWas) {
    server->Put("/promo/good.png", Png(4, 4), "image/png");
    server->Put("/promo/text.png", "<html>not a picture</html>", "image/png");
    server->Put("/promo/wide.png", Png(5000, 1), "image/png");
    server->Put("/promo/huge.png", std::string(promo_media::kMaxImageBytes + 1024, 'x'), "image/png");
    Values({{"one", Slot(server->Url("/promo/text.png"), "https://store.kestrelmark.example/a", "c1")},
            {"two", Slot(server->Url("/promo/wide.png"), "https://store.kestrelmark.example/b", "c2")},
            {"three", Slot(server->Url("/promo/huge.png"), "https://store.kestrelmark.example/c", "c3")},
            {"four", Slot("file:///etc/passwd", "https://store.kestrelmark.example/d", "c4")},
            {"five", Slot("http://content.kestrelmark.example/five.png", "https://store.kestrelmark.example/e", "c5")},
            {"six", Slot(server->Url("/promo/good.png"), "javascript:alert(1)", "c6")}},
           json::object());
    RunTiles();
    for (int n = 1; n <= 5; ++n) {
        EXPECT_FALSE(fs::exists(DynamicAlsoPlay::TileFile(n))) << n;
        EXPECT_EQ(km::Prefs::GetString("also_play_image_url_" + std::to_string(n)), "") << n;
    }
    // The picture is taken; the link the opener would refuse is not stored.
    EXPECT_TRUE(promo_media::CachedFileValid(DynamicAlsoPlay::TileFile(6), false));
    EXPECT_EQ(km::Prefs::GetString("also_play_click_url_6", "unset"), "");

    // A document that is no object changes nothing.
    Values(json::array({1, 2}), json::object());
    RunTiles();
    EXPECT_TRUE(promo_media::CachedFileValid(DynamicAlsoPlay::TileFile(6), false));
}

TEST_F(PromotionsTest, InGamePromotionsCacheVideosRawAndPicturesAsPng) {
    server->Put("/promo/clip.MP4", Mp4(), "video/mp4");
    server->Put("/promo/still.png", Png(6, 6), "image/png");
    server->Put("/promo/fake.mp4", Png(6, 6), "video/mp4");
    json doc = {{"1", Slot(server->Url("/promo/clip.MP4") + "?v=2", "https://store.kestrelmark.example/p1", "z1")},
                {"2", Slot(server->Url("/promo/still.png"), "https://store.kestrelmark.example/p2", "z2")},
                {"4", Slot(server->Url("/promo/fake.mp4"), "https://store.kestrelmark.example/p4", "z4")},
                {"../../escape", Slot(server->Url("/promo/still.png"), "https://store.kestrelmark.example/x", "zx")}};
    Values(json::object(), doc);
    auto* z = RunInGame();
    EXPECT_TRUE(VrelZindlecaching::zindleLoaded);
    EXPECT_TRUE(promo_media::CachedFileValid(VrelZindlecaching::EntryFile(0, true), true));
    EXPECT_TRUE(promo_media::CachedFileValid(VrelZindlecaching::EntryFile(1, false), false));
    EXPECT_EQ(km::Prefs::GetInt("zindleCount"), 4);
    EXPECT_EQ(VrelGameConstants::GetCampaignID(2, false), "z2");
    // Four members: "1" to "4" are visited; "3" is missing, and "4" is fetched but is no video.
    // The odd member name is never visited and nothing leaves the data folder.
    EXPECT_FALSE(fs::exists(VrelZindlecaching::EntryFile(3, true)));
    EXPECT_EQ(km::Prefs::GetString("zindle_image_url3"), "");
    for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("escape"), std::string::npos);
    // Only the media are requested (the links are not), each once.
    EXPECT_EQ(server->Requests().size(), 3u);

    // Scene loads during a run mark one rerun; cached entries are not fetched again, the refused
    // one is tried by the run and its rerun.
    z->CheckForZindle();
    z->CheckForZindle();
    z->CheckForZindle();
    ASSERT_TRUE(Pump([z] { return !z->running(); }));
    EXPECT_EQ(server->RequestCount("/promo/clip.MP4"), 1);
    EXPECT_EQ(server->RequestCount("/promo/still.png"), 1);
    EXPECT_EQ(server->RequestCount("/promo/fake.mp4"), 3);
}

TEST_F(PromotionsTest, AFakeVideoOrADeadServerLeavesTheEntryUncached) {
    server->Put("/promo/fake.mp4", Png(6, 6), "video/mp4");
    Values(json::object(), {{"1", Slot(server->Url("/promo/fake.mp4"), "https://store.kestrelmark.example/p", "z")},
                            {"2", Slot(server->Url("/promo/gone.png"), "https://store.kestrelmark.example/p", "z")}});
    RunInGame();
    EXPECT_FALSE(VrelZindlecaching::zindleLoaded);
    EXPECT_FALSE(fs::exists(VrelZindlecaching::EntryFile(0, true)));
    EXPECT_EQ(km::Prefs::GetString("zindle_image_url0"), "");
    server->SetDead(true);
    RunInGame();
    EXPECT_FALSE(VrelZindlecaching::zindleLoaded);
    server->SetDead(false);
}

TEST_F(PromotionsTest, TheLevelEndPlaysACachedClipOnlyWhenItIsThereElseTheBundledOne) {
    const std::string bundled0 = (km::Paths::streamingAssets() / "zindleImg_0.zindle.mp4").string();
    const std::string bundled2 = (km::Paths::streamingAssets() / "zindleImg_2.zindle.mp4").string();
    ASSERT_TRUE(fs::exists(bundled2));
    // Nothing cached (no host, or a dead one): the game's own clips.
    EXPECT_EQ(VrelZindlecaching::ClipToPlay(2), bundled2);
    EXPECT_EQ(VrelZindlecaching::ClipToPlay(7), bundled0);

    server->Put("/promo/clip.mp4", Mp4(), "video/mp4");
    server->Put("/promo/still.png", Png(6, 6), "image/png");
    Values(json::object(), {{"1", Slot(server->Url("/promo/clip.mp4"), "https://store.kestrelmark.example/p1", "z1")},
                            {"2", Slot(server->Url("/promo/still.png"), "https://store.kestrelmark.example/p2", "z2")}});
    RunInGame();
    ASSERT_TRUE(VrelZindlecaching::zindleLoaded);
    EXPECT_EQ(VrelZindlecaching::ClipToPlay(0), VrelZindlecaching::EntryFile(0, true));
    // Entry 1 is a picture: the level end's video falls back to its own clip of that place.
    EXPECT_EQ(VrelZindlecaching::ClipToPlay(1), (km::Paths::streamingAssets() / "zindleImg_1.zindle.mp4").string());
    // A cached clip that went bad is not played.
    std::ofstream(VrelZindlecaching::EntryFile(0, true), std::ios::binary | std::ios::trunc) << "not a video";
    EXPECT_EQ(VrelZindlecaching::ClipToPlay(0), bundled0);
}

}  // namespace
