#pragma once
// SHA-256 of a byte string, as lower-case hex: the check a downloaded pack must pass against its
// manifest entry before it is used. The digest is libcrypto's (already in the process through the
// HTTP client).
#include <string>
#include <string_view>

namespace packs {

struct Sha256 {
    // Empty only if the digest cannot be computed at all, which never matches a manifest entry.
    static std::string Hex(std::string_view bytes);
};

}  // namespace packs
