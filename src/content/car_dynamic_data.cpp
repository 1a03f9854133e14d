/*
 * Builds the list of cars the game uses by laying a car document over a copy of the built-in
 * table, then answers lookups, category lists and unlocks from it. Awake reads the built-in data,
 * Start and LoadGarageData run the offline load, and SetUpOnlineValues later repeats the work with
 * documents from remote configuration. In each of these paths the price table is filled before the
 * cars, because TryCarDocument hands the prices in use to the car document. PopulateValues picks
 * between built-in, saved and received text by version, and then UpdateCategoryLists rebuilds the
 * lists. The record lists share their records with the active table, so a change made through one
 * list shows in the others.
 */
#include "content/car_dynamic_data.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "content/content_json.hpp"
#include "content/content_links.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/singleton.hpp"
#include "engine/net/http.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/prefs_codec.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

using nlohmann::json;
using VGC = VrelGameConstants;

// The registered names are plain strings, so renaming a member in C++ does not rename its entry
// here.
KM_COMPONENT(CarDynamicData) {
    t.Field("dragfactor", &CarDynamicData::dragfactor);
    t.Field("isOnline", &CarDynamicData::isOnline);
    t.Field("localCarDataPath", &CarDynamicData::localCarDataPath);
    t.Field("localCarDocumentPath", &CarDynamicData::localCarDocumentPath);
    t.Field("localCustomisationPricingDataPath", &CarDynamicData::localCustomisationPricingDataPath);
    t.Method("LoadGarageData", &CarDynamicData::LoadGarageData);
    t.Method("UpdateCategoryLists", &CarDynamicData::UpdateCategoryLists);
}

namespace {

// A document text decoded once: whether it is a JSON object, and its "Version" when it has a
// numeric one (compared as a 32-bit float, as the stored versions are).
struct DecodedDocument {
    // True only for text that parsed to a JSON object; doc and version mean nothing to callers
    // while it is false.
    bool ok = false;
    json doc;
    std::optional<float> version;
};

// A missing or non-numeric "Version" leaves version unset but the document still counts as ok. The
// narrowing to float matters for equality: 0.1f is slightly larger than the double 0.1, so without
// the cast a stored 0.1 would look newer than a document that says 0.1.
DecodedDocument Decode(const std::string& text) {
    DecodedDocument d;
    if (text.empty()) return d;
    d.doc = km::ParseOutsideJson(text);
    d.ok = !d.doc.is_discarded() && d.doc.is_object();
    double v = 0;
    if (d.ok && content_json::Double(d.doc, "Version", v) == content_json::Got::Ok) d.version = static_cast<float>(v);
    return d;
}

// A file that cannot be read and an empty file both give an empty string, which callers take as
// "no saved copy".
std::string ReadSavedCopy(std::string_view name) {
    std::string text;
    if (!km::ReadFile(CarDynamicData::SavedCopyPath(name), text)) return {};
    return text;
}

// The folder's error code is ignored on purpose of the result: if the folder could not be made,
// the write fails and its false return tells the caller not to advance the stored version.
bool WriteSavedCopy(std::string_view name, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(CarDynamicData::SavedCopyPath(name).parent_path(), ec);
    return km::WriteFileAtomic(CarDynamicData::SavedCopyPath(name), text);
}

// An owned car has no unlock ways and no test drive left.
void MarkOwned(_DynamicCarProperties& car, bool endTestDrive) {
    // Works on the shared record, so every list holding this car sees the change at once. With
    // endTestDrive false the test drive flag keeps the value the table or document gave it.
    car._IsCarUnlocked = true;
    car._UnlockByCoin = false;
    car._UnlockByAds = false;
    if (endTestDrive) car._IsTestDrive = false;
}

// The sort has to be stable: two cars with the same garage number stay in the order they came in,
// which a plain std::sort would not promise.
void SortByGarageNumber(std::vector<CarRecord>& cars) {
    std::stable_sort(cars.begin(), cars.end(),
                     [](const CarRecord& a, const CarRecord& b) { return a->_CarNumbInGarage < b->_CarNumbInGarage; });
}

}  // namespace

std::filesystem::path CarDynamicData::SavedCopyPath(std::string_view fileName) {
    return km::Paths::persistentData() / kSaveFolder / std::string(fileName);
}

// --- lifecycle ---------------------------------------------------------------------------------

namespace {
// The catalogue's lists answer for the game state's garage category.
struct Categories final : CarCategories {
    bool PopularCategoryHasCar(std::string_view car) const override { return CarDynamicData::IsThisPopularCar(car); }
    std::string CategoryOfCar(std::string_view car) const override {
        return std::string(EnumHelper::NameOf(CarDynamicData::GetTheVehicleCategoryOfThisCar(car)));
    }
} categories;
}  // namespace

void CarDynamicData::Awake() {
    // An instance that fails the claim loads nothing and binds nothing; OnEnable, Start and
    // OnDestroy compare against carDynamicData for the same reason.
    if (!km::ClaimSingleton(this, carDynamicData)) return;
    LoadBuiltIns();
    StateLinks::catalogue.Bind(categories);
}

void CarDynamicData::LoadBuiltIns() {
    auto table = std::make_shared<CarData>();
    json doc;
    std::string why;
    // When the asset cannot be loaded the second test is skipped and the reason stays empty, so
    // only a malformed table is logged here.
    if (!km::Resources::LoadJson(localCarDataPath, doc) || !CarData::FromTableJson(doc, *table, &why)) {
        if (!why.empty()) VGC::DebugLogError("built-in car table " + localCarDataPath + ": " + why);
        // A parse that failed halfway may have filled some records, so the table is replaced
        // rather than reused.
        table = std::make_shared<CarData>();
    }
    // Must happen before the table is handed over below, since localCarDataSO points to a const
    // table. The text is also read when the records failed to load.
    km::Resources::LoadText(localCarDocumentPath, table->txtCD);
    localCarDataSO = std::move(table);

    json prices;
    std::optional<CustomisationPricingData> builtIn;
    if (km::Resources::LoadJson(localCustomisationPricingDataPath, prices)) builtIn = CustomisationPricingData::FromDocument(prices, &why);
    if (!builtIn) {
        VGC::DebugLogError("built-in price table " + localCustomisationPricingDataPath + " is not usable: " + why);
        // Falls back to a default table, so the pointer set below is never null once this method
        // has run.
        builtIn = CustomisationPricingData();
    }
    localCustomisationPricingDataSO = std::make_shared<const CustomisationPricingData>(std::move(*builtIn));
}

void CarDynamicData::OnEnable() {
    if (carDynamicData.get() != this) return;
    // Loads at once if remote configuration is already there, otherwise waits for its event. A
    // non-zero token means already subscribed, so enabling the component again does not add a
    // second callback.
    if (VGC::isRemoteConfigDataReady) {
        LoadGarageData();
    } else if (!fetchedToken_) {
        fetchedToken_ = ContentLinks::remoteConfigDataFetched.Add(this, [this] { LoadGarageData(); });
    }
}

void CarDynamicData::Start() {
    if (carDynamicData.get() != this) return;
    std::error_code ec;
    std::filesystem::create_directories(km::Paths::persistentData() / kSaveFolder, ec);
    // Prices come first, because LoadValuesOffline prices the cars from the table this call puts
    // in use.
    LoadCarCustomisationPriceValuesOffline(true);
    LoadValuesOffline(true);
}

void CarDynamicData::OnDestroy() {
    // The callback captures this, so it must be removed before the component goes away.
    if (fetchedToken_) ContentLinks::remoteConfigDataFetched.Remove(fetchedToken_);
    fetchedToken_ = 0;
    // Only the live catalogue clears the singleton and unbinds; an instance that lost the claim
    // must not take the working one down with it.
    if (carDynamicData.get() == this) {
        carDynamicData.reset();
        StateLinks::catalogue.Unbind(categories);
    }
}

// --- loading -----------------------------------------------------------------------------------

km::Routine CarDynamicData::SetUpOnlineValues() {
    // Tested after the waits below, because the component may be destroyed while the routine is
    // suspended.
    km::Ref<CarDynamicData> self(this);
    // The boot component's dependency check runs on a worker; look again every quarter second.
    while (!ContentLinks::ServiceDependencyCheckDone()) co_await km::WaitRealSeconds{0.25f};
    if (!self) co_return;
    if (!VGC::IsInternetAvailable()) {
        km::Log::Info("car catalogue: offline, keeping the built-in and saved cars");
        co_return;
    }
    VGC::CarsDynamicDataURL = ContentLinks::RemoteString("car_data");
    VGC::CarsCustomisationPricingDynamicData = ContentLinks::RemoteString("car_cus_price_data");
    // The pack location as received (empty means no packs), unless the client would refuse it.
    std::string packUrl = ContentLinks::RemoteString("asset_bundle_url");
    std::string why;
    // A refused address leaves the downloader's current setting untouched, while an empty one is
    // passed on to it.
    if (!packUrl.empty() && !km::Http::IsUrlAllowed(packUrl, &why))
        km::Log::Warning("car catalogue: asset_bundle_url is not an address the game fetches (" + why + "); ignored");
    else if (PackDownloader* packs = ContentLinks::packs.get())
        packs->SetPackUrl(packUrl);

    // Prices first: the car document is priced from the table in use when it is read.
    if (!VGC::isCarCustomisationDynamicDataLoaded) {
        auto prices = self->StartRoutine(self->LoadCarCustomisationPriceValuesOnline());
        co_await prices;
        if (!self) co_return;
    }
    if (!VGC::isCarsDynamicDataLoaded) {
        // Awaited, so the pack downloader is built from the final car list.
        auto cars = self->StartRoutine(self->LoadValuesOnline());
        co_await cars;
        if (!self) co_return;
    }
    // Reached only after the awaited loads have finished or were skipped as already done, so
    // DynamicCars is settled by now.
    if (PackDownloader* packs = ContentLinks::packs.get()) packs->InitialisePackDownloader();
}

// The flag is not read. The built-in document text is passed along, and PopulateValues decides
// whether a saved copy takes its place.
void CarDynamicData::LoadValuesOffline(bool) {
    PopulateValues(true, localCarDataSO ? localCarDataSO->txtCD : std::string());
}

void CarDynamicData::LoadCarCustomisationPriceValuesOffline(bool) { PopulateCarCustomisationPriceValues(true, {}); }

km::Routine CarDynamicData::LoadValuesOnline() {
    co_await km::NextFrame{};
    PopulateValues(false, VGC::CarsDynamicDataURL);
    // Set whether or not the document was accepted, so SetUpOnlineValues does not apply the online
    // cars again while the flag stands. The price load below does the same with its own flag.
    VGC::isCarsDynamicDataLoaded = true;
}

km::Routine CarDynamicData::LoadCarCustomisationPriceValuesOnline() {
    co_await km::NextFrame{};
    PopulateCarCustomisationPriceValues(false, VGC::CarsCustomisationPricingDynamicData);
    VGC::isCarCustomisationDynamicDataLoaded = true;
}

// Applies one document to a working copy and makes it the active table only if both LoadValues and
// Validate succeed. On failure the active table and the lists are as they were, so the caller can
// go on to its next candidate.
bool CarDynamicData::TryCarDocument(const nlohmann::json& doc, const char* what) {
    std::string why;
    // Each attempt starts from a fresh clone of the built-in table, since a rejected document may
    // have left records half updated and its values must not leak into the next one.
    _tempCarDataSO = localCarDataSO ? localCarDataSO->Clone() : CarData();
    bool packCar = false;
    if (_tempCarDataSO.LoadValues(doc, &_dynamicCustomisationPricingDataSO, &packCar, &why) && _tempCarDataSO.Validate(&why)) {
        // Only ever raised here, never lowered, and only for a document that was accepted.
        if (packCar) VGC::isAssetBundleCars = true;
        _dynamicCarDataSO = std::move(_tempCarDataSO);
        _tempCarDataSO = CarData();
        DynamicCars = _dynamicCarDataSO.cardata;
        // Still in built-in order at this point; UpdateCategoryLists does the sorting and has to
        // run before anyone relies on garage order.
        SortedDynamicCars = DynamicCars;
        return true;
    }
    VGC::DebugLogError(std::string("car catalogue: ") + what + " rejected: " + why);
    return false;
}

void CarDynamicData::PopulateValues(bool offlineValues, const std::string& text) {
    // The early return keeps the current table and lists but still goes through FinishCarLoad, so
    // listeners waiting for the online load are told it has ended.
    if (!offlineValues && text.empty()) {
        // No online document: what the offline load gave stays.
        FinishCarLoad(offlineValues);
        return;
    }
    // The plain built-in table; a document that is accepted replaces it below.
    _dynamicCarDataSO = localCarDataSO ? localCarDataSO->Clone() : CarData();
    DynamicCars = _dynamicCarDataSO.cardata;
    SortedDynamicCars = DynamicCars;

    const float stored = VGC::dynamicVersionDynamicCars;
    // Each candidate is decoded once; one that is not a JSON object is reported and skipped.
    auto decode = [](const std::string& t, const char* what) {
        // Empty text is skipped without a log line because it only means there is no such
        // document; text that is present but unusable is reported.
        DecodedDocument d = Decode(t);
        if (!d.ok && !t.empty()) VGC::DebugLogError(std::string("car catalogue: ") + what + " rejected: not a JSON object");
        return d;
    };
    auto attempt = [&](const DecodedDocument& d, const char* what) { return d.ok && TryCarDocument(d.doc, what); };
    if (offlineValues) {
        // The built-in text gives way to the saved copy only when the stored version is newer.
        DecodedDocument builtIn = decode(text, "built-in car document");
        bool accepted = false;
        // The comparison is strict: with a built-in version of 2.0, a stored 2.1 brings in the
        // saved copy, while a stored 2.0 keeps the built-in text. A built-in document without a
        // numeric version is never displaced.
        if (builtIn.version && stored > *builtIn.version) {
            std::string saved = ReadSavedCopy(fileNameCarData);
            if (!saved.empty()) accepted = attempt(decode(saved, "saved car document"), "saved car document");
        }
        // Also the way back when the saved copy was missing or rejected. If this attempt fails
        // too, the plain table set above stays in use.
        if (!accepted) attempt(builtIn, "built-in car document");
    } else {
        DecodedDocument received = decode(text, "received car document");
        // A received document without a numeric version is never newer, so it is tried only after
        // the saved copy.
        const bool newer = received.version && stored < *received.version;
        std::string savedText = ReadSavedCopy(fileNameCarData);
        DecodedDocument saved = decode(savedText, "saved car document");
        bool acceptedReceived = false, accepted = false;
        // The version decides the order of trying, not whether a document may be used. With 2.0
        // stored, a received 2.1 goes first and the saved copy is the fallback; a received 2.0 or
        // 1.9 is used only if the saved copy is missing or rejected.
        if (newer) {
            accepted = acceptedReceived = attempt(received, "received car document");
            if (!accepted) accepted = attempt(saved, "saved car document");
        } else {
            accepted = attempt(saved, "saved car document");
            if (!accepted) accepted = attempt(received, "received car document");
        }
        // Nothing online or saved was usable: the built-in document, as offline.
        if (!accepted && localCarDataSO) attempt(decode(localCarDataSO->txtCD, "built-in car document"), "built-in car document");
        // Set only on the newer branch, so an older document used as a fallback neither overwrites
        // the saved copy nor lowers the stored version. The version advances only after the write
        // succeeds; otherwise the next start would look for a saved copy that does not match it.
        if (acceptedReceived) {
            // Kept byte for byte as received, with its version, for the next starts.
            if (WriteSavedCopy(fileNameCarData, text)) VGC::dynamicVersionDynamicCars = GetCarDataVersion();
            else VGC::DebugLogError("car catalogue: could not write the saved car document");
        }
    }
    // Always on the table in use, whatever happened above.
    UpdateCategoryLists();
    // Runs on the final DynamicCars and before the completion event, so listeners see the owned
    // flags already set.
    CheckForAddedCarsUnlocked();
    FinishCarLoad(offlineValues);
}

void CarDynamicData::FinishCarLoad(bool offlineValues) {
    // Set before the event is raised, so a listener that checks IsDataLoaded gets true.
    isDataLoaded = true;
    onDataLoaded.Raise(offlineValues);
}

void CarDynamicData::PopulateCarCustomisationPriceValues(bool offlineValues, const std::string& text) {
    const CustomisationPricingData builtIn = localCustomisationPricingDataSO ? *localCustomisationPricingDataSO : CustomisationPricingData();
    // Puts the built-in prices in use first. The offline rule below reads its version from this
    // table, and it is what remains when no document is usable.
    _dynamicCustomisationPricingDataSO = builtIn;
    _dynamicCustomisationPricingDataSO.SetFlag();
    const float stored = VGC::dynamicCarCustomisationPriceDataVersion;

    auto fromText = [](const std::string& t, const char* what) -> std::optional<CustomisationPricingData> {
        DecodedDocument d = Decode(t);
        std::string why = "not a JSON object";
        if (d.ok)
            if (auto table = CustomisationPricingData::FromDocument(d.doc, &why)) return table;
        // The price table is built several times in a start-up; a bad saved copy is said once.
        static std::string lastRejected;
        // Compares the whole text, so the same bad saved copy is logged once per run while a
        // different bad one is still reported.
        if (std::string_view(what) == "saved price document") {
            if (lastRejected == t) return std::nullopt;
            lastRejected = t;
        }
        VGC::DebugLogError(std::string("car catalogue: ") + what + " rejected: " + why);
        return std::nullopt;
    };
    // The offline rule: the saved copy when it is newer than the built-in table.
    auto offline = [&] {
        // The table in use is still the built-in one here, so this compares built-in against
        // stored. A stored version equal to the built-in one keeps the built-in prices.
        if (GetCarCustomisationPriceDataVersion() < stored) {
            std::string saved = ReadSavedCopy(fileNameCarCustomisationData);
            if (!saved.empty())
                if (auto t = fromText(saved, "saved price document")) {
                    _tempCustomisationPricingDataSO = *t;
                    _dynamicCustomisationPricingDataSO = std::move(*t);
                }
        }
        _dynamicCustomisationPricingDataSO.SetFlag();
    };

    // An online load with no text ends up with the same prices as an offline one, as does a
    // received document that fails to parse below.
    if (offlineValues || text.empty()) {
        offline();
        return;
    }
    auto received = fromText(text, "received price document");
    if (!received) {
        offline();
        return;
    }
    // Kept as the fallback for the end of this method: if no saved copy can be read there, the
    // received table is used although it is not newer.
    _tempCustomisationPricingDataSO = *received;
    // With 3.0 stored, a received 3.1 is used and saved, while a received 3.0 gives way to the
    // saved copy. As with the cars, the stored version moves only when the file was written.
    if (received->version > stored) {
        _dynamicCustomisationPricingDataSO = std::move(*received);
        if (WriteSavedCopy(fileNameCarCustomisationData, text))
            VGC::dynamicCarCustomisationPriceDataVersion = _dynamicCustomisationPricingDataSO.version;
        else
            VGC::DebugLogError("car catalogue: could not write the saved price document");
        return;
    }
    std::string saved = ReadSavedCopy(fileNameCarCustomisationData);
    if (!saved.empty())
        if (auto t = fromText(saved, "saved price document")) _tempCustomisationPricingDataSO = std::move(*t);
    // The optional always holds a table here, since it was given the received one above and a good
    // saved copy only replaces it.
    _dynamicCustomisationPricingDataSO = *_tempCustomisationPricingDataSO;
    _dynamicCustomisationPricingDataSO.SetFlag();
}

void CarDynamicData::LoadGarageData() {
    if (isOnline) return;
    LoadCarCustomisationPriceValuesOffline(true);
    LoadValuesOffline(true);
}

// An empty table counts as version 0 whatever its version field says. The price version below
// treats an empty colour price list the same way, so any positive stored version then brings in
// the saved prices.
float CarDynamicData::GetCarDataVersion() const {
    return _dynamicCarDataSO.cardata.empty() ? 0.f : _dynamicCarDataSO.version;
}

float CarDynamicData::GetCarCustomisationPriceDataVersion() const {
    return _dynamicCustomisationPricingDataSO.colorPricingData.empty() ? 0.f : _dynamicCustomisationPricingDataSO.version;
}

CustomisationPricingData::PricingData CarDynamicData::GetPricingDataFromType(CustomiseOptions kind, PricingType tier,
                                                                             CarPaintFinish::Type finish) {
    // Being static, this can be called before a catalogue exists; the null table is then passed on
    // to the format's own lookup.
    const CustomisationPricingData* prices = carDynamicData ? &carDynamicData->_dynamicCustomisationPricingDataSO : nullptr;
    return CarDynamicDataFormat::GetPricingDataFromType(prices, kind, tier, finish);
}

// --- categories, lookups and unlocks -----------------------------------------------------------

void CarDynamicData::UpdateCategoryLists() {
    // Starts from empty entries, so running this again does not add cars twice. An entry's index
    // equals its VehicleCategory value, and lookups by category depend on that.
    SortedCategoryCars.assign(NoOfCategories, _SortedCarsPerCategory{});
    for (auto& car : DynamicCars) {
        // Must come before the lists are filled, because membership of MYCARS is read from
        // _IsCarUnlocked. Cars the document itself marks as unlocked count as well.
        if (VGC::CarIsUnlocked.get(car->_CarName)) MarkOwned(*car, false);
    }
    // Copied afresh from built-in order, so that cars sharing a garage number fall back to that
    // order and not to the result of an earlier sort.
    SortedDynamicCars = DynamicCars;
    SortByGarageNumber(SortedDynamicCars);
    for (int i = 0; i < NoOfCategories; ++i) {
        auto cat = static_cast<VehicleCategory>(i);
        auto& entry = SortedCategoryCars[i];
        entry._categoryName = std::string(EnumHelper::NameOf(cat));
        if (cat == VehicleCategory::POPULAR) continue;   // its list stays empty
        for (auto& car : SortedDynamicCars) {
            // The two tests are independent, so an unlocked MUSCLE car appears both under MYCARS
            // and under MUSCLE, in garage order in each.
            bool member = cat == VehicleCategory::MYCARS ? car->_IsCarUnlocked : car->_CarCategory == cat;
            if (member) entry._SortedCarsList.push_back(car);
        }
    }
    maxCarCount = static_cast<int>(SortedCategoryCars.size());
}

// Called after every car table rebuild, because a new table brings fresh records whose owned flags
// have to be set again.
void CarDynamicData::CheckForAddedCarsUnlocked() {
    if (!VGC::AllCarsRight) return;
    VGC::NoAdsRight = true;
    UnlockAllCars();
    UnlockAllChapters();
}

void CarDynamicData::UnlockAllCars() {
    // Skips the loop, and with it one preferences save per car, when every unlock is already
    // stored. An empty car list also returns here.
    if (isAllCarUnlocked()) return;
    for (auto& car : DynamicCars) {
        VGC::UnlockCar(car->_CarName);
        km::Prefs::Save();
        MarkOwned(*car, true);
    }
}

void CarDynamicData::UnlockAllChapters() {
    VGC::IsNightUnlocked = 1;
    VGC::IsChallengesUnlocked = true;
    VGC::IsFreeDriveUnlocked = 1;
}

// Asks the stored unlocks and not the records' _IsCarUnlocked flags; an empty list gives true.
bool CarDynamicData::isAllCarUnlocked() const {
    return std::all_of(DynamicCars.begin(), DynamicCars.end(),
                       [](const CarRecord& c) { return VGC::CarIsUnlocked.get(c->_CarName); });
}

// Exact, case-sensitive match by linear search. The result is the live record itself, so changes
// made through it reach the lists, and callers must handle null.
CarRecord CarDynamicData::GetCarProperties(std::string_view carName) const {
    for (auto& car : SortedDynamicCars)
        if (car->_CarName == carName) return car;
    return nullptr;
}

// The bool only selects this overload and its value is not read; case is ignored either way.
CarRecord CarDynamicData::GetCarProperties(std::string_view carName, bool) const {
    auto lower = [](std::string_view s) {
        std::string out(s);
        // The cast to unsigned char is required: std::tolower is undefined for negative values,
        // which plain char can hold for bytes above 127.
        for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::string want = lower(carName);
    for (auto& car : SortedDynamicCars)
        if (lower(car->_CarName) == want) return car;
    return nullptr;
}

bool CarDynamicData::IsCarExistInTheList(std::string_view carName) const { return GetCarProperties(carName) != nullptr; }

VehicleCategory CarDynamicData::GetCurrentCarCategory(std::string_view carName) const {
    auto car = GetCarProperties(carName);
    return car ? car->_CarCategory : VehicleCategory::MUSCLE;
}

VehicleTypes CarDynamicData::GetCurrentCarType(std::string_view carName) const {
    auto car = GetCarProperties(carName);
    return car ? car->_CarType : VehicleTypes::CAR;
}

int CarDynamicData::GetCurrentCarNumber(std::string_view carName) const {
    auto car = GetCarProperties(carName);
    return car ? car->_CarNumbInGarage : 0;
}

VehicleCategory CarDynamicData::GetTheVehicleCategoryOfThisCar(std::string_view carNamePara) {
    return carDynamicData ? carDynamicData->GetCurrentCarCategory(carNamePara) : VehicleCategory::MUSCLE;
}

bool CarDynamicData::IsThisPopularCar(std::string_view) {
    if (!carDynamicData) return false;
    std::string current = VGC::CurrentCar;
    auto& popular = carDynamicData->SortedCategoryCars[static_cast<int>(VehicleCategory::POPULAR)]._SortedCarsList;
    return std::any_of(popular.begin(), popular.end(), [&](const CarRecord& c) { return c->_CarName == current; });
}

// Gives 0 for an unknown car, an owned one or one without a test drive, and also while the
// "_TDWatchAdC" count is above 0. With _TestDriveAdsValue 2 and nothing stored, that count reads 2
// and the result is 0; once a 0 is stored, the result is the "_TDLPC" value, or
// testDriveLevelsCount if that is not stored either.
int CarDynamicData::GetTestDriveBalance(std::string_view CarName) const {
    auto car = GetCarProperties(CarName);
    if (!car || car->_IsCarUnlocked || !car->_IsTestDrive) return 0;
    std::string name(CarName);
    if (PrefsPassThrough::getInt(name + "_TDWatchAdC", car->_TestDriveAdsValue) > 0) return 0;
    return PrefsPassThrough::getInt(name + "_TDLPC", VGC::testDriveLevelsCount);
}

std::vector<CarRecord> CarDynamicData::GetClientCars() const {
    std::vector<CarRecord> out;
    for (auto& car : SortedDynamicCars)
        if (!car->isAssetBundle) out.push_back(car);
    return out;
}

// Listed in built-in order from the stored unlocks, so a record that is merely flagged as unlocked
// is not included.
std::vector<std::string> CarDynamicData::GetUnlockedCarList() const {
    std::vector<std::string> out;
    for (auto& car : DynamicCars)
        if (VGC::CarIsUnlocked.get(car->_CarName)) out.push_back(car->_CarName);
    return out;
}

bool CarDynamicData::IsThisCarCustomisationAvalibleForThisCar(const _DynamicCarProperties& car, CustomiseOptions option) {
    return car.Offers(option);
}

int CarDynamicData::CurrentPaintModeForTheCar(std::string_view carName) {
    return PrefsPassThrough::getInt(std::string(carName) + "_PaintMode", 0);
}

// Returns the position of the first entry with this label, or -1 if the car does not offer the
// option or has no such entry. With rims labelled A, B, B, asking for B gives 1. The finish type
// matters only for COLORS.
int CarDynamicData::GetCustomisationOptionIndexFromCustomisationType(const _DynamicCarProperties& car,
                                                                     CustomiseOptions option, CustomOptionType label,
                                                                     CarPaintFinish::Type type) {
    if (!car.Offers(option)) return -1;
    if (option == CustomiseOptions::COLORS) {
        // A colour may have no pricing for the requested finish, so the pointer is tested before
        // its label is read. The index counts all colours, including those skipped this way.
        for (size_t i = 0; i < car._ColorPricing.size(); ++i)
            if (auto* p = car._ColorPricing[i].GetPricings(type); p && p->Label == label) return static_cast<int>(i);
        return -1;
    }
    const std::vector<CustomOptionPricing>* list = nullptr;
    switch (option) {
    case CustomiseOptions::DECALS: list = &car._DecalsPricing; break;
    case CustomiseOptions::RIMS: list = &car._RimPricing; break;
    case CustomiseOptions::SPOILERS: list = &car._SpoilerPricing; break;
    case CustomiseOptions::NEONS: list = &car._NeonPricing; break;
    case CustomiseOptions::POLICE_DECAL: list = &car._PoliceDecalPricing; break;
    // Options without a price list in this switch have no index, so they give -1 even if the car
    // offers them.
    default: return -1;
    }
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].Label == label) return static_cast<int>(i);
    return -1;
}

void CarDynamicData::UnlockAllCarColors() {
    for (auto& car : SortedDynamicCars)
        if (VGC::CarIsUnlocked.get(car->_CarName)) VGC::UnlockCarColors(car->_CarName);
}

void CarDynamicData::UnlockAllCarsCustomisation() {
    for (auto& car : DynamicCars) {
        VGC::UnlockAllCarCustomisationOption(car->_CarName);
        km::Prefs::Save();
        // Changes the record in memory only, so the flag is lost when the next load builds a new
        // table unless the unlock is stored elsewhere.
        MarkOwned(*car, true);   // without storing the car unlock
    }
}

void CarDynamicData::SaveCarData() const {
    nlohmann::ordered_json snapshot = nlohmann::ordered_json::array();
    for (auto& car : SortedDynamicCars) {
        _DynamicCarProperties copy = *car;   // the export normalises tiers; keep the live record as it is
        // emplace_back adds an empty element and returns a reference to it, which Serialize then
        // fills in place.
        copy.Serialize(snapshot.emplace_back());
    }
    // Written directly in the persistent data folder, not in the folder of the saved documents. A
    // failure is only logged, as the game state does not depend on this file.
    if (!km::WriteFileAtomic(km::Paths::persistentData() / kSnapshotFile, snapshot.dump()))
        VGC::DebugLog("could not write the car snapshot");
}
