#pragma once
// The persistent key-value preferences store: integers, 32-bit floats and strings, one flat set
// of keys. Values live in memory; Save() commits every change since the last save to SQLite
// (WAL, synchronous=NORMAL) in one transaction, so a process killed at any moment leaves a
// readable store holding every key whose Save returned.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace km {

class Prefs {
public:
    using Value = std::variant<int32_t, float, std::string>;

    // Opens (or creates) the store file; called once at start-up. A store that cannot be opened
    // or is corrupt is moved aside under a timestamped name and a fresh one starts.
    static bool Open(const std::filesystem::path& file);
    static void Close();        // saves first
    static bool isOpen();
    static std::filesystem::path file();

    static void SetInt(std::string_view key, int32_t v);
    static void SetFloat(std::string_view key, float v);
    static void SetString(std::string_view key, std::string_view v);
    // A key stored with another type reads as the default.
    static int32_t GetInt(std::string_view key, int32_t def = 0);
    static float GetFloat(std::string_view key, float def = 0.f);
    static std::string GetString(std::string_view key, std::string_view def = "");
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Commits pending changes. Cheap when nothing changed.
    static bool Save();

    static std::optional<Value> Raw(std::string_view key);
    static const std::map<std::string, Value, std::less<>>& All();
    static int64_t saveCount();
};

}  // namespace km
