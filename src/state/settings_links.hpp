#pragma once
// What the store, the interface and the end screens ask of the settings overlay, a screen of the
// front end above them: before adding the overlay, the opening screen names itself for the
// overlay's analytics. The front end binds its record as the game's code starts.
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/port.hpp"

// The settings overlay, as the screens that open it see it.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;
    virtual void OpeningFrom(const std::string& screen) = 0;   // records the opening screen
};

struct SettingsLinks {
    // Held in a function so a bind at start-up always finds it built.
    static km::Port<SettingsSource>& source() {
        static km::Port<SettingsSource> port;
        return port;
    }

    // Fallback: the name is only logged (it changes nothing on any screen).
    static void OpeningFrom(const std::string& screen) {
        if (SettingsSource* s = source().get()) s->OpeningFrom(screen);
        else km::Log::Info("settings opened from " + screen);
    }
};
