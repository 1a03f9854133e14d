#pragma once
// What the content subsystem asks of parts built above it: remote configuration (which sits above
// content in the build) and the boot component's service check. Each owner binds itself while it
// runs; until then the fallback stated beside each one applies, so the catalogue and the loaders
// work on their own.
#include <string>
#include <string_view>

#include "engine/core/event.hpp"
#include "engine/core/port.hpp"

// Remote configuration's active values, as text.
class RemoteText {
public:
    virtual ~RemoteText() = default;
    virtual std::string FetchStringValue(std::string_view key) = 0;   // empty: no such value
};

// The boot component's analytics dependency check.
class ServiceCheck {
public:
    virtual ~ServiceCheck() = default;
    // True once the check has finished, whichever way it ended.
    virtual bool ServiceDependencyCheckDone() const = 0;
};

// The car-pack downloader: its base location, and building its pack list.
class PackDownloader {
public:
    virtual ~PackDownloader() = default;
    virtual void SetPackUrl(const std::string& url) = 0;
    virtual void InitialisePackDownloader() = 0;
};

struct ContentLinks {
    // Raised on the main thread when remote values have been activated and again when they have
    // been copied into the game state. Remote configuration raises it; the catalogue listens.
    static inline km::Event<> remoteConfigDataFetched;
    static inline km::Port<RemoteText> remote;
    static inline km::Port<ServiceCheck> serviceCheck;
    // The packs folder's manager binds it as the game's code starts; unbound, packs stay unset.
    static inline km::Port<PackDownloader> packs;

    // Empty while remote configuration is absent.
    static std::string RemoteString(std::string_view key) { return remote ? remote->FetchStringValue(key) : std::string(); }
    // No boot component in this run: nothing to wait for.
    static bool ServiceDependencyCheckDone() { return !serviceCheck || serviceCheck->ServiceDependencyCheckDone(); }
};
