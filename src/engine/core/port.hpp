#pragma once
// A service that a lower floor asks of a higher one, as an interface. The higher floor's object
// binds itself for as long as it can answer; the asking side calls through `get()` and keeps its
// own fallback for the time nothing is bound. Only the bound object can unbind, so a screen that
// ends late never cuts off the one that replaced it.
namespace km {

template <class I>
class Port {
public:
    I* get() const noexcept { return impl_; }
    I* operator->() const noexcept { return impl_; }
    explicit operator bool() const noexcept { return impl_ != nullptr; }

    void Bind(I& impl) noexcept { impl_ = &impl; }
    void Unbind(const I& impl) noexcept {
        if (impl_ == &impl) impl_ = nullptr;
    }
    // Whatever is bound goes: a test's fresh start.
    void Reset() noexcept { impl_ = nullptr; }

private:
    I* impl_ = nullptr;
};

// Binds an object for the life of this scope (a routine's frame, a test), then puts back what was
// bound before.
template <class I>
class Bound {
public:
    Bound(Port<I>& port, I& impl) noexcept : port_(port), impl_(impl), before_(port.get()) { port.Bind(impl); }
    ~Bound() {
        if (port_.get() != &impl_) return;
        port_.Unbind(impl_);
        if (before_) port_.Bind(*before_);
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

private:
    Port<I>& port_;
    I& impl_;
    I* before_;
};

}  // namespace km
