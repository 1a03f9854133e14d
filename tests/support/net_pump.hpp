#pragma once
// Helpers of the network tests: a scratch folder per test, and a pump that drives the HTTP client
// and the main-thread queue until a condition holds. Network tests cannot avoid real time; the
// limit only keeps a broken test from hanging.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/main_thread.hpp"
#include "engine/net/http.hpp"
#include "support/scratch_dir.hpp"

namespace km::test {

template <class Pred>
// The limit only catches a hang; it is far above any answer on a loaded machine.
bool PumpUntil(Pred done, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Http::Poll(5);
        MainThread::Drain();
    }
    return true;
}

}  // namespace km::test
