#pragma once
// The store's own piece of the screens built in code; the builders themselves are the layout kit
// (interface/layout_kit.hpp).
#include <string>

namespace store_ui {

// The car's picture made by km-carpics from its model ("world/cars/pictures/<car>.png"), or empty
// when there is none or the name is not a plain file name.
std::string CarPicture(const std::string& carName);

}  // namespace store_ui
