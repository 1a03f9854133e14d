// The instructor's opening line of a generated level, written from its steps in the player's
// language: the clauses in driving order (the turns, the rules met) as many as the notice holds, then the end
// ("then follow the arrow and park in the marked bay before the time runs out"). Each clause is a
// whole phrase of the string tables, so every language words it its own way.
#include "world/levels/guide_text.hpp"

#include <algorithm>
#include <string>

#include "engine/ui/localization.hpp"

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

size_t Letters(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool IsTurn(GuideStep::Kind k) { return k == GuideStep::TurnLeft || k == GuideStep::TurnRight || k == GuideStep::Roundabout; }

}  // namespace

std::string GuideText(const std::vector<GuideStep>& steps, std::string_view language) {
    // The line must fit the instructor's notice in three lines on every screen: past this many
    // letters, turns go first (the arrow shows them), then the last rules.
    constexpr size_t kMaxLetters = 120;
    std::vector<GuideStep> clauses;
    std::string end;
    bool clock = false, follow = false;
    for (const GuideStep& s : steps) {
        if (s.kind == GuideStep::Clock) clock = true;
        else if (IsEnd(s.kind)) end = Clause(language, s), follow = follow || s.value > 0;
        else clauses.push_back(s);
    }
    if (end.empty()) end = Piece(language, "Guide.Park");
    auto write = [&](const std::vector<GuideStep>& kept, bool arrow) {
        std::string last = end;
        if (arrow) last = km::Localization::Format(Piece(language, "Guide.FollowThen"), {last});
        if (clock) last = km::Localization::Format(Piece(language, "Guide.WithClock"), {last});
        std::string line = last;
        if (!kept.empty()) {
            std::string first = Clause(language, kept.front());
            for (size_t i = 1; i < kept.size(); ++i) first += Piece(language, "Guide.Comma") + Clause(language, kept[i]);
            line = km::Localization::Format(Piece(language, "Guide.Then"), {first, last});
        }
        line = km::Localization::Format(Piece(language, "Guide.Sentence"), {line});
        // A sentence starts with a capital where the script has them.
        if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
        return line;
    };
    std::string line = write(clauses, follow);
    while (Letters(line) > kMaxLetters && !clauses.empty()) {
        auto turn = std::find_if(clauses.rbegin(), clauses.rend(), [](const GuideStep& s) { return IsTurn(s.kind); });
        if (turn != clauses.rend()) {
            clauses.erase(std::next(turn).base());
            follow = true;
        } else {
            clauses.pop_back();
        }
        line = write(clauses, follow);
    }
    return line;
}

}  // namespace world
