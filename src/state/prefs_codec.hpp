#pragma once
// The two thin layers over the preferences store. PrefsPassThrough goes straight to the store;
// PrefsCodec adds the stored forms of booleans, arrays, colours and 2-vectors. These forms are
// what older saves hold, so they are kept byte for byte:
//   boolean            integer 1 / 0 (only exactly 1 reads true)
//   arrays             Base64 (RFC 4648, padded) of a block whose first byte is a type code,
//                      numbers little-endian: 0 float[], 1 int32[], 2 bool[] (count + bit field)
//   text arrays        Base64(3, one length byte per element in UTF-16 units) + "|" + elements
//   colour, 2-vector   float arrays of 4 (r, g, b, a) and 2 (x, y) elements
// Nothing here saves the store; callers flush.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/value.hpp"

class PrefsPassThrough {
public:
    static bool hasKey(std::string_view key);
    static void removeAll();
    static void setInt(std::string_view key, int32_t value);
    static int32_t getInt(std::string_view key, int32_t def = 0);
    static void setFloat(std::string_view key, float value);
    static float getFloat(std::string_view key, float def = 0.f);
    static void setString(std::string_view key, std::string_view value);
    static std::string getString(std::string_view key, std::string_view def = "");
    static void setBool(std::string_view key, bool value);
    static bool getBool(std::string_view key);
};

// Result of decoding one stored value: the value, or the reason it could not be read (the
// log text the codec writes for it).
template <class T>
struct Decoded {
    std::optional<T> value;   // empty when the key is missing or the text is corrupt
    std::string error;        // set only for a corrupt or mistyped value
    bool missing() const { return !value && error.empty(); }
};

class PrefsCodec {
public:
    static bool SetBool(std::string_view key, bool value);
    static bool GetBool(std::string_view key);
    static bool GetBool(std::string_view key, bool def);

    static bool SetBoolArray(std::string_view key, const std::vector<bool>& values);
    static std::vector<bool> GetBoolArray(std::string_view key);
    static std::vector<bool> GetBoolArray(std::string_view key, bool def, int size);
    static bool SetIntArray(std::string_view key, const std::vector<int32_t>& values);
    static std::vector<int32_t> GetIntArray(std::string_view key);
    static bool SetFloatArray(std::string_view key, const std::vector<float>& values);
    static std::vector<float> GetFloatArray(std::string_view key);
    static bool SetStringArray(std::string_view key, const std::vector<std::string>& values);
    static std::vector<std::string> GetStringArray(std::string_view key);

    static bool SetColor(std::string_view key, const km::Color& colour);
    static km::Color GetColor(std::string_view key);
    static km::Color GetColor(std::string_view key, const km::Color& def);
    static bool SetVector2(std::string_view key, const glm::vec2& v);
    static glm::vec2 GetVector2(std::string_view key);
    static glm::vec2 GetVector2(std::string_view key, const glm::vec2& def);

    // Encoders and decoders of the stored text, without the store: the typed settings use them
    // to fall back to their own default on a corrupt value.
    static std::string EncodeBoolArray(const std::vector<bool>& values);
    static std::string EncodeIntArray(const std::vector<int32_t>& values);
    static std::string EncodeFloatArray(const std::vector<float>& values);
    // Empty when an element cannot be stored; `error` then says why.
    static std::optional<std::string> EncodeStringArray(std::string_view key,
                                                        const std::vector<std::string>& values,
                                                        std::string* error);
    static Decoded<std::vector<bool>> DecodeBoolArray(std::string_view key);
    static Decoded<std::vector<int32_t>> DecodeIntArray(std::string_view key);
    static Decoded<std::vector<float>> DecodeFloatArray(std::string_view key);
    static Decoded<std::vector<std::string>> DecodeStringArray(std::string_view key);
    // Colour and 2-vector: a float array of fewer elements than needed is reported as an error
    // here (the plain getters still read it as zeros).
    static Decoded<km::Color> DecodeColor(std::string_view key);
    static Decoded<glm::vec2> DecodeVector2(std::string_view key);
};

// RFC 4648 Base64 with the standard alphabet and "=" padding. Decoding is strict: an empty
// result means the text is not valid Base64 (an empty input decodes to an empty block).
namespace base64 {
std::string Encode(std::string_view bytes);
std::optional<std::string> Decode(std::string_view text);
}  // namespace base64
