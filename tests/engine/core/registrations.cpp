/*
 * Registers the fixture components, with the fields that scene files set and the methods that
 * messages and delayed calls name.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace kmtest {
KM_COMPONENT(Recorder) {
    t.Field("label", &Recorder::label);
    t.Field("speed", &Recorder::speed);
    t.Field("ratio", &Recorder::ratio);
    t.Field("target", &Recorder::target);
    t.Method("Ping", &Recorder::Ping);
    t.Method("Add", &Recorder::Add);
}
KM_COMPONENT(Listed) {}
}  // namespace kmtest
