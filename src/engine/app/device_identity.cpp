#include "engine/app/device_identity.hpp"

#include <filesystem>
#include <random>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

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
    // One identifier for the whole run even when it cannot be kept on disk.
    static std::string unkept;
    if (!unkept.empty()) return unkept;
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    id.clear();
    for (int i = 0; i < 32; ++i) id += kHex[rd() % 16];
    std::error_code ec;
    if (!std::filesystem::is_directory(file.parent_path(), ec)) {
        unkept = id;   // no data folder this run: the store has said so at start
    } else if (!km::WriteFileAtomic(file, id)) {
        km::Log::Warning("The device identifier could not be kept in the data folder");
        unkept = id;
    }
    return id;
}
