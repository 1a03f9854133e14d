#pragma once
// Preference writes requested from any thread and carried out on the main thread, where the
// store may be touched: requests wait in a locked queue that the live component drains once per
// frame. Draining does not save; the writes reach disk with the store's next save.
#include <deque>
#include <mutex>
#include <string>
#include <variant>

#include "engine/core/component.hpp"

class PrefsBroker : public km::Component {
public:
    enum class DataType { Integer = 0, Float = 1, String = 2 };
    enum class DataSite { Local = 0, Remote = 1 };
    struct PrefsData {
        DataType PrefsType = DataType::Integer;
        std::string Key;
        std::variant<int, float, std::string> Value;
        DataSite Site = DataSite::Local;
    };

    static void SetInt(std::string key, int value, bool storeLocal = true);
    static void SetFloat(std::string key, float value, bool storeLocal = true);
    static void SetString(std::string key, std::string value, bool storeLocal = true);

    void Update() override;
    static size_t pending();

private:
    static void Queue(PrefsData data);
    static inline std::deque<PrefsData> prefs;
    static inline std::mutex prefsLock;
};
