#pragma once
// One declaration per persistent setting: key, type, default, whether a write flushes the store,
// and any shaping of its reads and writes. Every read and write of the setting goes through the
// declaration, so the key and its default live in exactly one place.
//
//   static inline const Setting<float> sfx{.key = "sfx", .def = 6.f, .read = ClampSfx};
//   float v = VrelGameConstants::sfx;      // or .get()
//   VrelGameConstants::sfx = 3.f;          // or .set(3.f): stores, then flushes
//
// Reads are never cached: each one asks the store (and decodes an array again). A stored value
// that cannot be decoded reads as the default with one warning line.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/prefs_codec.hpp"

enum class Save { Flush, NoFlush };

namespace setting_detail {
// How one value type is kept in the store.
template <class T> struct Stored;

template <> struct Stored<int32_t> {
    static Decoded<int32_t> Load(std::string_view k) {
        return km::Prefs::HasKey(k) ? Decoded<int32_t>{PrefsPassThrough::getInt(k, 0), {}} : Decoded<int32_t>{};
    }
    static void Store(std::string_view k, int32_t v) { PrefsPassThrough::setInt(k, v); }
};
template <> struct Stored<float> {
    static Decoded<float> Load(std::string_view k) {
        return km::Prefs::HasKey(k) ? Decoded<float>{PrefsPassThrough::getFloat(k, 0.f), {}} : Decoded<float>{};
    }
    static void Store(std::string_view k, float v) { PrefsPassThrough::setFloat(k, v); }
};
template <> struct Stored<std::string> {
    static Decoded<std::string> Load(std::string_view k) {
        return km::Prefs::HasKey(k) ? Decoded<std::string>{PrefsPassThrough::getString(k, ""), {}}
                                    : Decoded<std::string>{};
    }
    static void Store(std::string_view k, const std::string& v) { PrefsPassThrough::setString(k, v); }
};
template <> struct Stored<bool> {
    // Only an exact 1 is true; any other stored integer is false.
    static Decoded<bool> Load(std::string_view k) {
        return km::Prefs::HasKey(k) ? Decoded<bool>{PrefsPassThrough::getInt(k, 0) == 1, {}} : Decoded<bool>{};
    }
    static void Store(std::string_view k, bool v) { PrefsCodec::SetBool(k, v); }
};
// Enumerations are kept as their integer value.
template <class E>
    requires std::is_enum_v<E>
struct Stored<E> {
    static Decoded<E> Load(std::string_view k) {
        return km::Prefs::HasKey(k) ? Decoded<E>{static_cast<E>(PrefsPassThrough::getInt(k, 0)), {}} : Decoded<E>{};
    }
    static void Store(std::string_view k, E v) { PrefsPassThrough::setInt(k, static_cast<int32_t>(v)); }
};
template <> struct Stored<std::vector<bool>> {
    static Decoded<std::vector<bool>> Load(std::string_view k) { return PrefsCodec::DecodeBoolArray(k); }
    static void Store(std::string_view k, const std::vector<bool>& v) { PrefsCodec::SetBoolArray(k, v); }
};
template <> struct Stored<std::vector<int32_t>> {
    static Decoded<std::vector<int32_t>> Load(std::string_view k) { return PrefsCodec::DecodeIntArray(k); }
    static void Store(std::string_view k, const std::vector<int32_t>& v) { PrefsCodec::SetIntArray(k, v); }
};
template <> struct Stored<std::vector<float>> {
    static Decoded<std::vector<float>> Load(std::string_view k) { return PrefsCodec::DecodeFloatArray(k); }
    static void Store(std::string_view k, const std::vector<float>& v) { PrefsCodec::SetFloatArray(k, v); }
};
template <> struct Stored<std::vector<std::string>> {
    static Decoded<std::vector<std::string>> Load(std::string_view k) { return PrefsCodec::DecodeStringArray(k); }
    // A text array that cannot be encoded is not stored; the codec logs why.
    static bool Store(std::string_view k, const std::vector<std::string>& v) { return PrefsCodec::SetStringArray(k, v); }
};
template <> struct Stored<km::Color> {
    static Decoded<km::Color> Load(std::string_view k) { return PrefsCodec::DecodeColor(k); }
    static void Store(std::string_view k, const km::Color& v) { PrefsCodec::SetColor(k, v); }
};
template <> struct Stored<glm::vec2> {
    static Decoded<glm::vec2> Load(std::string_view k) { return PrefsCodec::DecodeVector2(k); }
    static void Store(std::string_view k, const glm::vec2& v) { PrefsCodec::SetVector2(k, v); }
};
}  // namespace setting_detail

template <class T>
struct Setting {
    std::string key;
    T def{};
    Save save = Save::Flush;
    // Optional shaping; plain functions keep each declaration to one line.
    T (*read)(T stored) = nullptr;           // applied to every read (clamps, blank -> default)
    T (*write)(T value) = nullptr;           // applied before storing (floors, offsets)
    void (*after)(const T& value) = nullptr; // side effect after storing, before the flush
    T (*fallback)() = nullptr;               // computed default while the key is missing
    bool (*gate)() = nullptr;                // while it holds, reads give `gated` without the store
    T gated{};

    T get() const {
        if (gate && gate()) return gated;
        auto d = setting_detail::Stored<T>::Load(key);
        T v;
        if (d.value) {
            v = std::move(*d.value);
        } else {
            if (!d.error.empty()) km::Log::Warning(d.error + "; reading the default");
            v = fallback ? fallback() : def;
        }
        return read ? read(std::move(v)) : v;
    }
    // Stores the value (then flushes unless declared NoFlush). False when it could not be
    // encoded (the previous value then stays) or the flush failed (the value stays pending for
    // the next save, and the store has said why).
    bool set(T value) const {
        if (write) value = write(std::move(value));
        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            if (!setting_detail::Stored<T>::Store(key, value)) return false;
        } else {
            setting_detail::Stored<T>::Store(key, value);
        }
        if (after) after(value);
        return save == Save::NoFlush || km::Prefs::Save();
    }
    bool exists() const { return km::Prefs::HasKey(key); }

    operator T() const { return get(); }
    const Setting& operator=(T value) const {
        set(std::move(value));
        return *this;
    }
};

// Settings of one family whose key is built from a name: "CarIsUnlock_" + car, car +
// "NeonCount", "blip" + badge kind.
template <class T>
struct KeyedSetting {
    std::string prefix;
    std::string suffix;
    T def{};
    Save save = Save::Flush;

    Setting<T> For(std::string_view name) const {
        return Setting<T>{.key = prefix + std::string(name) + suffix, .def = def, .save = save};
    }
    T get(std::string_view name) const { return For(name).get(); }
    bool set(std::string_view name, T value) const { return For(name).set(std::move(value)); }
};

// A setting that the game only reads: its key is written by nobody (or by another program), so
// the default is what the game sees.
template <class T>
struct ReadOnlySetting {
    Setting<T> setting;
    T get() const { return setting.get(); }
    operator T() const { return get(); }
};
