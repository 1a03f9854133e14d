/*
 * Answers chapter questions by name, reads and writes text files in one folder under the
 * persistent data, and puts resource pictures on images. File and picture names are checked before
 * any disk access, and a refused name ends in a warning and an empty or false result.
 */
#include "state/vrel_extensions.hpp"

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/ui/graphic.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

// The chapter settings read 1 while the all-chapters right is held, so this answers true for them
// even if their own stored value is 0.
bool VrelExtensions::IsChapterNameUnlocked(std::string_view c) {
    const Setting<int>* s = c == "ParkingGarage" ? &VGC::IsParkingGarageUnlocked
                            : c == "CarControl"  ? &VGC::IsCarControlUnlocked
                            : c == "RoadSigns"   ? &VGC::IsRoadSignsUnlocked
                            : c == "FreeDrive"   ? &VGC::IsFreeDriveUnlocked
                            : c == "Night"       ? &VGC::IsNightUnlocked
                            : c == "Weather"     ? &VGC::IsWeatherUnlocked
                                                 : nullptr;
    return s && s->get() == 1;
}

std::string VrelExtensions::GetShortChapterNameForFA(std::string_view c) {
    if (c == "License") return "lt";
    if (c == "ParkingGarage") return "pg";
    if (c == "CarControl") return "cc";
    if (c == "RoadSigns") return "rs";
    if (c == "Night") return "nw";
    if (c == "Weather") return "fnw";
    if (c == "FreeDrive") return "ow";
    return "";
}

namespace {
// Names come from callers and documents: only plain file names inside "SaveFile".
std::filesystem::path SaveFilePath(std::string_view filename) {
    // The empty path returned on refusal is the signal both file functions test before touching
    // the disk.
    if (!km::Paths::IsSafeFileName(filename)) {
        km::Log::Warning("Save file name refused: " + std::string(filename));
        return {};
    }
    return km::Paths::persistentData() / "SaveFile" / std::string(filename);
}
}  // namespace

bool VrelHandleTextFile::WriteFile(std::string_view filename, std::string_view data) {
    auto path = SaveFilePath(filename);
    if (path.empty()) return false;
    if (!km::WriteFileAtomic(path, data)) {
        km::Log::Error("Save file could not be written: " + std::string(filename));
        return false;
    }
    return true;
}

std::string VrelHandleTextFile::ReadFile(std::string_view filename) {
    auto path = SaveFilePath(filename);
    std::string text;
    // An existing but empty file gives the same result as a missing one.
    if (path.empty() || !km::ReadFile(path, text)) return {};
    return text;
}

bool VrelExtensions::ApplySpriteFromResources(km::Image& image, std::string_view name) {
    std::string path = "resources/" + std::string(name) + ".png";
    // An empty name is tested separately, since it would still build the path "resources/.png".
    if (name.empty() || !km::Paths::IsSafeRelativePath(path)) {
        km::Log::Warning("ApplySpriteFromResources: refused picture name '" + std::string(name) + "'");
        return false;
    }
    auto sprite = km::LoadSprite(path);   // the whole picture; logs a missing one once
    if (!sprite) return false;
    // Reached only with a loaded sprite, so a failure keeps the old picture.
    image.SetSprite(sprite);
    return true;
}
