// The car catalogue: which document wins (online, saved copy, built-in text) by the version
// rules, what is kept in "SaveFile", the price table's twin rules, and the lists, lookups and
// unlocks every load ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "content/car_dynamic_data.hpp"
#include "content/content_links.hpp"
#include "support/content_fixture.hpp"
#include "engine/core/object.hpp"
#include "engine/net/http.hpp"
#include "state/prefs_codec.hpp"

using VGC = VrelGameConstants;
namespace fs = std::filesystem;

namespace {

// A car document whose first car's speed tells which document was applied.
std::string Doc(const char* version, int speed) {
    // The version is pasted in as a bare number, so the exact digits a case writes, such as
    // 5.6000004, reach the parser. A null pointer leaves the key out altogether, which differs
    // from a version of zero.
    std::string v = version ? std::string("\"Version\": ") + version + ", " : "";
    // The single entry sits at position 0 and therefore updates only the first record,
    // Mini_Cooper. The other cars keep their built-in values, so the table still validates.
    return "{" + v + R"("Cardata": [{"CarName": "Mini_Cooper", "Health": 3, "IsU": 1, "Speed": )" + std::to_string(speed) +
           "}]}";
}

std::string ReadAll(const fs::path& p) {
    // A missing file reads as an empty string, and the tests use that to mean "no saved copy".
    // Binary mode matters because saved documents are compared byte for byte.
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Remote configuration and the pack downloader of the test's own.
struct RemoteOf final : RemoteText {
    std::function<std::string(std::string_view)> text;
    // With no function set it answers every key with an empty string, the same reply the tests use
    // for a key that has no value.
    std::string FetchStringValue(std::string_view key) override { return text ? text(key) : std::string(); }
};
struct PacksSeen final : PackDownloader {
    // The starting text separates "was not called" from "was called with an empty location".
    std::string url = "unset";
    int inits = 0;
    std::function<void()> onInit;
    void SetPackUrl(const std::string& u) override { url = u; }
    void InitialisePackDownloader() override {
        ++inits;
        // The callback runs inside the initialisation call, so a test can look at the catalogue at
        // the very moment the downloader would read it.
        if (onInit) onInit();
    }
};
struct CheckOf final : ServiceCheck {
    // Starts false, so an online set-up that asks this check has to wait until the test flips it.
    bool done = false;
    bool ServiceDependencyCheckDone() const override { return done; }
};

struct Catalogue : contenttest::ContentTest {
    CarDynamicData* Make() {
        auto* c = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        // The tick lets the component start, and starting includes an offline load. Stored
        // versions, unlocks and saved copies that should influence that load must be in place
        // before Make is called.
        km::Engine::Tick(0.02);
        return c;
    }
    void Save(const std::string& name, const std::string& text) {
        // The cases delete the whole save folder between runs, so it has to be created again
        // before writing.
        fs::create_directories(CarDynamicData::SavedCopyPath(name).parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the catalogue reads it.
        std::ofstream(CarDynamicData::SavedCopyPath(name), std::ios::binary) << text;
    }
    // Reads the list in document order, where entry 0 of a test document lands. The garage-ordered
    // list would tie the result to garage numbers instead.
    int FirstSpeed(CarDynamicData* c) { return c->DynamicCars.at(0)->_Speed; }
};

constexpr int kBuiltInSpeed = 55;   // Mini_Cooper in the shipped document

}  // namespace

// Online, a document strictly newer than the stored version is applied, saved and its version
// stored; otherwise the saved copy is used, and the received text serves only when there is none.
// Offline, the saved copy is used only if the stored version is above the built-in 5.5.
TEST_F(Catalogue, CarDocumentVersionRules) {
    // The speed tells the source apart: 11 is the received document, 22 the saved copy and 55 the
    // built-in text.
    struct Case {
        const char* what;
        bool online;
        float stored;
        const char* savedVersion;   // nullptr: no saved copy
        std::string received;       // online only
        int speed;                  // of the applied document
        bool receivedSaved;
        float storedAfter;
    };
    // For example, stored 5.5 and received 5.6 gives speed 11 and a stored 5.6, while receiving
    // 5.5 again gives 22 from the saved copy. 5.6000004 rounds to the float directly above 5.6f,
    // so it is the smallest step that still counts as newer.
    const Case cases[] = {
        {"newer online document is applied and saved", true, 5.5f, "5.5", Doc("5.6", 11), 11, true, 5.6f},
        {"equal version gives way to the saved copy", true, 5.5f, "5.5", Doc("5.5", 11), 22, false, 5.5f},
        {"equal version without a saved copy is applied unsaved", true, 5.5f, nullptr, Doc("5.5", 11), 11, false, 5.5f},
        {"older online document gives way to the saved copy", true, 6.f, "6", Doc("5.5", 11), 22, false, 6.f},
        {"an online document without a version is not newer", true, 0.f, "1", Doc(nullptr, 11), 22, false, 0.f},
        // 5.6 as a double is above the float 5.6f: compared as 32-bit floats they are equal.
        {"versions compare as 32-bit floats", true, 5.6f, "5.6", Doc("5.6", 11), 22, false, 5.6f},
        {"a newer version by a float's step is newer", true, 5.6f, "5.6", Doc("5.6000004", 11), 11, true, 5.6000004f},
        {"offline, equal stored version: the built-in text", false, 5.5f, "5.5", "", kBuiltInSpeed, false, 5.5f},
        {"offline, newer stored version: the saved copy", false, 5.6f, "5.6", "", 22, false, 5.6f},
        {"offline, newer stored version but no saved copy: the built-in text", false, 5.6f, nullptr, "", kBuiltInSpeed, false, 5.6f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Only one catalogue may live at a time. Without the reset, the one Make creates next
        // would remove itself as a duplicate of the last case's.
        km::Engine::Reset();
        // A copy saved by an earlier case would otherwise stand in for the missing file in the
        // rows that need none.
        fs::remove_all(km::Paths::persistentData() / CarDynamicData::kSaveFolder);
        VGC::dynamicVersionDynamicCars = k.stored;
        if (k.savedVersion) Save("CarData", Doc(k.savedVersion, 22));
        // This has already run one offline load, so the call below acts on a filled catalogue, as
        // it does in the game.
        auto* c = Make();
        if (k.online) c->PopulateValues(false, k.received);
        else c->LoadValuesOffline();
        EXPECT_EQ(FirstSpeed(c), k.speed);
        std::string saved = ReadAll(CarDynamicData::SavedCopyPath("CarData"));
        if (k.receivedSaved) { EXPECT_EQ(saved, k.received) << "kept byte for byte"; }
        else if (k.online) { EXPECT_NE(saved, k.received); }
        EXPECT_EQ(VGC::dynamicVersionDynamicCars.get(), k.storedAfter);
        EXPECT_TRUE(c->isDataLoaded);
    }
}

TEST_F(Catalogue, SavedNewerDocumentServesTheNextOfflineStart) {
    VGC::dynamicVersionDynamicCars = 5.5f;
    auto* c = Make();
    c->PopulateValues(false, Doc("5.6", 11));
    EXPECT_EQ(VGC::dynamicVersionDynamicCars.get(), 5.6f);
    // The reset drops the catalogue object but keeps the stored version and the file. The new one
    // can only get speed 11 from that file, since the built-in text would give 55.
    km::Engine::Reset();
    auto* next = Make();   // offline start: built-in text 5.5 < stored 5.6
    EXPECT_EQ(FirstSpeed(next), 11);
}

// A document that fails any check must leave the stored version and the saved copy as they were,
// and the catalogue must still end with a usable car list from the next source in line.
TEST_F(Catalogue, RejectedDocumentsFallBackWithoutLosingAnything) {
    struct Case {
        const char* what;
        std::string received;
        bool withSaved;
        int speed;
    };
    const std::string saved = Doc("5.5", 22);
    // Most rows claim version 9 against a stored 5.5, so they would win if their content were
    // accepted. Each edits the first car: number 99 leaves nobody at 1, and the name Beetle
    // collides with the real Beetle further down. The deeply nested row is well-formed JSON, so it
    // has to be refused for something other than syntax.
    const Case cases[] = {
        {"a number that is text", R"({"Version": 9, "Cardata": [{"Health": "5"}]})", true, 22},
        {"not JSON", "{\"Version\": 9, \"Card", true, 22},
        {"not JSON, no saved copy", "{\"Version\": 9, \"Card", false, kBuiltInSpeed},
        {"a gap in the garage numbers", R"({"Version": 9, "Cardata": [{"CarNumbInGarage": 99}]})", true, 22},
        {"a car name that is a path", R"({"Version": 9, "Cardata": [{"CarName": "../../x"}]})", false, kBuiltInSpeed},
        {"a pack car named like the save store", R"({"Version": 9, "Cardata": [{"CarName": "prefs.db", "IsAssetBundle": 1}]})", true, 22},
        {"two cars of one name", R"({"Version": 9, "Cardata": [{"CarName": "Beetle"}]})", true, 22},
        {"no lives", R"({"Version": 9, "Cardata": [{"Health": 0}]})", true, 22},
        {"nested 100000 deep", R"({"Version": 9, "Cardata": [{"Deep": )" + std::string(100000, '[') +
                                   std::string(100000, ']') + "}]}",
         true, 22},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        km::Engine::Reset();
        fs::remove_all(km::Paths::persistentData() / CarDynamicData::kSaveFolder);
        VGC::dynamicVersionDynamicCars = 5.5f;
        if (k.withSaved) Save("CarData", saved);
        auto* c = Make();
        // Capture and listener are both attached after Make. Messages and events from the start-up
        // load are therefore not counted, only those of the call under test.
        km::LogCapture log;
        bool raised = false;
        // The event hands over whether the load was an offline one. Falling back to local data
        // does not change that: listeners still hear of an online load.
        c->onDataLoaded.Add([&](bool offline) { raised = !offline; });
        c->PopulateValues(false, k.received);
        EXPECT_EQ(FirstSpeed(c), k.speed);
        EXPECT_EQ(log.Count("rejected", km::LogLevel::Error), 1) << "logged once";
        EXPECT_EQ(VGC::dynamicVersionDynamicCars.get(), 5.5f) << "nothing stored";
        // With a saved copy it must be unchanged, and without one no file may appear.
        EXPECT_EQ(ReadAll(CarDynamicData::SavedCopyPath("CarData")), k.withSaved ? saved : "");
        EXPECT_TRUE(c->isDataLoaded);
        EXPECT_TRUE(raised);
        // Only Mini_Cooper is owned in any of the fallback sources, hence one car.
        EXPECT_EQ(c->SortedCategoryCars[int(VehicleCategory::MYCARS)]._SortedCarsList.size(), 1u) << "lists rebuilt";
    }
}

TEST_F(Catalogue, EmptyOnlineDocumentKeepsTheOfflineResult) {
    auto* c = Make();
    // Copies the list of handles, not the cars. Comparing it later compares pointers, so a reload
    // that produced equal values in new records would still be noticed.
    auto before = c->DynamicCars;
    c->PopulateValues(false, "");
    EXPECT_EQ(c->DynamicCars, before) << "the same records: nothing was reloaded";
    EXPECT_TRUE(c->isDataLoaded);
}

TEST_F(Catalogue, FailedWriteOfTheSavedCopyStillSortsAndStoresNoVersion) {
    auto* c = Make();
    // Opening a folder for writing fails, which gives a dependable write error. It is made after
    // Make so that the start-up load is not affected.
    fs::create_directories(CarDynamicData::SavedCopyPath("CarData"));   // a folder where the file should go
    // Stored after the first load has sorted the lists, so Beetle can reach the owned list only if
    // the sort runs again after the failed write.
    VGC::CarIsUnlocked.set("Beetle", true);
    km::LogCapture log;
    c->PopulateValues(false, Doc("9", 11));
    EXPECT_EQ(FirstSpeed(c), 11) << "the document is applied";
    // The version must not advance without its file. With 9 stored, the same document would no
    // longer count as newer next time and would not be saved, and an offline start would look for
    // a copy that isn't there.
    EXPECT_EQ(VGC::dynamicVersionDynamicCars.get(), 0.f);
    EXPECT_EQ(log.Count("could not write", km::LogLevel::Error), 1);
    EXPECT_EQ(c->SortedCategoryCars[int(VehicleCategory::MYCARS)]._SortedCarsList.size(), 2u);
    EXPECT_TRUE(c->GetCarProperties("Beetle")->_IsCarUnlocked);
}

// Prices follow the same rules as cars, with their own stored version and their own file. The
// table in use can't be seen directly in a price shown to the player, so each row reads it through
// a car that was priced from it.
TEST_F(Catalogue, PriceDocumentVersionRulesAndTheCarsPricedFromIt) {
    const std::string online = R"({"Version": 2, "DecalPrc": [{"C": 777, "Lab": "BASIC1"}, {"C": 888, "Lab": "BASIC2"}]})";
    const std::string saved = R"({"Version": 2, "DecalPrc": [{"C": 333, "Lab": "BASIC1"}, {"C": 444, "Lab": "BASIC2"}]})";
    struct Case {
        const char* what;
        bool online;
        float stored;
        bool withSaved;
        std::string received;
        // Zero in this column stands for "the built-in price", which is read at run time so the
        // test doesn't repeat the shipped figure.
        int beetleDecal0;   // Beetle's first decal is tier BASIC1 in the shipped document
        bool receivedSaved;
        float storedAfter;
    };
    // The built-in table counts as version 1 here: offline, a stored 2 selects the saved copy and
    // 333, while a stored 1 stays with the built-in price. The row "[1,2]" is valid JSON, so it is
    // the missing object at the top that gets it refused.
    const Case cases[] = {
        {"newer: used, saved, version stored", true, 1.f, false, online, 777, true, 2.f},
        {"equal: the saved copy", true, 2.f, true, online, 333, false, 2.f},
        {"equal, no saved copy: the received one unsaved", true, 2.f, false, online, 777, false, 2.f},
        {"not a JSON object: the built-in table", true, 0.f, false, "[1,2]", 0, false, 0.f},
        {"malformed, newer saved copy: the saved copy", true, 2.f, true, "{\"Ver", 333, false, 2.f},
        {"offline, stored newer than built-in: the saved copy", false, 2.f, true, "", 333, false, 2.f},
        {"offline, stored equal to built-in: the built-in table", false, 1.f, true, "", 0, false, 1.f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        km::Engine::Reset();
        fs::remove_all(km::Paths::persistentData() / CarDynamicData::kSaveFolder);
        VGC::dynamicCarCustomisationPriceDataVersion = k.stored;
        if (k.withSaved) Save("CarCustomisationData", saved);
        auto* c = Make();
        // In the rows that expect the built-in price, start-up finds no stored version above the
        // built-in one, so this reading really is the built-in figure. In the other rows it may
        // already come from the saved copy, but there it isn't used.
        const int builtInDecal = c->GetCarProperties("Beetle")->_DecalsPricing[0].Coins;
        if (k.online) c->PopulateCarCustomisationPriceValues(false, k.received);
        else c->LoadCarCustomisationPriceValuesOffline();
        EXPECT_TRUE(c->_dynamicCustomisationPricingDataSO.isDataSet);
        // Loading a price table does not reprice cars that are already loaded.
        c->LoadValuesOffline();   // cars are priced from the table in use
        EXPECT_EQ(c->GetCarProperties("Beetle")->_DecalsPricing[0].Coins, k.beetleDecal0 ? k.beetleDecal0 : builtInDecal);
        // One comparison covers both outcomes. In rows where nothing is saved, the file is either
        // missing or holds the older saved text, and neither equals what was received.
        EXPECT_EQ(ReadAll(CarDynamicData::SavedCopyPath("CarCustomisationData")) == k.received, k.receivedSaved);
        EXPECT_EQ(VGC::dynamicCarCustomisationPriceDataVersion.get(), k.storedAfter);
    }
}

// The price table is built more than once in a start-up; a corrupt saved copy is reported once and
// the built-in table serves each time.
TEST_F(Catalogue, CorruptSavedPriceDocumentIsReportedOnce) {
    // Version 3 is above the built-in table's, so each load that falls back to local prices tries
    // the saved copy first and meets the broken text.
    VGC::dynamicCarCustomisationPriceDataVersion = 3.f;
    Save("CarCustomisationData", "{\"Version\": 3, \"DecalPrc\": [{\"C\": 1");
    // Here the capture starts before Make, because the start-up load is the first to meet the
    // broken copy and its message must be counted.
    km::LogCapture log;
    auto* c = Make();
    const int builtInDecal = c->GetCarProperties("Beetle")->_DecalsPricing[0].Coins;
    c->LoadCarCustomisationPriceValuesOffline();
    // Offline, malformed online and empty input all end at the same local choice. Together with
    // the start-up load they try the broken copy repeatedly, yet only one message may appear.
    c->PopulateCarCustomisationPriceValues(false, "{\"Ver");
    c->PopulateCarCustomisationPriceValues(true, "");
    EXPECT_EQ(log.Count("saved price document rejected", km::LogLevel::Error), 1);
    EXPECT_TRUE(c->_dynamicCustomisationPricingDataSO.isDataSet);
    c->LoadValuesOffline();
    EXPECT_EQ(c->GetCarProperties("Beetle")->_DecalsPricing[0].Coins, builtInDecal);
}

TEST_F(Catalogue, GarageOrderCategoriesAndOwnedCars) {
    auto* c = Make();
    auto car = [](const char* name, int number, VehicleCategory cat) {
        auto r = std::make_shared<_DynamicCarProperties>();
        r->_CarName = name;
        r->_CarNumbInGarage = number;
        r->_CarCategory = cat;
        // Both unlock ways start on, so their loss on the owned car below can only come from the
        // list rebuild.
        r->_UnlockByCoin = r->_UnlockByAds = true;
        return r;
    };
    // The list is out of garage order on purpose. The rebuild must sort a separate list, as the
    // order here is the one document positions refer to.
    c->DynamicCars = {car("Three", 3, VehicleCategory::SUV), car("One", 1, VehicleCategory::SUV),
                      car("Two", 2, VehicleCategory::POPULAR)};
    // Stored before the rebuild, which reads the saved unlocks and copies them into the records
    // before it collects the owned cars.
    VGC::CarIsUnlocked.set("Two", true);
    c->UpdateCategoryLists();
    auto names = [](const std::vector<CarRecord>& list) {
        std::vector<std::string> out;
        for (auto& r : list) out.push_back(r->_CarName);
        return out;
    };
    using S = std::vector<std::string>;
    EXPECT_EQ(names(c->SortedDynamicCars), (S{"One", "Two", "Three"}));
    EXPECT_EQ(names(c->DynamicCars), (S{"Three", "One", "Two"}));
    EXPECT_EQ(names(c->SortedCategoryCars[int(VehicleCategory::SUV)]._SortedCarsList), (S{"One", "Three"}));
    // Two is filed under POPULAR, yet that list stays empty, so among the lists checked here it
    // appears only under the owned cars and in the full garage list.
    EXPECT_EQ(names(c->SortedCategoryCars[int(VehicleCategory::POPULAR)]._SortedCarsList), S{}) << "POPULAR stays empty";
    EXPECT_EQ(c->SortedCategoryCars[int(VehicleCategory::POPULAR)]._categoryName, "POPULAR");
    // The name is the enumerator's own spelling, underscore included, since an identifier can't
    // begin with a digit.
    EXPECT_EQ(c->SortedCategoryCars[int(VehicleCategory::_911)]._categoryName, "_911");
    EXPECT_EQ(names(c->SortedCategoryCars[int(VehicleCategory::MYCARS)]._SortedCarsList), S{"Two"});
    auto two = c->GetCarProperties("Two");
    EXPECT_TRUE(two->_IsCarUnlocked);
    EXPECT_FALSE(two->_UnlockByCoin || two->_UnlockByAds) << "an owned car loses its unlock ways";
    EXPECT_EQ(CarDynamicData::maxCarCount, 14);
}

TEST_F(Catalogue, StoredUnlockWinsOverTheDocumentAndAllCarsRightUnlocksOnce) {
    // Stored before Make so the first load sees it. The document describes Beetle as locked, so
    // the saved unlock has to be applied after the document or it would be overwritten.
    VGC::CarIsUnlocked.set("Beetle", true);
    auto* c = Make();   // the shipped document has no "IsU" for the Beetle
    auto beetle = c->GetCarProperties("Beetle");
    EXPECT_TRUE(beetle->_IsCarUnlocked);
    EXPECT_FALSE(beetle->_UnlockByCoin);
    EXPECT_EQ(c->SortedCategoryCars[int(VehicleCategory::MYCARS)]._SortedCarsList.size(), 2u);

    // The right to all cars takes effect on the next load, not when it is set. That load stores an
    // unlock for each car and also opens the ad-free, night, challenge and free-drive rights.
    VGC::AllCarsRight = true;
    c->LoadValuesOffline();
    for (auto& car : c->DynamicCars) EXPECT_TRUE(VGC::CarIsUnlocked.get(car->_CarName)) << car->_CarName;
    EXPECT_TRUE(VGC::NoAdsRight.get());
    EXPECT_EQ(VGC::IsNightUnlocked.get(), 1);
    EXPECT_TRUE(VGC::IsChallengesUnlocked.get());
    EXPECT_EQ(PrefsPassThrough::getInt("IsFreeDriveUnlocked"), 1);
    EXPECT_TRUE(c->isAllCarUnlocked());
    // The count is taken after the unlocking load. An equal count afterwards shows that a second
    // call writes nothing, which matters because every load may reach this code.
    auto saves = km::Prefs::saveCount();
    c->UnlockAllCars();
    EXPECT_EQ(km::Prefs::saveCount(), saves) << "nothing is unlocked again";
}

TEST_F(Catalogue, LookupsAndTestDriveBalance) {
    auto* c = Make();
    // The second argument asks for a match that ignores case.
    EXPECT_EQ(c->GetCarProperties("audi r8", true)->_CarName, "Audi R8");
    EXPECT_EQ(c->GetCarProperties("audi r8"), nullptr) << "exact match by default";
    EXPECT_TRUE(c->IsCarExistInTheList("Range_Rover"));
    EXPECT_EQ(c->GetCurrentCarCategory("Range_Rover"), VehicleCategory::SUV);
    // An unknown name gets MUSCLE instead of an error, so the answer alone doesn't prove the car
    // exists. Callers that need to know should ask IsCarExistInTheList.
    EXPECT_EQ(c->GetCurrentCarCategory("nobody"), VehicleCategory::MUSCLE);
    EXPECT_EQ(CarDynamicData::GetTheVehicleCategoryOfThisCar("nobody"), VehicleCategory::MUSCLE);
    EXPECT_EQ(CarDynamicData::GetTheVehicleCategoryOfThisCar("Mini_Cooper"), VehicleCategory::HATCH);
    EXPECT_FALSE(CarDynamicData::IsThisPopularCar("Mini_Cooper"));
    // Garage numbers start at one, so code that indexes the garage list with them has to subtract
    // one, as the Beetle check below does.
    EXPECT_EQ(c->GetCurrentCarNumber("Mini_Cooper"), 1);
    EXPECT_EQ(c->SortedDynamicCars.at(c->GetCurrentCarNumber("Beetle") - 1)->_CarName, "Beetle")
        << "the garage list is indexed by garage number - 1";
    // Mini_Cooper is owned through the document, not through a stored unlock. This list is built
    // from what is stored, so it stays empty even though the car's record says unlocked.
    EXPECT_EQ(c->GetUnlockedCarList(), std::vector<std::string>{});   // nothing stored yet
    c->SaveCarData();   // the snapshot after an unlock: the garage list, written whole
    auto snapshot = nlohmann::json::parse(ReadAll(km::Paths::persistentData() / CarDynamicData::kSnapshotFile));
    EXPECT_EQ(snapshot.size(), c->SortedDynamicCars.size());
    // Mini_Cooper has garage number 1 and so comes first, which confirms that the snapshot follows
    // garage order.
    EXPECT_EQ(snapshot.at(0).at("Name"), "Mini_Cooper");
    // Pack cars are left out of the client list, whatever else is in it.
    for (auto& r : c->GetClientCars()) EXPECT_FALSE(r->isAssetBundle);
    EXPECT_EQ(CarDynamicData::GetPricingDataFromType(CustomiseOptions::COLORS, PricingType::HOT, CarPaintFinish::Type::MATTE).Coins,
              1500);

    // Beetle: a test-drive car earned by two videos.
    auto beetle = c->GetCarProperties("Beetle");
    ASSERT_TRUE(beetle->_IsTestDrive);
    ASSERT_EQ(beetle->_TestDriveAdsValue, 2);
    // No counter is stored yet, so the car's own value of 2 counts as the videos still to watch,
    // and no test drive is due.
    EXPECT_EQ(c->GetTestDriveBalance("Beetle"), 0) << "two videos still to watch";
    // The counter holds the videos left, not those watched, so 0 means earned. Its key is the car
    // name followed by a fixed suffix, as is the key for the remaining levels below.
    PrefsPassThrough::setInt("Beetle_TDWatchAdC", 0);
    VGC::TestDriveLevelsCount = 4;   // the remote-configured value is not the read-only twin
    // With no level count stored, the balance is 1 and not the 4 just set. Once a count of 3 is
    // stored, that number is returned as it is.
    EXPECT_EQ(c->GetTestDriveBalance("Beetle"), 1) << "videos watched, no levels stored: the built-in count";
    PrefsPassThrough::setInt("Beetle_TDLPC", 3);
    EXPECT_EQ(c->GetTestDriveBalance("Beetle"), 3);
    // Changed on the record only, with nothing stored. Ownership is checked ahead of the counters,
    // so the 3 levels left no longer matter.
    beetle->_IsCarUnlocked = true;
    EXPECT_EQ(c->GetTestDriveBalance("Beetle"), 0) << "an owned car has no test drive";
    EXPECT_EQ(c->GetTestDriveBalance("nobody"), 0);

    auto police = c->GetCarProperties("Dodge_Charger_Police");
    // A police decal sits at index 0, which is a real position. An option the car does not have
    // must therefore answer -1, and callers have to test for a negative result, not for zero.
    EXPECT_EQ(CarDynamicData::GetCustomisationOptionIndexFromCustomisationType(*police, CustomiseOptions::POLICE_DECAL,
                                                                               CustomOptionType::SPECIAL, CarPaintFinish::Type::GLOSSY),
              0);
    EXPECT_EQ(CarDynamicData::GetCustomisationOptionIndexFromCustomisationType(*beetle, CustomiseOptions::POLICE_DECAL,
                                                                               CustomOptionType::SPECIAL, CarPaintFinish::Type::GLOSSY),
              -1) << "an option the car does not offer";
    EXPECT_EQ(CarDynamicData::GetCustomisationOptionIndexFromCustomisationType(*beetle, CustomiseOptions::COLORS,
                                                                               CustomOptionType::BASIC1, CarPaintFinish::Type::GLOSSY),
              3) << "glossy tiers 11223: the first BASIC1 is colour 3";
}

TEST_F(Catalogue, OneCatalogueSurvivesAndAnEmptyTableHasVersionZero) {
    auto* first = Make();
    auto lists = first->SortedDynamicCars;
    auto* second = km::CreateObject("Catalogue2")->AddComponent<CarDynamicData>();
    (void)second;
    // The second component finds the first one already registered as it starts, and removes its
    // whole object, not just itself.
    km::Engine::Tick(0.02);
    EXPECT_EQ(CarDynamicData::carDynamicData.get(), first);
    EXPECT_EQ(km::FindObject("Catalogue2"), nullptr) << "the duplicate destroyed its object";
    // Equal handles show that the duplicate left without reloading or rebuilding anything in the
    // survivor.
    EXPECT_EQ(first->SortedDynamicCars, lists);
    EXPECT_FLOAT_EQ(first->GetCarDataVersion(), 5.5f);
    // Only the records are cleared while the table's version field is left alone. The zero
    // therefore comes from the list being empty.
    first->_dynamicCarDataSO.cardata.clear();
    EXPECT_EQ(first->GetCarDataVersion(), 0.f);
}

// The order matters twice: cars copy their prices while loading, so the price table has to be in
// place first, and the downloader works from the car list, so it has to come last.
TEST_F(Catalogue, OnlineSetUpWaitsForTheServiceCheckThenPricesBeforeCars) {
    CheckOf check;
    // Each binding is declared after the object it refers to. Locals are destroyed in reverse
    // order, so the link goes before the object does.
    km::Bound<ServiceCheck> boundCheck(ContentLinks::serviceCheck, check);
    RemoteOf remote;
    remote.text = [](std::string_view key) -> std::string {
        // The document gives the first car one decal of its own, and the price document below
        // prices BASIC1 at 777. That figure can reach the car only if prices were loaded first.
        if (key == "car_data")
            return R"({"Version": 9, "Cardata": [{"CarName": "Mini_Cooper", "Health": 3, "IsU": 1, "Speed": 11, "DecalP": "1"}]})";
        if (key == "car_cus_price_data") return R"({"Version": 5, "DecalPrc": [{"C": 777, "Lab": "BASIC1"}]})";
        if (key == "asset_bundle_url") return "http://127.0.0.1:1/packs/";
        return "";
    };
    km::Bound<RemoteText> boundRemote(ContentLinks::remote, remote);
    PacksSeen packs;
    km::Bound<PackDownloader> boundPacks(ContentLinks::packs, packs);
    int packCarsSeen = 0;
    auto* c = Make();
    // Set after Make because it needs the catalogue. It records the first car's speed during
    // initialisation: 55 would mean the downloader started before the online cars were in.
    packs.onInit = [&] { packCarsSeen = c->DynamicCars.at(0)->_Speed; };
    c->StartRoutine(c->SetUpOnlineValues());
    // A full second of frames goes by without the check passing, and the cars must still be the
    // built-in ones, with no timeout that carries on regardless.
    km::Engine::RunSeconds(1.0, 0.05);
    EXPECT_FALSE(VGC::isCarsDynamicDataLoaded) << "still waiting for the service check";
    EXPECT_EQ(FirstSpeed(c), kBuiltInSpeed);
    check.done = true;
    // The check is polled at intervals and not on every frame, so the test allows a quarter of a
    // second for the next look before it steps through the loads.
    km::Engine::RunSeconds(0.25, 0.05);   // the next look
    km::Engine::Run(5, 0.05);             // price load, car load
    EXPECT_TRUE(VGC::isCarCustomisationDynamicDataLoaded);
    EXPECT_TRUE(VGC::isCarsDynamicDataLoaded);
    EXPECT_EQ(FirstSpeed(c), 11);
    EXPECT_EQ(c->GetCarProperties("Mini_Cooper")->_DecalsPricing.at(0).Coins, 777) << "cars priced from the new table";
    EXPECT_EQ(packs.url, "http://127.0.0.1:1/packs/");
    EXPECT_EQ(packs.inits, 1);
    EXPECT_EQ(packCarsSeen, 11) << "the pack list is built from the final car list";
}

TEST_F(Catalogue, PackLocationMustBeFetchable) {
    PacksSeen packs;
    km::Bound<PackDownloader> boundPacks(ContentLinks::packs, packs);
    RemoteOf remote;
    km::Bound<RemoteText> boundRemote(ContentLinks::remote, remote);
    // The accepted address comes last because the same recorder serves all three. Had it come
    // first, its value would still be there when the refused ones are checked. A plain http
    // address on another host is refused, while the loopback one in the test above goes through.
    for (auto [url, passed] : {std::pair{"http://cdn.example.com/packs/", "unset"}, std::pair{"", ""},
                               std::pair{"https://cdn.example.com/packs/", "https://cdn.example.com/packs/"}}) {
        std::string value = url;
        // The function refers to `value`, which lives for one pass only. The reset at the end of
        // the pass ends the catalogue before that string goes away.
        remote.text = [&](std::string_view key) { return key == "asset_bundle_url" ? value : std::string(); };
        // These flags are static and outlast the catalogue, so those set by the previous pass are
        // cleared before the next set-up.
        VGC::isCarsDynamicDataLoaded = VGC::isCarCustomisationDynamicDataLoaded = false;
        auto* c = Make();
        c->StartRoutine(c->SetUpOnlineValues());
        km::Engine::Run(4, 0.05);
        EXPECT_EQ(packs.url, passed) << url;
        km::Engine::Reset();
    }
}

TEST_F(Catalogue, OnlineSetUpWithoutInternetKeepsOfflineData) {
    // Set before the routine starts. The remote answers every key with a version 9 document, so
    // the missing connection is the only thing that keeps speed 11 out.
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    RemoteOf remote;
    remote.text = [](std::string_view) { return Doc("9", 11); };
    km::Bound<RemoteText> boundRemote(ContentLinks::remote, remote);
    auto* c = Make();
    c->StartRoutine(c->SetUpOnlineValues());
    km::Engine::Run(5, 0.05);
    // Both flags stay false, so the offline data is not mistaken for a finished online load.
    EXPECT_FALSE(VGC::isCarsDynamicDataLoaded);
    EXPECT_FALSE(VGC::isCarCustomisationDynamicDataLoaded);
    EXPECT_EQ(FirstSpeed(c), kBuiltInSpeed);
    // The override is global and would make later tests look offline. The checks above are
    // non-fatal, so this line is reached even when one of them fails.
    km::Http::SetReachabilityOverride(std::nullopt);
}

TEST_F(Catalogue, RemoteConfigurationEventReloadsUnlessOnline) {
    auto* c = Make();
    int loads = 0;
    // Added after Make, so the start-up load isn't counted.
    c->onDataLoaded.Add([&](bool) { ++loads; });
    ContentLinks::remoteConfigDataFetched.Raise();
    EXPECT_EQ(loads, 1) << "LoadGarageData ran";
    // Once the catalogue is marked online, the same event must not start another load, so the
    // count stays at 1.
    c->isOnline = true;
    ContentLinks::remoteConfigDataFetched.Raise();
    EXPECT_EQ(loads, 1);
    // Destruction is completed by the tick, so the event is raised again only after it. A listener
    // left behind would be called on a catalogue that no longer exists.
    km::Destroy(c->gameObject());
    km::Engine::Tick(0.02);
    ContentLinks::remoteConfigDataFetched.Raise();   // the listener left with the catalogue
    // The shared handle must read as empty once its catalogue is gone, which also leaves room for
    // a new one to take its place.
    EXPECT_FALSE(CarDynamicData::carDynamicData);
}
