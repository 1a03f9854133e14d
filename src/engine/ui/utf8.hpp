#pragma once
// UTF-8 to code points and back; malformed bytes become U+FFFD so outside text never breaks us.
#include <string>
#include <string_view>

namespace km {

std::u32string Utf8Decode(std::string_view s);
std::string Utf8Encode(std::u32string_view s);
size_t Utf8Length(std::string_view s);

}  // namespace km
