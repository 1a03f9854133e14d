#pragma once
// The services' dialogs sit over whatever screen is up; while one is shown it takes the back key
// (Escape, the controller's B) before the screen below, the newest dialog first.
#include <functional>

namespace km {
class Component;
}

struct ServiceOverlay {
    // `back` answers one press; it returns true when it took the step.
    static void Push(const km::Component* owner, std::function<bool()> back);
    static void Pop(const km::Component* owner);
};
