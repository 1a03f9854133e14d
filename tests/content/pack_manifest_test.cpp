// The pack manifest reader, SHA-256, and the older holders' rules.
#include <gtest/gtest.h>

#include "content/packs/car_holders.hpp"
#include "content/packs/pack_manifest.hpp"
#include "content/packs/sha256.hpp"

namespace {

// The three inputs cover different shapes of padding: no data at all, a few bytes inside one
// block, and 1,000,000 bytes, which is exactly 15,625 blocks of 64, so the padding falls in a
// block of its own after many full ones.
TEST(PackSha256, KnownVectors) {
    EXPECT_EQ(packs::Sha256::Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(packs::Sha256::Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(packs::Sha256::Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The text goes into the list as it stands, so a caller with several entries joins them with
// commas itself.
std::string Doc(const std::string& entry) { return R"({"version": 1, "packs": [)" + entry + "]}"; }
// The name is pasted in without escaping, so a backslash has to arrive already escaped for JSON.
// `extra` lands after the hash and before the closing brace, and therefore begins with its own
// comma.
std::string Entry(const std::string& name, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "size": 100, "sha256": ")" + std::string(64, 'c') + "\"" + extra + "}";
}

TEST(PackManifest, ReadsEntriesAndTheirDependencies) {
    // car_common is named as a dependency but has no entry of its own, and the document is still
    // accepted.
    auto m = packs::ParseManifest(Doc(Entry("hm_sed_001", R"(, "dependencies": ["car_common"])") + "," + Entry("Bmw m3")));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->packs.size(), 2u);
    EXPECT_EQ(m->GetAllDependencies("hm_sed_001"), std::vector<std::string>{"car_common"});
    EXPECT_EQ(m->Find("Bmw m3")->size, 100u);
    // A pack that is not listed gives an empty list, the same answer as a listed pack without
    // dependencies.
    EXPECT_TRUE(m->GetAllDependencies("unknown").empty());
    // What the writer produces must be readable by the same parser, with the first pack still
    // first and its hash unchanged.
    auto again = packs::ParseManifest(packs::WriteManifest(*m));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->packs[0].sha256, m->packs[0].sha256);
}

// Some cases put a good entry before the bad one: a reader that kept the good part would return a
// manifest and fail here. The oversize case is 2^32, one more than an unsigned 32-bit number
// holds.
TEST(PackManifest, RefusesTheWholeDocumentForOneBadEntry) {
    const std::string hex(64, 'c');
    const struct {
        const char* what;
        std::string doc;
    } cases[] = {
        {"not JSON", "{\"packs\": ["},
        {"no list", R"({"version": 1})"},
        {"parent folder", Doc(Entry("hm_sed_001") + "," + Entry("../escape"))},
        {"separator", Doc(Entry("cars/hm_sed_001"))},
        {"backslash", Doc(Entry("..\\\\win"))},
        {"hidden name", Doc(Entry(".incoming"))},
        {"the save store", Doc(Entry("hm_sed_001") + "," + Entry("prefs.db"))},
        {"the manifest itself", Doc(Entry("Android.bytes"))},
        {"empty name", Doc(Entry(""))},
        {"too long", Doc(Entry(std::string(65, 'a')))},
        {"trailing dot", Doc(Entry("car."))},
        {"dependency escapes", Doc(Entry("hm_sed_001", R"(, "dependencies": ["../../etc/passwd"])"))},
        {"listed twice", Doc(Entry("hm_sed_001") + "," + Entry("hm_sed_001"))},
        {"no hash", Doc(R"({"name": "a", "size": 10})")},
        {"short hash", Doc(R"({"name": "a", "size": 10, "sha256": "abc"})")},
        {"no size", Doc(R"({"name": "a", "sha256": ")" + hex + "\"}")},
        {"oversize", Doc(R"({"name": "a", "size": 4294967296, "sha256": ")" + hex + "\"}")},
        {"negative size", Doc(R"({"name": "a", "size": -5, "sha256": ")" + hex + "\"}")},
    };
    for (const auto& k : cases) {
        // A fresh string for each case, so a reason left by an earlier refusal cannot pass for
        // this one.
        std::string why;
        EXPECT_FALSE(packs::ParseManifest(k.doc, &why)) << k.what;
        EXPECT_FALSE(why.empty()) << k.what;
    }
}

TEST(CarUnlockStars, NextLowerAndHigherThresholds) {
    CarAndLevelUnlockManager m;
    m.carStars = {0, 3, 7, 12};
    EXPECT_EQ(m.GetNextLowerStars(5), 3);
    EXPECT_EQ(m.GetNextHigherStars(5), 7);
    // With no threshold above 50 the answer is 10000, a number that is not in the table.
    EXPECT_EQ(m.GetNextHigherStars(50), 10000);
    // With 32 equal thresholds the answers are still star counts, not positions: 0 lies below 9
    // and above -1.
    m.carStars.assign(32, 0);
    EXPECT_EQ(m.GetNextLowerStars(9), 0);
    EXPECT_EQ(m.GetNextHigherStars(-1), 0);
    EXPECT_EQ(m.GetLatestUnlockedCar2(), 0);
}

// A pack name becomes a file name; nothing the game keeps in its data folder may be one, in any
// case and with anything appended (journals, temporary copies, rotated logs).
TEST(PackName, OnlyPlainNamesThatTheGameDoesNotKeep) {
    // "Packster GT" and "Analytical 4" begin much like the refused "packs" and "analytics.jsonl"
    // yet are allowed, so a check that matched on a short common beginning would fail here.
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"hm_sed_001", true}, {"Mini_Cooper", true}, {"Bmw m3", true}, {"car-2.v1", true}, {"Packster GT", true},
        {"Analytical 4", true},
        {"prefs.db", false}, {"prefs.db-wal", false}, {"prefs.db.corrupt-20260101", false}, {"PREFS.DB", false},
        {"device_id", false}, {"instance.lock", false}, {"remote_config_cache.json", false},
        {"analytics.jsonl", false}, {"analytics.jsonl.1", false}, {"attribution.jsonl", false}, {"push_inbox.jsonl", false},
        {"achievements.json", false}, {"CarData.valq", false}, {"SaveFile", false}, {"packs", false},
        {"Android.bytes", false}, {"car_common", true}, {"zindleImg_0.zindle", false}, {"alsoPlayImg_1.alsoplay", false},
        {"../prefs", false}, {".incoming", false}, {"a/b", false}, {"", false},
    };
    for (const auto& k : cases) EXPECT_EQ(packs::IsPackName(k.name), k.ok) << k.name;
}

}  // namespace
