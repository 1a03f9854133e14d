#pragma once
// Run-wide static events with listener lists. Raising an event without listeners does nothing.
// Listeners may add or remove listeners (including themselves) while the event is being raised.
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/ref.hpp"

namespace km {

template <class... Args>
class Event {
public:
    using Fn = std::function<void(Args...)>;
    using Token = int;

    Token Add(Fn fn) {
        Token t = ++next_;
        listeners_.push_back({t, std::move(fn), {}, false});
        return t;
    }
    // A listener owned by a tracked object (a component): skipped and dropped once it is gone,
    // so a destroyed listener never runs even if it forgot to remove itself.
    Token Add(const Tracked* owner, Fn fn) {
        Token t = ++next_;
        listeners_.push_back({t, std::move(fn), owner->liveness(), true});
        return t;
    }
    void Remove(Token t) {
        for (auto& l : listeners_)
            if (l.token == t) l.fn = nullptr;
        Compact();
    }
    void Clear() {
        for (auto& l : listeners_) l.fn = nullptr;
        Compact();
    }
    int count() const {
        int n = 0;
        for (auto& l : listeners_)
            if (l.fn && (!l.owned || l.owner->alive)) ++n;
        return n;
    }
    void Raise(Args... args) {
        ++raising_;
        for (size_t i = 0; i < listeners_.size(); ++i) {
            auto fn = listeners_[i].fn;   // copy: the listener may remove itself
            if (!fn) continue;
            if (listeners_[i].owned && !listeners_[i].owner->alive) {
                listeners_[i].fn = nullptr;
                continue;
            }
            fn(args...);
        }
        --raising_;
        Compact();
    }
    void operator()(Args... args) { Raise(args...); }

private:
    struct Listener {
        Token token;
        Fn fn;
        std::shared_ptr<Liveness> owner;
        bool owned;
    };
    void Compact() {
        if (raising_) return;
        std::erase_if(listeners_, [](const Listener& l) { return !l.fn; });
    }
    std::vector<Listener> listeners_;
    Token next_ = 0;
    int raising_ = 0;
};

}  // namespace km
