/*
 * Works out where interface rectangles lie, from anchors, pivot, position and size delta, and
 * converts between screen, world and local space. Sizes and matrices are computed by walking up
 * the parents, and are remembered per element while a RectReadScope is open. Offsets read from a
 * scene wait in pending fields until Settle folds them into the position and size delta. In
 * right-to-left mode the fields stay as they are; the flip is applied in TransformLocalPosition
 * and ComputeRectToWorld, and SyncTransform exchanges the result with the object transform.
 */
#include "engine/ui/rect_transform.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/canvas.hpp"

namespace km {

bool FieldCodec<PendingOffset>::Read(const Json& j, PendingOffset& out, LoadContext& ctx) {
    if (json_access::IsNull(j)) {
        out.set = false;
        return true;
    }
    if (!FieldCodec<glm::vec2>::Read(j, out.value, ctx)) return false;
    out.set = true;
    return true;
}
// Null reads back as unset, so a dumped component does not apply an offset a second time.
void FieldCodec<PendingOffset>::Write(const PendingOffset&, Json& out) { json_access::SetNull(out); }

void RectTransform::Settle() const {
    if (!offsetMinField.set && !offsetMaxField.set) return;
    auto* self = const_cast<RectTransform*>(this);
    PendingOffset lo = offsetMinField, hi = offsetMaxField;
    // Cleared before the setters run, because they call offsetMin() and offsetMax(), which call
    // Settle again.
    self->offsetMinField.set = self->offsetMaxField.set = false;
    if (lo.set) self->SetOffsetMin(lo.value);
    if (hi.set) self->SetOffsetMax(hi.value);
}

// Moves the lower-left corner and keeps the upper-right one. With pivot 0.5, size delta 100 and
// position 0, going from -50 to -30 gives d = 20, size delta 80 and position 10, so the other
// corner stays at 50.
void RectTransform::SetOffsetMin(glm::vec2 v) {
    glm::vec2 d = v - offsetMin();
    sizeDelta -= d;
    anchoredPosition += d * (glm::vec2(1.f) - pivot);
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    glm::vec2 d = v - offsetMax();
    sizeDelta += d;
    anchoredPosition += d * pivot;
}

// Solves the formula of size() for the size delta: in a parent 400 wide with anchors 0 and 1, a
// size of 300 needs -100.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float s) {
    Settle();
    int i = static_cast<int>(axis);
    RectTransform* p = parentRect();
    float parent = p ? p->size()[i] : 0.f;
    sizeDelta[i] = s - parent * (anchorMax[i] - anchorMin[i]);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float s) {
    // Pending offsets go in first; applied later, they would overwrite the placement made here.
    Settle();
    int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float a = end ? 1.f : 0.f;
    anchorMin[axis] = anchorMax[axis] = a;
    sizeDelta[axis] = s;
    // The position is that of the pivot: inset 10 and size 100 with pivot 0.5 give 60 from the
    // left edge and -60 from the right.
    anchoredPosition[axis] = end ? -inset - s * (1 - pivot[axis]) : inset + s * pivot[axis];
}

RectTransform* RectTransform::parentRect() const {
    Transform* p = transform().parent();
    // The cached parent holds only while both the parent pointer and UiEpoch::value are unchanged;
    // a parent without a RectTransform is cached as null.
    if (p != parentSeen_ || parentEpoch_ != UiEpoch::value) {
        parentSeen_ = p;
        parentEpoch_ = UiEpoch::value;
        parentRect_ = p ? RectOf(p->gameObject()) : nullptr;
    }
    return parentRect_.get();
}

Canvas* RectTransform::canvas() const { return gameObject()->GetComponentInParent<Canvas>(); }

glm::vec2 RectTransform::size() const {
    bool memo = RectReadScope::active();
    // The outermost scope raises the stamp to at least 1, so the initial 0 never matches. A field
    // changed after this point shows only once a new outermost scope opens.
    if (memo && sizeStamp_ == RectReadScope::stamp()) return sizeMemo_;
    Settle();
    RectTransform* p = parentRect();
    glm::vec2 parent = p ? p->size() : glm::vec2(0.f);
    glm::vec2 s = parent * (anchorMax - anchorMin) + sizeDelta;
    if (memo) {
        sizeMemo_ = s;
        sizeStamp_ = RectReadScope::stamp();
    }
    return s;
}

Rect RectTransform::rect() const {
    glm::vec2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

glm::vec2 RectTransform::localPivotPosition() const {
    Settle();
    RectTransform* p = parentRect();
    return PivotPositionIn(p, p ? p->size() : glm::vec2(0.f));
}

glm::vec2 RectTransform::PivotPositionIn(const RectTransform* p, glm::vec2 ps) const {
    if (!p) return anchoredPosition;
    // The parent's lower-left corner, measured from the parent's pivot, which is the origin of its
    // space.
    glm::vec2 pmin = -p->pivot * ps;
    glm::vec2 ref = pmin + ps * (anchorMin + (anchorMax - anchorMin) * pivot);
    return ref + anchoredPosition;
}

glm::mat4 RectTransform::RectToWorld() const {
    bool memo = RectReadScope::active();
    if (memo && worldStamp_ == RectReadScope::stamp()) return worldMemo_;
    glm::mat4 m = ComputeRectToWorld();
    if (memo) {
        worldMemo_ = m;
        worldStamp_ = RectReadScope::stamp();
    }
    return m;
}

namespace {
// The flip is its own inverse, so multiplying by it a second time takes it out.
const glm::mat4 kFlipX = glm::scale(glm::mat4(1.f), glm::vec3(-1.f, 1.f, 1.f));

bool IsRootCanvasElement(const RectTransform& rt) {
    Canvas* c = rt.ui().canvas.get();
    return c && c->enabled() && c->isRootCanvas();
}
}  // namespace

bool RectTransform::OptedOut() const {
    // Starts at the element itself, so one opted-out ancestor keeps its whole subtree plain.
    for (const RectTransform* r = this; r; r = r->parentRect())
        if (!r->mirrorForRightToLeft) return true;
    return false;
}

bool RectTransform::mirrored() const {
    if (!rightToLeft_) return false;
    return !IsRootCanvasElement(*this) && !OptedOut();
}

glm::vec2 RectTransform::TransformLocalPosition(const RectTransform* p, glm::vec2 ps) const {
    Settle();
    glm::vec2 lp = PivotPositionIn(p, ps);
    if (!rightToLeft_) return lp;
    bool me = mirrored(), pm = p && p->mirrored();
    // A mirrored element's axes point the other way; a flip at the border between a mirrored and
    // a plain element turns about the parent's centre.
    float cx = 0;
    if (p) cx = -p->pivot.x * ps.x + ps.x / 2;   // the centre of the parent's rect()
    // With a parent pivot of 0 and width 400, cx is 200. A position of 50 becomes 350 in a plain
    // parent and -50 in a mirrored one; a plain child of a mirrored parent gets -350, still 50
    // from the left edge.
    if (me && !pm) lp.x = 2 * cx - lp.x;
    else if (me && pm) lp.x = -lp.x;
    else if (!me && pm) lp.x = lp.x - 2 * cx;
    return lp;
}

glm::mat4 RectTransform::ComputeRectToWorld() const {
    if (IsRootCanvasElement(*this)) return ui().canvas->RootMatrix();
    glm::mat4 parent(1.f);
    if (RectTransform* p = parentRect()) {
        parent = p->RectToWorld();
        if (rightToLeft_ && p->mirrored()) parent = parent * kFlipX;   // back to its object transform
    } else if (Transform* pt = transform().parent()) {
        parent = pt->localToWorld();
    }
    RectTransform* p = parentRect();
    glm::vec2 lp = TransformLocalPosition(p, p ? p->size() : glm::vec2(0.f));
    // The rectangle fields are flat, so depth, rotation and scale come from the object transform.
    glm::mat4 local = glm::translate(glm::mat4(1.f), glm::vec3(lp, transform().localPosition().z)) *
                      glm::mat4_cast(transform().localRotation()) * glm::scale(glm::mat4(1.f), transform().localScale());
    if (rightToLeft_ && mirrored()) local = local * kFlipX;
    return parent * local;
}

void RectTransform::GetWorldCorners(glm::vec3 corners[4]) const {
    Rect r = rect();
    glm::mat4 m = RectToWorld();
    const glm::vec2 local[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    for (int i = 0; i < 4; ++i) corners[i] = glm::vec3(m * glm::vec4(local[i], 0.f, 1.f));
}

Rect RectTransform::worldRect() const {
    glm::vec3 c[4];
    GetWorldCorners(c);
    // Takes the extremes of the four corners, since rotation or mirroring can put the first corner
    // anywhere.
    glm::vec2 lo(c[0]), hi(c[0]);
    for (auto& p : c) {
        lo = glm::min(lo, glm::vec2(p));
        hi = glm::max(hi, glm::vec2(p));
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::ScreenPointToLocal(glm::vec2 screen, glm::vec2& local) const {
    // The point seen straight down the z axis onto the element's plane.
    glm::mat4 inv = glm::inverse(RectToWorld());
    glm::vec4 o = inv * glm::vec4(screen, 0.f, 1.f);
    glm::vec4 d = inv * glm::vec4(0.f, 0.f, 1.f, 0.f);
    // The view line runs parallel to the element's plane, so it has a point there only if it lies
    // within the plane.
    if (std::abs(d.z) < 1e-6f) {
        if (std::abs(o.z) > 1e-4f) return false;
        local = glm::vec2(o);
        return true;
    }
    // The step along the line at which local z reaches 0.
    float t = -o.z / d.z;
    local = glm::vec2(o + d * t);
    return true;
}

bool RectTransform::ContainsScreenPoint(glm::vec2 screen) const {
    glm::vec2 l;
    if (!ScreenPointToLocal(screen, l)) return false;
    Rect r = rect();
    // Points on the border count as inside. The point came through RectToWorld, so a mirrored
    // element is hit where it is drawn.
    return l.x >= r.x && l.x <= r.x + r.width && l.y >= r.y && l.y <= r.y + r.height;
}

void RectTransform::SetLeft(RectTransform& rt, float left) { rt.SetOffsetMin({left, rt.offsetMin().y}); }
void RectTransform::SetRight(RectTransform& rt, float right) { rt.SetOffsetMax({-right, rt.offsetMax().y}); }

void RectTransform::SyncTransform() {
    RectTransform* p = parentRect();
    SyncTransform(p, p ? p->size() : glm::vec2(0.f));
}

glm::vec2 RectTransform::SyncTransform(const RectTransform* p, glm::vec2 ps) {
    Transform& t = transform();
    glm::vec3 cur = t.localPosition();
    // A difference from the last written value means that something else moved the transform.
    // Mirrored x runs the other way, so a move from 100 to 110 changes the anchored x by -10.
    // Before the first pass there is nothing to compare with, and the fields win.
    if (written_ && (cur.x != lastWritten_.x || cur.y != lastWritten_.y))
        anchoredPosition += glm::vec2((cur.x - lastWritten_.x) * (mirrored() ? -1.f : 1.f), cur.y - lastWritten_.y);
    glm::vec3 want(TransformLocalPosition(p, ps), cur.z);
    if (want != cur) t.SetLocalPosition(want);
    lastWritten_ = want;
    written_ = true;
    // Read after TransformLocalPosition, which has settled any pending offsets.
    return ps * (anchorMax - anchorMin) + sizeDelta;   // size(), from the parent's size in hand
}

RectTransform* EnsureRect(Object* o) {
    if (!o) return nullptr;
    if (auto* r = RectOf(o)) return r;
    return o->AddComponent<RectTransform>();
}

KM_COMPONENT(RectTransform) {
    t.Field("anchorMin", &RectTransform::anchorMin);
    t.Field("anchorMax", &RectTransform::anchorMax);
    t.Field("anchoredPosition", &RectTransform::anchoredPosition);
    t.Field("sizeDelta", &RectTransform::sizeDelta);
    t.Field("pivot", &RectTransform::pivot);
    t.Field("mirrorForRightToLeft", &RectTransform::mirrorForRightToLeft);
    // These names bind to the pending fields, not to the computed offsets.
    t.Field("offsetMin", &RectTransform::offsetMinField);
    t.Field("offsetMax", &RectTransform::offsetMaxField);
}

}  // namespace km
