#pragma once
// Every instance of a component type, kept by the instances themselves: a component type that is
// looked for every step derives from Roster<Itself> and its searches read the list instead of
// walking the scenes. The list changes only when an instance is made or deleted, so other changes
// to the scene tree cost nothing. It is in the order the instances were made (not tree order) and
// holds them all: callers skip those that `Counts` leaves out, as a search of active objects does.
//
// The list holds the Roster bases: an instance joins while only its base is built and leaves once
// its own part is gone, when it is not yet (or no longer) a T. It is seen as a T only when read,
// by which time it is whole.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace km {

template <class T> class Roster {
    using List = std::vector<Roster*>;

public:
    // The instances as T, read through the list (range-for, empty, size).
    class Members {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = T*;
            using difference_type = std::ptrdiff_t;
            using pointer = T* const*;
            using reference = T*;
            iterator() = default;
            explicit iterator(typename List::const_iterator i) : i_(i) {}
            T* operator*() const { return static_cast<T*>(*i_); }
            iterator& operator++() { ++i_; return *this; }
            iterator operator++(int) { iterator o = *this; ++i_; return o; }
            bool operator==(const iterator& o) const { return i_ == o.i_; }
        private:
            typename List::const_iterator i_{};
        };
        iterator begin() const { return iterator(list_->begin()); }
        iterator end() const { return iterator(list_->end()); }
        bool empty() const { return list_->empty(); }
        std::size_t size() const { return list_->size(); }
    private:
        friend class Roster;
        explicit Members(const List& l) : list_(&l) {}
        const List* list_;
    };

    // Every instance that exists now, in the order they were made.
    static Members members() { return Members(list()); }
    // An instance a search of active objects would find: not being destroyed (asked first: a
    // destroyed one may outlive its object until the frame's end), on an object active in a
    // loaded scene.
    static bool Counts(const T* c) {
        return !c->destroyRequested() && c->gameObject() && c->gameObject()->activeInHierarchy();
    }

protected:
    Roster() { list().push_back(this); }
    ~Roster() {
        auto& l = list();
        l.erase(std::find(l.begin(), l.end(), this));
    }

private:
    static List& list() {
        static List l;
        return l;
    }
};

}  // namespace km
