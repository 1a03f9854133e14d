/*
 * Registers UiProbe's handlers under string names, so that controls in the loaded fixture screen
 * can call them.
 */
#include "ui_test_support.hpp"

namespace kmtest {
KM_COMPONENT(UiProbe) {
    t.Method("Count", &UiProbe::Count);
    t.Method("Toggled", &UiProbe::Toggled);
    t.Method("Volume", &UiProbe::Volume);
    t.Method("Mode", &UiProbe::Mode);
    t.Method("Language", &UiProbe::Language);
    t.Method("Named", &UiProbe::Named);
}
}  // namespace kmtest
