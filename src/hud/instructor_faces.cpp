/*
 * Builds the resource name of an instructor's happy portrait, and turns such a name into a
 * relative PNG path once that file is found under the assets folder.
 */
#include "hud/instructor_faces.hpp"

#include <filesystem>

#include "engine/core/paths.hpp"

namespace instructorfaces {

std::string FaceName(const std::string& chosen, const std::string& gameMode, const std::string& weatherFriend,
                     bool withoutCircle) {
    const std::string& name = gameMode == "Weather" && !weatherFriend.empty() ? weatherFriend : chosen;
    return (withoutCircle ? "CharWithoutCircle/" : "Char/") + name + "_happy";
}

std::string ResourcePicture(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return {};
    std::string rel = "resources/" + name + ".png";
    std::error_code ec;
    // The error_code form reports a failed lookup without throwing, so it ends as an empty path.
    if (!std::filesystem::exists(km::Paths::assets() / rel, ec)) return {};
    return rel;
}

}  // namespace instructorfaces
