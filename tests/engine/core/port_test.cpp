// A port holds the one object that answers for a higher floor: a screen that ends late must not
// cut off the one that replaced it, and a scoped binding puts back what it covered.
#include <gtest/gtest.h>

#include "engine/core/port.hpp"

namespace {

struct Answer {
    virtual ~Answer() = default;
    virtual int Value() const = 0;
};
struct Fixed final : Answer {
    int v;
    explicit Fixed(int value) : v(value) {}
    int Value() const override { return v; }
};

int Ask(const km::Port<Answer>& port) { return port ? port->Value() : -1; }

TEST(Port, OnlyTheBoundObjectUnbinds) {
    km::Port<Answer> port;
    Fixed first(1), second(2);
    EXPECT_EQ(Ask(port), -1) << "unbound: the caller's fallback";
    port.Bind(first);
    port.Bind(second);   // a new screen replaces the old one
    port.Unbind(first);  // the old one ends afterwards
    EXPECT_EQ(Ask(port), 2);
    port.Unbind(second);
    EXPECT_EQ(Ask(port), -1);
}

TEST(Port, ScopedBindingRestoresWhatItCovered) {
    km::Port<Answer> port;
    Fixed lasting(1), scoped(2), later(3);
    port.Bind(lasting);
    {
        km::Bound<Answer> bound(port, scoped);
        EXPECT_EQ(Ask(port), 2);
    }
    EXPECT_EQ(Ask(port), 1);
    {
        km::Bound<Answer> bound(port, scoped);
        port.Bind(later);   // rebound meanwhile: the scope's end leaves the newer object alone
    }
    EXPECT_EQ(Ask(port), 3);
}

}  // namespace
