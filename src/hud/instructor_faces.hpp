#pragma once
// Which picture shows the instructor: the player's chosen character, or in a weather level the
// friend that level names; the banner's face has no circle round it. Pictures come only from
// the game's resources folder.
#include <string>

namespace instructorfaces {

// The face's resource name ("CharWithoutCircle/Emma_happy").
std::string FaceName(const std::string& chosen, const std::string& gameMode, const std::string& weatherFriend,
                     bool withoutCircle);

// The picture resource's path ("Char/Emma_happy" -> resources/Char/Emma_happy.png), or empty when
// there is none or the name would lead out of the resources folder.
std::string ResourcePicture(const std::string& name);

}  // namespace instructorfaces
