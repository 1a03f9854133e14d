#pragma once
// A count that grows whenever an object becomes active in a loaded scene or a component joins an
// active object. A search over the scene that found nothing stays right until the count changes,
// so a per-frame lookup can keep its miss instead of walking every object again.
#include <cstdint>

namespace km {

uint64_t ObjectActivations();

}  // namespace km
