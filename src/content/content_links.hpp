#pragma once
// What the content subsystem asks of parts built above it or beside it: remote configuration
// (which sits above content in the build), the boot component's service check and the car-pack
// downloader. Each owner installs its function when it starts; until then the fallback stated
// beside each one applies, so the catalogue and the loaders work on their own.
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/event.hpp"

struct ContentLinks {
    // Raised on the main thread when remote values have been activated and again when they have
    // been copied into the game state. Remote configuration raises it; the catalogue listens.
    static inline km::Event<> remoteConfigDataFetched;
    // The active remote value of a key as text; empty while remote configuration is absent.
    static inline std::function<std::string(std::string_view key)> remoteString;
    // True once the boot component's analytics dependency check has finished, whichever way it
    // ended. Absent (no boot component in this run): nothing to wait for.
    static inline std::function<bool()> serviceDependencyCheckDone;
    // The car-pack downloader: its base location, and building its pack list.
    static inline std::function<void(const std::string& url)> setPackUrl;
    static inline std::function<void()> initialisePackDownloader;

    static std::string RemoteString(std::string_view key) { return remoteString ? remoteString(key) : std::string(); }
    static bool ServiceDependencyCheckDone() { return !serviceDependencyCheckDone || serviceDependencyCheckDone(); }
};
