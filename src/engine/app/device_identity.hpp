#pragma once
// The device's unique identifier: a random per-installation identifier made once and kept in the
// data folder (never a hardware identifier). Never written to the log.
#include <string>

struct DeviceIdentity {
    static std::string UniqueIdentifier();
};
