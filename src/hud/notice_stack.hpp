#pragma once
// The notices that may stay up while the car drives (the start notice, the instructor banner, the
// reward notice and the weather chapter's friends' card) share one slot, low in the middle over
// the speed: the top of the view, where the guide, spot and compass arrows turn, and the road
// ahead stay clear. The ones that show at once stand one above the other, in a fixed order.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; }

class NoticeStack : public km::Component {
public:
    // Notices that keep a place of their own in the slot (the friends' card, which its animation
    // slides in from below the screen): the others stand above them while they show.
    std::vector<km::Ref<km::Object>> under;
    // The notices placed by the stack, from the lowest up; each is anchored and pivoted at its
    // foot, so its anchored y is where it starts.
    std::vector<km::Ref<km::Object>> notices;
    float foot = 124;   ///< canvas units from the safe area's foot: above the speed and the distance
    float gap = 12;     ///< canvas units between two notices

    void Awake() override;
    void LateUpdate() override;
    // Places the notices as they show now.
    void Place();
    // Places them at once when one has just been shown, before its frame ends (nothing without
    // an interface).
    static void PlaceShown();

private:
    static inline km::Ref<NoticeStack> shown_;   // the running interface's stack
};
