#pragma once
// What the store, the interface and the end screens ask of the settings overlay, a screen of the
// front end above them: before adding the overlay, the opening screen names itself for the
// overlay's analytics. The front end installs the hook as the game's code starts.
#include <functional>
#include <string>

#include "platform/core/log.hpp"

struct SettingsLinks {
    // Records the screen that opens the overlay. Fallback: the name is only logged (it changes
    // nothing on any screen). Held in a function so an install at start-up always finds it built.
    static std::function<void(const std::string& screen)>& setSource() {
        static std::function<void(const std::string&)> hook;
        return hook;
    }

    static void OpeningFrom(const std::string& screen) {
        if (auto& hook = setSource()) hook(screen);
        else km::Log::Info("settings opened from " + screen);
    }
};
