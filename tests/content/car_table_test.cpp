// The car table: documents applied by position, the checks a document must pass, the authoring
// operations, and the shipped table, document and prices agreeing with each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "content/car_data.hpp"
#include "content/car_type_data.hpp"
#include "support/content_fixture.hpp"
#include "engine/core/resources.hpp"

using nlohmann::json;

namespace {

// Builds a table straight from name, garage number and category, with no document involved. Each
// record is a separate heap object held by a shared pointer, so a test can change one through
// `cardata[i]` after the table exists.
CarData Table(std::initializer_list<std::tuple<const char*, int, VehicleCategory>> cars) {
    CarData t;
    for (auto& [name, number, cat] : cars) {
        auto r = std::make_shared<_DynamicCarProperties>();
        r->_CarName = name;
        r->_CarNumbInGarage = number;
        r->_CarCategory = cat;
        // Three lives lies inside the range Validate accepts, so a table from this helper passes
        // unless a test spoils it. With no lives set, the cases that expect success could fail for
        // a reason they don't name.
        r->_Health = 3;
        t.cardata.push_back(r);
    }
    return t;
}

}  // namespace

TEST(CarTable, DocumentEntriesUpdateRecordsByPositionAndNeverAddCars) {
    CarData empty;
    EXPECT_EQ(empty.version, 1.f);
    std::string why;
    // The call succeeds although its one entry has no record to land on: a surplus entry is
    // skipped, not reported as an error. Both middle arguments may be null when the caller has no
    // price table to hand over and no interest in pack cars.
    ASSERT_TRUE(empty.LoadValues(json::parse(R"({"Cardata": [{"CarName": "X"}]})"), nullptr, nullptr, &why));
    EXPECT_TRUE(empty.cardata.empty()) << "entry i only updates an existing record i";

    CarData t = Table({{"A", 1, VehicleCategory::SUV}, {"B", 2, VehicleCategory::SUV}});
    // The mark sits on the record, and the document below says nothing about it. The pack report
    // therefore depends on the updated record, not on the entry's own text.
    t.cardata[1]->isAssetBundle = true;
    bool pack = false;
    // Three entries meet two records: entries 0 and 1 set 6 and 4 lives, and entry 2 is dropped.
    // Its single life must not show up anywhere, and the size must stay 2.
    ASSERT_TRUE(t.LoadValues(json::parse(R"({"Version": 5.6, "Cardata": [{"Health": 6}, {"Health": 4}, {"Health": 1}]})"),
                             nullptr, &pack, &why));
    EXPECT_EQ(t.cardata.size(), 2u);
    EXPECT_EQ(t.cardata[0]->_Health, 6);
    EXPECT_EQ(t.cardata[1]->_Health, 4);
    EXPECT_EQ(t.version, 5.6f);
    EXPECT_TRUE(pack) << "a pack car among the updated records is reported";

    // Four ways to break the shape: no car list, a list that is an object, an entry that is a
    // number, and a version given as text. Each gets a fresh one-car table, so nothing a refused
    // document may have touched reaches the next one.
    for (const char* bad : {R"({"Version": 2})", R"({"Cardata": {}})", R"({"Cardata": [1]})", R"({"Cardata": [{}], "Version": "2"})"})
        EXPECT_FALSE(Table({{"A", 1, VehicleCategory::SUV}}).LoadValues(json::parse(bad), nullptr, nullptr, &why)) << bad;
}

TEST(CarTable, AcceptedTablesNumberCarsFromOneWithUniqueSafeNamesAndSaneLives) {
    struct Case {
        const char* what;
        std::function<void(CarData&)> change;
        bool ok;
    };
    // Each row makes one change to a valid table numbered 1, 2, 3. Swapping the ends gives 3, 2,
    // 1, which still covers one to three, while 1, 2, 4 has a gap, 1, 2, 2 a repeat and 0, 1, 2
    // the wrong start. For lives the edges are tested from both sides: 0 and 7 fail, 6 passes.
    const Case cases[] = {
        {"as built", [](CarData&) {}, true},
        {"garage numbers out of order are fine", [](CarData& t) { std::swap(t.cardata[0]->_CarNumbInGarage, t.cardata[2]->_CarNumbInGarage); }, true},
        {"a gap", [](CarData& t) { t.cardata[2]->_CarNumbInGarage = 4; }, false},
        {"a repeat", [](CarData& t) { t.cardata[2]->_CarNumbInGarage = 2; }, false},
        {"numbers from zero", [](CarData& t) { for (auto& r : t.cardata) --r->_CarNumbInGarage; }, false},
        {"a repeated name", [](CarData& t) { t.cardata[1]->_CarName = "A"; }, false},
        {"an empty name", [](CarData& t) { t.cardata[1]->_CarName = ""; }, false},
        {"a separator", [](CarData& t) { t.cardata[1]->_CarName = "../x"; }, false},
        {"a backslash", [](CarData& t) { t.cardata[1]->_CarName = "a\\b"; }, false},
        {"two dots", [](CarData& t) { t.cardata[1]->_CarName = "a..b"; }, false},
        {"spaces, dashes and dots are fine", [](CarData& t) { t.cardata[1]->_CarName = "Audi R8-v1.2"; }, true},
        {"no lives", [](CarData& t) { t.cardata[0]->_Health = 0; }, false},
        {"seven lives", [](CarData& t) { t.cardata[0]->_Health = 7; }, false},
        {"six lives", [](CarData& t) { t.cardata[0]->_Health = 6; }, true},
    };
    for (const auto& k : cases) {
        // Rebuilt for each row, because a change edits the records in place and would otherwise
        // pile up on the one before.
        CarData t = Table({{"A", 1, VehicleCategory::SUV}, {"B", 2, VehicleCategory::SUV}, {"C", 3, VehicleCategory::SUV}});
        k.change(t);
        std::string why;
        EXPECT_EQ(t.Validate(&why), k.ok) << k.what << ": " << why;
    }
}

TEST(CarTable, CloneSharesNoRecord) {
    CarData t = Table({{"A", 1, VehicleCategory::SUV}});
    // The table holds shared pointers, so a plain copy would leave both tables pointing at the
    // same cars. Clone has to make new records, which the unlock on the copy shows by staying out
    // of the source.
    CarData c = t.Clone();
    c.cardata[0]->_IsCarUnlocked = true;
    EXPECT_FALSE(t.cardata[0]->_IsCarUnlocked);
}

TEST(CarTable, AuthoringOperations) {
    // Among the SUVs the garage numbers are B 1, D 2 and A 3, which gives A the rank 3 and D the
    // rank 2. C shares number 2 with D but is alone in SPORTS, so it ranks 1. Ranks start at one,
    // which leaves 0 free to mean an unknown name.
    CarData t = Table({{"A", 3, VehicleCategory::SUV}, {"B", 1, VehicleCategory::SUV}, {"C", 2, VehicleCategory::SPORTS},
                       {"D", 2, VehicleCategory::SUV}});
    EXPECT_EQ(t.GetVehicleIndexinCategory("A"), 3) << "third of its category by garage number";
    EXPECT_EQ(t.GetVehicleIndexinCategory("D"), 2);
    EXPECT_EQ(t.GetVehicleIndexinCategory("C"), 1);
    EXPECT_EQ(t.GetVehicleIndexinCategory("nobody"), 0);

    EXPECT_TRUE(t.CheckDuplicates().empty());
    // Only names count as duplicates: C and D shared a garage number above and the result was
    // empty. Once a name repeats, every holder is listed in table order, the first one included.
    t.cardata[2]->_CarName = "A";
    EXPECT_EQ(t.CheckDuplicates(), (std::vector<std::string>{"Duplicate Value at 0 of A", "Duplicate Value at 2 of A"}));

    // The version is rounded to one decimal and returned as a double, so the export carries 5.6
    // and not the longer digits of the nearest float.
    EXPECT_DOUBLE_EQ(CarData::ExportVersion(5.55f), 5.6) << "5.55 is stored slightly above 5.55";
    EXPECT_DOUBLE_EQ(CarData::ExportVersion(1.f), 1.0);
    t.version = 1.f;
    // The two options are bits of one value. The export must handle each separately: four decal
    // prices for one, a single police decal price for the other.
    t.cardata[0]->_CustomiseOption = CustomiseOptions::DECALS | CustomiseOptions::POLICE_DECAL;
    t.UpdateValues();
    ASSERT_TRUE(t._carDynamicDataExport);
    // A whole version is exported as an integer. The JSON library would print a floating-point one
    // as "1.0".
    EXPECT_EQ((*t._carDynamicDataExport)["Version"].dump(), "1");
    EXPECT_EQ((*t._carDynamicDataExport)["Name"], "VALQ");
    EXPECT_EQ((*t._carDynamicDataExport)["Cardata"].size(), 4u);
    EXPECT_EQ(t.cardata[0]->_DecalsPricing.size(), 4u) << "the export fills missing pricing first";
    EXPECT_EQ(t.cardata[0]->_PoliceDecalPricing.size(), 1u);

    // The tier label is derived from the price row's own label, so the rows are edited first and
    // the labels recomputed afterwards. HOT carries over to its tier, while ALL has no tier to map
    // to.
    t.cardata[0]->_DecalsPricing[1].Label = CustomOptionType::HOT;
    t.cardata[0]->_DecalsPricing[2].Label = CustomOptionType::ALL;
    t.SetPriceFromPriceData();
    EXPECT_EQ(t.cardata[0]->_DecalsPricingLabel[1], PricingType::HOT);
    EXPECT_EQ(t.cardata[0]->_DecalsPricingLabel[2], PricingType::NONE) << "ALL names no tier";
}

// The shipped content: the table, its document and the price table must agree, or the game
// starts with free or unpriced options.
struct ShippedContent : contenttest::ContentTest {};

TEST_F(ShippedContent, BuiltInTableDocumentAndPricesAgree) {
    json tableDoc, prices;
    ASSERT_TRUE(km::Resources::LoadJson("data/CarData.json", tableDoc));
    ASSERT_TRUE(km::Resources::LoadJson("data/CustomisationPricingData.json", prices));
    std::string text, why;
    ASSERT_TRUE(km::Resources::LoadText("data/iOS/Car_Data_TW_iOS_5_5.json", text));
    CarData table;
    // The table must exist before the document is applied, since document entries only update
    // records that are already there.
    ASSERT_TRUE(CarData::FromTableJson(tableDoc, table, &why)) << why;
    auto priceTable = CustomisationPricingData::FromDocument(prices, &why);
    ASSERT_TRUE(priceTable) << why;
    // The LoadValues call below takes prices but no document, so the text has to be in `txtCD`
    // first. Validation comes last and judges the merged result.
    table.txtCD = text;
    ASSERT_TRUE(table.LoadValues(&*priceTable, &why)) << why;
    ASSERT_TRUE(table.Validate(&why)) << why;
    EXPECT_EQ(json::parse(text)["Version"].get<double>(), 5.5);

    // The cars the game names as built in, the default one owned, and the pack cars marked.
    const std::set<std::string> builtIn{
        "Aston_Martin_DB5", "Audi R8", "Beetle", "Bmw m3", "Bmw z4", "Bmw_M6_GT3", "Cadillac Eldorado", "Camero",
        "Ceptre zz650", "Charger 1969", "Chevrolet_s10", "Chevrolet_Truck", "Corvette Stingray", "Dodge ram SRT",
        "Dodge_Charger", "Dodge_Charger_Police", "Ferrari 458", "Ford Mustang 1969", "GMC_Yukov", "Hummer_H3",
        "Jaguar_XJ_220", "Jeep_Compass", "JeepWranglerRubicon", "Koenigsegg_Agera_R", "Lambo_Hurracan", "Mclaren_MP4",
        "Mercedes540k", "Mercedes_Sls_Amg", "Mini_Cooper", "Nissan 370z", "Nissan_GTR", "Nissan_Murano", "Range_Rover",
        "Shelby kr pro", "Silvia s13r", "Svt Raptor", "Toyota GT86"};
    int packCars = 0;
    for (auto& car : table.cardata) {
        SCOPED_TRACE(car->_CarName);
        // The pack mark must be the exact opposite of membership in the set above: a built-in car
        // with the mark fails here, and so does an unlisted car without it.
        EXPECT_EQ(car->isAssetBundle, builtIn.count(car->_CarName) == 0);
        packCars += car->isAssetBundle;
        EXPECT_GE(car->_Health, 3);
        EXPECT_LE(car->_Health, 6);
        EXPECT_EQ(car->_IsCarUnlocked, car->_CarName == "Mini_Cooper");
        // A car that starts locked needs at least one way to be earned, or the player could not
        // get it.
        if (car->_CarName != "Mini_Cooper") { EXPECT_TRUE(car->_UnlockByCoin || car->_UnlockByAds); }
        // POPULAR and MYCARS are not real homes for a car: the catalogue leaves the first list
        // empty and fills the second from owned cars. A record filed under either would be missing
        // from the ordinary category lists.
        EXPECT_NE(car->_CarCategory, VehicleCategory::POPULAR);
        EXPECT_NE(car->_CarCategory, VehicleCategory::MYCARS);
        // Every tier the document names has a row: no option comes out free.
        for (auto& colour : car->_ColorPricing)
            for (auto f : kAllFinishes) EXPECT_FALSE(colour.GetPricings(f)->isAllZero());
        for (auto* list : {&car->_DecalsPricing, &car->_RimPricing, &car->_SpoilerPricing, &car->_NeonPricing,
                           &car->_PoliceDecalPricing})
            for (auto& p : *list) EXPECT_FALSE(p.isAllZero());
        if (car->Offers(CustomiseOptions::POLICE_DECAL)) { EXPECT_TRUE(car->_HasSiren); }
        EXPECT_TRUE(CarTypeData::Load(car->_CarType)) << "a framing record per vehicle type";
    }
    // Names are unique after Validate, and each unlisted car was counted as a pack car. The sum
    // can therefore match only if every built-in name is present in the table.
    EXPECT_EQ(table.cardata.size(), builtIn.size() + packCars);
    EXPECT_TRUE(std::any_of(table.cardata.begin(), table.cardata.end(), [](auto& c) { return c->_CarName == "hm_sed_001"; }));
}

TEST_F(ShippedContent, FramingRecordsAndOfferData) {
    // The loop casts plain integers to the enum, so it relies on the vehicle types running from
    // zero without gaps up to the count.
    for (int t = 0; t < kVehicleTypeCount; ++t) EXPECT_TRUE(CarTypeData::Load(static_cast<VehicleTypes>(t))) << t;
    CarTypeData d;
    d._distance = 8;
    d._pitchAngle = 3;
    // Init puts the angle back to its default, from 3 to -0.5, but leaves a distance that was
    // already set.
    d.Init();
    EXPECT_EQ(d._distance, 8) << "Init keeps the distances";
    EXPECT_EQ(d._pitchAngle, -0.5f);

    auto offers = TestDriveUnlockData::LoadAll(TestDriveUnlockData::AssetPath);
    ASSERT_FALSE(offers.empty());
    EXPECT_EQ(offers[0].ToJson(), R"({"isEnabled":true,"unlockType":[0,1]})");
    auto garage = TestDriveUnlockData::LoadAll(std::string(TestDriveUnlockData::AssetPath) + "/Garage");
    ASSERT_EQ(garage.size(), 1u);
    // Parsing is strict about types and range: the number 1 does not stand in for true, and unlock
    // type 2 is refused although 0 and 1 are accepted in the shipped offer.
    EXPECT_FALSE(TestDriveUnlockData::FromJson(R"({"isEnabled": 1})"));
    EXPECT_FALSE(TestDriveUnlockData::FromJson(R"({"unlockType": [2]})"));
}
