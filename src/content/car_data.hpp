#pragma once
// The car table: the built-in list of car records that every car load copies, the application
// of a car document to it, and its authoring operations (import, tier derivation, export,
// checks) used while content is prepared.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "content/car_properties.hpp"

class CarData {
public:
    float version = 1.f;
    std::vector<CarRecord> cardata;                         // built-in order
    std::string txtCD;                                      // car document text the import reads
    std::shared_ptr<const nlohmann::json> _carDynamicData;  // last document decoded or applied
    std::shared_ptr<const nlohmann::ordered_json> _carDynamicDataExport;  // last export

    CarData() { cardata.reserve(100); }

    // Reads the built-in table asset (version, records, and optionally the document text path is
    // resolved by the caller). False with a reason when a record is malformed.
    static bool FromTableJson(const nlohmann::json& doc, CarData& out, std::string* error);

    // A deep copy: new records with the same values, so unlocks on one copy never reach another.
    CarData Clone() const;

    // Applies a decoded car document: "Version" when present, then entry i to record i for as
    // many entries as both hold. `assetBundleSeen` is set when a record was a pack car before
    // its entry was applied. A wrong type anywhere fails the document (records may then be
    // partly updated: apply to a working copy).
    bool LoadValues(const nlohmann::json& document, const CustomisationPricingData* prices, bool* assetBundleSeen,
                    std::string* error);

    // The rules the rest of the game relies on: garage numbers run 1..N without gaps or
    // repeats (screens index the garage list by number - 1), names are unique and usable as
    // file names (packs and saved files are named after cars), lives are 1 to 6.
    bool Validate(std::string* error) const;
    // The characters a car name may hold: letters, digits, space, '_', '-', '.'; never "..".
    static bool IsSafeCarName(std::string_view name);

    // --- authoring ---
    // Import: applies the document text `txtCD` without touching `version`.
    bool LoadValues(const CustomisationPricingData* prices, std::string* error);
    void UpdatePricingData();
    void LoadPricingFromOldJSON();
    void SetPriceFromPriceData() { LoadPricingFromOldJSON(); }
    // Export into `_carDynamicDataExport`: "Cardata", "Version" (one decimal), "Name" "VALQ".
    void UpdateValues();
    void SaveValues() {}
    // The duplicate-name report lines ("Duplicate Value at i of name"); an empty name ends the check.
    std::vector<std::string> CheckDuplicates() const;
    // 1 + position of the named car among its category by garage number; 0 when not there.
    int GetVehicleIndexinCategory(std::string_view carName) const;

    // "Version" as the export writes it: one decimal place, halves to even.
    static double ExportVersion(float version);
};
