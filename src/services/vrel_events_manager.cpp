/*
 * Turns game happenings into named analytics events. Fixed sets of parameters go out in one
 * LogEvent call; sets with optional parts are built through Pending, whose Send has to come last
 * because it completes the event. Chapter, level, car and coin balance are read from global state
 * at the moment of the call, so callers must fire before that state moves on. Completed unlocks
 * and tracked days also queue attribution names through AnalyticsHelper::Track.
 */
#include "services/vrel_events_manager.hpp"

#include <array>
#include <exception>
#include <utility>

#include "content/car_dynamic_data.hpp"
#include "engine/core/log.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace {

std::string ChapterWord() { return AnalyticsHelper::ToChapternameString(VrelGameConstants::ChapterName()); }
std::string LevelText() { return VrelGameConstants::lastPlayedLevel; }
// Wrapped in std::string so that the text itself is compared, whatever string type GameMode has.
bool InFreeDrive() { return std::string(VrelGameConstants::GameMode) == "FreeDrive"; }

// One event assembled through the accumulator, a parameter at a time.
struct Pending {
    // Only the event's name is kept here. The parameters go straight to AnalyticsHelper, so a
    // Pending dropped without Send leaves them there with the event never completed.
    std::string event;
    void Add(const std::string& name, const std::string& value) { AnalyticsHelper::LogPendingEvent(event, name, value); }
    void Add(const std::string& name, std::int64_t value) { AnalyticsHelper::LogPendingEvent(event, name, value); }
    void AddIf(const std::string& name, const std::string& value) {
        if (!value.empty()) Add(name, value);
    }
    void AddIf(const std::string& name, std::int64_t value) {
        // Negative numbers are left out as well as 0. Where 0 has to be reported, use Add.
        if (value > 0) Add(name, value);
    }
    void Send(const std::string& name, const std::string& value) {
        // The final true marks the last parameter. There is no check for an empty value, so the
        // event is completed even when this value is "".
        AnalyticsHelper::LogPendingEvent(event, name, value, true);
    }
};

// The item part both detailed unlock events begin with.
void AddOpening(Pending& p, const UnlockDetails& d) {
    // The item type is sent even when empty; the other fields appear only when they have a text.
    p.Add("item_type", d.itemType);
    p.AddIf("source", d.source);
    p.AddIf("item_category", d.itemCategory);
    p.AddIf("item_name", d.itemName);
    p.AddIf("item_no", d.itemNo);
    p.AddIf("type", d.type);
    p.AddIf("currency_type", d.currencyType);
}

void AddSpent(Pending& p, const UnlockDetails& d) {
    // Both a kind and an amount are needed. COINS with "500" adds coins_spent=500, while VIDEO has
    // no amount parameter and falls through to the default.
    if (d.spentType == CurruncySpentTypeForEvents::NONE || d.amountSpent.empty()) return;
    switch (d.spentType) {
        case CurruncySpentTypeForEvents::KEY: p.Add("key_spent", d.amountSpent); break;
        case CurruncySpentTypeForEvents::BLUEPRINTS: p.Add("blueprint_spent", d.amountSpent); break;
        case CurruncySpentTypeForEvents::COINS: p.Add("coins_spent", d.amountSpent); break;
        default: break;
    }
}

std::string FinishWord(CarPaintFinish::Type f) {
    switch (f) {
        case CarPaintFinish::Type::METALLIC: return "metallic";
        case CarPaintFinish::Type::CHROME: return "chrome";
        case CarPaintFinish::Type::MATTE: return "matte";
        default: return "glossy";
    }
}

void AddOption(Pending& p, const UnlockDetails& d) {
    // An option without its number adds nothing, not even the tag.
    if (d.option == CustomiseOptionsForEvent::NONE || d.optionNo.empty()) return;
    std::string tag(EnumHelper::NameOf(d.tag));
    const char* kind = nullptr;
    switch (d.option) {
        // Colours alone also carry the paint finish, so they are sent here in full and return
        // before the shared naming below.
        case CustomiseOptionsForEvent::COLORS:
            p.Add("color_no", d.optionNo);
            p.Add("type_name", FinishWord(d.finish));
            p.Add("color_tag", tag);
            return;
        case CustomiseOptionsForEvent::DECALS: kind = "decal"; break;
        case CustomiseOptionsForEvent::RIMS: kind = "rims"; break;
        case CustomiseOptionsForEvent::SPOILERS: kind = "spoiler"; break;
        case CustomiseOptionsForEvent::NEONS: kind = "neon"; break;
        default: return;
    }
    // The parameter names are built from the kind: RIMS with number "3" gives rims_no=3 and then
    // rims_tag.
    p.Add(std::string(kind) + "_no", d.optionNo);
    p.Add(std::string(kind) + "_tag", tag);
}

// Ends both detailed unlock events. It must be the last step, since anything added after Send
// would no longer belong to this event.
void SendClosing(Pending& p, const std::string& action) {
    p.AddIf("action", action);
    p.Add("level", LevelText());
    p.Send("content_name", ChapterWord());
}

// Call it only for an unlock that took place; the attempt events leave it out so that they don't
// count as unlocks.
void QueueUnlockNames(const std::string& itemType, const std::string& action) {
    for (const auto& n : VrelEventsManager::UnlockAttributionNames(itemType, action)) AnalyticsHelper::Track(n);
}

void SendSummary(const std::string& event, const UnlockSummary& u) {
    Pending p{event};
    p.Add("content_name", ChapterWord());
    p.Add("level", LevelText());
    p.AddIf("type", u.unlockType);
    p.Add("item_type", u.itemType);
    p.Add("item_name", u.itemName);
    p.AddIf("popup", u.popupType);
    p.AddIf("item_no", u.itemNo);
    p.AddIf("item_category", u.itemCategory);
    p.AddIf("count", u.count);
    // The currency's name becomes part of the parameter: "coins" with "200" gives coins_spent=200.
    // Without an amount the currency is still reported, as currency_type=coins.
    if (!u.currency.empty() && !u.amountSpent.empty()) p.Add(u.currency + "_spent", u.amountSpent);
    else if (!u.currency.empty()) p.Add("currency_type", u.currency);
    p.AddIf("action", u.action);
    // The caller's label is the parameter name, so an empty one has to be skipped. With a label
    // set, the number is sent even if it is 0.
    if (!u.custLabel.empty()) p.Add(u.custLabel, u.custNo);
    // The source closes the event and is therefore sent even when empty, unlike the optional texts
    // above.
    p.Send("source", u.source);
}

std::string OptionWord(CustomiseOptions o) {
    switch (o) {
        case CustomiseOptions::COLORS: return "colors";
        case CustomiseOptions::DECALS: return "decals";
        case CustomiseOptions::RIMS: return "rims";
        case CustomiseOptions::SPOILERS: return "spoilers";
        case CustomiseOptions::NEONS: return "neons";
        case CustomiseOptions::POLICE_DECAL: return "police_decal";
        default: return "none";
    }
}

// The arguments alternate name and value, and callers may append further pairs. The car number is
// the index plus one, so index 4 is reported as 5.
AnalyticsArgs EndOfTestDrive() {
    std::string car = km::Prefs::GetString("CurrentCar", "");
    int carNo = VrelGameConstants::Last_Current_Index + 1;
    return {"chapter_name", ChapterWord(), "current_level_played", LevelText(), "closing_coin_balance",
            ScoreManager::GetCoinBalance(), "car_name", car, "car_no", carNo};
}

}  // namespace

std::vector<std::string> VrelEventsManager::UnlockAttributionNames(const std::string& itemType,
                                                                  const std::string& action) {
    // Each unlock yields at least this general name, and more specific ones follow it. A "car"
    // with action "video" gives unlock_item, car_unlock and car_unlocked_by_video; a colour gets a
    // second name only with "video".
    std::vector<std::string> out{"unlock_item"};
    if (itemType == "chapter") out.push_back("chapter_unlock");
    else if (itemType == "car") {
        out.push_back("car_unlock");
        if (action == "video") out.push_back("car_unlocked_by_video");
    } else if ((itemType == "color" || itemType == "colors") && action == "video") {
        out.push_back("color_unlock_by_video");
    }
    return out;
}

void VrelEventsManager::FireStartLevelTestDriveEventIfPossible() {
    const CarDynamicData* catalogue = CarDynamicData::carDynamicData.get();
    // Without a loaded catalogue the car can't be looked up, so no event is sent.
    if (!catalogue) return;
    std::string current = km::Prefs::GetString("CurrentCar", "");
    try {
        const auto& cars = catalogue->SortedDynamicCars;
        for (const auto& rec : cars) {
            // Empty slots are passed over. The first record with the current car's name settles
            // the matter, and both ways out below return without looking further.
            if (!rec || rec->_CarName != current) continue;
            // Three conditions must hold together: the record allows a test drive, the car isn't
            // unlocked, and its stored "_TDWatchAdC" number is below 1. When no number is stored,
            // the record's _TestDriveAdsValue stands in.
            bool onTestDrive = rec->_IsTestDrive && !VrelGameConstants::CarIsUnlocked.get(current) &&
                               km::Prefs::GetInt(current + "_TDWatchAdC", rec->_TestDriveAdsValue) < 1;
            if (!onTestDrive) return;
            AnalyticsArgs args = {"content_name", VrelGameConstants::ChapterName(), "level", LevelText(),
                                  "opening_coin_balance", ScoreManager::GetCoinBalance()};
            // A stored index outside the list leaves the category out rather than reading past it.
            int index = VrelGameConstants::CurrentCarIndex;
            if (index >= 0 && index < static_cast<int>(cars.size()) && cars[index])
                args.insert(args.end(), {"item_category", EnumHelper::NameOf(cars[index]->_CarType)});
            int carNo = VrelGameConstants::Last_Current_Index + 1;
            int sessions = VrelGameConstants::SessionCounter;
            args.insert(args.end(), {"item_name", current, "item_no", carNo, "source", TestDriveSource,
                                     "session_count", sessions});
            AnalyticsHelper::LogEvent("start_level_test_drive", args);
            // Free drive reports its end together with its start, because
            // FireEndLevelTestDriveEvent sends nothing in that mode. Changing one of the two
            // without the other would lose or double the end event.
            if (InFreeDrive()) AnalyticsHelper::LogEvent("end_level_test_drive", EndOfTestDrive());
            return;
        }
    } catch (const std::exception& e) {
        // An exception thrown while the event is built or sent is logged and stops here, so it
        // doesn't reach the caller.
        km::Log::Error(std::string("ex : ") + e.what());
    }
}

void VrelEventsManager::FireEndLevelTestDriveEvent(bool won) {
    // In free drive the end event has already gone out with the start.
    if (InFreeDrive()) return;
    auto args = EndOfTestDrive();
    args.insert(args.end(), {"end_reason", won ? "win" : "lose_by_health"});
    AnalyticsHelper::LogEvent("end_level_test_drive", args);
}

void VrelEventsManager::ResetCustomisation(const std::string& itemName, const std::string& type, int typeNo) {
    AnalyticsHelper::LogEvent("tap_clear", {"item_name", itemName, "type", type, "type_no", typeNo, "action", "tap"});
}

void VrelEventsManager::ResetAllCustomisation(const std::string& itemName) {
    AnalyticsHelper::LogEvent("tap_clear_all", {"item_name", itemName, "action", "tap"});
}

void VrelEventsManager::DisplayCustomisationPopup(const std::string& itemName, int itemNo,
                                                  const std::string& itemCategory, const std::string& itemType,
                                                  const std::string& currency, int price, const std::string& action,
                                                  const std::string& source) {
    // The currency forms a parameter name, so "coins" with price 300 is sent as count_coins=300.
    // The default argument covers only a source left out; the test for an empty one gives a passed
    // "" the same "catalog".
    AnalyticsHelper::LogEvent("display_customization_popup",
                              {"content_name", ChapterWord(), "level", LevelText(), "item_name", itemName,
                               "item_category", itemCategory, "item_no", itemNo, "type", itemType,
                               "count_" + currency, price, "source", source.empty() ? "catalog" : source,
                               "item_type", AnalyticsHelper::FormatForAnalytics(itemType), "action", action});
}

void VrelEventsManager::ScreenButtonTap(const std::string& buttonName, const std::string& source) {
    AnalyticsHelper::LogEvent("screen_button_tap", {"content_name", ChapterWord(), "level", LevelText(),
                                                    "button_name", buttonName, "source", source});
}

void VrelEventsManager::SelectCustomisation(const std::string& itemName, const std::string& itemCategory, int itemNo,
                                            CustomiseOptions option, int typeNo, bool locked,
                                            CarPaintFinish::Type) {
    AnalyticsHelper::LogEvent("select_customisation",
                              {"item_name", itemName, "item_category", itemCategory, "content_name", ChapterWord(),
                               "level", LevelText(), "item_no", itemNo, "item_type", OptionWord(option), "type_no",
                               typeNo, "action", "tap", "state", locked ? "locked" : "unlocked"});
}

void VrelEventsManager::DisplayNotEnoughPopupEvent(std::string_view currency, const std::string& type,
                                                   const std::string& action, const std::string& itemName,
                                                   int itemNo, const std::string& itemCategory,
                                                   const std::string& custLabel, int custNo,
                                                   const std::string& typeName) {
    // Maps the panel's name to the word used inside the "type" parameter. The views point at
    // string literals, so keeping them in a static table is sound.
    static const std::array<std::pair<std::string_view, std::string_view>, 4> words = {
        {{"OFFERS", "offers"}, {"COINS", "coins"}, {"KEYS", "keys"}, {"BLUEPRINTS", "bp"}}};
    std::string word;
    for (const auto& [name, w] : words)
        if (name == currency) word = w;
    Pending p{"display_not_enough_popup"};
    p.AddIf("item_category", itemCategory);
    p.AddIf("item_no", itemNo);
    if (!custLabel.empty()) p.Add(custLabel, custNo);
    p.Add("item_name", itemName);
    // For example, "BLUEPRINTS" with type "car" becomes "not_enough_bp_popup_car". The
    // untranslated panel name still goes out below as popup_type.
    p.Add("type", "not_enough_" + word + "_popup_" + type);
    // The level-end screen is asked first and wins if both are open. With neither open, no source
    // is sent.
    if (levelEnd && levelEnd->IsOpen()) p.Add("source", "levelend");
    else if (garage && garage->IsOpen()) p.Add("source", "catalog");
    p.AddIf("type_name", typeName);
    p.Add("popup_type", std::string(currency));
    p.Send("action", action);
}

// Shares its opening, spending, option and closing parts with UnlockItemDetailedEvent, but adds
// custItemNo and popup and queues no attribution names.
void VrelEventsManager::UnlockItemAttemptDetailedEvent(const UnlockDetails& d) {
    Pending p{"unlock_item_attempt"};
    AddOpening(p, d);
    p.AddIf("custItemNo", d.custItemNo);
    p.AddIf("count", d.count);
    p.AddIf("popup", d.popup);
    AddSpent(p, d);
    AddOption(p, d);
    SendClosing(p, d.action);
}

void VrelEventsManager::UnlockItemDetailedEvent(const UnlockDetails& d) {
    Pending p{"unlock_item"};
    AddOpening(p, d);
    p.AddIf("count", d.count);
    AddSpent(p, d);
    // What the unlock gave is separate from what it cost: COINS earned with 50 adds count_coins=50
    // beside any coins_spent. A kind without a counter, such as VIDEO, adds nothing.
    if (d.earnedType != CurruncySpentTypeForEvents::NONE && d.amountEarned > 0) {
        switch (d.earnedType) {
            case CurruncySpentTypeForEvents::KEY: p.Add("count_keys", d.amountEarned); break;
            case CurruncySpentTypeForEvents::BLUEPRINTS: p.Add("count_bps", d.amountEarned); break;
            case CurruncySpentTypeForEvents::COINS: p.Add("count_coins", d.amountEarned); break;
            default: break;
        }
    }
    AddOption(p, d);
    SendClosing(p, d.action);
    // Queued after the event is complete, from the same item type and action the event carried.
    QueueUnlockNames(d.itemType, d.action);
}

void VrelEventsManager::UnlockItemEvent(const UnlockSummary& u) {
    SendSummary("unlock_item", u);
    QueueUnlockNames(u.itemType, u.action);
}

void VrelEventsManager::UnlockItemAttemptEvent(const UnlockSummary& u) { SendSummary("unlock_item_attempt", u); }

void VrelEventsManager::SpendVirtualCurrency(const std::string& itemName, const std::string& currencyName, int amount,
                                             const std::string& currencySource, const std::string&, int contentNo,
                                             int itemNo) {
    Pending p{"spend_virtual_currency"};
    p.AddIf("content_no", contentNo);
    p.Add("item_name", itemName);
    p.AddIf("item_no", itemNo);
    // The currency's name is the prefix here too, so "coins" gives coins_source, left out when no
    // source is passed.
    p.AddIf(currencyName + "_source", currencySource);
    p.Add("virtual_currency_name", currencyName);
    p.Add("coins", std::int64_t{amount});
    p.Add("content_name", ChapterWord());
    p.Send("level", LevelText());
}

void VrelEventsManager::DaysTrack(int day) {
    static constexpr std::array<int, 9> days = {1, 2, 3, 7, 14, 21, 28, 45, 90};
    bool tracked = false;
    // Only exact days count: day 7 passes, while day 8 sends nothing and doesn't make up for a
    // missed day 7.
    for (int d : days) tracked = tracked || d == day;
    if (!tracked) return;
    std::string n = std::to_string(day);
    // This event has a single parameter, so one call with true both opens and completes it. Day 7
    // sends get_user_day_7 with action=day_7, then queues "day7". No note is kept here of days
    // already sent, so a repeated call goes through the same steps again.
    AnalyticsHelper::LogPendingEvent("get_user_day_" + n, "action", "day_" + n, true);
    AnalyticsHelper::Track("day" + n);
}
