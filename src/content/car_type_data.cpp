/*
 * Reads two kinds of JSON asset into value records: the camera framing of one vehicle type and the
 * settings of test-drive offers. Both readers start from a default-built record and overwrite only
 * what the document holds, so an absent member keeps its default, while a member of the wrong type
 * discards the whole record. LoadAll leaves out a rejected file and goes on with the rest. ToJson
 * writes the same two members that FromJson reads.
 */
#include "content/car_type_data.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "content/content_json.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"

using nlohmann::json;
namespace cj = content_json;

// The values are copied from a freshly built record, so the member initialisers stay the one
// source of defaults. A field added to the class is not reset until it gets a line here.
void CarTypeData::Init() {
    CarTypeData d;
    _pitchAngle = d._pitchAngle;
    _height = d._height;
    _yawAngle_side_initial = d._yawAngle_side_initial;
    _inGameFOV = d._inGameFOV;
    _charactercampitchAngle = d._charactercampitchAngle;
    _charactercamheight = d._charactercamheight;
    _camTargetPositon = d._camTargetPositon;
    _garageFOV = d._garageFOV;
}

std::optional<CarTypeData> CarTypeData::Load(VehicleTypes type) {
    std::string name(EnumHelper::NameOf(type));
    if (name.empty()) return std::nullopt;
    std::string path = std::string(kFolder) + name + ".json";
    if (!km::Resources::Exists(path)) return std::nullopt;
    json doc;
    if (!km::Resources::LoadJson(path, doc) || !doc.is_object()) return std::nullopt;
    CarTypeData d;
    // The pointers lead into d, so each number read lands straight in the record that is returned.
    const std::pair<const char*, float*> fields[] = {
        {"_pitchAngle", &d._pitchAngle}, {"_height", &d._height}, {"_yawAngle_side_initial", &d._yawAngle_side_initial},
        {"_inGameFOV", &d._inGameFOV}, {"_distance", &d._distance}, {"_charactercampitchAngle", &d._charactercampitchAngle},
        {"_charactercamheight", &d._charactercamheight}, {"_characteryawangle", &d._characteryawangle},
        {"_characterdistance", &d._characterdistance}, {"_garageFOV", &d._garageFOV}};
    for (auto& [key, field] : fields) {
        double v = 0;
        auto got = cj::Double(doc, key, v);
        if (got == cj::Got::WrongType) {
            km::Log::Warning("framing record " + path + ": " + cj::WrongType(key, "a number"));
            return std::nullopt;
        }
        if (got == cj::Got::Ok) *field = static_cast<float>(v);
    }
    // The target is replaced as a whole or not at all. The size test has to come before the
    // element reads, because indexing past the end of a non-const JSON array would grow it.
    if (auto it = doc.find("_camTargetPositon"); it != doc.end()) {
        if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() || !(*it)[2].is_number()) {
            km::Log::Warning("framing record " + path + ": \"_camTargetPositon\" is not three numbers");
            return std::nullopt;
        }
        d._camTargetPositon = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
    }
    return d;
}

std::string TestDriveUnlockData::ToJson() const {
    json j;
    j["isEnabled"] = isEnabled;
    j["unlockType"] = json::array();
    for (auto u : unlockType) j["unlockType"].push_back(static_cast<int32_t>(u));
    return j.dump();
}

std::optional<TestDriveUnlockData> TestDriveUnlockData::FromJson(std::string_view text) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    TestDriveUnlockData d;
    if (auto it = j.find("isEnabled"); it != j.end()) {
        if (!it->is_boolean()) return std::nullopt;
        d.isEnabled = it->get<bool>();
    }
    if (auto it = j.find("unlockType"); it != j.end()) {
        if (!it->is_array()) return std::nullopt;
        for (auto& u : *it) {
            // A number written as 1.0 is a float to the parser and is rejected, just like a text.
            if (!u.is_number_integer()) return std::nullopt;
            int v = u.get<int>();
            if (v != 0 && v != 1) return std::nullopt;
            d.unlockType.push_back(static_cast<UnlockType>(v));
        }
    }
    return d;
}

std::vector<TestDriveUnlockData> TestDriveUnlockData::LoadAll(const std::string& folder) {
    std::vector<TestDriveUnlockData> out;
    auto dir = km::Paths::Asset(folder);
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return out;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    // Directory iteration has no fixed order; sorting the paths keeps the records in the same
    // order from run to run.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::string text;
        if (!km::ReadFile(f, text)) continue;
        if (auto d = FromJson(text)) out.push_back(*d);
        else km::Log::Warning("test-drive offer data " + f.filename().string() + " is not readable; skipped");
    }
    return out;
}
