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

    // Opens (or creates) the store file; called once at start-up. True when the store is open for
    // writing. A damaged store (not a database, or failing its check) is moved aside under a
    // timestamped name and a fresh one starts. A sound store that cannot be written (locked by
    // another program, a full disk, a read-only folder) is never moved: its values are read as
    // they are when possible, and every save fails, so changes last for this run only.
    static bool Open(const std::filesystem::path& file);
    static void Close();        // saves first
    static bool isOpen();       // values were read from a store (perhaps read-only)
    static bool isWritable();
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
    // Commits pending changes. Cheap when nothing changed. A failed save logs one line and keeps
    // the changes pending for the next save.
    static bool Save();

    static std::optional<Value> Raw(std::string_view key);
    static const std::map<std::string, Value, std::less<>>& All();
    static int64_t saveCount();
};

}  // namespace km
