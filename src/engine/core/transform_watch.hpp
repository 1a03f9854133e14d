#pragma once
// A set of transforms watched together, so a system that follows many transforms visits only the
// ones that moved instead of comparing every one's version each step.
//
// Each member sits in a slot its owner chooses (small dense numbers: the index of the member's
// entry in the owner's own list). A member moving, or anything above it moving or changing its
// parent, marks the member's slot and moves the watch's count, at the cost of a few instructions
// in the move. The owner may also mark a slot for reasons of its own (a setting changed).
//
//  - changes(): grows with every mark; equal counts mean no member moved in between (an O(1)
//    sign that a whole set of cars or people stood still).
//  - Drain(fn): each marked slot once, in ascending order, marks cleared as they are visited.
//
// One transform may sit in several slots of several watches. A transform that goes away leaves
// its slots empty (marked, so the owner hears of it); a watch that goes away leaves its members.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

class Transform;

class TransformWatch {
public:
    TransformWatch() = default;
    TransformWatch(const TransformWatch&) = delete;
    TransformWatch& operator=(const TransformWatch&) = delete;
    ~TransformWatch() { Clear(); }

    // t joins in slot, unmarked; a slot holds one transform (an occupied slot is left first).
    void Add(Transform& t, uint32_t slot);
    // The slot's member leaves and its mark goes.
    void Remove(uint32_t slot);
    // The member in from moves to slot to (whose member, if any, leaves first), taking its mark.
    void Move(uint32_t from, uint32_t to);
    // Every member leaves.
    void Clear();

    // Marks a slot for the owner's own reasons; it is drained like a move.
    void Mark(uint32_t slot) {
        ++changes_;
        Grow(slot);
        marks_[slot >> 6] |= uint64_t(1) << (slot & 63);
    }
    void ClearMarks() {
        for (auto& w : marks_) w = 0;
    }
    bool marked(uint32_t slot) const {
        return (slot >> 6) < marks_.size() && (marks_[slot >> 6] >> (slot & 63) & 1);
    }
    uint64_t changes() const { return changes_; }
    Transform* member(uint32_t slot) const { return slot < members_.size() ? members_[slot] : nullptr; }

    // fn(slot) for each marked slot, lowest first. A slot marked while fn runs is visited in this
    // drain when it lies above the slot being visited, otherwise in the next.
    template <class Fn>
    void Drain(Fn&& fn) {
        for (std::size_t w = 0; w < marks_.size(); ++w)
            for (unsigned from = 0; from < 64;) {
                const uint64_t bits = marks_[w] >> from << from;
                if (!bits) break;
                const unsigned b = static_cast<unsigned>(std::countr_zero(bits));
                marks_[w] &= ~(uint64_t(1) << b);
                from = b + 1;
                fn(static_cast<uint32_t>(w * 64 + b));
            }
    }

private:
    friend class Transform;
    // From Transform::Invalidate: the hot path.
    void Touch(uint32_t slot) {
        ++changes_;
        marks_[slot >> 6] |= uint64_t(1) << (slot & 63);
    }
    // From the transform's destructor.
    void Forget(uint32_t slot);
    void Grow(uint32_t slot) {
        if (slot >= members_.size()) members_.resize(slot + 1, nullptr);
        if ((slot >> 6) >= marks_.size()) marks_.resize((slot >> 6) + 1, 0);
    }

    std::vector<Transform*> members_;
    std::vector<uint64_t> marks_;
    uint64_t changes_ = 0;
};

}  // namespace km
