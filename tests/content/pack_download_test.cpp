// Car packs against the content server on loopback: a pack is downloaded, verified and loaded;
// every failure (corrupt, cut, oversized, dead or slow server, cancel) leaves the earlier file and
// state as they were; two requests share one download; a lost or altered file is fetched again;
// each request reaches the screen it was made for and its flag never routes a later one.
#include <gtest/gtest.h>

#include "support/pack_fixture.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/gltf.hpp"
#include "state/vrel_game_constants.hpp"

using packtest::PackTest;
using VGC = VrelGameConstants;

namespace {

TEST_F(PackTest, DownloadVerifiesSavesAndLoadsTheModel) {
    ASSERT_TRUE(StartManager());
    ASSERT_TRUE(packs->isCarManifestLoaded);
    EXPECT_TRUE(std::filesystem::exists(LevelPackManager::ManifestPath())) << "the manifest is kept for offline starts";
    EXPECT_EQ(State(), LevelPackManager::NOT_DOWNLOADED);
    // Both requests are made before a frame runs, so the second arrives while the first is still
    // open. The server must see a single request for the pack.
    packs->DownloadLoadBundleFromCacheInv(kCar);
    packs->DownloadLoadBundleFromCacheInv(kCar);   // a second request joins the first
    ASSERT_TRUE(Pump([&] { return State() == LevelPackManager::IS_LOADED_IN_MEMORY; }));
    EXPECT_EQ(server->RequestCount(std::string("/packs/") + kCar), 1);
    // The saved file must equal the served bytes exactly, and the folder for unfinished downloads
    // must be empty again, so the file was moved out of it and not copied.
    EXPECT_EQ(OnDisk(), glb);
    EXPECT_TRUE(IncomingEmpty());
    EXPECT_TRUE(km::Prefs::HasKey(std::string(kCar) + "_assetName"));

    PackRequest got;
    // LoadBundle is a routine that hands over its result through the callback, some frames later
    // at the earliest convenience of the engine. The callback writes to a local variable, so the
    // test has to pump until it has run.
    packs->StartRoutine(packs->LoadBundle(kCar, [&](const PackRequest& r) { got = r; }));
    ASSERT_TRUE(Pump([&] { return got != nullptr; }));
    ASSERT_TRUE(got->asset);
    EXPECT_EQ(got->assetName, kCar);
    EXPECT_FALSE(got->asset->meshes.empty()) << "the car's model came out of the pack";
}

// Downloads live in their own folder. Packs and the manifest that an earlier build kept beside the
// store move there once and serve without a new download; what a killed download left is removed.
TEST_F(PackTest, PacksLiveInTheirOwnFolderAndEarlierOnesMoveThereOnce) {
    namespace fs = std::filesystem;
    const fs::path data = km::Paths::persistentData();
    ASSERT_TRUE(km::WriteFileAtomic(LevelPackManager::OldPackPath(kCar), glb));
    // The earlier manifest lists the pack with the size and hash of glb, so the moved file can be
    // verified against it. The two half packs stand for downloads that were cut off, one in the
    // old folder and one in the new.
    ASSERT_TRUE(km::WriteFileAtomic(data / "Android.bytes", packs::WriteManifest({.packs = {packtool::EntryFor(kCar, glb)}})));
    ASSERT_TRUE(km::WriteFileAtomic(data / ".incoming" / "hm_sed_001.tmp-Ab12Cd", "half a pack"));
    ASSERT_TRUE(km::WriteFileAtomic(LevelPackManager::PacksFolder() / ".incoming" / "hm_sed_001.tmp-Ef34Gh", "half a pack"));
    // The status is kept in the preferences, apart from the file. Without it the car would count
    // as not downloaded, and LoadBundle would load nothing.
    km::Prefs::SetInt(std::string(kCar) + "_status", LevelPackManager::IS_DOWNLOADED);
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);   // the moved manifest must serve
    ASSERT_TRUE(StartManager());
    // The network comes back before the pack is loaded. The count of 0 requests below therefore
    // shows that the moved file was used, not that the server was out of reach.
    km::Http::SetReachabilityOverride(std::nullopt);
    EXPECT_TRUE(packs->isCarManifestLoaded);
    packs->BuildPackList();   // as the catalogue has it built once its cars are sorted
    EXPECT_EQ(LevelPackManager::PackPath(kCar).parent_path(), data / "packs");
    EXPECT_TRUE(OnDisk() == glb) << "the earlier pack moved whole";
    EXPECT_FALSE(fs::exists(LevelPackManager::OldPackPath(kCar)));
    EXPECT_FALSE(fs::exists(data / "Android.bytes"));
    EXPECT_TRUE(fs::exists(LevelPackManager::ManifestPath()));
    EXPECT_FALSE(fs::exists(data / ".incoming"));
    EXPECT_TRUE(IncomingEmpty());

    PackRequest got;
    packs->StartRoutine(packs->LoadBundle(kCar, [&](const PackRequest& r) { got = r; }));
    ASSERT_TRUE(Pump([&] { return got != nullptr; }));
    EXPECT_TRUE(got->asset);
    EXPECT_EQ(server->RequestCount(std::string("/packs/") + kCar), 0) << "the moved pack served";

    // A second copy at the old place (a file a player put back) never replaces the one in use.
    ASSERT_TRUE(km::WriteFileAtomic(LevelPackManager::OldPackPath(kCar), "an older copy"));
    // Running the move again with both places filled must keep the file in the packs folder; the
    // stray copy has other content, so a swap would show at once.
    packs->BuildPackList();
    EXPECT_TRUE(OnDisk() == glb);
}

TEST_F(PackTest, FailedDownloadsKeepTheEarlierFileAndStateAndSaySo) {
    const std::string path = std::string("/packs/") + kCar;
    std::string corrupt = glb;
    // Changes one byte in the middle and leaves the length alone, so a check of the size passes
    // and the hash has to catch it.
    corrupt[corrupt.size() / 2] ^= 0x5a;
    struct Case {
        const char* what;
        std::function<void(km::test::ContentServer&)> breakIt;
    } cases[] = {
        {"hash mismatch", [&](auto& s) { s.Put(path, corrupt, "application/octet-stream"); }},
        {"truncated", [&](auto& s) { s.Put(path, glb.substr(0, glb.size() / 2), "application/octet-stream", true); }},
        {"oversize", [&](auto& s) { s.Put(path, glb + std::string(4096, 'x'), "application/octet-stream"); }},
        {"server error", [&](auto& s) { s.SetFailWith(500); }},
        {"slow server", [&](auto& s) {
             // The server holds its reply, so the client's own time limit has to end the download.
             // It is cut from 30 s to 1.5 s to keep the test short.
             LevelPackManager::totalTimeout = std::chrono::milliseconds(1500);
             s.SetDelay(km::test::ContentServer::kHold);
         }},
        {"dead server", [&](auto& s) { s.SetDead(true); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case starts on a fresh engine, so the scene and the catalogue are made again. The
        // server and the time limit outlive that reset, which is why the lines below undo by hand
        // whatever the previous case broke.
        km::Engine::Reset();
        km::SceneManager::LoadSceneNow("PackTest");
        km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        server->SetDead(false);
        server->SetDelay(0);
        server->SetFailWith(0);
        LevelPackManager::totalTimeout = std::chrono::milliseconds(30000);
        server->Put(path, glb, "application/octet-stream");
        ASSERT_TRUE(StartManager());
        ASSERT_TRUE(km::WriteFileAtomic(File(), "an earlier file"));
        km::Prefs::SetInt(std::string(kCar) + "_status", 0);
        // Broken only after the manager has started, so the manifest came from a working server
        // and the failure concerns the pack alone.
        k.breakIt(*server);
        std::vector<std::string> failed;
        // The listener refers to this round's local list, so it is removed at the end of the
        // round, before the list goes out of scope.
        PackLinks::packFailed.Add([&](std::string car, std::string) { failed.push_back(car); });
        packs->DownloadLoadBundleFromCacheInv(kCar);
        ASSERT_TRUE(Pump([&] { return !failed.empty(); }));
        // A few more frames give a second notice the chance to arrive; the comparison below
        // accepts exactly one.
        Frames(3);
        EXPECT_EQ(failed, std::vector<std::string>{kCar}) << "told once";
        EXPECT_EQ(State(), LevelPackManager::NOT_DOWNLOADED);
        EXPECT_EQ(OnDisk(), "an earlier file");
        EXPECT_TRUE(IncomingEmpty());
        PackLinks::packFailed.Clear();
    }
}

TEST_F(PackTest, CancelStopsTheDownloadAndLeavesNothingBehind) {
    ASSERT_TRUE(StartManager());
    // Holding the reply keeps the download open, so that the cancel lands in the middle of it. The
    // ASSERT below makes sure that it really is under way.
    server->SetDelay(km::test::ContentServer::kHold);
    packs->DownloadLoadBundleFromCacheInv(kCar);
    Frames(5);
    ASSERT_TRUE(packs->Downloading(packs->PackIndex(kCar)));
    packs->CancelDownload();
    // The cancel takes effect within the call, before another frame runs. The frames after it
    // leave time for the rest of the download to wind up, so a late write of the file or the
    // status would be seen.
    EXPECT_FALSE(packs->AnyDownloading());
    Frames(5);
    EXPECT_EQ(State(), LevelPackManager::NOT_DOWNLOADED);
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_TRUE(IncomingEmpty());
    server->SetDelay(0);
    packs->DownloadLoadBundleFromCacheInv(kCar);
    EXPECT_TRUE(Pump([&] { return State() == LevelPackManager::IS_LOADED_IN_MEMORY; })) << "a later request works";
}

TEST_F(PackTest, ALostOrAlteredPackFileIsFetchedAgainWhenItIsLoaded) {
    ASSERT_TRUE(StartManager());
    // The altered file keeps its length and differs in the last byte, so its size does not give it
    // away. The removal takes an error code, because in the first round no pack has been
    // downloaded yet and a missing file must not throw.
    for (const char* what : {"lost", "altered"}) {
        SCOPED_TRACE(what);
        std::error_code ec;
        if (std::string(what) == "lost") std::filesystem::remove(File(), ec);
        else ASSERT_TRUE(km::WriteFileAtomic(File(), glb.substr(0, glb.size() - 1) + "!"));
        // The status claims that the pack is loaded, which contradicts the file. With
        // NOT_DOWNLOADED the request would end without loading anything and the file would never
        // be looked at.
        km::Prefs::SetInt(std::string(kCar) + "_status", LevelPackManager::IS_LOADED_IN_MEMORY);
        packtest::GarageSeen garage;
        km::Bound<GaragePackView> bound(PackLinks::garage, garage);
        PackRequest& got = garage.dependency;
        const int& redownloads = garage.redownloads;
        // No callback is passed here, so this flag decides which screen receives the result. After
        // a new download the garage gets it through its dependency call, which is what got refers
        // to.
        VGC::isCacheingFromGarage = true;
        packs->StartRoutine(packs->LoadBundle(kCar));
        ASSERT_TRUE(Pump([&] { return got != nullptr; }));
        EXPECT_EQ(redownloads, 1);
        EXPECT_EQ(OnDisk(), glb);
        EXPECT_EQ(State(), LevelPackManager::IS_LOADED_IN_MEMORY);
    }
}

TEST_F(PackTest, EachRequestReachesItsScreenAndADroppedOneRoutesNothingLater) {
    ASSERT_TRUE(StartManager());
    packs->DownloadLoadBundleFromCacheInv(kCar);
    ASSERT_TRUE(Pump([&] { return State() == LevelPackManager::IS_LOADED_IN_MEMORY; }));
    // The level-end screen asks and is gone before the car arrives: the car is dropped.
    VGC::isCacheingFromLevelEnd = true;
    VGC::isCacheingFromGarage = false;
    bool done = false;
    // Nothing will be delivered, so a wrapper routine reports when LoadBundle has ended. It takes
    // its values as parameters and not as captures: the lambda is a temporary that is gone after
    // this statement, while parameters are copied into the routine's own frame and survive its
    // waits.
    packs->StartRoutine([](LevelPackManager* m, bool* d) -> km::Routine {
        co_await m->StartRoutine(m->LoadBundle(kCar));
        *d = true;
    }(packs, &done));
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_FALSE(VGC::isCacheingFromLevelEnd) << "the dropped request cleared its flag";
    // The garage asks next and gets the car.
    packtest::GarageSeen garage;
    // Binds the garage as the receiver from here on; no screen was bound during the request above.
    // If the level-end flag had stayed set, this second request could have been sent to the wrong
    // screen.
    km::Bound<GaragePackView> bound(PackLinks::garage, garage);
    PackRequest& toGarage = garage.shown;
    VGC::isCacheingFromGarage = true;
    packs->StartRoutine(packs->LoadBundle(kCar));
    ASSERT_TRUE(Pump([&] { return toGarage != nullptr; }));
    EXPECT_EQ(toGarage->assetName, kCar);
    VGC::isCacheingFromGarage = false;
}

TEST_F(PackTest, NotDownloadedOrUnknownCarsLoadNothing) {
    ASSERT_TRUE(StartManager());
    int calls = 0;
    // The first car has a pack on the server but was not downloaded. In all three cases the
    // routine must come to an end, since a caller may be waiting on it, and its callback must not
    // run.
    for (const char* car : {kCar, "Mini_Cooper", "no such car"}) {
        bool done = false;
        packs->StartRoutine([](LevelPackManager* m, const char* c, int* n, bool* d) -> km::Routine {
            co_await m->StartRoutine(m->LoadBundle(c, [n](const PackRequest&) { ++*n; }));
            *d = true;
        }(packs, car, &calls, &done));
        ASSERT_TRUE(Pump([&] { return done; })) << car;
    }
    EXPECT_EQ(calls, 0);
    // Loading does not start a download for a car that was never downloaded. A new fetch happens
    // when the status says the pack is there and the file disagrees.
    EXPECT_EQ(server->RequestCount(std::string("/packs/") + kCar), 0);
}

TEST_F(PackTest, HostileManifestsAreRefusedWholeAndTheSavedOneServes) {
    ASSERT_TRUE(StartManager());
    // Read after the manager has started and saved its manifest, as the text to compare with once
    // the bad one has been served.
    const std::string saved = [&] {
        std::string s;
        km::ReadFile(LevelPackManager::ManifestPath(), s);
        return s;
    }();
    // The size and the 64-character hash have the right form, so it is the name that leads out of
    // the packs folder that gets the manifest refused.
    server->Put("/packs/Android", R"({"packs": [{"name": "../../escape", "size": 10, "sha256": ")" + std::string(64, 'a') + R"("}]})");
    bool result = true;
    // Earlier listeners are removed first, so that only this test's own one answers. The result
    // starts as true, so the false below must have come from the notice.
    PackLinks::manifestDone.Clear();
    bool done = false;
    PackLinks::manifestDone.Add([&](bool ok) { result = ok; done = true; });
    packs->LoadManifest();
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_FALSE(result);
    EXPECT_FALSE(packs->isCarManifestLoaded);
    std::string now;
    km::ReadFile(LevelPackManager::ManifestPath(), now);
    EXPECT_EQ(now, saved) << "the saved manifest is kept";
    // Offline the saved manifest serves.
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    done = false;
    packs->LoadManifest();
    // Checked without pumping any frames: offline, LoadManifest reads the saved manifest and gives
    // its notice before it returns.
    EXPECT_TRUE(done && result && packs->isCarManifestLoaded);
    km::Http::SetReachabilityOverride(std::nullopt);
}

}  // namespace
