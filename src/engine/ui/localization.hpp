#pragma once
// Localisation: string tables per language (assets/i18n/<Language>.json), the text of a key in
// the language in force, formatting with numbered arguments, the supported languages, the
// language in force (stored in the preferences), and an announcement when it changes, on which
// every showing localised text refreshes.
//
// Table file: {"language": "Arabic", "rightToLeft": true, "strings": {"Key": "Text", ...}}
// Language names are the game's names ("English", "Arabic", "ChineseSimplified", ...).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/event.hpp"

namespace km {

struct LanguageChange {
    std::string oldLanguage;
    std::string newLanguage;
};

// One argument of Format: text or a number.
struct FormatArg {
    std::variant<std::string, int64_t, double> value;
    FormatArg(const char* s) : value(std::string(s)) {}
    FormatArg(std::string s) : value(std::move(s)) {}
    FormatArg(std::string_view s) : value(std::string(s)) {}
    FormatArg(int v) : value(static_cast<int64_t>(v)) {}
    FormatArg(long v) : value(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : value(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : value(static_cast<int64_t>(v)) {}
    FormatArg(float v) : value(static_cast<double>(v)) {}
    FormatArg(double v) : value(v) {}
};

class Localization {
public:
    static constexpr const char* kDefaultLanguage = "English";
    // The preference that keeps the language in force.
    static constexpr const char* kLanguagePref = "LocalizationLanguage";

    // Reads the list of tables and the stored language (English when none is stored or it is no
    // longer supported). Runs on first use; again after Reload.
    static void Init();
    static void Reload();

    static const std::string& CurrentLanguage();
    // Switches to a supported language: loads its table, stores the choice, and announces the
    // change (once; not when it is already in force). False, changing nothing, when unsupported.
    static bool SetLanguage(std::string_view language);
    static std::vector<std::string> SupportedLanguages();
    static bool IsSupported(std::string_view language);
    static bool IsRightToLeft(std::string_view language);
    static bool IsRightToLeft() { return IsRightToLeft(CurrentLanguage()); }

    // The text of key in the language in force; when it has none, the English text (the gap is
    // logged once); when English has none either, the key itself (logged once).
    static std::string Get(std::string_view key);
    static bool HasKey(std::string_view key);
    // A text the game writes as it runs, from pieces of the tables (a generated level's
    // instructor line): `text` gives it for a language. Kept across reloads. A table's own text
    // for the key comes first, unless `overTable` (a stock line the game has better words for).
    static void SetComposedText(std::string key, std::function<std::string(std::string_view language)> text, bool overTable = false);
    // The text of a key in a given language, without falling back to English.
    static bool TryGet(std::string_view language, std::string_view key, std::string& out);
    // Replaces {0}, {1}, ... with the arguments; {n:N0} / {n:N2} group thousands with the given
    // decimals, {n:F2} fixed decimals, {n:D3} zero-padded whole numbers; {{ and }} are braces.
    static std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);
    static std::string Format(std::string_view pattern, const std::vector<FormatArg>& args);
    // Get then Format.
    static std::string GetFormat(std::string_view key, std::initializer_list<FormatArg> args);

    // Right-to-left text (Arabic, Hebrew) in display form: Arabic letters joined into their
    // presentation forms, each line in visual order, and wrapped in a left-to-right override so
    // a text engine that reorders by itself shows it as it stands. Left-to-right text is returned
    // unchanged.
    static std::string ShapeRTL(std::string_view logical);

    static inline Event<const LanguageChange&> languageChanged;
};

}  // namespace km
