/*
 * Writes fixed anchors and offsets into the interface's driving controls, one full table for each
 * hand. The small helpers skip a control the scene lacks, so a partial interface can be laid out
 * too. Nothing is remembered between calls: the last call decides where a control sits.
 */
#include "hud/control_layout.hpp"

#include <glm/glm.hpp>

#include "engine/core/object.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "hud/ui_manager.hpp"

namespace controllayout {

namespace {
void Place(km::RectTransform* rt, glm::vec2 anchor, glm::vec2 pos) {
    if (!rt) return;
    // Equal minimum and maximum anchors pin the control to one point of its parent, so it keeps
    // its own size instead of stretching.
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = pos;
}
// Leaves the vertical offset as the scene has it.
void PlaceX(km::RectTransform* rt, glm::vec2 anchor, float x) {
    if (!rt) return;
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition.x = x;
}
void Scale(km::RectTransform* rt, glm::vec3 s) {
    if (rt) rt->transform().SetLocalScale(s);
}
}  // namespace

void PlaceForHand(UIManager& ui, bool right, bool rain, bool manual) {
    if (right) {
        // Offsets count from the anchor, so on the right edge a negative x points into the screen:
        // this is 137 units left of and 137 above the lower right corner.
        Place(ui.steeringWheel.get(), {1, 0}, {-137, 137});
        Scale(ui.steeringWheel.get(), {2.1f, 2.1f, 1});   // z 1: a flat scale keeps the wheel hit-testable
        // A zero scale hides the notice for the other side without changing its active state; the
        // -1 on the next line mirrors the one that shows.
        Scale(ui.leftStartEngineNotification.get(), {0, 0, 0});
        Scale(ui.rightStartEngineNotification.get(), {-1, 1, 1});
        Place(ui.brakes.get(), {0, 0}, {188, 84.3f});
        Place(ui.acc.get(), {0, 0}, {65, 99});
        Place(ui.leftBlinkerButton.get(), {1, 1}, {-192, -260});
        Place(ui.rightBlinkerButton.get(), {1, 1}, {-66, -260});
        Place(ui.seatBeltButton.get(), {1, 1}, {-42.5f, -180});
        Place(ui.engineStartButton.get(), {1, 1}, {-119, -180});
        Place(ui.camButton.get(), {0, 0.5f}, {166, 41});
        Place(ui.miniMapBtn.get(), {0, 1}, {66, -150});
        Place(ui.honkButton.get(), {1, 1}, {-66, -150});
        // In rain the light button drops to about the height of the indicators' row, 250 against
        // 260 units below the top; otherwise it sits beside the horn button at 150.
        Place(ui.headlightToggle.get(), {1, 1}, rain ? glm::vec2{-66, -250} : glm::vec2{-192, -150});
        Place(ui.camButton2.get(), {0, 0.5f}, {66, 41});
        // With the manual gearbox the wiper button moves 100 units inward, from 70 to 170, clear
        // of the lever image at the same edge.
        Place(ui.wiperBtn.get(), {0, 1}, manual ? glm::vec2{170, -250} : glm::vec2{70, -250});
        if (ui.imageManualDrive) PlaceX(ui.imageManualDrive->GetComponent<km::RectTransform>(), {0, 0.5f}, 50);
    } else {
        Place(ui.steeringWheel.get(), {0, 0}, {137, 137});
        Scale(ui.steeringWheel.get(), {2.1f, 2.1f, 1});   // z 1: a flat scale keeps the wheel hit-testable
        Scale(ui.leftStartEngineNotification.get(), {1, 1, 1});
        Scale(ui.rightStartEngineNotification.get(), {0, 0, 0});
        Place(ui.brakes.get(), {1, 0}, {-190, 79.5f});
        Place(ui.acc.get(), {1, 0}, {-70, 91.5f});
        Place(ui.leftBlinkerButton.get(), {0, 0.5f}, {70, 41});
        Place(ui.rightBlinkerButton.get(), {0, 0.5f}, {192, 41});
        Place(ui.seatBeltButton.get(), {0, 1}, {50.8f, -180});
        Place(ui.engineStartButton.get(), {0, 1}, {119.8f, -180});
        Place(ui.camButton.get(), {1, 0.5f}, {-166, 41});
        Place(ui.coinsPanel.get(), {1, 1}, {-64, -37});
        Place(ui.miniMapBtn.get(), {1, 1}, {-66, -150});
        Place(ui.honkButton.get(), {0, 1}, {70, -150});
        Place(ui.headlightToggle.get(), {0, 1}, rain ? glm::vec2{70, -250} : glm::vec2{192, -150});
        Place(ui.camButton2.get(), {1, 0.5f}, {-66, 41});
        Place(ui.wiperBtn.get(), {1, 1}, manual ? glm::vec2{-166, -250} : glm::vec2{-66, -250});
        if (ui.imageManualDrive) PlaceX(ui.imageManualDrive->GetComponent<km::RectTransform>(), {1, 0.5f}, -50);
    }
}

// PlaceForHand writes these two pedals as well, so with tilt steering this has to run after it.
// The two corner positions are the same for both hands; only the pedals swap between them.
void PlaceTiltPedals(UIManager& ui, bool right) {
    if (right) {
        Place(ui.brakes.get(), {1, 0}, {-58.8f, 91.5f});
        Place(ui.acc.get(), {0, 0}, {67, 79.6f});
    } else {
        Place(ui.acc.get(), {1, 0}, {-58.8f, 91.5f});
        Place(ui.brakes.get(), {0, 0}, {67, 79.6f});
    }
}

}  // namespace controllayout
