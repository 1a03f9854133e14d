/*
 * Keeps both ends of each link in step: members_ gives the transform in a slot, and the
 * transform's own watches_ names the watch and slot to mark. Add, Remove and Move change both ends
 * together.
 */
#include "engine/core/transform_watch.hpp"

#include <algorithm>

#include "engine/core/object.hpp"

namespace km {

void TransformWatch::Add(Transform& t, uint32_t slot) {
    Remove(slot);
    Grow(slot);
    members_[slot] = &t;
    t.watches_.push_back({this, slot});
    // A move of any ancestor must reach t: the walk down a moved subtree follows the marks.
    t.MarkFollowedUpward();
}

void TransformWatch::Remove(uint32_t slot) {
    Transform* t = member(slot);
    if (marked(slot)) marks_[slot >> 6] &= ~(uint64_t(1) << (slot & 63));
    if (!t) return;
    members_[slot] = nullptr;
    auto& links = t->watches_;
    auto it = std::find_if(links.begin(), links.end(), [&](const Transform::WatchLink& w) { return w.watch == this && w.slot == slot; });
    if (it != links.end()) links.erase(it);
}

void TransformWatch::Move(uint32_t from, uint32_t to) {
    if (from == to) return;
    Remove(to);
    Grow(to);
    // Remove(to) has cleared to's old mark. Moving marked slot 70 to 3 clears bit 6 of word 1 and
    // sets bit 3 of word 0.
    if (marked(from)) {
        marks_[from >> 6] &= ~(uint64_t(1) << (from & 63));
        marks_[to >> 6] |= uint64_t(1) << (to & 63);
    }
    Transform* t = member(from);
    if (!t) return;
    members_[from] = nullptr;
    members_[to] = t;
    for (auto& w : t->watches_)
        if (w.watch == this && w.slot == from) w.slot = to;
}

void TransformWatch::Clear() {
    for (uint32_t slot = 0; slot < members_.size(); ++slot) Remove(slot);
    members_.clear();
    marks_.clear();
}

void TransformWatch::Forget(uint32_t slot) {
    // The dying transform's watches_ is left alone; only this end is emptied.
    members_[slot] = nullptr;
    Mark(slot);
}

}  // namespace km
