/*
 * Computes the digest in one call and writes each byte as two digits, high half first, so 32 bytes
 * become the 64 characters a manifest entry holds.
 */
#include "content/packs/sha256.hpp"

#include <openssl/evp.h>

namespace packs {

std::string Sha256::Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1) return {};
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xf]);
    }
    return out;
}

}  // namespace packs
