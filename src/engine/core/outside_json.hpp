#pragma once
// Parsing documents that come from outside (downloads and the saved copies of them). The JSON
// library copies, compares and writes out its trees recursively, so a document nested far deeper
// than any real one would exhaust the stack there; such text is refused before it is parsed.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace km {

constexpr int kMaxDocumentNesting = 100;   ///< arrays and objects inside one another
// Our own scene, prefab and data files: objects nest two levels a step (the object and its
// "children" list), so this leaves room for the deepest object tree a build accepts.
constexpr int kMaxAssetNesting = 256;

// False when arrays and objects nest deeper than maxDepth (brackets inside strings do not count).
bool JsonNestingWithin(std::string_view text, int maxDepth = kMaxDocumentNesting);

// The parsed document, or a discarded value when the text is not JSON or nests too deeply.
nlohmann::json ParseOutsideJson(std::string_view text);

}  // namespace km
