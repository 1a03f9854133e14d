/*
 * Registers AnimProbe's two handlers, so they can be called by name.
 */
#include "anim_test_support.hpp"

namespace kmtest {
KM_COMPONENT(AnimProbe) {
    t.Method("OnHalf", &AnimProbe::OnHalf);
    t.Method("OnEnd", &AnimProbe::OnEnd);
}
}  // namespace kmtest
