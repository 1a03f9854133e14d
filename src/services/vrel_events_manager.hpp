#pragma once
// Builders of the events that carry many parameters or that several screens send alike: the
// test-drive level start and end, the garage's customisation events, the screen-button tap, the
// not-enough-currency pop-up, unlocks and unlock attempts, spending and the day-retention events.
// "Array" builders go through AnalyticsHelper::LogEvent, "pending" ones through the accumulator.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "content/customisation_pricing.hpp"
#include "engine/core/port.hpp"

// How an item was paid for.
enum class CurruncySpentTypeForEvents : int32_t { NONE = 0, VIDEO = 1, KEY = 2, COINS = 3, BLUEPRINTS = 4 };
// Which customisation option an unlock concerns (numbered one by one, unlike CustomiseOptions).
enum class CustomiseOptionsForEvent : int32_t { NONE = 0, COLORS = 1, DECALS = 2, RIMS = 3, SPOILERS = 4, NEONS = 5 };

// The arguments of the detailed unlock events; texts left "" are not sent.
struct UnlockDetails {
    std::string itemType;
    std::string source, itemCategory, itemName, itemNo, type, count;
    std::string custItemNo, popup;   // the attempt only
    CurruncySpentTypeForEvents spentType = CurruncySpentTypeForEvents::NONE;
    std::string amountSpent;
    CustomiseOptionsForEvent option = CustomiseOptionsForEvent::NONE;
    std::string optionNo;
    std::string action;
    CustomOptionType tag = CustomOptionType::NONE;
    CarPaintFinish::Type finish = CarPaintFinish::Type::GLOSSY;
    std::string currencyType;
    CurruncySpentTypeForEvents earnedType = CurruncySpentTypeForEvents::NONE;   // the unlock only
    std::int64_t amountEarned = 0;                                              // the unlock only
};

// The arguments of the shorter unlock events; texts left "" and numbers of 0 are not sent.
struct UnlockSummary {
    std::string source, unlockType, itemType, itemName;
    std::string custLabel;
    std::int64_t custNo = 0, itemNo = 0;
    std::string itemCategory, popupType;
    std::int64_t count = 0;
    std::string currency, amountSpent, action;
};

// Asked of a screen an event may be sent from: whether it is open now. Unbound, it is closed.
struct ScreenOpen {
    virtual ~ScreenOpen() = default;
    virtual bool IsOpen() const = 0;
};

struct VrelEventsManager {
    // Source word of the next "start_level_test_drive" ("endscreen", "revive_popup").
    static inline std::string TestDriveSource;
    // The level-end screen binds `levelEnd` while it lives; the garage binds `garage` once.
    static inline km::Port<ScreenOpen> levelEnd;
    static inline km::Port<ScreenOpen> garage;

    static void FireStartLevelTestDriveEventIfPossible();
    static void FireEndLevelTestDriveEvent(bool won);
    static void ResetCustomisation(const std::string& itemName, const std::string& type, int typeNo);
    static void ResetAllCustomisation(const std::string& itemName);
    static void DisplayCustomisationPopup(const std::string& itemName, int itemNo, const std::string& itemCategory,
                                          const std::string& itemType, const std::string& currency, int price,
                                          const std::string& action, const std::string& source = "catalog");
    static void ScreenButtonTap(const std::string& buttonName, const std::string& source);
    static void SelectCustomisation(const std::string& itemName, const std::string& itemCategory, int itemNo,
                                    CustomiseOptions option, int typeNo, bool locked,
                                    CarPaintFinish::Type finish = CarPaintFinish::Type::GLOSSY);
    // `currency` is the store panel's member name: "OFFERS", "COINS", "KEYS", "BLUEPRINTS", "FREE".
    static void DisplayNotEnoughPopupEvent(std::string_view currency, const std::string& type,
                                           const std::string& action, const std::string& itemName, int itemNo = 0,
                                           const std::string& itemCategory = "", const std::string& custLabel = "",
                                           int custNo = 0, const std::string& typeName = "");
    static void UnlockItemAttemptDetailedEvent(const UnlockDetails& d);
    static void UnlockItemDetailedEvent(const UnlockDetails& d);
    static void UnlockItemEvent(const UnlockSummary& u);
    static void UnlockItemAttemptEvent(const UnlockSummary& u);
    static void SpendVirtualCurrency(const std::string& itemName, const std::string& currencyName, int amount,
                                     const std::string& currencySource = "", const std::string& contentName = "",
                                     int contentNo = 0, int itemNo = 0);
    // Days 1, 2, 3, 7, 14, 21, 28, 45 and 90 send "get_user_day_N" and queue "dayN".
    static void DaysTrack(int day);

    // The attribution names an unlock queues.
    static std::vector<std::string> UnlockAttributionNames(const std::string& itemType, const std::string& action);
};
