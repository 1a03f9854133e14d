/*
 * Pins the text forms in which PrefsCodec keeps arrays, colours, vectors and booleans in Prefs.
 * Writes are compared with literal stored strings and reads start from such literals, so a
 * matching mistake in writer and reader cannot hide. Damaged values are read along two paths: the
 * PrefsCodec array getters return an empty array and log an error, while a Setting returns its
 * declared default and logs one warning.
 */
#include <gtest/gtest.h>

#include <functional>

#include "state/prefs_codec.hpp"
#include "state/setting.hpp"
#include "support/state_fixture.hpp"

using statetest::StateTest;
using km::Prefs;

namespace {
struct EncodeCase {
    const char* what;
    std::function<bool(std::string_view key)> write;
    const char* stored;
};

struct ReadCase {
    const char* what;
    const char* stored;
    std::function<bool(std::string_view key)> readsRight;
};
}  // namespace

using PrefsCodecTest = StateTest;

// A mismatch here means the stored format has changed, even if the writer and reader still agree
// with each other. Empty arrays store a header too, so an array saved as empty stays distinct from
// a missing key.
TEST_F(PrefsCodecTest, WritesTheStoredFormsOfOlderSaves) {
    const EncodeCase cases[] = {
        {"bool array true,false,true", [](auto k) { return PrefsCodec::SetBoolArray(k, {true, false, true}); }, "AgMAAAAF"},
        {"empty bool array", [](auto k) { return PrefsCodec::SetBoolArray(k, {}); }, "AgAAAAA="},
        {"int array 1,-1", [](auto k) { return PrefsCodec::SetIntArray(k, {1, -1}); }, "AQEAAAD/////"},
        {"empty int array", [](auto k) { return PrefsCodec::SetIntArray(k, {}); }, "AQ=="},
        {"colour 1,0.5,0,1", [](auto k) { return PrefsCodec::SetColor(k, {1, 0.5f, 0, 1}); }, "AAAAgD8AAAA/AAAAAAAAgD8="},
        {"text array freeCoin", [](auto k) { return PrefsCodec::SetStringArray(k, {"freeCoin"}); }, "Awg=|freeCoin"},
        {"empty text array", [](auto k) { return PrefsCodec::SetStringArray(k, {}); }, "Aw==|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.write("k"));
        EXPECT_EQ(Prefs::GetString("k"), c.stored);
        Prefs::DeleteKey("k");
    }
}

TEST_F(PrefsCodecTest, ReadsStoredFormsAndTurnsCorruptOnesIntoEmptyWithOneErrorLine) {
    // In the text form the element lengths stand before the bar and the joined text after it:
    // "abxyz" can be split into "ab" and "xyz" only with the help of the header. A colour needs
    // four floats, so three read as all zeros and not as a partly filled colour.
    const ReadCase cases[] = {
        {"AwID|abxyz", "AwID|abxyz", [](auto k) { return PrefsCodec::GetStringArray(k) == std::vector<std::string>{"ab", "xyz"}; }},
        {"bool array", "AgMAAAAF", [](auto k) { return PrefsCodec::GetBoolArray(k) == std::vector<bool>{true, false, true}; }},
        {"bools past the stored bits read false", "AgMAAAA=", [](auto k) { return PrefsCodec::GetBoolArray(k) == std::vector<bool>(3, false); }},
        {"int array", "AQEAAAD/////", [](auto k) { return PrefsCodec::GetIntArray(k) == std::vector<int32_t>{1, -1}; }},
        {"colour", "AAAAgD8AAAA/AAAAAAAAgD8=", [](auto k) { return PrefsCodec::GetColor(k) == km::Color{1, 0.5f, 0, 1}; }},
        {"vector2 from a float array", "AAAAgD8AAAA/", [](auto k) { return PrefsCodec::GetVector2(k) == glm::vec2(1, 0.5f); }},
        {"3-element colour reads zeros", "AAAAgD8AAAA/AAAAAA==", [](auto k) { return PrefsCodec::GetColor(k) == km::Color{0, 0, 0, 0}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::SetString("k", c.stored);
        EXPECT_TRUE(c.readsRight("k"));
    }

    struct Corrupt {
        const char* what;
        const char* stored;
        std::function<bool(std::string_view)> empty;
        // Expected error text: undecodable, short or ragged data is reported as corrupt, while
        // data that decodes but carries another type's code is reported as not being the wanted
        // kind of array.
        const char* line;
    };
    // The header "Awg=" is the one written for the eight characters of "freeCoin". With only
    // "free" behind it the element would run four characters past the end, so the whole array is
    // dropped and no shortened element is returned.
    const Corrupt corrupt[] = {
        {"bool array, invalid Base64", "Ag*MAAAAF", [](auto k) { return PrefsCodec::GetBoolArray(k).empty(); }, "Corrupt preference file for k"},
        {"bool array, too short", "AgMA", [](auto k) { return PrefsCodec::GetBoolArray(k).empty(); }, "Corrupt preference file for k"},
        {"bool array, int code", "AQEAAAD/////", [](auto k) { return PrefsCodec::GetBoolArray(k).empty(); }, "k is not a boolean array"},
        {"int array from a float array", "AAAAgD8=", [](auto k) { return PrefsCodec::GetIntArray(k).empty(); }, "k is not a Int32 array"},
        {"float array, ragged length", "AAAAgA==", [](auto k) { return PrefsCodec::GetFloatArray(k).empty(); }, "Corrupt preference file for k"},
        {"text array, no bar", "Awg=freeCoin", [](auto k) { return PrefsCodec::GetStringArray(k).empty(); }, "Corrupt preference file for k"},
        {"text array, bar too early", "Aw|x", [](auto k) { return PrefsCodec::GetStringArray(k).empty(); }, "Corrupt preference file for k"},
        {"text array, element past the end", "Awg=|free", [](auto k) { return PrefsCodec::GetStringArray(k).empty(); }, "Corrupt preference file for k"},
        {"text array, wrong code", "AQg=|freeCoin", [](auto k) { return PrefsCodec::GetStringArray(k).empty(); }, "k is not a string array"},
        {"text array, header not Base64", "A*g=|freeCoin", [](auto k) { return PrefsCodec::GetStringArray(k).empty(); }, "Corrupt preference file for k"},
    };
    for (const auto& c : corrupt) {
        SCOPED_TRACE(c.what);
        km::LogCapture log;
        Prefs::SetString("k", c.stored);
        EXPECT_TRUE(c.empty("k"));
        EXPECT_EQ(log.Count(c.line, km::LogLevel::Error), 1);
        EXPECT_EQ(Prefs::GetString("k"), c.stored) << "a corrupt value stays until a write replaces it";
    }
}

TEST_F(PrefsCodecTest, BooleansArrayDefaultsAndRefusedTextArrays) {
    // A stored 2 reads as false in both readers, so being non-zero is not enough to count as true.
    Prefs::SetInt("b", 2);
    EXPECT_FALSE(PrefsCodec::GetBool("b"));
    EXPECT_FALSE(PrefsPassThrough::getBool("b"));
    EXPECT_TRUE(PrefsCodec::GetBool("missing", true));
    PrefsCodec::SetBool("missing", false);
    EXPECT_FALSE(PrefsCodec::GetBool("missing", true));

    // With no "flags" key, the default is repeated to the requested 37 elements. A stored array
    // keeps its own length, so the later read gives 3 elements without padding; a caller cannot
    // rely on getting 37.
    EXPECT_EQ(PrefsCodec::GetBoolArray("flags", false, 37), std::vector<bool>(37, false));
    PrefsCodec::SetBoolArray("flags", {true, true, false});
    EXPECT_EQ(PrefsCodec::GetBoolArray("flags", false, 37).size(), 3u);

    PrefsCodec::SetStringArray("names", {"kept"});
    km::LogCapture log;
    // 256 characters is one past the limit, and the refusal covers the whole array: "ok" is not
    // stored either.
    EXPECT_FALSE(PrefsCodec::SetStringArray("names", {"ok", std::string(256, 'x')}));
    EXPECT_EQ(log.Count("Strings cannot be longer than 255 characters when setting names", km::LogLevel::Error), 1);
    EXPECT_EQ(PrefsCodec::GetStringArray("names"), std::vector<std::string>{"kept"});
    // Lengths count UTF-16 units: "é" is one unit, a character outside the basic plane two.
    EXPECT_TRUE(PrefsCodec::SetStringArray("names", {"é", "\xF0\x9F\x9A\x97"}));
    // The text behind the bar is UTF-8, where these characters take two and four bytes although
    // they count as one and two units. Cutting the text by bytes would split a character, which
    // the read below rules out.
    EXPECT_EQ(Prefs::GetString("names"), "AwEC|é\xF0\x9F\x9A\x97");
    EXPECT_EQ(PrefsCodec::GetStringArray("names"), (std::vector<std::string>{"é", "\xF0\x9F\x9A\x97"}));
}

TEST_F(PrefsCodecTest, CorruptValuesReadAsTheSettingsDefaultWithOneWarning) {
    // The array and colour defaults differ from what the codec gives for damaged data (empty
    // arrays, a colour of zeros), so a setting that passed the codec's result straight through
    // would fail.
    const Setting<std::vector<bool>> flags{.key = "flags", .def = std::vector<bool>(4, true)};
    const Setting<std::vector<int32_t>> ints{.key = "ints", .def = {7}};
    const Setting<std::vector<std::string>> names{.key = "names", .def = {"freeCoin"}};
    const Setting<km::Color> colour{.key = "colour", .def = {0.2f, 0.4f, 0.6f, 1}};
    const Setting<glm::vec2> spot{.key = "spot", .def = {3, 4}};
    struct Case {
        const char* what;
        const char* key;
        const char* stored;
        std::function<bool()> isDefault;
    };
    // The short colour is the same string that PrefsCodec::GetColor reads as zeros; through a
    // Setting it must give the declared colour.
    const Case cases[] = {
        {"bool array, invalid Base64", "flags", "!!!!", [&] { return flags.get() == std::vector<bool>(4, true); }},
        {"bool array, wrong code", "flags", "AQEAAAD/////", [&] { return flags.get() == std::vector<bool>(4, true); }},
        {"bool array, absurd count", "flags", "Av////8=", [&] { return flags.get() == std::vector<bool>(4, true); }},
        {"int array, invalid Base64", "ints", "AQEAAAD////", [&] { return ints.get() == std::vector<int32_t>{7}; }},
        {"int array, wrong code", "ints", "AAAAgD8=", [&] { return ints.get() == std::vector<int32_t>{7}; }},
        {"text array, wrong code", "names", "AQg=|freeCoin", [&] { return names.get() == std::vector<std::string>{"freeCoin"}; }},
        {"text array, short text", "names", "Awg=|free", [&] { return names.get() == std::vector<std::string>{"freeCoin"}; }},
        {"short colour", "colour", "AAAAgD8AAAA/AAAAAA==", [&] { return colour.get() == km::Color{0.2f, 0.4f, 0.6f, 1}; }},
        {"colour, invalid Base64", "colour", "AAAA=AAA", [&] { return colour.get() == km::Color{0.2f, 0.4f, 0.6f, 1}; }},
        {"short 2-vector", "spot", "AAAAgD8=", [&] { return spot.get() == glm::vec2(3, 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        km::LogCapture log;
        Prefs::SetString(c.key, c.stored);
        EXPECT_TRUE(c.isDefault());
        // One line in total, and a warning: reading through the declaration must not also log the
        // codec's own error for the same value.
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.Count("", km::LogLevel::Warning), 1);
        EXPECT_EQ(log.Count("", km::LogLevel::Error), 0);
    }
    // Round trips through the declarations.
    colour.set({1, 0.5f, 0, 1});
    EXPECT_EQ(Prefs::GetString("colour"), "AAAAgD8AAAA/AAAAAAAAgD8=");
    EXPECT_EQ(colour.get(), (km::Color{1, 0.5f, 0, 1}));
}
