/*
 * Gives the device a lasting identifier of 32 lowercase hex digits: a well-formed one kept in the
 * data folder is reused, otherwise a random one is drawn and stored.
 */
#include "state/device_identity.hpp"

#include <random>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"

namespace {
bool LooksLikeId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace

std::string DeviceIdentity::UniqueIdentifier() {
    auto file = km::Paths::persistentData() / "device_id";
    std::string id;
    if (km::ReadFile(file, id) && LooksLikeId(id)) return id;
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    id.clear();
    for (int i = 0; i < 32; ++i) id += kHex[rd() % 16];
    // A failed write still returns the new id, but it does not outlast this call.
    if (!km::WriteFileAtomic(file, id)) km::Log::Warning("The device identifier could not be kept in the data folder");
    return id;
}
