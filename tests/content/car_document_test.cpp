// The car document's per-car entry, its export, the price table it is priced from, and the
// format helpers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "content/car_data.hpp"
#include "content/car_properties.hpp"
#include "content/customisation_pricing.hpp"

using nlohmann::json;
using T = PricingType;

namespace {

// One tier row per label, coins = 100 x tier number, so a price shows which tier it came from.
CustomisationPricingData Prices() {
    // Only the colour rows run from 100 to 500. The other tables use amounts of their own, so a
    // price taken from the wrong table shows, and BASIC1 decals cost one video instead of coins.
    // The 999 for police decals is there to be noticed if it ever reaches a car.
    json doc = json::parse(R"({"Version": 2,
      "ColorPrc": [{"C":100,"Lab":"BASIC1"},{"C":200,"Lab":"BASIC2"},{"C":300,"Lab":"HOT"},{"C":400,"Lab":"PERFECT"},{"C":500,"Lab":"TERRIFIC"}],
      "DecalPrc": [{"V":1,"Lab":"BASIC1"},{"C":20,"Lab":"BASIC2"},{"C":30,"Lab":"HOT"},{"C":40,"Lab":"PERFECT"}],
      "RimPrc":   [{"C":11,"Lab":"BASIC1"},{"C":33,"Lab":"HOT"}],
      "SlrPrc":   [{"C":12,"Lab":"BASIC1"}],
      "NeonPrc":  [{"C":13,"Lab":"BASIC1"},{"C":53,"Lab":"TERRIFIC"}],
      "PolPrc":   [{"C":999,"Lab":"HOT"}]})");
    // The result is dereferenced at once, so the text above must stay a document that FromDocument
    // accepts.
    return *CustomisationPricingData::FromDocument(doc, nullptr);
}

// Offers every option the tests price unless told otherwise. The 7000 coins and the police price
// of 4 videos are starting values that show whether an entry replaced them or left them alone.
_DynamicCarProperties Car(CustomiseOptions offers = CustomiseOptions::COLORS | CustomiseOptions::DECALS |
                                                    CustomiseOptions::RIMS | CustomiseOptions::SPOILERS |
                                                    CustomiseOptions::NEONS | CustomiseOptions::POLICE_DECAL) {
    _DynamicCarProperties c;
    c._CarName = "Beetle";
    c._CoinValue = 7000;
    c._CustomiseOption = offers;
    c._PoliceDecalPricing = {CustomOptionPricing(4, 0, 0, 0)};
    c._PoliceDecalPricingLabel = {T::BASIC1};
    return c;
}

// Builds a new table and a new car for each call, so one entry cannot affect the next. A failed
// load is reported with its entry and reason, but the test goes on with the car as it stands.
_DynamicCarProperties Applied(const std::string& entry, std::string* error = nullptr) {
    auto prices = Prices();
    _DynamicCarProperties c = Car();
    std::string why;
    EXPECT_TRUE(c.LoadDynamicCarProperties(json::parse(entry), &prices, &why)) << entry << ": " << why;
    if (error) *error = why;
    return c;
}

}  // namespace

// Colour i takes the decimal digit i places from the right: in 12345 colour 0 gets 5 (TERRIFIC)
// and colour 4 gets 1 (BASIC1).
TEST(CarEntry, PackedColourTiersReadFromTheUnitsDigitAndPriceEveryFinishFromColourRows) {
    auto c = Applied(R"({"ColorP": {"Gls": 12345, "Mtl": 11111, "Chr": 2}})");
    // An ASSERT, because the lines below index up to colour 4 and must not run on a shorter list.
    ASSERT_EQ(c._ColorPricing.size(), 5u) << "five colours, the last the spectrum colour";
    EXPECT_TRUE(c._ColorPricing[4].isSpectrum);
    const T glossy[] = {T::TERRIFIC, T::PERFECT, T::HOT, T::BASIC2, T::BASIC1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c._ColorPricing[i]._glossyPricingLabel, glossy[i]) << "colour " << i;
        // The tier's enum value gives the expected price: HOT is 3, so 300 coins.
        EXPECT_EQ(c._ColorPricing[i].glossyPricing->Coins, 100 * static_cast<int>(glossy[i]));
        EXPECT_EQ(c._ColorPricing[i]._metalPricingLabel, T::BASIC1);
        EXPECT_EQ(c._ColorPricing[i].metalPricing->Coins, 100) << "metallic priced from the colour rows";
    }
    // "Chr" is 2, a single digit, so colour 0 reads BASIC2 and colour 1 already lies past the end
    // of the number.
    EXPECT_EQ(c._ColorPricing[0]._chromePricingLabel, T::BASIC2);
    // A number shorter than the colours (a leading NONE dropped a digit) reads NONE beyond it.
    EXPECT_EQ(c._ColorPricing[1]._chromePricingLabel, T::NONE);
    // A NONE tier still has a price entry, one of zero coins, so it can be dereferenced.
    EXPECT_EQ(c._ColorPricing[1].chromePricing->Coins, 0);
    EXPECT_EQ(c._ColorPricing[0]._mattePricingLabel, T::NONE) << "a missing finish key reads 0";
    // The packed number is also kept as it came, next to the tiers read from it.
    EXPECT_EQ(c._ColorPricingSerialize.glossyPricings, 12345);
    EXPECT_EQ(c._ColorPricing[0].glossyPricing->Label, CustomOptionType::TERRIFIC) << "label carried by name";
}

// Here character i belongs to decal i, the reverse of the packed colour numbers. There are four
// decals whatever the string's length: extra characters are ignored, and missing ones leave the
// tier BASIC1 with the default price.
TEST(CarEntry, OptionTierStringsReadFromTheLeft) {
    struct Case {
        const char* entry;
        std::vector<T> decals;
        std::vector<int> decalCoins;   // -1: the default entry of 2 videos
    };
    // In "x9" the x reads as NONE, while the 9 is kept as a tier value of 9; both cost no coins. A
    // written "1" expects 0 coins because the table's BASIC1 decal costs a video.
    const Case cases[] = {
        {R"({"DecalP": "1234"})", {T::BASIC1, T::BASIC2, T::HOT, T::PERFECT}, {0, 20, 30, 40}},
        {R"({"DecalP": "12"})", {T::BASIC1, T::BASIC2, T::BASIC1, T::BASIC1}, {0, 20, -1, -1}},
        {R"({"DecalP": "123456"})", {T::BASIC1, T::BASIC2, T::HOT, T::PERFECT}, {0, 20, 30, 40}},
        {R"({"DecalP": "x9"})", {T::NONE, static_cast<T>(9), T::BASIC1, T::BASIC1}, {0, 0, -1, -1}},
        {R"({})", {T::BASIC1, T::BASIC1, T::BASIC1, T::BASIC1}, {-1, -1, -1, -1}},
    };
    for (const auto& k : cases) {
        auto c = Applied(k.entry);
        ASSERT_EQ(c._DecalsPricing.size(), 4u) << k.entry;
        EXPECT_EQ(c._DecalsPricingLabel, k.decals) << k.entry;
        for (int i = 0; i < 4; ++i) {
            const auto& p = c._DecalsPricing[i];
            // A decal the string does not reach has tier BASIC1 but is not priced from the table:
            // it keeps 2 videos and the label NONE, where the table's BASIC1 row would give 1
            // video.
            if (k.decalCoins[i] < 0) {
                EXPECT_EQ(p.VideoAds, 2) << k.entry << " decal " << i << " keeps the default (2 videos)";
                EXPECT_EQ(p.Label, CustomOptionType::NONE);
            } else {
                EXPECT_EQ(p.Coins, k.decalCoins[i]) << k.entry << " decal " << i;
            }
        }
    }
}

// The neon list takes its length from the string, six characters for six neons, unlike the fixed
// four decals. Prices still follow position: the second neon is a 5, so TERRIFIC at 53 coins.
TEST(CarEntry, NeonStringSetsTheNeonCountAndPoliceTiersKeepTheTablePrice) {
    auto c = Applied(R"({"NeonP": "155551", "PolP": "3", "RimP": "13", "SplrP": "1"})");
    ASSERT_EQ(c._NeonPricing.size(), 6u);
    EXPECT_EQ(c._NeonPricingLabel[1], T::TERRIFIC);
    EXPECT_EQ(c._NeonPricing[1].Coins, 53);
    EXPECT_EQ(c._PoliceDecalPricingLabel[0], T::HOT);
    // "PolP" changes the tier to HOT, yet the 4 videos from Car() stay and the table's 999 coins
    // are not used.
    EXPECT_EQ(c._PoliceDecalPricing[0].VideoAds, 4) << "the police decal is never repriced by the document";
    EXPECT_EQ(c._PoliceDecalPricing[0].Coins, 0);
    EXPECT_EQ(c._RimPricing[1].Coins, 33);
    EXPECT_EQ(c._SpoilerPricing[0].Coins, 12);
}

// Each entry is applied to a car that starts with 7000 coins, so 7000 in the results means the
// entry left the amount alone.
TEST(CarEntry, UnlockWaysAndFlags) {
    struct Case {
        const char* entry;
        bool unlocked, byCoin, byAds, testDrive;
        int coins, ads, tdAds;
    };
    // An amount and the way it opens are separate. "Coin_V" opens the coin way when positive,
    // while 0 and -5 are stored with the way closed. "RVValue" sets the ad count without opening
    // the ad way. Where two keys set the same amount, "Coin_V" wins over "CoinValue" and "TDAds_V"
    // over "TestDriveByAdsValue". An "IsU" of 0.5 does not unlock.
    const Case cases[] = {
        // No "IsU" locks the car; no "Coin_V" closes the coin way but keeps the amount.
        {R"({})", false, false, false, false, 7000, 0, 0},
        {R"({"IsU": 1})", true, false, false, false, 7000, 0, 0},
        {R"({"IsU": 0.5})", false, false, false, false, 7000, 0, 0},
        {R"({"Coin_V": 0, "Ad_V": 3})", false, false, true, false, 0, 3, 0},
        {R"({"CoinValue": 10, "Coin_V": 2500})", false, true, false, false, 2500, 0, 0},
        {R"({"RVValue": 4})", false, false, false, false, 7000, 4, 0},
        {R"({"TDAds_V": 2, "TestDriveByAdsValue": 9})", false, false, false, true, 7000, 0, 2},
        {R"({"Coin_V": -5})", false, false, false, false, -5, 0, 0},
    };
    for (const auto& k : cases) {
        auto c = Applied(k.entry);
        EXPECT_EQ(c._IsCarUnlocked, k.unlocked) << k.entry;
        EXPECT_EQ(c._UnlockByCoin, k.byCoin) << k.entry;
        EXPECT_EQ(c._UnlockByAds, k.byAds) << k.entry;
        EXPECT_EQ(c._IsTestDrive, k.testDrive) << k.entry;
        EXPECT_EQ(c._CoinValue, k.coins) << k.entry;
        EXPECT_EQ(c._AdsValue, k.ads) << k.entry;
        EXPECT_EQ(c._TestDriveAdsValue, k.tdAds) << k.entry;
    }
}

TEST(CarEntry, NamesAndScalars) {
    // The fractions tell truncation from rounding: 5.9 gives 5, and -3.7 gives -3 where rounding
    // down would give -4. "IsAssetBundle" is 2 to show that the flag need not be exactly 1.
    auto c = Applied(R"({"CarName": "Beetle 2", "CarAssetName": "beetle_b", "Health": 5.9, "Speed": -3.7,
                         "CarNumbInGarage": 4, "CSCoins": 10, "IsAssetBundle": 2})");
    EXPECT_EQ(c._CarName, "Beetle 2") << "entry i renames car i";
    EXPECT_EQ(c._CarAssetName, "beetle_b");
    EXPECT_EQ(c._Health, 5) << "truncated toward zero";
    EXPECT_EQ(c._Speed, -3);
    EXPECT_EQ(c._CarNumbInGarage, 4);
    EXPECT_TRUE(c.isAssetBundle);
    // Applied expects the load to succeed, so a number as the name is no error; it replaces
    // "Beetle" with an empty text.
    auto d = Applied(R"({"CarName": 12})");
    EXPECT_EQ(d._CarName, "") << "a name that is not text leaves the field empty";
}

TEST(CarEntry, WrongTypesFailTheEntry) {
    // Nothing is converted: digits in quotes are not a number, true is not 1, and a tier string
    // given as a number is refused. A null value counts as a wrong type, not as a missing key, and
    // the entry itself must be an object.
    const char* bad[] = {
        R"({"Health": "5"})",   R"({"IsU": true})",       R"({"Coin_V": "100"})",
        R"({"ColorP": [1]})",   R"({"ColorP": {"Gls": "1"}})", R"({"DecalP": 1234})",
        R"({"PolP": null})",    R"([1, 2])",
    };
    auto prices = Prices();
    for (const char* entry : bad) {
        // The car and the message are new for each entry, so a reason left by an earlier failure
        // cannot satisfy the check below. What a failed load leaves in the car is not tested.
        _DynamicCarProperties c = Car();
        std::string why;
        EXPECT_FALSE(c.LoadDynamicCarProperties(json::parse(entry), &prices, &why)) << entry;
        EXPECT_FALSE(why.empty()) << entry;
    }
}

// A table that was never filled does not fail the load. Its lookups give an all-zero row labelled
// BASIC1, which is why the price for tier 4 carries that label and not PERFECT.
TEST(CarEntry, BeforeThePriceTableIsSetEveryTierIsFree) {
    _DynamicCarProperties c = Car();
    CustomisationPricingData unset;   // not usable
    ASSERT_TRUE(c.LoadDynamicCarProperties(json::parse(R"({"DecalP": "4", "ColorP": {"Gls": 5}})"), &unset, nullptr));
    EXPECT_TRUE(c._DecalsPricing[0].isAllZero());
    EXPECT_EQ(c._DecalsPricing[0].Label, CustomOptionType::BASIC1);
    EXPECT_TRUE(c._ColorPricing[0].glossyPricing->isAllZero());
}

TEST(CarExport, ShortKeysPackedColoursAndNormalisedTiers) {
    // Rims, spoilers and neons are not offered here, and their keys are missing from the list
    // expected below.
    _DynamicCarProperties c = Car(CustomiseOptions::COLORS | CustomiseOptions::DECALS | CustomiseOptions::POLICE_DECAL);
    c._CarType = VehicleTypes::SUV;
    c._UnlockByCoin = true;
    c._IsTestDrive = true;
    c._TestDriveAdsValue = 2;
    // Three colours whose finishes start at NONE; the tiers set next leave gaps, so zeros must
    // hold their places in the packed numbers.
    c._ColorPricing = CarDynamicDataFormat::InitialiseFinishOptionPricing(3);
    c._ColorPricing[0]._glossyPricingLabel = T::HOT;
    c._ColorPricing[2]._glossyPricingLabel = T::PERFECT;
    c._ColorPricing[1]._mattePricingLabel = T::BASIC2;
    c._DecalsPricingLabel = {T::NONE, T::HOT};
    nlohmann::ordered_json out;
    c.Serialize(out);
    std::vector<std::string> keys;
    for (auto& [k, v] : out.items()) keys.push_back(k);
    // The ordered JSON type keeps keys as they were inserted, so this checks the writing order as
    // well as the set of keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"Name", "A_name", "No", "Hlth", "Spd", "Typ", "IsU", "U_Coin", "Coin_V",
                                              "IsAB", "U_Ad", "TDAds_V", "IsTD", "Cust_Op", "ColorP", "DecalP"}));
    EXPECT_EQ(out["Typ"], "SUV");
    EXPECT_EQ(out["Coin_V"], 7000);
    // Colour 0 is HOT (3 units), colour 1 NONE (0 tens) and colour 2 PERFECT (4 hundreds), giving
    // 403. In the matte number only colour 1 is set, so BASIC2 gives 20.
    EXPECT_EQ(out["ColorP"]["Gls"], 403);
    EXPECT_EQ(out["ColorP"]["Mtt"], 20);
    EXPECT_EQ(out["DecalP"], "13") << "a NONE tier is written as 1";
    // Serialize changes the car it writes: the raised tier stays in the record after the export.
    EXPECT_EQ(c._DecalsPricingLabel, (std::vector<T>{T::BASIC1, T::HOT})) << "and becomes BASIC1 in the record";
    EXPECT_FALSE(out.contains("PolP")) << "police tiers are not exported";
}

TEST(PriceTable, TierLookupsAndDocumentForms) {
    // Four decal rows, each for one rule: a fraction, a second row of the same tier, a row without
    // a label, and a label in the wrong case.
    json doc = json::parse(R"({"Version": 1.1,
        "DecalPrc": [{"V": 2.9, "Lab": "HOT"}, {"C": 7, "Lab": "HOT"}, {"C": -5}, {"K": 1, "Lab": "hot"}]})");
    std::string why;
    auto table = CustomisationPricingData::FromDocument(doc, &why);
    ASSERT_TRUE(table) << why;
    EXPECT_TRUE(table->isDataSet);
    EXPECT_EQ(table->version, 1.1f) << "stored as the float nearest 1.1";
    auto hot = table->GetPricingDataFromType(T::HOT, CustomiseOptions::DECALS);
    EXPECT_EQ(hot.VideoAds, 2) << "first HOT wins; 2.9 truncates to 2";
    EXPECT_EQ(table->GetPricingDataFromType(T::BASIC1, CustomiseOptions::DECALS).Coins, -5) << "no label is BASIC1";
    EXPECT_EQ(table->GetPricingDataFromType(T::NONE, CustomiseOptions::DECALS).Keys, 1) << "a lower-case name is no tier";
    // Three ways to match no row: a tier that no row has, a kind whose table the document lacks,
    // and two kinds joined in one value. Each gives a zero row labelled BASIC1.
    const std::pair<T, CustomiseOptions> zero[] = {
        {static_cast<T>(9), CustomiseOptions::DECALS}, {T::HOT, CustomiseOptions::RIMS},
        {T::HOT, CustomiseOptions::DECALS | CustomiseOptions::RIMS}};
    for (auto [tier, kind] : zero) {
        auto row = table->GetPricingDataFromType(tier, kind);
        EXPECT_TRUE(row.VideoAds == 0 && row.Coins == 0 && row.Keys == 0 && row.Blueprints == 0);
        EXPECT_EQ(row.Label, T::BASIC1);
    }
    // The copy still holds its rows, so the zero shows that the flag alone closes the lookup.
    CustomisationPricingData unset = *table;
    unset.isDataSet = false;
    EXPECT_EQ(unset.GetPricingDataFromType(T::HOT, CustomiseOptions::DECALS).VideoAds, 0);

    // Price tables are optional: a version by itself makes the data count as set, and lookups then
    // find zero rows.
    auto versionOnly = CustomisationPricingData::FromDocument(json::parse(R"({"Version": 3})"), nullptr);
    ASSERT_TRUE(versionOnly);
    EXPECT_TRUE(versionOnly->isDataSet);
    EXPECT_EQ(versionOnly->GetPricingDataFromType(T::BASIC1, CustomiseOptions::COLORS).Coins, 0);

    // Each text breaks one rule: a table is an array, its rows are objects, a label is text,
    // amounts and the version are numbers, and the document is an object.
    for (const char* bad : {R"({"ColorPrc": {}})", R"({"ColorPrc": [1]})", R"({"ColorPrc": [{"Lab": 3}]})",
                            R"({"ColorPrc": [{"C": "5"}]})", R"({"Version": "2"})", R"([])"}) {
        EXPECT_FALSE(CustomisationPricingData::FromDocument(json::parse(bad), &why)) << bad;
    }

    // One object is reused for all three writes. In the last, "Lab" comes after the amounts
    // although the object already held it, so Serialize starts from an empty object each time.
    // Zero amounts are left out, and so is the label of a plain CustomOptionPricing.
    nlohmann::ordered_json out;
    CustomOptionPricing(0, 0, 0, 0).Serialize(out);
    EXPECT_EQ(out.dump(), "{}");
    CustomisationPricingData::PricingData(0, 0, 0, 0).Serialize(out);
    EXPECT_EQ(out.dump(), R"({"Lab":"BASIC1"})");
    CustomOptionPricing(CustomisationPricingData::PricingData(3, 50, 0, 1)).Serialize(out);
    EXPECT_EQ(out.dump(), R"({"V":3,"C":50,"B":1,"Lab":"BASIC1"})");
    // The text lists keys before coins, while the constructor takes coins before keys, so 1, 2, 3,
    // 4 prints K:3 ahead of C:2.
    EXPECT_EQ(CustomisationPricingData::PricingData(1, 2, 3, 4).ToString(), "V:1,K:3,C:2,B:4,Lab:BASIC1");

    // A new colour has a glossy price of 2 videos and no chrome price. An unknown finish therefore
    // falls back to glossy, while a known finish without a price returns null and callers must
    // check for it.
    FinishOptionPricing colour(false);
    colour.metalPricing = CustomOptionPricing(0, 9, 0, 0);
    EXPECT_EQ(colour.GetPricings(static_cast<CarPaintFinish::Type>(7))->VideoAds, 2) << "out of range: glossy";
    EXPECT_EQ(colour.GetPricings(CarPaintFinish::Type::METALLIC)->Coins, 9);
    EXPECT_EQ(colour.GetPricings(CarPaintFinish::Type::CHROME), nullptr);
}

// NONE keeps its own label, but the bare value 6 comes out as BASIC1, so the fallback is not NONE.
TEST(PriceTable, TierToLabelGoesByName) {
    const std::pair<T, CustomOptionType> cases[] = {
        {T::HOT, CustomOptionType::HOT},     {T::BASIC2, CustomOptionType::BASIC2},
        {T::MAX, CustomOptionType::MAX},     {T::NONE, CustomOptionType::NONE},
        {static_cast<T>(6), CustomOptionType::BASIC1},
    };
    for (auto [tier, label] : cases) {
        CustomOptionPricing p;
        p.SetLabel(tier);
        EXPECT_EQ(p.Label, label) << static_cast<int>(tier);
    }
}

TEST(CarFormat, ColourHelpersAndDigits) {
    using F = CarDynamicDataFormat;
    // A leading "#" or "0x" is dropped, and a fourth pair of digits is ignored, so FF800011 is
    // still opaque. Text that is too short or not hexadecimal gives zero in all four channels,
    // which the alpha of 0 tells apart from opaque black.
    const std::pair<const char*, Color32> colours[] = {
        {"FF8000", {255, 128, 0, 255}},     {"#FF8000", {255, 128, 0, 255}},  {"0xFF8000", {255, 128, 0, 255}},
        {"FF800011", {255, 128, 0, 255}},   {"ff8000", {255, 128, 0, 255}},  {"NULL", {0, 0, 0, 0}},
        {"FF80", {0, 0, 0, 0}},             {"GG8000", {0, 0, 0, 0}},
    };
    for (auto& [text, want] : colours) EXPECT_EQ(F::hexToColor(text), want) << text;
    std::vector<Color32> list{{255, 128, 0, 255}, {1, 2, 3, 4}};
    // Writing includes alpha as the last pair, though hexToColor does not read it back: 01020304
    // would return with alpha 255.
    EXPECT_EQ(F::ColorArrayToStringArray(list), (std::vector<std::string>{"FF8000FF", "01020304"}));
    EXPECT_EQ(F::ColorArrayToStringJson(list), "[FF8000FF,01020304]");
    nlohmann::ordered_json arr;
    // A null list is accepted and turns the unset JSON value into an empty array.
    F::ColorArrayToArrayList(nullptr, arr);
    EXPECT_TRUE(arr.is_array() && arr.empty());
    EXPECT_EQ(F::StringArrayToColorArray({"#010203"}).at(0), (Color32{1, 2, 3, 255}));
    EXPECT_EQ(F::GetCarColor(1, 2, 3, 4), (Color32{1, 2, 3, 4}));

    // Positions count from the units digit. Past the last digit the result is 0, the same value as
    // the NONE tier, which is how short colour numbers read as NONE.
    EXPECT_EQ(F::GetDigit(12345, 0), 5);
    EXPECT_EQ(F::GetDigit(12345, 4), 1);
    EXPECT_EQ(F::GetDigit(12345, 5), 0);
    // The arguments are digit, position and number: 3 at the hundreds place of 45 gives 345.
    EXPECT_EQ(F::SetDigit(3, 2, 45), 345);
    std::vector<T> tiers{T::NONE, T::MAX};
    // NONE is written as 1, as in the car export, and MAX as 8.
    EXPECT_EQ(F::OptionPricingtoString(tiers), "18");
    EXPECT_EQ(F::InitialiseFinishOptionPricing(4).back().isSpectrum, true);
    EXPECT_EQ(F::InitialiseFinishOptionPricing(4).front().isSpectrum, false);
}
