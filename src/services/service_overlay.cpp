/*
 * Keeps a stack of open dialogs with their back steps and links it to the back key. The link is
 * bound by Push and released by the Pop that empties the stack, so the key belongs to the dialogs
 * only while one is listed. Owners are compared by address and never dereferenced.
 */
#include "services/service_overlay.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "interface/back_button_helper.hpp"

namespace {
std::vector<std::pair<const km::Component*, std::function<bool()>>> stack;

// The topmost dialog answers the back key.
struct TopDialog final : OverlayBack {
    bool Back() override {
        if (stack.empty()) return false;
        auto back = stack.back().second;   // the step may close the dialog, which pops it
        return back && back();
    }
} topDialog;
}

void ServiceOverlay::Push(const km::Component* owner, std::function<bool()> back) {
    // An owner is listed once: pushing it again replaces its step and moves it to the top.
    Pop(owner);
    stack.emplace_back(owner, std::move(back));
    BackButtonLinks::overlayBack.Bind(topDialog);
}

void ServiceOverlay::Pop(const km::Component* owner) {
    stack.erase(std::remove_if(stack.begin(), stack.end(), [owner](const auto& e) { return e.first == owner; }),
                stack.end());
    if (stack.empty()) BackButtonLinks::overlayBack.Unbind(topDialog);
}
