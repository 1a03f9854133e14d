#pragma once
// The daily-rewards overlay, scene "DailyReward" (added over the home, store and end screens):
// thirty days of prizes, one claim per calendar day on the game's network clock (the device clock
// until that answers), paid through the wallet. A claim raises `interimScreenCameraEvent`; the
// screen tells the game state every frame whether it is shown (`DailyRewardOpen`), and whether a
// prize waits (`isRewardAvailable`).
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "state/date_time.hpp"
#include "state/setting.hpp"

namespace km {
class Object;
class UiText;
}  // namespace km

class DailyRewardsInterface : public km::Component {
public:
    static inline km::Ref<DailyRewardsInterface> instance;
    // Raised when a day's prize is claimed (the end screens restart their cameras on it).
    static inline km::Event<> interimScreenCameraEvent;

    static constexpr int kDays = 30;
    // Days claimed so far (0 .. kDays); the entries hide once it passes kDays.
    static inline const Setting<int> currentDay{.key = "currentDay", .def = 0};
    // The calendar day of the last claim, "yyyy-MM-dd" on the game's clock; empty before the first.
    static inline const Setting<std::string> lastClaimDay{.key = "DailyRewardLastClaimDay"};

    km::Ref<km::Object> canvas;   // the shown part (below the component's object), shown and hidden

    // The coins of a day's prize (day 1 .. kDays).
    static int PrizeFor(int day);
    // A prize waits: fewer than kDays claimed, and no claim yet on `today` (a stored day ahead of
    // today, a clock set back, waits for that day to pass).
    static bool Available(const DateTime& today);
    static std::string DayText(const DateTime& t);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void Claim();
    void Close();
    void Show();

private:
    void Build();
    void Refresh();
    std::vector<km::Ref<km::Object>> dayTiles_;
    km::Ref<km::UiText> status_;
    km::Ref<km::Object> claimButton_;
};
