/*
 * Loads string tables per language from JSON, finds the text of a key, fills in numbered arguments
 * and puts right-to-left text into display order. The shared state sits in one function-local
 * State, which Init fills on first use from the i18n folder and the stored preference; LoadTable
 * reads a table when it is first asked for and keeps it until Reload. A lookup in Get tries the
 * current table and the composed texts, then the English table. SetLanguage updates the state, the
 * layout direction and the preference before it raises languageChanged, so listeners already read
 * the new language.
 */
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include <fribidi.h>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/utf8.hpp"

namespace km {

namespace {

struct Table {
    // Means that a read was attempted, not that it found any texts.
    bool loaded = false;
    bool rightToLeft = false;
    std::map<std::string, std::string, std::less<>> strings;
};

struct State {
    bool initialised = false;
    std::vector<std::string> languages;
    std::string current = Localization::kDefaultLanguage;
    // LoadTable hands out references into this map; std::map keeps them valid while other
    // languages are added, but the clear in Reload ends them.
    std::map<std::string, Table, std::less<>> tables;
    // Identifiers of the warnings already logged; Reload empties it, so a gap that remains is
    // logged again.
    std::set<std::string, std::less<>> warned;
    struct Composed {
        std::function<std::string(std::string_view)> text;
        bool overTable = false;
    };
    std::map<std::string, Composed, std::less<>> composed;
};

State& S() {
    static State s;
    return s;
}

void WarnOnce(const std::string& key, const std::string& message) {
    if (S().warned.insert(key).second) Log::Warning(message);
}

// Adds the "strings" of one table file; false when the file has none.
bool MergeStrings(Table& t, const std::string& path, const nlohmann::json& doc) {
    if (!doc.is_object() || !doc.contains("strings") || !doc["strings"].is_object()) {
        Log::Error("localisation: " + path + " has no \"strings\" object");
        return false;
    }
    for (auto& [k, v] : doc["strings"].items()) {
        // A later table replaces an earlier text for the same key; one bad value is logged and
        // skipped without losing the rest.
        if (v.is_string()) t.strings[k] = v.get<std::string>();
        else Log::Error("localisation: " + path + ": the text of '" + k + "' is not a string");
    }
    return true;
}

// A language is its main table i18n/<Language>.json plus the screen tables in i18n/<Language>/,
// merged in file-name order, so each screen ships its own texts beside the shared ones.
Table& LoadTable(std::string_view language) {
    State& s = S();
    Table& t = s.tables[std::string(language)];
    if (t.loaded) return t;
    // Marked before the early returns, so a missing or broken file leaves an empty table and is
    // not read again on every lookup.
    t.loaded = true;
    std::string lang(language);
    std::string path = "i18n/" + lang + ".json";
    nlohmann::json doc;
    if (!Paths::IsSafeFileName(lang + ".json") || !Resources::LoadJson(path, doc)) return t;
    if (!MergeStrings(t, path, doc)) return t;
    // Read only after MergeStrings succeeded, because value() needs a JSON object. The direction
    // comes from the main table alone; screen tables add only texts.
    t.rightToLeft = doc.value("rightToLeft", false);
    std::error_code ec;
    auto dir = Paths::Asset("i18n/" + lang);
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return t;
    std::vector<std::string> parts;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".json" && Paths::IsSafeFileName(e.path().filename().string()))
            parts.push_back(e.path().filename().string());
    // Directory order is unspecified, and sorting settles which file wins a shared key: of a.json
    // and b.json, the text in b.json stays.
    std::sort(parts.begin(), parts.end());
    for (auto& f : parts) {
        std::string part = "i18n/" + lang + "/" + f;
        nlohmann::json pdoc;
        if (Resources::LoadJson(part, pdoc)) MergeStrings(t, part, pdoc);
    }
    return t;
}

// "1234567.891" with group separators and the given decimals.
std::string Grouped(double v, int decimals) {
    char buf[64];
    // Formats the magnitude, so that a minus sign is not counted as a digit in the grouping below.
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 15), std::abs(v));
    std::string s = buf;
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot);
    std::string out;
    int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
        out += whole[i];
        // Looks at how many digits are still to come: in 1234567 a comma follows i = 0 and i = 3,
        // with 6 and 3 digits left, giving 1,234,567.
        if ((n - 1 - i) % 3 == 0 && i != n - 1) out += ',';
    }
    // Tests the rounded text, so -0.001 with two decimals gives 0.00 and not -0.00.
    bool negative = v < 0 && std::stod(s) != 0;
    return (negative ? "-" : "") + out + frac;
}

// Text arguments ignore the style. For numbers its first character, in either case, picks the form
// and the rest is the digit count, with -1 for none given; an unknown letter gets the plain form.
std::string FormatOne(const FormatArg& a, std::string_view style) {
    if (auto* s = std::get_if<std::string>(&a.value)) return *s;
    double v = std::holds_alternative<int64_t>(a.value) ? static_cast<double>(std::get<int64_t>(a.value))
                                                        : std::get<double>(a.value);
    bool whole = std::holds_alternative<int64_t>(a.value);
    char kind = style.empty() ? 'G' : static_cast<char>(std::toupper(static_cast<unsigned char>(style[0])));
    int digits = -1;
    if (style.size() > 1) digits = std::atoi(std::string(style.substr(1)).c_str());
    char buf[64];
    switch (kind) {
        case 'N': return Grouped(v, digits < 0 ? 2 : digits);
        case 'F':
            std::snprintf(buf, sizeof buf, "%.*f", std::clamp(digits < 0 ? 2 : digits, 0, 15), v);
            return buf;
        case 'D': {
            // Halves round away from zero before padding: 2.5 with D gives 3, and 7 with D3 gives
            // 007.
            long long n = static_cast<long long>(std::llround(v));
            std::snprintf(buf, sizeof buf, "%0*lld", std::clamp(digits < 0 ? 1 : digits, 1, 30), n);
            return buf;
        }
        default:
            // Integers print from their own type here, so large ones keep digits that a double
            // would lose.
            if (whole) return std::to_string(std::get<int64_t>(a.value));
            std::snprintf(buf, sizeof buf, "%.15g", v);
            return buf;
    }
}

}  // namespace

void Localization::Init() {
    State& s = S();
    if (s.initialised) return;
    // Set first because IsSupported below calls Init again; otherwise the two would call each
    // other without end.
    s.initialised = true;
    s.languages.clear();
    std::error_code ec;
    auto dir = Paths::Asset("i18n");
    if (!dir.empty())
        for (auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.path().extension() == ".json" && Paths::IsSafeFileName(e.path().filename().string()))
                s.languages.push_back(e.path().stem().string());
    std::sort(s.languages.begin(), s.languages.end());
    if (s.languages.empty()) Log::Warning("localisation: no string tables under " + dir.string());
    std::string stored = Prefs::GetString(kLanguagePref, "");
    // A stored name counts only while its table file is in the list just read.
    s.current = !stored.empty() && IsSupported(stored) ? stored : kDefaultLanguage;
    RectTransform::SetRightToLeft(LoadTable(s.current).rightToLeft);
}

void Localization::Reload() {
    State& s = S();
    // Lets Init run again, which takes the language list and the choice afresh from the folder and
    // the preferences; composed texts are left alone.
    s.initialised = false;
    s.tables.clear();
    s.warned.clear();
    Init();
}

const std::string& Localization::CurrentLanguage() {
    Init();
    return S().current;
}

std::vector<std::string> Localization::SupportedLanguages() {
    Init();
    return S().languages;
}

bool Localization::IsSupported(std::string_view language) {
    Init();
    auto& v = S().languages;
    return std::find(v.begin(), v.end(), language) != v.end();
}

bool Localization::IsRightToLeft(std::string_view language) {
    Init();
    // LoadTable adds an entry for whatever name it is given, so unknown names are turned away
    // before it.
    if (!IsSupported(language)) return false;
    return LoadTable(language).rightToLeft;
}

bool Localization::SetLanguage(std::string_view language) {
    Init();
    if (!IsSupported(language)) {
        Log::Warning("localisation: language '" + std::string(language) + "' is not supported");
        return false;
    }
    State& s = S();
    if (s.current == language) return true;
    LanguageChange change{s.current, std::string(language)};
    s.current = std::string(language);
    RectTransform::SetRightToLeft(LoadTable(s.current).rightToLeft);
    Prefs::SetString(kLanguagePref, s.current);
    Prefs::Save();
    // Raised last, so a handler that calls Get or reads the layout direction finds both already
    // switched.
    languageChanged.Raise(change);
    return true;
}

bool Localization::HasKey(std::string_view key) {
    Init();
    auto& t = LoadTable(S().current);
    // English is not consulted, so Get may still return a text for a key reported absent here.
    return t.strings.count(key) > 0 || S().composed.count(key) > 0;
}

void Localization::SetComposedText(std::string key, std::function<std::string(std::string_view language)> text, bool overTable) {
    S().composed[std::move(key)] = {std::move(text), overTable};
}

// Looks in the table only, not in the composed texts, and leaves out untouched when it returns
// false.
bool Localization::TryGet(std::string_view language, std::string_view key, std::string& out) {
    Init();
    if (!IsSupported(language)) return false;
    Table& t = LoadTable(language);
    auto it = t.strings.find(key);
    if (it == t.strings.end()) return false;
    out = it->second;
    return true;
}

std::string Localization::Get(std::string_view key) {
    Init();
    State& s = S();
    Table& t = LoadTable(s.current);
    const auto composed = s.composed.find(key);
    // Overriding composed texts come first, then the table, then the other composed texts, so a
    // composed text of either kind is preferred to the English fallback.
    if (composed != s.composed.end() && composed->second.overTable) return composed->second.text(s.current);
    if (auto it = t.strings.find(key); it != t.strings.end()) return it->second;
    if (composed != s.composed.end()) return composed->second.text(s.current);
    Table& en = LoadTable(kDefaultLanguage);
    if (auto it = en.strings.find(key); it != en.strings.end()) {
        // The separator keeps language and key apart in the identifier, so each missing pair is
        // logged once.
        WarnOnce(s.current + '\x1f' + std::string(key),
                 "localisation: '" + std::string(key) + "' is missing in " + s.current + "; showing the English text");
        return it->second;
    }
    // Filed under the default language whichever one is in force, so a key that is absent
    // everywhere is not logged again after a switch.
    WarnOnce(std::string(kDefaultLanguage) + '\x1f' + std::string(key),
             "localisation: no text for '" + std::string(key) + "'; showing the key");
    return std::string(key);
}

std::string Localization::Format(std::string_view p, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(p.size() + 16);
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        // Doubled braces are handled before arguments, so {{0}} comes out as the text {0}.
        if ((c == '{' || c == '}') && i + 1 < p.size() && p[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        // For {0:N0} with 1234, the index is 0 and the style N0, which gives 1,234. Without a
        // closing brace the rest of the pattern is copied as it stands.
        size_t close = p.find('}', i);
        if (close == std::string_view::npos) {
            out += p.substr(i);
            break;
        }
        std::string_view inner = p.substr(i + 1, close - i - 1);
        std::string_view index = inner.substr(0, inner.find(':'));
        std::string_view style = inner.size() > index.size() ? inner.substr(index.size() + 1) : std::string_view();
        bool digits = !index.empty() && std::all_of(index.begin(), index.end(), [](char d) { return d >= '0' && d <= '9'; });
        // A malformed index gets args.size(), which is out of range, so it shares the path of a
        // missing argument: one warning, and the placeholder stays visible in the result.
        size_t n = digits ? static_cast<size_t>(std::atoi(std::string(index).c_str())) : args.size();
        if (!digits || n >= args.size()) {
            WarnOnce("format\x1f" + std::string(p), "localisation: '" + std::string(p) + "' asks for an argument it was not given");
            out += p.substr(i, close - i + 1);
        } else {
            out += FormatOne(args[n], style);
        }
        i = close;
    }
    return out;
}

std::string Localization::Format(std::string_view p, std::initializer_list<FormatArg> args) {
    return Format(p, std::vector<FormatArg>(args));
}

std::string Localization::GetFormat(std::string_view key, std::initializer_list<FormatArg> args) {
    return Format(Get(key), std::vector<FormatArg>(args));
}

// Right-to-left shaping -----------------------------------------------------------------------------

namespace {
// Works on a single line without its newline, changing the characters in place. Sets anyRtl only
// when the line holds right-to-left text; otherwise the line comes back as it was.
std::u32string ShapeLine(std::u32string line, bool& anyRtl) {
    FriBidiStrIndex len = static_cast<FriBidiStrIndex>(line.size());
    if (len == 0) return line;
    auto* chars = reinterpret_cast<FriBidiChar*>(line.data());
    std::vector<FriBidiCharType> types(len);
    std::vector<FriBidiBracketType> brackets(len);
    std::vector<FriBidiLevel> levels(len);
    std::vector<FriBidiArabicProp> joining(len);
    fribidi_get_bidi_types(chars, len, types.data());
    fribidi_get_bracket_types(chars, len, types.data(), brackets.data());
    // A neutral base lets FriBidi take the line's direction from its first strong character.
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data())) return line;
    bool rtl = FRIBIDI_IS_RTL(base);
    // Odd levels run right to left, so an Arabic word inside an English line counts even though
    // the base is left to right.
    for (auto l : levels)
        if (l & 1) rtl = true;
    if (!rtl) return line;
    anyRtl = true;
    const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
    // Joining and shaping come before reordering, because the form of an Arabic letter depends on
    // its neighbours in logical order.
    fribidi_get_joining_types(chars, len, joining.data());
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    fribidi_shape(flags, levels.data(), len, joining.data(), chars);
    if (!fribidi_reorder_line(flags, types.data(), len, 0, base, levels.data(), chars, nullptr)) return line;
    return line;
}
}  // namespace

std::string Localization::ShapeRTL(std::string_view logical) {
    std::u32string all = Utf8Decode(logical);
    std::u32string out;
    bool anyRtl = false;
    size_t start = 0;
    while (start <= all.size()) {
        // Lines are shaped one by one, so each has its own base direction and no text moves across
        // a newline.
        size_t nl = all.find(U'\n', start);
        size_t end = nl == std::u32string::npos ? all.size() : nl;
        bool lineRtl = false;
        std::u32string line = ShapeLine(all.substr(start, end - start), lineRtl);
        if (lineRtl) out += U'\u202D';   // left-to-right override: the line is already in visual order
        out += line;
        // Ends the override, so it does not reach into the next line.
        if (lineRtl) out += U'\u202C';
        anyRtl = anyRtl || lineRtl;
        if (nl == std::u32string::npos) break;
        out += U'\n';
        start = nl + 1;
    }
    // Returns the caller's own bytes instead of a decoded and re-encoded copy.
    if (!anyRtl) return std::string(logical);
    return Utf8Encode(out);
}

}  // namespace km
