#pragma once
// The views of the car's in-level camera set.
enum class CarViews : int {
    DEFAULT = 0, REAR = 1, TOP = 2, BIRD = 3, ATTACHED = 4, INTERIOR = 5, BONET = 6, DEFAULT_NEAR = 7, REAR_NEAR = 8
};
const char* CarViewName(CarViews v);
