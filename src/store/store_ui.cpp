#include "store/store_ui.hpp"

#include <filesystem>

#include "engine/core/paths.hpp"

namespace store_ui {

std::string CarPicture(const std::string& carName) {
    // Catalogue names become file names only when they are plain names inside the pictures folder.
    if (!km::Paths::IsSafeFileName(carName + ".png")) return {};
    std::string path = "world/cars/pictures/" + carName + ".png";
    std::error_code ec;
    const auto file = km::Paths::Asset(path);
    return !file.empty() && std::filesystem::exists(file, ec) ? path : std::string();
}

}  // namespace store_ui
