#pragma once
// Every instance of a component type, kept by the instances themselves: a component type that is
// looked for every step derives from Roster<Itself> and its searches read the list instead of
// walking the scenes. The list changes only when an instance is made or deleted, so other changes
// to the scene tree cost nothing. It is in the order the instances were made (not tree order) and
// holds them all: callers skip those that `Counts` leaves out, as a search of active objects does.
#include <algorithm>
#include <vector>

namespace km {

template <class T> class Roster {
public:
    // Every instance that exists now, in the order they were made.
    static const std::vector<T*>& members() { return list(); }
    // An instance a search of active objects would find: not being destroyed (asked first: a
    // destroyed one may outlive its object until the frame's end), on an object active in a
    // loaded scene.
    static bool Counts(const T* c) {
        return !c->destroyRequested() && c->gameObject() && c->gameObject()->activeInHierarchy();
    }

protected:
    Roster() { list().push_back(static_cast<T*>(this)); }
    ~Roster() {
        auto& l = list();
        l.erase(std::find(l.begin(), l.end(), static_cast<T*>(this)));
    }

private:
    static std::vector<T*>& list() {
        static std::vector<T*> l;
        return l;
    }
};

}  // namespace km
