/*
 * Stores booleans, arrays, colours and vectors in a preference store that holds only ints, floats
 * and strings. Arrays become a byte block that opens with a type code and is then written as
 * Base64, so a key read as the wrong type is refused instead of misread. The Encode and Decode
 * functions do the conversion and report problems to the caller; the Set and Get functions build
 * on them, write to the store and log errors. Colours and vectors are float arrays of four and two
 * elements.
 */
#include "state/prefs_codec.hpp"

#include <array>
#include <cstring>

#include "engine/core/log.hpp"
#include "engine/prefs/prefs.hpp"

// ---------------------------------------------------------------------------------------------
// PrefsPassThrough

bool PrefsPassThrough::hasKey(std::string_view key) { return km::Prefs::HasKey(key); }
// Clears the whole store, including values written through PrefsCodec or directly.
void PrefsPassThrough::removeAll() { km::Prefs::DeleteAll(); }
void PrefsPassThrough::setInt(std::string_view key, int32_t value) { km::Prefs::SetInt(key, value); }
int32_t PrefsPassThrough::getInt(std::string_view key, int32_t def) { return km::Prefs::GetInt(key, def); }
void PrefsPassThrough::setFloat(std::string_view key, float value) { km::Prefs::SetFloat(key, value); }
float PrefsPassThrough::getFloat(std::string_view key, float def) { return km::Prefs::GetFloat(key, def); }
void PrefsPassThrough::setString(std::string_view key, std::string_view value) {
    km::Prefs::SetString(key, value);
}
std::string PrefsPassThrough::getString(std::string_view key, std::string_view def) {
    return km::Prefs::GetString(key, def);
}
void PrefsPassThrough::setBool(std::string_view key, bool value) { km::Prefs::SetInt(key, value ? 1 : 0); }
// Only a stored 1 is true; a missing key or another number reads false.
bool PrefsPassThrough::getBool(std::string_view key) { return km::Prefs::GetInt(key, 0) == 1; }

// ---------------------------------------------------------------------------------------------
// Base64

namespace base64 {
namespace {
// A character's position is its 6-bit value, so the order is part of the stored format.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Has an entry for all 256 byte values, so any input byte can index it. -1 marks characters
// outside the alphabet; '=' is among them, and Decode handles it before looking here.
constexpr std::array<int8_t, 256> MakeReverse() {
    std::array<int8_t, 256> r{};
    for (auto& v : r) v = -1;
    for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return r;
}
constexpr auto kReverse = MakeReverse();
}  // namespace

// Three bytes become four digits of 6 bits: "Man" is 0x4D616E, split into 19, 22, 5, 46, which
// gives "TWFu". A short last group is filled up with '=', so the length is a multiple of 4.
std::string Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed: a byte above 0x7F would
        // otherwise spread its sign over the higher bits.
        uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                     uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    // One byte left fills two digits: "M" gives 19 and 16, so "TQ==". Two bytes fill three: "Ma"
    // gives "TWE=".
    if (rest == 1) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

// Strict: a wrong length, a space or line break, or a misplaced '=' fails the whole text. Empty
// text decodes to an empty string, which the array decoders reject themselves.
std::optional<std::string> Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only in the last two places of the last group, and only at its end.
                if (!last || k < 2) return std::nullopt;
                ++pad;
                // Padding counts as zero bits so the group can still be put together; pad then
                // decides how many bytes are kept.
                v[k] = 0;
                continue;
            }
            // Refuses a digit after padding, as in "TQ=A".
            if (pad) return std::nullopt;
            v[k] = kReverse[static_cast<unsigned char>(c)];
            if (v[k] < 0) return std::nullopt;
        }
        // For "TQ==" this gives 0x4D0000, and with pad at 2 only the first byte, "M", is written.
        uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        out += char((n >> 16) & 0xFF);
        if (pad < 2) out += char((n >> 8) & 0xFF);
        if (pad < 1) out += char(n & 0xFF);
    }
    return out;
}
}  // namespace base64

// ---------------------------------------------------------------------------------------------
// Blocks

namespace {
// These numbers are the first byte of saved blocks, so changing one makes existing saves
// unreadable.
enum TypeCode : uint8_t { kFloat = 0, kInt32 = 1, kBool = 2, kString = 3 };

// A stored bool array may announce more elements than it carries bits for (the rest read
// false), but never so many that a damaged count could exhaust memory.
constexpr int32_t kMaxBoolArrayLength = 1 << 20;

// Lowest byte first whatever the machine's own order: 300 is written as 2C 01 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
// Does no bounds check; the caller must make sure that four bytes exist from at.
uint32_t GetU32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

std::string Corrupt(std::string_view key) { return "Corrupt preference file for " + std::string(key); }

// Stored text of a key that holds an encoded value; nullopt when the key is missing.
std::optional<std::string> StoredText(std::string_view key) {
    // Asked first so that a missing key stays distinct from a stored empty text, which is corrupt
    // for an array.
    if (!km::Prefs::HasKey(key)) return std::nullopt;
    return km::Prefs::GetString(key, "");
}

// Expects one type byte and then four bytes per element: three numbers take 13 bytes. The type
// byte alone is a valid empty array. A missing key returns neither value nor error, which lets
// callers tell it from damage.
template <class T>
Decoded<std::vector<T>> DecodeNumbers(std::string_view key, uint8_t code, const char* typeName) {
    Decoded<std::vector<T>> r;
    auto text = StoredText(key);
    if (!text) return r;
    auto bytes = base64::Decode(*text);
    if (!bytes || bytes->empty() || (bytes->size() - 1) % 4 != 0) {
        r.error = Corrupt(key);
        return r;
    }
    if (uint8_t((*bytes)[0]) != code) {
        r.error = std::string(key) + " is not a " + typeName + " array";
        return r;
    }
    std::vector<T> values((bytes->size() - 1) / 4);
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t raw = GetU32(*bytes, 1 + 4 * i);
        // Copies the bits without converting the number, which brings floats back exactly. T must
        // therefore be four bytes wide.
        std::memcpy(&values[i], &raw, 4);
    }
    r.value = std::move(values);
    return r;
}

// The mirror of DecodeNumbers. The int array {1} becomes the bytes 01 01 00 00 00, type code
// first, and is stored as "AQEAAAA=".
template <class T>
std::string EncodeNumbers(uint8_t code, const std::vector<T>& values) {
    std::string block(1, char(code));
    for (T v : values) {
        uint32_t raw;
        std::memcpy(&raw, &v, 4);
        PutU32(block, raw);
    }
    return base64::Encode(block);
}

// UTF-16 length of a UTF-8 text; nullopt when the text is not valid UTF-8.
std::optional<size_t> Utf16Length(std::string_view s) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        // The high bits of the lead byte give the length: 110 means 2 bytes, 1110 means 3, 11110
        // means 4. A continuation byte in this place gives 0 and fails.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return std::nullopt;
        for (size_t k = 1; k < len; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return std::nullopt;
        // Characters of four bytes lie beyond the 16-bit range and take a surrogate pair, hence
        // two units.
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

// Byte length of the first `units` UTF-16 units of s; nullopt when s runs out first, ends in
// the middle of a character, or is not valid UTF-8.
std::optional<size_t> BytesForUnits(std::string_view s, size_t units) {
    size_t i = 0, taken = 0;
    while (taken < units) {
        if (i >= s.size()) return std::nullopt;
        uint8_t c = uint8_t(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return std::nullopt;
        size_t u = len == 4 ? 2 : 1;
        // A pair cannot be split: with a two-byte letter followed by a four-byte one, 3 units are
        // 6 bytes, but 2 units would end inside the second and fail.
        if (taken + u > units) return std::nullopt;
        taken += u;
        i += len;
    }
    return i;
}
}  // namespace

// The count is stored because the bits are rounded up to whole bytes: 10 values need 2 bytes, 7
// with the type and count. Bits fill from the lowest, so value 9 is bit 1 of the second byte.
std::string PrefsCodec::EncodeBoolArray(const std::vector<bool>& values) {
    std::string block(1, char(kBool));
    PutU32(block, uint32_t(values.size()));
    std::string bits((values.size() + 7) / 8, '\0');
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i]) bits[i / 8] = char(uint8_t(bits[i / 8]) | (1u << (i % 8)));
    return base64::Encode(block + bits);
}

std::string PrefsCodec::EncodeIntArray(const std::vector<int32_t>& values) { return EncodeNumbers(kInt32, values); }
std::string PrefsCodec::EncodeFloatArray(const std::vector<float>& values) { return EncodeNumbers(kFloat, values); }

// The header holds the type code and one length byte per string, in Base64; the texts follow a bar
// unencoded. {"ab", "c"} has the header 03 02 01 and becomes "AwIB|abc". One unsuitable string
// fails the whole array.
std::optional<std::string> PrefsCodec::EncodeStringArray(std::string_view key,
                                                         const std::vector<std::string>& values,
                                                         std::string* error) {
    std::string header(1, char(kString));
    std::string body;
    for (const auto& v : values) {
        auto units = Utf16Length(v);
        // A length has to fit in one byte, and it counts UTF-16 units, not bytes, so 255 two-byte
        // letters still pass.
        if (!units || *units >= 256) {
            if (error)
                *error = units ? "Strings cannot be longer than 255 characters when setting " + std::string(key)
                               : "Can't save text that is not valid UTF-8 when setting " + std::string(key);
            return std::nullopt;
        }
        header += char(uint8_t(*units));
        body += v;
    }
    return base64::Encode(header) + "|" + body;
}

Decoded<std::vector<bool>> PrefsCodec::DecodeBoolArray(std::string_view key) {
    Decoded<std::vector<bool>> r;
    auto text = StoredText(key);
    if (!text) return r;
    auto bytes = base64::Decode(*text);
    // Five bytes are the least possible: the type code and the four-byte count.
    if (!bytes || bytes->size() < 5) {
        r.error = Corrupt(key);
        return r;
    }
    if (uint8_t((*bytes)[0]) != kBool) {
        r.error = std::string(key) + " is not a boolean array";
        return r;
    }
    // Read as signed, so a count with its top bit set turns negative and is refused below.
    int32_t n = int32_t(GetU32(*bytes, 1));
    if (n < 0 || n > kMaxBoolArrayLength) {
        r.error = Corrupt(key);
        return r;
    }
    std::vector<bool> values(size_t(n), false);
    for (int32_t i = 0; i < n; ++i) {
        size_t at = 5 + size_t(i) / 8;
        if (at >= bytes->size()) break;
        values[i] = (uint8_t((*bytes)[at]) >> (i % 8)) & 1;
    }
    r.value = std::move(values);
    return r;
}

Decoded<std::vector<int32_t>> PrefsCodec::DecodeIntArray(std::string_view key) {
    return DecodeNumbers<int32_t>(key, kInt32, "Int32");
}
Decoded<std::vector<float>> PrefsCodec::DecodeFloatArray(std::string_view key) {
    return DecodeNumbers<float>(key, kFloat, "Float");
}

Decoded<std::vector<std::string>> PrefsCodec::DecodeStringArray(std::string_view key) {
    Decoded<std::vector<std::string>> r;
    auto text = StoredText(key);
    if (!text) return r;
    // The first bar is the separator, since Base64 has none; later bars belong to the strings.
    // Even a header with just the type code takes four digits, so an earlier bar means damage.
    size_t bar = text->find('|');
    if (bar == std::string::npos || bar < 4) {
        r.error = Corrupt(key);
        return r;
    }
    auto header = base64::Decode(std::string_view(*text).substr(0, bar));
    if (!header || header->empty()) {
        r.error = Corrupt(key);
        return r;
    }
    if (uint8_t((*header)[0]) != kString) {
        r.error = std::string(key) + " is not a string array";
        return r;
    }
    std::vector<std::string> values;
    std::string_view rest = std::string_view(*text).substr(bar + 1);
    // Byte 0 is the type code, so lengths start at 1. They are used up in order, because the start
    // of a string is known only once those before it are cut off.
    for (size_t i = 1; i < header->size(); ++i) {
        auto bytes = BytesForUnits(rest, uint8_t((*header)[i]));
        if (!bytes) {
            r.error = Corrupt(key);
            return r;
        }
        values.emplace_back(rest.substr(0, *bytes));
        rest.remove_prefix(*bytes);
    }
    r.value = std::move(values);
    return r;
}

Decoded<km::Color> PrefsCodec::DecodeColor(std::string_view key) {
    Decoded<km::Color> r;
    auto f = DecodeFloatArray(key);
    if (!f.value) {
        // Passes the array's error on; it is empty when the key is simply missing.
        r.error = f.error;
        return r;
    }
    // Extra elements are ignored, but fewer than four count as corrupt.
    if (f.value->size() < 4) {
        r.error = Corrupt(key);
        return r;
    }
    auto& v = *f.value;
    r.value = km::Color{v[0], v[1], v[2], v[3]};
    return r;
}

Decoded<glm::vec2> PrefsCodec::DecodeVector2(std::string_view key) {
    Decoded<glm::vec2> r;
    auto f = DecodeFloatArray(key);
    if (!f.value) {
        r.error = f.error;
        return r;
    }
    if (f.value->size() < 2) {
        r.error = Corrupt(key);
        return r;
    }
    r.value = glm::vec2((*f.value)[0], (*f.value)[1]);
    return r;
}

// ---------------------------------------------------------------------------------------------
// PrefsCodec: store-facing operations. Corrupt values read as empty with one error line.

namespace {
// A missing key has no error text, so it gives an empty result without a log line.
template <class T>
T OrEmpty(Decoded<T>&& d) {
    if (!d.error.empty()) km::Log::Error(d.error);
    return d.value ? std::move(*d.value) : T{};
}
}  // namespace

bool PrefsCodec::SetBool(std::string_view key, bool value) {
    km::Prefs::SetInt(key, value ? 1 : 0);
    return true;
}
bool PrefsCodec::GetBool(std::string_view key) { return km::Prefs::GetInt(key, 0) == 1; }
// The default applies only to a missing key; a stored number other than 1 reads false even when
// def is true.
bool PrefsCodec::GetBool(std::string_view key, bool def) { return km::Prefs::GetInt(key, def ? 1 : 0) == 1; }

bool PrefsCodec::SetBoolArray(std::string_view key, const std::vector<bool>& values) {
    km::Prefs::SetString(key, EncodeBoolArray(values));
    return true;
}
std::vector<bool> PrefsCodec::GetBoolArray(std::string_view key) { return OrEmpty(DecodeBoolArray(key)); }
// A stored but corrupt array comes back empty, not filled with def. A negative size is treated as
// 0.
std::vector<bool> PrefsCodec::GetBoolArray(std::string_view key, bool def, int size) {
    if (km::Prefs::HasKey(key)) return GetBoolArray(key);
    return std::vector<bool>(size_t(std::max(size, 0)), def);
}

bool PrefsCodec::SetIntArray(std::string_view key, const std::vector<int32_t>& values) {
    km::Prefs::SetString(key, EncodeIntArray(values));
    return true;
}
std::vector<int32_t> PrefsCodec::GetIntArray(std::string_view key) { return OrEmpty(DecodeIntArray(key)); }

bool PrefsCodec::SetFloatArray(std::string_view key, const std::vector<float>& values) {
    km::Prefs::SetString(key, EncodeFloatArray(values));
    return true;
}
std::vector<float> PrefsCodec::GetFloatArray(std::string_view key) { return OrEmpty(DecodeFloatArray(key)); }

// On failure nothing is written, so the value stored earlier stays.
bool PrefsCodec::SetStringArray(std::string_view key, const std::vector<std::string>& values) {
    std::string error;
    auto text = EncodeStringArray(key, values, &error);
    if (!text) {
        km::Log::Error(error);
        return false;
    }
    km::Prefs::SetString(key, *text);
    return true;
}
std::vector<std::string> PrefsCodec::GetStringArray(std::string_view key) {
    return OrEmpty(DecodeStringArray(key));
}

// The order r, g, b, a is what the readers rely on by index.
bool PrefsCodec::SetColor(std::string_view key, const km::Color& c) {
    return SetFloatArray(key, {c.r, c.g, c.b, c.a});
}
// Missing, corrupt or short data gives transparent black. A short array is not logged here, while
// DecodeColor reports it as an error.
km::Color PrefsCodec::GetColor(std::string_view key) {
    auto v = GetFloatArray(key);
    if (v.size() < 4) return km::Color{0, 0, 0, 0};
    return km::Color{v[0], v[1], v[2], v[3]};
}
// def stands in for a missing key only; a corrupt one still gives transparent black.
km::Color PrefsCodec::GetColor(std::string_view key, const km::Color& def) {
    return km::Prefs::HasKey(key) ? GetColor(key) : def;
}

bool PrefsCodec::SetVector2(std::string_view key, const glm::vec2& v) { return SetFloatArray(key, {v.x, v.y}); }
// Falls back to (0, 0), so a caller that must tell this from a stored zero needs DecodeVector2.
glm::vec2 PrefsCodec::GetVector2(std::string_view key) {
    auto v = GetFloatArray(key);
    if (v.size() < 2) return glm::vec2(0, 0);
    return glm::vec2(v[0], v[1]);
}
glm::vec2 PrefsCodec::GetVector2(std::string_view key, const glm::vec2& def) {
    return km::Prefs::HasKey(key) ? GetVector2(key) : def;
}
