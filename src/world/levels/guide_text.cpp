// The instructor's opening line of a generated level, written from its steps in the player's
// language: a few clauses in driving order (the first turns, the rules met), then the end
// ("then follow the arrow and park in the marked bay before the time runs out"). Each clause is a
// whole phrase of the string tables, so every language words it its own way.
#include "world/levels/guide_text.hpp"

#include <algorithm>
#include <string>

#include "platform/ui/localization.hpp"

namespace world {

namespace {

std::string Piece(std::string_view language, const std::string& key) {
    std::string text;
    if (km::Localization::TryGet(language, key, text) || km::Localization::TryGet(km::Localization::kDefaultLanguage, key, text))
        return text;
    return key;
}

std::string Ordinal(std::string_view language, int n) { return Piece(language, "Guide.Ordinal." + std::to_string(std::clamp(n, 1, 5))); }

std::string Clause(std::string_view language, const GuideStep& s) {
    auto at = [&](const char* next, const char* later) {
        return s.value <= 1 ? Piece(language, next) : km::Localization::Format(Piece(language, later), {Ordinal(language, s.value)});
    };
    switch (s.kind) {
    case GuideStep::Ahead: return Piece(language, "Guide.Ahead");
    case GuideStep::Aisle: return Piece(language, s.value > 1 ? "Guide.Aisle.Round" : "Guide.Aisle.Next");
    case GuideStep::TurnLeft: return at("Guide.Turn.Left.Next", "Guide.Turn.Left.At");
    case GuideStep::TurnRight: return at("Guide.Turn.Right.Next", "Guide.Turn.Right.At");
    case GuideStep::Roundabout: return km::Localization::Format(Piece(language, "Guide.Roundabout"), {Ordinal(language, s.value)});
    case GuideStep::Stop: return Piece(language, "Guide.Stop");
    case GuideStep::GiveWay: return Piece(language, "Guide.GiveWay");
    case GuideStep::Lights: return Piece(language, "Guide.Lights");
    case GuideStep::SpeedLimit: return Piece(language, "Guide.Limit");
    case GuideStep::MinSpeed: return Piece(language, "Guide.MinSpeed");
    case GuideStep::Indicate: return Piece(language, "Guide.Indicate");
    case GuideStep::Headlights: return Piece(language, "Guide.Headlights");
    case GuideStep::Wipers: return Piece(language, "Guide.Wipers");
    case GuideStep::Park: return Piece(language, "Guide.Park");
    case GuideStep::ParkBay: return Piece(language, "Guide.Park.Bay");
    case GuideStep::ParkReverse: return Piece(language, "Guide.Park.Reverse");
    case GuideStep::ParkBetween: return Piece(language, "Guide.Park.Between");
    case GuideStep::ParkTwice: return Piece(language, "Guide.Park.Twice");
    case GuideStep::Clock: return {};
    }
    return {};
}

bool IsEnd(GuideStep::Kind k) {
    return k == GuideStep::Park || k == GuideStep::ParkBay || k == GuideStep::ParkReverse || k == GuideStep::ParkBetween ||
           k == GuideStep::ParkTwice;
}

}  // namespace

std::string GuideText(const std::vector<GuideStep>& steps, std::string_view language) {
    constexpr size_t kClauses = 3;   // more would not fit the notice
    std::vector<std::string> clauses;
    std::string end;
    bool clock = false, follow = false;
    for (const GuideStep& s : steps) {
        if (s.kind == GuideStep::Clock) clock = true;
        else if (IsEnd(s.kind)) end = Clause(language, s), follow = follow || s.value > 0;
        else if (clauses.size() < kClauses) clauses.push_back(Clause(language, s));
        else if (s.kind == GuideStep::TurnLeft || s.kind == GuideStep::TurnRight || s.kind == GuideStep::Roundabout) follow = true;
    }
    if (end.empty()) end = Piece(language, "Guide.Park");
    if (follow) end = km::Localization::Format(Piece(language, "Guide.FollowThen"), {end});
    if (clock) end = km::Localization::Format(Piece(language, "Guide.WithClock"), {end});
    std::string line = end;
    if (!clauses.empty()) {
        std::string first = clauses.front();
        for (size_t i = 1; i < clauses.size(); ++i) first += Piece(language, "Guide.Comma") + clauses[i];
        line = km::Localization::Format(Piece(language, "Guide.Then"), {first, end});
    }
    line = km::Localization::Format(Piece(language, "Guide.Sentence"), {line});
    // A sentence starts with a capital where the script has them.
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
    return line;
}

}  // namespace world
