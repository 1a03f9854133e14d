// The headless driver's verbs for adverts: choose the service, script what its next adverts do,
// switch the connection, press an advert's Close and check the facade's state.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/script_verbs.hpp"
#include "engine/core/time.hpp"
#include "engine/net/http.hpp"
#include "state/date_time.hpp"
#include "state/game_session.hpp"
#include "store/house_ad_service.hpp"
#include "store/scripted_ad_service.hpp"
#include "store/store_analytics.hpp"
#include "store/vrel_ad_helper.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace {
int gBalanceEvents = 0;
using km::VerbResult;
using Args = std::vector<std::string>;

// Null when the current provider is not a timed one. The cast is made afresh on each call because
// the provider verb can swap the service in mid-script.
TimedAdService* Timed() { return dynamic_cast<TimedAdService*>(&VrelAdHelper::Provider()); }

// The comma operator sets out and then returns true. For another word out is left untouched, so
// callers must check the result before reading it.
bool OnOff(const std::string& s, bool& out) {
    if (s == "on" || s == "true") return out = true, true;
    if (s == "off" || s == "false") return out = false, true;
    return false;
}

// Equality is exact, which suits the flags and counts measured here; for the timer an ordering
// operator is the better choice. An unknown operator compares as false, so the step fails.
bool Compare(double seen, const std::string& op, double want) {
    if (op == "==") return seen == want;
    if (op == "!=") return seen != want;
    if (op == "<") return seen < want;
    if (op == "<=") return seen <= want;
    if (op == ">") return seen > want;
    if (op == ">=") return seen >= want;
    return false;
}

// A number for each thing a script can check.
bool Measure(const std::string& what, double& out, std::string& why) {
    // May be null, in which case both showing measures read 0 and the others still work.
    TimedAdService* t = Timed();
    auto pending = VrelAdHelper::PendingRequest();
    // Flags turn into 0 or 1 on assignment, so one numeric comparison serves flags, counts and the
    // timer. The event: form drops its 6-character prefix, and "event:open_store" asks for the
    // count of open_store.
    if (what == "sdk") out = VrelAdHelper::isAdsSdkInitilised;
    else if (what == "banner-created") out = VrelAdHelper::isBannerAdCreated;
    else if (what == "banner-shown") out = VrelAdHelper::Provider().BannerShowing();
    else if (what == "interstitial-showing") out = t && t->showing() == TimedAdService::Showing::Interstitial;
    else if (what == "rewarded-showing") out = t && t->showing() == TimedAdService::Showing::Rewarded;
    else if (what == "interstitial-loaded") out = VrelGameConstants::isInterstitialLoaded;
    else if (what == "interstitial-requested") out = VrelGameConstants::isInterstitialRequested;
    else if (what == "timer") out = VrelAdHelper::interstitialTimer;
    else if (what == "rewards-paid") out = GameSession::Current().rewardsPaid;
    else if (what == "pending") out = pending.has_value();
    else if (what == "balance-events") out = gBalanceEvents;
    else if (what.rfind("event:", 0) == 0) out = StoreAnalytics::Count(what.substr(6));
    else {
        why = "unknown measure " + what;
        return false;
    }
    return true;
}

// Handles the steps that work with any service first, then those that need a timed one. Each
// branch also checks the number of arguments, so a known verb with the wrong count falls through
// to the failure at the end.
VerbResult Ads(const Args& a) {
    // Counted from the first ads step of a script on.
    static const bool counting = [] {
        // The static initialiser runs once, on the first ads step. Adding the listener on each
        // step would count one balance change several times.
        ScoreManager::OnCoinBalanceUpdate.Add([] { ++gBalanceEvents; });
        return true;
    }();
    (void)counting;
    if (a.empty()) return VerbResult::Fail("usage: ads provider|rewarded|fill|showfail|seconds|offline|close|init|expect ...");
    const std::string& v = a[0];
    if (v == "provider" && a.size() == 2) {
        if (a[1] == "scripted") VrelAdHelper::SetProvider(std::make_unique<ScriptedAdService>());
        else if (a[1] == "house") VrelAdHelper::SetProvider(MakeHouseAdService());
        else return VerbResult::Fail("no advertising service " + a[1]);
        return VerbResult::Ok();
    }
    if (v == "offline" && a.size() == 2) {
        bool on;
        if (!OnOff(a[1], on)) return VerbResult::Fail("ads offline on|off");
        // Off removes the override instead of forcing a connection, so the real reachability
        // applies again.
        km::Http::SetReachabilityOverride(on ? std::optional(km::Reachability::NotReachable) : std::nullopt);
        return VerbResult::Ok();
    }
    if (v == "init") {
        VrelAdHelper::Instance().InitAdNetwork();
        return VerbResult::Ok();
    }
    if (v == "expect" && a.size() == 4) {
        double seen = 0;
        std::string why;
        if (!Measure(a[1], seen, why)) return VerbResult::Fail(why);
        // std::atof gives 0 for text that is no number, so the words true and false are replaced
        // by 1 and 0 below. "ads expect pending == true" therefore compares the flag with 1.
        double want = std::atof(a[3].c_str());
        if (a[3] == "true") want = 1;
        if (a[3] == "false") want = 0;
        if (!Compare(seen, a[2], want))
            return VerbResult::Fail("ads " + a[1] + " " + a[2] + " " + a[3] + ", seen " + std::to_string(seen));
        return VerbResult::Ok();
    }
    // From here on the steps change a timed service's settings or state, so another provider ends
    // the script step with a failure.
    TimedAdService* t = Timed();
    if (!t) return VerbResult::Fail("the advertising service takes no script");
    if (v == "close") {
        // Closing a rewarded advert before its full length ends it without a reward, even if its
        // queued outcome was reward.
        t->CloseByPlayer();
        return VerbResult::Ok();
    }
    if (v == "rewarded" && (a.size() == 2 || a.size() == 3)) {
        RewardedOutcome o;
        if (a[1] == "reward") o = RewardedOutcome::Reward;
        else if (a[1] == "rewardafterclose") o = RewardedOutcome::RewardAfterClose;
        else if (a[1] == "noreward") o = RewardedOutcome::NoReward;
        else if (a[1] == "fail") o = RewardedOutcome::ShowFailed;
        else return VerbResult::Fail("ads rewarded reward|rewardafterclose|noreward|fail [SECONDS]");
        // A negative length stands for the service's rewardedSeconds, which ShowRewardedVideo
        // looks up when the video starts. Outcomes queue up, and each show request made while no
        // advert is up uses one.
        t->QueueRewarded(o, a.size() == 3 ? float(std::atof(a[2].c_str())) : -1.f);
        return VerbResult::Ok();
    }
    if (v == "fill" && a.size() == 3) {
        bool on;
        if (!OnOff(a[2], on)) return VerbResult::Fail("ads fill banner|interstitial|rewarded on|off");
        // Banner and interstitial fill are read when a load is scheduled, so a change affects the
        // next load and not one already under way.
        if (a[1] == "banner") t->settings.bannerFill = on;
        else if (a[1] == "interstitial") t->settings.interstitialFill = on;
        else if (a[1] == "rewarded") t->settings.rewardedFill = on;
        else return VerbResult::Fail("ads fill banner|interstitial|rewarded on|off");
        return VerbResult::Ok();
    }
    if (v == "showfail" && a.size() == 2) {
        bool on;
        if (!OnOff(a[1], on)) return VerbResult::Fail("ads showfail on|off");
        // Stays in force for each interstitial until it is switched off, unlike the queued
        // rewarded outcomes.
        t->settings.interstitialShowFails = on;
        return VerbResult::Ok();
    }
    if (v == "seconds" && a.size() == 3) {
        // An advert on screen keeps the length it started with, and a load keeps its due time; the
        // new value counts from the next one.
        float s = float(std::atof(a[2].c_str()));
        if (a[1] == "interstitial") t->settings.interstitialSeconds = s;
        else if (a[1] == "rewarded") t->settings.rewardedSeconds = s;
        else if (a[1] == "load") t->settings.loadSeconds = s;
        else return VerbResult::Fail("ads seconds interstitial|rewarded|load S");
        return VerbResult::Ok();
    }
    return VerbResult::Fail("unknown ads step");
}

// The device clock on the simulated clock: a set time plus the simulated seconds since it was set.
VerbResult DeviceClockVerb(const Args& a) {
    using namespace std::chrono;
    // Static because the clock function captures nothing and reads both values on each call. A
    // later set or shift thus takes effect without installing the function again.
    static system_clock::time_point base;
    static double since = 0;
    auto follow = [] {
        DeviceClock::source = [] {
            // If the clock was set to 10:00:00 when the simulated time was 40, it gives 10:00:05.5
            // at 45.5.
            return base + duration_cast<system_clock::duration>(duration<double>(km::Time::realtimeSinceStartup() - since));
        };
    };
    if (a.size() == 2 && a[0] == "set") {
        int y, mo, d, h, mi, sec;
        // All six fields must be read, so a date without a time is refused and the clock stays as
        // it was.
        if (std::sscanf(a[1].c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) != 6)
            return VerbResult::Fail("deviceclock set \"YYYY-MM-DD HH:MM:SS\" (UTC)");
        base = sys_days{year{y} / month{unsigned(mo)} / day{unsigned(d)}} + hours{h} + minutes{mi} + seconds{sec};
        // Taken together with base: the two form one reference point, and changing one alone would
        // make the clock jump.
        since = km::Time::realtimeSinceStartup();
        follow();
        return VerbResult::Ok();
    }
    if (a.size() == 2 && a[0] == "shift") {
        if (!DeviceClock::source) return VerbResult::Fail("deviceclock shift needs deviceclock set first");
        // Moves the reference time and leaves the simulated clock alone, so cooldowns can pass
        // without ticking through them. A negative number goes back.
        base += duration_cast<system_clock::duration>(duration<double>(std::atof(a[1].c_str())));
        return VerbResult::Ok();
    }
    return VerbResult::Fail("deviceclock set \"YYYY-MM-DD HH:MM:SS\" | shift SECONDS");
}

bool Register() {
    km::ScriptVerbs::Register("deviceclock", "deviceclock set \"YYYY-MM-DD HH:MM:SS\" | shift SECONDS", DeviceClockVerb);
    km::ScriptVerbs::Register("ads", "ads provider|rewarded|fill|showfail|seconds|offline|close|init|expect ...", Ads);
    return true;
}
// Its initialiser does the registering before the script runs; nothing reads the value, hence the
// attribute.
[[maybe_unused]] const bool registered = Register();
}  // namespace
