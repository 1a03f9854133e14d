#pragma once
// The type registry: each component type registers its name, its fields and its named methods
// once. That one registration serves scene and prefab files, messages, delayed calls, UI button
// bindings, animation events and the headless driver's dumps.
//
//   KM_COMPONENT(Spinner) {
//       t.Field("speed", &Spinner::speed);          // degrees per second
//       t.Method("Reverse", &Spinner::Reverse);
//   }
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"

namespace km {

using Json = nlohmann::json;
class Object;

// Context of one scene/prefab load: where errors are reported, and references resolved once
// every object of the file exists.
class LoadContext {
public:
    explicit LoadContext(std::string file) : file_(std::move(file)) {}
    std::string file_;
    std::string object_;   // path of the object being read
    std::string field_;    // field being read
    int errors = 0;
    void Error(std::string_view msg);
    // Resolves {"$ref": "A/B", "component": "Type"} (or a plain "A/B" string) after loading.
    void DeferRef(const Json& value, std::function<void(Object*)> assign);
    void ResolveRefs(const std::function<Object*(std::string_view)>& lookup);

private:
    struct Pending {
        std::string path, file, object, field;
        std::function<void(Object*)> assign;
    };
    std::vector<Pending> pending_;
};

// Non-template access to documents, so headers need only the forward declaration.
namespace json_access {
bool IsArray(const Json& j);
bool IsNull(const Json& j);
size_t Size(const Json& j);
const Json& At(const Json& j, size_t i);
Json& Append(Json& j);
void MakeArray(Json& j);
bool GetString(const Json& j, std::string& out);
void SetString(Json& j, std::string_view s);
void SetNull(Json& j);
}  // namespace json_access

// The largest magnitude a number read from a file may have: far beyond any real size, mass,
// distance or angle, and far below where a float loses every digit.
constexpr double kMaxFieldMagnitude = 1e9;
// True when j (or any number inside it) is not finite or beyond kMaxFieldMagnitude.
bool HoldsWildNumber(const Json& j);

// Codec of one field type. Read returns false for a value of the wrong type, or a number that is
// not finite or beyond kMaxFieldMagnitude (the caller logs it).
template <class F, class = void>
struct FieldCodec;

#define KM_DECLARE_CODEC(F)                                         \
    template <> struct FieldCodec<F> {                              \
        static bool Read(const Json& j, F& out, LoadContext& ctx);  \
        static void Write(const F& v, Json& out);                   \
    };
KM_DECLARE_CODEC(bool)
KM_DECLARE_CODEC(int)
KM_DECLARE_CODEC(int64_t)
KM_DECLARE_CODEC(float)
KM_DECLARE_CODEC(double)
KM_DECLARE_CODEC(std::string)
KM_DECLARE_CODEC(glm::vec2)
KM_DECLARE_CODEC(glm::vec3)
KM_DECLARE_CODEC(glm::vec4)
KM_DECLARE_CODEC(glm::quat)   // [x,y,z] Euler degrees or [x,y,z,w]
KM_DECLARE_CODEC(Color)       // [r,g,b,a] (0..1) or "#RRGGBB" / "#RRGGBBAA"
#undef KM_DECLARE_CODEC

template <class F>
struct FieldCodec<std::vector<F>> {
    static bool Read(const Json& j, std::vector<F>& out, LoadContext& ctx) {
        if (!json_access::IsArray(j)) return false;
        size_t n = json_access::Size(j);
        out.clear();
        out.resize(n);
        for (size_t i = 0; i < n; ++i)
            if (!FieldCodec<F>::Read(json_access::At(j, i), out[i], ctx)) return false;
        return true;
    }
    static void Write(const std::vector<F>& v, Json& out) {
        json_access::MakeArray(out);
        for (auto& e : v) FieldCodec<F>::Write(e, json_access::Append(out));
    }
};

// Ref<Object> or Ref<SomeComponent>: resolved after the whole file is loaded.
std::string PathOf(const Object* o);
// Object is only declared here; the call is made dependent so it is looked up where the codec is
// instantiated, after object.hpp has completed the type.
template <class T, class O>
T* ComponentOfObject(O* o) {
    return o ? o->template GetComponent<T>() : nullptr;
}
Component* FindComponentByTypeName(Object* o, std::string_view typeName);
template <class T>
struct FieldCodec<Ref<T>> {
    static bool Read(const Json& j, Ref<T>& out, LoadContext& ctx) {
        if (json_access::IsNull(j)) {
            out.reset();
            return true;
        }
        Ref<T>* target = &out;
        ctx.DeferRef(j, [target](Object* o) {
            if constexpr (std::is_same_v<T, Object>) {
                *target = o;
            } else {
                *target = ComponentOfObject<T>(o);
            }
        });
        return true;
    }
    static void Write(const Ref<T>& v, Json& out) {
        if (!v) {
            json_access::SetNull(out);
            return;
        }
        if constexpr (std::is_same_v<T, Object>) json_access::SetString(out, PathOf(v.get()));
        else json_access::SetString(out, PathOf(v->gameObject()));
    }
};

struct FieldInfo {
    std::string name;
    std::function<bool(Component&, const Json&, LoadContext&)> read;
    std::function<void(const Component&, Json&)> write;
};

// What a named method takes, so a caller with text in hand (the headless driver) can refuse an
// argument the method would silently read as zero.
enum class ArgKind { Any, None, Bool, Int, Float, Text, Object };

struct MethodInfo {
    std::string name;
    std::function<void(Component&, const Arg&)> call;
    ArgKind takes = ArgKind::Any;
};

template <class A>
constexpr ArgKind KindOf() {
    if constexpr (std::is_same_v<A, bool>) return ArgKind::Bool;
    else if constexpr (std::is_same_v<A, int>) return ArgKind::Int;
    else if constexpr (std::is_same_v<A, float>) return ArgKind::Float;
    else if constexpr (std::is_same_v<A, std::string>) return ArgKind::Text;
    else if constexpr (std::is_same_v<A, Object*>) return ArgKind::Object;
    else return ArgKind::Any;
}

// The physics callbacks a type answers (it or a base between it and Component overrides them).
// Events go only to components that answer them, so a body touching the road costs nothing for
// the road's many components.
enum PhysicsCallback : uint8_t {
    kOnTriggerEnter = 1,
    kOnTriggerStay = 2,
    kOnTriggerExit = 4,
    kOnCollisionEnter = 8,
    kOnCollisionStay = 16,
    kOnCollisionExit = 32,
    kAllPhysicsCallbacks = 63,
};

// The bit when T may answer the callback: it redeclares it (an override out of reach counts too).
#define KM_ANSWERS(T, FN, SIG, BIT)                                                        \
    if constexpr (!requires { &T::FN; }) bits |= BIT;                                       \
    else if constexpr (!std::is_same_v<decltype(&T::FN), void (Component::*) SIG>) bits |= BIT;

template <class T>
constexpr uint8_t PhysicsCallbacksOf() {
    if constexpr (std::is_base_of_v<Component, T>) {
        uint8_t bits = 0;
        KM_ANSWERS(T, OnTriggerEnter, (Collider&), kOnTriggerEnter)
        KM_ANSWERS(T, OnTriggerStay, (Collider&), kOnTriggerStay)
        KM_ANSWERS(T, OnTriggerExit, (Collider&), kOnTriggerExit)
        KM_ANSWERS(T, OnCollisionEnter, (const Collision&), kOnCollisionEnter)
        KM_ANSWERS(T, OnCollisionStay, (const Collision&), kOnCollisionStay)
        KM_ANSWERS(T, OnCollisionExit, (const Collision&), kOnCollisionExit)
        return bits;
    } else {
        return kAllPhysicsCallbacks;
    }
}

// The per-frame callbacks T answers; a component that answers none stays off the update list.
enum FrameCallback : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kAllFrameCallbacks = 7 };

template <class T>
constexpr uint8_t FrameCallbacksOf() {
    if constexpr (std::is_base_of_v<Component, T>) {
        uint8_t bits = 0;
        KM_ANSWERS(T, FixedUpdate, (), kFixedUpdate)
        KM_ANSWERS(T, Update, (), kUpdate)
        KM_ANSWERS(T, LateUpdate, (), kLateUpdate)
        return bits;
    } else {
        return kAllFrameCallbacks;
    }
}
#undef KM_ANSWERS

struct TypeInfo {
    std::string name;
    uint8_t physicsCallbacks = kAllPhysicsCallbacks;   // PhysicsCallback bits
    uint8_t frameCallbacks = kAllFrameCallbacks;       // FrameCallback bits
    std::type_index cpp{typeid(void)};
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<std::type_index> bases;   // resolved lazily: registration order across files is unknown
    const FieldInfo* FindField(std::string_view n) const;
    const MethodInfo* FindMethod(std::string_view n) const;
    bool IsA(std::string_view typeName) const;
};

// Converts a method argument to the parameter type a handler takes.
template <class A>
std::decay_t<A> ArgAs(const Arg& a);

class Registry {
public:
    static TypeInfo& Declare(std::string name, std::type_index cpp);
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* For(std::type_index cpp);
    static std::vector<const TypeInfo*> All();

    template <class T, class Fn>
    static bool Add(const char* name, Fn&& describe);
};

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class F>
    TypeBuilder& Field(const char* name, F T::*member) {
        info_.fields.push_back({name,
            [member](Component& c, const Json& j, LoadContext& ctx) {
                return FieldCodec<F>::Read(j, static_cast<T&>(c).*member, ctx);
            },
            [member](const Component& c, Json& out) {
                FieldCodec<F>::Write(static_cast<const T&>(c).*member, out);
            }});
        return *this;
    }

    // A field whose value must also pass `valid` (a mass above zero, a size not below zero): a value
    // read that fails it leaves the field as it was and counts as a wrong value.
    template <class F>
    TypeBuilder& Field(const char* name, F T::*member, bool (*valid)(const F&)) {
        info_.fields.push_back({name,
            [member, valid](Component& c, const Json& j, LoadContext& ctx) {
                F v = static_cast<T&>(c).*member;
                if (!FieldCodec<F>::Read(j, v, ctx) || !valid(v)) return false;
                static_cast<T&>(c).*member = std::move(v);
                return true;
            },
            [member](const Component& c, Json& out) {
                FieldCodec<F>::Write(static_cast<const T&>(c).*member, out);
            }});
        return *this;
    }

    // An enumeration stored by name in files ("GAMEWIN"), with its numeric value also accepted.
    template <class E>
    TypeBuilder& Enum(const char* name, E T::*member, std::vector<std::pair<std::string, E>> names) {
        auto table = std::make_shared<std::vector<std::pair<std::string, E>>>(std::move(names));
        info_.fields.push_back({name,
            [member, table](Component& c, const Json& j, LoadContext& ctx) {
                std::string s;
                if (json_access::GetString(j, s)) {
                    for (auto& [n, v] : *table)
                        if (n == s) {
                            static_cast<T&>(c).*member = v;
                            return true;
                        }
                    return false;
                }
                int n = 0;
                if (!FieldCodec<int>::Read(j, n, ctx)) return false;
                static_cast<T&>(c).*member = static_cast<E>(n);
                return true;
            },
            [member, table](const Component& c, Json& out) {
                E v = static_cast<const T&>(c).*member;
                for (auto& [n, e] : *table)
                    if (e == v) {
                        json_access::SetString(out, n);
                        return;
                    }
                FieldCodec<int>::Write(static_cast<int>(v), out);
            }});
        return *this;
    }

    // A field the type reads and writes itself: one whose file form differs from the value it
    // keeps (a mesh named in files and held once resolved).
    TypeBuilder& Accessor(const char* name, bool (*read)(T&, const Json&, LoadContext&), void (*write)(const T&, Json&)) {
        info_.fields.push_back({name,
            [read](Component& c, const Json& j, LoadContext& ctx) { return read(static_cast<T&>(c), j, ctx); },
            [write](const Component& c, Json& out) { write(static_cast<const T&>(c), out); }});
        return *this;
    }

    TypeBuilder& Method(const char* name, void (T::*fn)()) {
        info_.methods.push_back({name, [fn](Component& c, const Arg&) { (static_cast<T&>(c).*fn)(); }, ArgKind::None});
        return *this;
    }
    template <class A>
    TypeBuilder& Method(const char* name, void (T::*fn)(A)) {
        info_.methods.push_back(
            {name, [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(ArgAs<std::decay_t<A>>(a)); },
             KindOf<std::decay_t<A>>()});
        return *this;
    }
    // Any callable taking (T&, const Arg&).
    TypeBuilder& Handler(const char* name, std::function<void(T&, const Arg&)> fn) {
        info_.methods.push_back({name, [fn](Component& c, const Arg& a) { fn(static_cast<T&>(c), a); }});
        return *this;
    }
    // Inherit the fields and methods of a registered base type.
    template <class B>
    TypeBuilder& Base() {
        info_.bases.push_back(typeid(B));
        return *this;
    }

private:
    TypeInfo& info_;
};

template <class T, class Fn>
bool Registry::Add(const char* name, Fn&& describe) {
    TypeInfo& info = Declare(name, typeid(T));
    info.physicsCallbacks = PhysicsCallbacksOf<T>();
    info.frameCallbacks = FrameCallbacksOf<T>();
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        info.create = [] { return std::unique_ptr<Component>(new T()); };
    TypeBuilder<T> b(info);
    describe(b);
    return true;
}

}  // namespace km

// Registers a component type. Use at namespace scope in the type's .cpp file, inside the type's
// namespace; the block that follows describes the fields and methods through `t`.
#define KM_COMPONENT_AS(T, NAME)                                                          \
    static void KmDescribe_##NAME(::km::TypeBuilder<T>& t);                               \
    [[maybe_unused]] static const bool kmRegistered_##NAME =                              \
        ::km::Registry::Add<T>(#NAME, [](::km::TypeBuilder<T>& b) { KmDescribe_##NAME(b); }); \
    static void KmDescribe_##NAME([[maybe_unused]] ::km::TypeBuilder<T>& t)
#define KM_COMPONENT(T) KM_COMPONENT_AS(T, T)
