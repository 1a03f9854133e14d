#pragma once
// Weak references to scene objects and components. Game code keeps static references to
// components of scenes that may have been unloaded; such a reference must test as absent
// instead of dangling, so every object and component carries a shared liveness flag.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace km {

class Engine;

struct Liveness {
    bool alive = true;
};

// Base of everything a Ref can point at.
class Tracked {
public:
    Tracked() : life_(std::make_shared<Liveness>()) {}
    Tracked(const Tracked&) : life_(std::make_shared<Liveness>()) {}
    Tracked& operator=(const Tracked&) { return *this; }
    virtual ~Tracked() { life_->alive = false; }
    bool alive() const { return life_->alive; }
    const std::shared_ptr<Liveness>& liveness() const { return life_; }

protected:
    friend class Engine;
    void MarkDead() { life_->alive = false; }

private:
    std::shared_ptr<Liveness> life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), life_(p ? p->liveness() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.get()), life_(o.get() ? o.get()->liveness() : nullptr) {}

    explicit operator bool() const { return ptr_ && life_ && life_->alive; }
    T* get() const { return *this ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    // The raw pointer even when dead; only for identity comparisons.
    const void* identity() const { return ptr_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<Liveness> life_;
};

}  // namespace km
