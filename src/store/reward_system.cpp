/*
 * Decides whether the free gift can be taken by comparing a stored gift time with the clock.
 * ResetTimer writes that time as text with its UTC offset; CheckifRewardsAvailable parses it back
 * and caches the verdict in rewardAvailable_, which isRewardAvailable combines with a saved
 * by-video flag. The cached verdict does not change as time passes, so a caller that needs a
 * current answer must run the check first.
 */
#include "store/reward_system.hpp"

#include <cmath>
#include <cstdio>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "state/setting.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/vrel_ad_helper.hpp"

KM_COMPONENT(RewardSystem) {
    t.Method("CheckifRewardsAvailable", &RewardSystem::CheckifRewardsAvailable);
    t.Method("ResetTimer", &RewardSystem::ResetTimer);
}

namespace {
const Setting<std::string> kLastRewardTime{.key = RewardSystem::LAST_REWARD_TIME};
const Setting<bool> kByVideo{.key = "isRewardAvailablebyVideo"};

// The device's offset from UTC now, in ticks.
int64_t LocalOffsetTicks() {
    // One instant serves both conversions; two readings would add the time between them to the
    // offset.
    auto instant = DeviceClock::Now();
    return DateTime::LocalAt(instant).ticks - UtcTicks(instant);
}
double IntervalSeconds() { return double(VrelGameConstants::RewardInterval.get()) * 3600.0; }
}  // namespace

RewardSystem& RewardSystem::Ensure() {
    // The last line dereferences instance, so it relies on the claim in Awake having been made by
    // the time AddComponent returns.
    if (auto* r = instance.get()) return *r;
    km::CreateObject("RewardSystem")->AddComponent<RewardSystem>();
    return *instance.get();
}

void RewardSystem::Awake() {
    if (!km::ClaimSingleton(this, instance)) return;
    // The network clock, else the device clock, is always there to judge by.
    isInitialized = true;
}

void RewardSystem::Start() {
    if (instance.get() == this) CheckifRewardsAvailable();
}

void RewardSystem::OnDestroy() {
    // Only the holder clears the reference, so destroying a duplicate leaves the live one in
    // place.
    if (instance.get() == this) instance.reset();
}

DateTime RewardSystem::now() const { return VrelAdHelper::ClockNow(); }

std::string RewardSystem::ToRoundTrip(const DateTime& local) {
    int64_t offset = LocalOffsetTicks();
    // An offset of -5:30 gives -330 minutes; the sign is taken out first, so the division and
    // remainder print 05 and 30.
    int64_t minutes = offset / (60 * DateTime::kTicksPerSecond);
    char sign = minutes < 0 ? '-' : '+';
    if (minutes < 0) minutes = -minutes;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02lld:%02lld", local.Year(), local.Month(),
                  local.Day(), local.Hour(), local.Minute(), local.Second(),
                  (long long)(local.ticks % DateTime::kTicksPerSecond), sign, (long long)(minutes / 60),
                  (long long)(minutes % 60));
    return buf;
}

std::optional<DateTime> RewardSystem::FromRoundTrip(const std::string& s) {
    int y, mo, d, h, mi, sec, oh, om;
    long long frac;
    char sign;
    int used = 0;
    // The text must be 33 characters and %n must report all 33 consumed, so short fields and
    // trailing text are refused; %n is not counted among the ten conversions.
    if (s.size() != 33 ||
        std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%7lld%c%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &frac, &sign, &oh,
                    &om, &used) != 10 ||
        used != 33 || (sign != '+' && sign != '-'))
        return std::nullopt;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59 || oh > 14 || om > 59)
        return std::nullopt;
    // The stored local time in its own offset, moved into the device's offset now.
    DateTime stored = DateTime::FromParts(y, mo, d, h, mi, sec);
    stored.ticks += frac;
    int64_t storedOffset = (int64_t(oh) * 60 + om) * 60 * DateTime::kTicksPerSecond * (sign == '-' ? -1 : 1);
    // A time stored as 10:00 at +02:00 and read at +05:00 gains three hours and becomes 13:00, so
    // it can be compared with the local now().
    stored.ticks += LocalOffsetTicks() - storedOffset;
    return stored;
}

void RewardSystem::CheckifRewardsAvailable() {
    std::string text = kLastRewardTime.get();
    if (text.empty()) {
        rewardAvailable_ = true;
        return;
    }
    auto last = FromRoundTrip(text);
    if (!last) {
        km::Log::Warning("The last free-gift time is unreadable; the gift counts as available");
        rewardAvailable_ = true;
        return;
    }
    double elapsed = now().SecondsSince(*last);
    hours = float(elapsed / 3600.0);
    // A clock set back before the last gift does not open the next one.
    rewardAvailable_ = elapsed >= 0 && elapsed >= IntervalSeconds();
}

double RewardSystem::GetRemainingTime() {
    std::string text = kLastRewardTime.get();
    auto last = text.empty() ? std::nullopt : FromRoundTrip(text);
    if (!last) return IntervalSeconds();
    return IntervalSeconds() - now().SecondsSince(*last);
}

bool RewardSystem::isRewardAvailable() const { return isRewardAvailablebyVideo() || rewardAvailable_; }
bool RewardSystem::isRewardAvailablebyVideo() { return kByVideo.get(); }
void RewardSystem::setRewardAvailablebyVideo(bool v) { kByVideo = v; }

void RewardSystem::ResetTimer() {
    // rewardAvailable_ keeps its old value here; the next CheckifRewardsAvailable works it out
    // from the new time.
    kLastRewardTime = ToRoundTrip(now());
    setRewardAvailablebyVideo(false);
}

void RewardSystem::StopUpdateTimer() { km::Log::Info("REWARD SYSTEM --> Stopping update time now"); }
