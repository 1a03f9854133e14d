#pragma once
// The game's one gateway to remote configuration: installs the built-in defaults, fetches and
// activates the server's values, answers typed reads, and copies the values into the game state
// (then starts the car catalogue's online step and tells the listeners).
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "content/content_links.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/log.hpp"
#include "engine/core/port.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/services/remote_config.hpp"
#include "state/remote_values.hpp"
#include "state/state_links.hpp"

// The free-drive coin value lives with the level's free-drive coins; remote configuration hands it
// to them.
class FreeDriveCoinValue {
public:
    virtual void SetFreeDriveCoinValue(int value) = 0;

protected:
    ~FreeDriveCoinValue() = default;
};

class RemoteConfigHelper : public km::Component, public RemoteText, public RemoteNumbers {
public:
    static inline km::Ref<RemoteConfigHelper> instance;
    // Raised on the main thread after activation and again after the copy into the game state.
    static inline km::Event<>& OnRemoteConfigDataFetched = ContentLinks::remoteConfigDataFetched;
    // Set once this launch's fetch has been answered (its values active) or has failed.
    static inline bool fetchAnswered = false;

    double cacheExpiration = 30;              // s; fixed when the component wakes
    std::chrono::duration<double> cacheTime{30};
    // Built-in texts of the three JSON defaults.
    std::string default_more_games_android = "data/RemoteConfig/more_games_default.json";
    std::string default_zindle_android = "data/RemoteConfig/ingame_multi_promo_default.json";
    std::string default_testDriveOrder = "data/RemoteConfig/test_drive_upsell_order_default.json";
    km::ConfigDefaults defaults;

    // The service; the game's own unless a test hands in another.
    km::RemoteConfig* service = nullptr;
    // Bound by the floors above; unbound, the coin value is not handed on.
    static inline km::Port<FreeDriveCoinValue> freeDriveCoinValue;

    void Awake() override;
    void OnDestroy() override;

    void InitializeRemoteConfig();
    void FetchValues();
    void FetchComplete(const km::FetchResult& fetch);
    km::Routine LoadDynamicData();

    int FetchIntValue(std::string_view key, int editorValue = 0) override;
    std::string FetchStringValue(std::string_view key) override;
    float FetchFloatValue(std::string_view key);

    // "100,,300" -> entries 0 and 1; pieces beyond the array, pieces that are no decimal integer
    // and pieces outside the key's range (state/remote_values.hpp) leave their entries as they were
    // (each reported).
    template <size_t N>
    static void ParseIntegerList(std::string_view text, std::array<int, N>& out, std::string_view what);

private:
    void OnActivated(const km::ConfigInfo& info);
    km::RemoteConfig& Service() { return service ? *service : km::RemoteConfig::Instance(); }
};

namespace remote_lists {
// The decimal integers of a comma-separated list, in order; empty pieces dropped. A piece that is
// not an integer is kept as nullopt so callers can report it.
std::vector<std::optional<int>> Parse(std::string_view text);
}

template <size_t N>
void RemoteConfigHelper::ParseIntegerList(std::string_view text, std::array<int, N>& out, std::string_view what) {
    auto pieces = remote_lists::Parse(text);
    bool bad = pieces.size() > N;
    for (auto& p : pieces)
        if (p && !remote_values::ListEntryInRange(what, *p)) p.reset();
    for (size_t i = 0; i < pieces.size() && i < N; ++i)
        if (pieces[i]) out[i] = *pieces[i];
    for (auto& p : pieces) bad = bad || !p;
    if (bad) km::Log::Warning(std::string(what) + ": \"" + std::string(text) + "\" is not a list of up to " +
                              std::to_string(N) + " whole numbers in range; the readable entries were taken");
}
