/*
 * Lays out the canvases against the screen, then walks them in drawing order, using one walker
 * both to build the draw list and to find what lies under the pointer. A frame update steps the
 * cross-fades and runs the layout; the overlay pass lays out again, builds the list and submits
 * it. RaycastAll and BuildDrawList do no layout themselves, so they work with the rectangles the
 * last one left.
 */
#include "engine/ui/ui_system.hpp"

#include <algorithm>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/rect_transform.hpp"

namespace km {

namespace {

// The graphics being faded, shared by Fading, which adds them, and the frame update, which steps
// them. An entry leaves when its reference turns empty, not when its fade ends.
std::vector<Ref<Graphic>>& Fades() {
    static std::vector<Ref<Graphic>> v;
    return v;
}

class UiEngineSystem : public EngineSystem {
public:
    int order() const override { return 100; }
    void OnFrameUpdate() override {
        float dt = Time::deltaTime(), udt = Time::unscaledDeltaTime();
        auto& f = Fades();
        // Steps a copy, so that a call to Fading during a step cannot invalidate the loop.
        for (auto& g : std::vector<Ref<Graphic>>(f))
            if (g) g->StepFade(dt, udt);
        std::erase_if(f, [](const Ref<Graphic>& g) { return !g; });
        UiSystem::Layout();
    }
};

// Works down the tree: parent is the parent object's rectangle (null where it has none) and
// parentSize its size, final by the time its children are laid out (nothing below an element
// changes the element itself).
void LayoutNode(Object* o, const RectTransform* parent, glm::vec2 parentSize) {
    if (!o->activeInHierarchy()) return;
    RectTransform* rt = RectOf(o);
    glm::vec2 size(0.f);
    if (rt) {
        const UiNode& n = rt->ui();
        // These three run before SyncTransform, so that whatever they change is already in the
        // size passed on to the children.
        if (auto* sa = n.safeArea.get(); sa && sa->enabled()) sa->Apply();
        if (auto* f = n.fitter.get(); f && f->enabled()) f->SetLayout();
        if (auto* g = n.layoutGroup.get(); g && g->enabled()) g->SetLayout();
        size = rt->SyncTransform(parent, parentSize);
    }
    // Below an object without a rectangle, children get a null parent and a zero size.
    for (Transform* ch : o->transform().children()) LayoutNode(ch->gameObject(), rt, size);
}

// Walks one sorting canvas's elements in drawing order.
struct Walker {
    struct Clip {
        const RectTransform* rect;
        int parent;
    };
    // The masks met in this walk, linked to their enclosing mask by index. Entries stay until the
    // next Run, so an index handed to a callback holds for the whole walk.
    std::vector<Clip> clips;
    Canvas* batch = nullptr;
    // Called for each graphic; clip is the innermost mask node (-1: none).
    std::function<void(Graphic&, const CanvasGroup::State&, int clip, bool isMask)> onGraphic;
    std::function<void(Graphic&, const Mask&, const CanvasGroup::State&)> onPushMask;
    std::function<void()> onPopMask;
    std::function<void(const RectTransform&)> onPushClip;
    std::function<void()> onPopClip;

    // Reports an object's graphics before its children, so children lie on top. st and clip are
    // passed by value, so what one branch changes does not reach its siblings.
    void Visit(Object* o, CanvasGroup::State st, int clip) {
        if (!o->activeInHierarchy()) return;
        UiNode scratch;
        const UiNode& n = NodeOf(o, scratch);
        // A nested canvas that sorts on its own gets its own walk from SortedCanvases; going on
        // here would draw it twice. The canvas being walked would match as well, hence the
        // exception.
        if (o != batch->gameObject())
            if (auto* c = n.canvas.get(); c && c->enabled() && c->sortsOnItsOwn()) return;
        for (auto& ref : n.groups) {
            CanvasGroup* g = ref.get();
            if (!g || !g->enabled()) continue;
            // Alphas multiply: 0.5 inside 0.5 gives 0.25. A group that ignores its parents starts
            // afresh, which also drops earlier groups on the same object.
            if (g->ignoreParentGroups) st = {g->alpha, g->interactable, g->blocksRaycasts};
            else st = {st.alpha * g->alpha, st.interactable && g->interactable, st.blocksRaycasts && g->blocksRaycasts};
        }
        auto* rt = RectOf(o);
        Mask* mask = n.mask.get();
        if (mask && !mask->enabled()) mask = nullptr;
        RectMask2D* rmask = n.rectMask.get();
        if (rmask && !rmask->enabled()) rmask = nullptr;
        Graphic* maskGraphic = nullptr;
        for (auto& ref : n.graphics) {
            Graphic* g = ref.get();
            if (!g || !g->enabled()) continue;
            // The first enabled graphic gives the mask its shape. It is reported with the outer
            // clip, since a mask does not clip itself, and still counts for pointer hits.
            if (mask && !maskGraphic) {
                maskGraphic = g;
                if (onPushMask) onPushMask(*g, *mask, st);
                if (onGraphic) onGraphic(*g, st, clip, true);
                continue;
            }
            if (onGraphic) onGraphic(*g, st, clip, false);
        }
        int inner = clip;
        if (maskGraphic && rt) {
            clips.push_back({rt, inner});
            inner = static_cast<int>(clips.size()) - 1;
        }
        // With both kinds of mask on one object, this entry's parent is the mask entry just added,
        // so a point must pass both.
        if (rmask && rt) {
            if (onPushClip) onPushClip(*rt);
            clips.push_back({rt, inner});
            inner = static_cast<int>(clips.size()) - 1;
        }
        for (Transform* ch : std::vector<Transform*>(o->transform().children())) Visit(ch->gameObject(), st, inner);
        // Closes in reverse order of opening, under the same conditions as the pushes, so that the
        // commands stay paired.
        if (rmask && rt && onPopClip) onPopClip();
        if (maskGraphic && onPopMask) onPopMask();
    }

    void Run(Canvas* c) {
        batch = c;
        clips.clear();
        CanvasGroup::State st;
        // The walk does not visit the canvas's ancestors, so their group state is fetched here.
        // Their masks are not: the walk starts with no clip.
        if (Transform* p = c->transform().parent()) st = CanvasGroup::Effective(p->gameObject());
        Visit(c->gameObject(), st, -1);
    }

    // Follows the parent links outwards. If entry 2 has parent 0 and entry 0 has parent -1,
    // entries 2 and 0 are tested and entry 1, a different branch, is not. A clip of -1 accepts any
    // point.
    bool Inside(int clip, glm::vec2 p) const {
        for (int i = clip; i >= 0; i = clips[i].parent)
            if (!clips[i].rect->ContainsScreenPoint(p)) return false;
        return true;
    }
};

// Turns a y-up screen rectangle into y-down target pixels. With targetH 200 and ps 2, a rectangle
// at y 10 with height 30 has its top at 200 - 40 * 2 = 120 and is 60 high.
Rect OverlayRectOf(const RectTransform& rt, float targetH, float ps) {
    Rect w = rt.worldRect();
    return {w.x * ps, targetH - (w.y + w.height) * ps, w.width * ps, w.height * ps};
}

}  // namespace

void UiSystem::Ensure() {
    static UiEngineSystem sys;
    Engine::AddSystem(&sys);
    // The interface draws in the renderer's overlay pass, after the scene's cameras.
    static const bool hooked = [] {
        // Sits in a static initializer, so repeated calls to Ensure add the hook once.
        RenderSystem::overlayPass.Add([](OverlayRenderer& ov) {
            static UiDrawList list;
            RenderDevice* dev = RenderDevice::current();
            int w = dev ? dev->target().width : Screen::width(), h = dev ? dev->target().height : Screen::height();
            // Laid out again here, so changes made since the frame update are in the picture.
            Layout();
            BuildDrawList(list, w, h);
            if (!drawTexts)
                std::erase_if(list.commands, [](const UiDrawCommand& c) { return c.kind == UiDrawCommand::Kind::Text; });
            list.Submit(ov);
        });
        return true;
    }();
    (void)hooked;
}

void UiSystem::Fading(Graphic* g) {
    Ensure();
    auto& f = Fades();
    // A graphic listed twice would be stepped twice a frame and fade too fast.
    for (auto& r : f)
        if (r.get() == g) return;
    f.emplace_back(g);
}

void UiSystem::Layout() {
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    for (Canvas* c : std::vector<Canvas*>(Canvas::all())) {
        // Nested canvases are skipped here because LayoutNode reaches them as children of their
        // root.
        if (!c->isActiveAndEnabled() || !c->isRootCanvas()) continue;
        Object* o = c->gameObject();
        float s = 1;
        UiNode scratch;
        if (auto* sc = NodeOf(o, scratch).scaler.get(); sc && sc->enabled()) s = sc->ScaleFor(w, h);
        c->SetScaleFactor(s);
        auto* rt = EnsureRect(o);
        rt->anchorMin = rt->anchorMax = {0.f, 0.f};
        rt->pivot = {0.5f, 0.5f};
        // The size is in canvas units, the position in pixels: a 1920 by 1080 screen at scale 2
        // gives a size of 960 by 540, centred on (960, 540).
        rt->sizeDelta = {w / s, h / s};
        rt->anchoredPosition = {w / 2, h / 2};
        // The canvas object itself sits on the screen's centre at the scale factor.
        Transform& t = o->transform();
        glm::vec3 pos(w / 2, h / 2, 0);
        if (t.position() != pos) t.SetPosition(pos);
        if (t.rotation() != glm::quat(1, 0, 0, 0)) t.SetRotation(glm::quat(1, 0, 0, 0));
        glm::vec3 parentScale = t.parent() ? t.parent()->lossyScale() : glm::vec3(1.f);
        // Divides out the parent's scale so that the canvas ends up at s in the world: s 2 under a
        // parent scale of 4 gives 0.5. The lower bound prevents a division by zero.
        glm::vec3 scale = glm::vec3(s) / glm::max(parentScale, glm::vec3(1e-6f));
        if (t.localScale() != scale) t.SetLocalScale(scale);
        const glm::vec2 size = rt->size();
        for (Transform* ch : t.children()) LayoutNode(ch->gameObject(), rt, size);
    }
}

std::vector<Canvas*> UiSystem::SortedCanvases() {
    std::vector<Canvas*> out;
    for (Canvas* c : Canvas::all())
        if (c->isActiveAndEnabled() && c->sortsOnItsOwn()) out.push_back(c);
    // Stable, so canvases with equal keys keep their order from Canvas::all().
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortKey() < b->sortKey(); });
    return out;
}

std::vector<RaycastResult> UiSystem::RaycastAll(glm::vec2 p) {
    RectReadScope fixed;
    std::vector<RaycastResult> hits;
    int depth = 0;
    for (Canvas* c : SortedCanvases()) {
        Walker w;
        w.onGraphic = [&](Graphic& g, const CanvasGroup::State& st, int clip, bool) {
            // Counted before the tests and across canvases, so depth is the place in the whole
            // drawing order, including graphics that refuse the pointer.
            ++depth;
            if (!g.raycastTarget || !st.blocksRaycasts) return;
            if (!g.Raycast(p) || !w.Inside(clip, p)) return;
            hits.push_back({g.gameObject(), &g, c, depth});
        };
        w.Run(c);
    }
    // Hits were gathered bottom first: depths 2, 5, 9 become 9, 5, 2.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

void UiSystem::BuildDrawList(UiDrawList& out, int targetWidth, int targetHeight) {
    RectReadScope fixed;
    out.Clear();
    float sw = static_cast<float>(std::max(Screen::width(), 1));
    UiDrawContext ctx;
    ctx.list = &out;
    ctx.targetHeight = static_cast<float>(targetHeight);
    // Target pixels per screen pixel, taken from the widths and used for both axes: a target 2560
    // wide for a screen 1280 wide gives 2.
    ctx.pixelScale = static_cast<float>(targetWidth) / sw;
    for (Canvas* c : SortedCanvases()) {
        Walker w;
        w.onGraphic = [&](Graphic& g, const CanvasGroup::State& st, int, bool isMask) {
            if (isMask) return;   // drawn by its mask push when shown
            ctx.alpha = st.alpha;
            g.Populate(ctx);
        };
        w.onPushMask = [&](Graphic& g, const Mask& m, const CanvasGroup::State& st) {
            UiDrawCommand cmd;
            cmd.kind = UiDrawCommand::Kind::PushMask;
            float k = 1;
            ctx.alpha = st.alpha;
            // A mask that cannot be placed is pushed with an empty rectangle instead of being left
            // out, because the walker still sends the matching pop.
            if (!g.Place(ctx, cmd, &k)) cmd.rect = {0, 0, 0, 0};
            if (auto* img = dynamic_cast<Image*>(&g)) {
                cmd.sprite = img->activeSprite();
                cmd.image = img->MakeDraw(st.alpha, k);
            } else {
                // A graphic that is no Image has no sprite to offer, so its mask carries just the
                // rectangle and colour.
                cmd.image.color = g.drawnColor(st.alpha);
            }
            cmd.showMaskGraphic = m.showMaskGraphic;
            out.commands.push_back(std::move(cmd));
        };
        w.onPopMask = [&] {
            UiDrawCommand cmd;
            cmd.kind = UiDrawCommand::Kind::PopMask;
            out.commands.push_back(std::move(cmd));
        };
        w.onPushClip = [&](const RectTransform& rt) {
            UiDrawCommand cmd;
            cmd.kind = UiDrawCommand::Kind::PushClip;
            cmd.rect = OverlayRectOf(rt, ctx.targetHeight, ctx.pixelScale);
            cmd.source = rt.gameObject();
            out.commands.push_back(std::move(cmd));
        };
        w.onPopClip = [&] {
            UiDrawCommand cmd;
            cmd.kind = UiDrawCommand::Kind::PopClip;
            out.commands.push_back(std::move(cmd));
        };
        w.Run(c);
    }
}

}  // namespace km
