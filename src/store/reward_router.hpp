#pragma once
// The reward router: one pending rewarded-video request at a time, tied to the showing of its
// video, so each reward pays the request that showed it, once. A new request replaces the
// pending one; a request that shows nothing, or whose video closes without reward, is cleared
// (its reward flags with it); a reward that arrives after the close still pays its own request.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/ref.hpp"
#include "store/vrel_ad_helper.hpp"

struct RewardRouter {
    static void AskByCallback(std::function<void(bool)> cb, const std::string& placement, const km::Tracked* owner);
    static void AskByEvent(const std::string& placement);
    static void AskByFlag(const std::string& placement);

    // Events of the service for one showing. OnRewarded: false for a stale showing (nothing paid).
    static bool OnRewarded(uint64_t show);
    static void OnClosed(uint64_t show, bool rewarded);
    static void OnShowFailed(uint64_t show);

    static std::optional<VrelAdHelper::RequestInfo> Pending();
    static void Reset();

    // The close of the interstitial the free-drive ad break marked (in the run's session) is the
    // ad break's (true), after which the mark is cleared and the break's clock starts again.
    static bool FreeDriveBreakClosed();
};
