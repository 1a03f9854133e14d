/*
 * Gives each content test its own folder, preferences and engine, and puts the shared loader flags
 * back both before and after it.
 */
#include "support/content_fixture.hpp"

#include "support/scratch_dir.hpp"

namespace contenttest {

void ResetContentFlags() {
    VrelGameConstants::isRemoteConfigDataReady = false;
    VrelGameConstants::isCarsDynamicDataLoaded = false;
    VrelGameConstants::isCarCustomisationDynamicDataLoaded = false;
    VrelGameConstants::isLevelDynamicDataLoaded = false;
    VrelGameConstants::isAssetBundleCars = false;
    VrelGameConstants::CarsDynamicDataURL.clear();
    VrelGameConstants::CarsCustomisationPricingDynamicData.clear();
}

void ContentTest::SetUp() {
    km::Log::quietStderr = true;
    dir = km::test::ScratchDir("content");
    // Also creates dir itself, where the preferences database is opened below.
    std::filesystem::create_directories(dir / "data");
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    km::Paths::SetPersistentData(dir / "data");
    ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
    km::Engine::Reset();
    ResetContentFlags();
}

// The preferences are closed before the folder that holds their file is removed.
void ContentTest::TearDown() {
    km::Engine::Reset();
    ResetContentFlags();
    km::Prefs::Close();
    std::filesystem::remove_all(dir);
    km::Log::quietStderr = false;
}

}  // namespace contenttest
