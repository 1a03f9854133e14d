#pragma once
// Finding objects the way a test looks at a screen: by path from any loaded scene's root.
#include <string_view>

namespace km {
class Object;
}

namespace km::test {

// An object by its path from a scene root, shown or not (km::FindObject finds shown ones only);
// the surviving objects are searched last.
km::Object* FindAny(std::string_view path);

}  // namespace km::test
