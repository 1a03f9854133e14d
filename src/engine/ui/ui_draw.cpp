/*
 * Replays a recorded command list into the overlay renderer in its stored order, and picks out one
 * object's commands.
 */
#include "engine/ui/ui_draw.hpp"

namespace km {

void UiDrawList::Submit(OverlayRenderer& ov) const {
    bool transformed = false;
    for (auto& c : commands) {
        // The renderer's transform outlasts a command, so a plain command that follows a
        // transformed one must reset it first.
        if (c.transformed) ov.SetTransform(c.transform);
        else if (transformed) ov.ResetTransform();
        transformed = c.transformed;
        switch (c.kind) {
            case UiDrawCommand::Kind::Image: ov.DrawImage(c.rect, c.image); break;
            case UiDrawCommand::Kind::Text: ov.DrawText(c.rect, c.text, c.style); break;
            case UiDrawCommand::Kind::PushClip: ov.PushClipRect(c.rect); break;
            case UiDrawCommand::Kind::PopClip: ov.PopClipRect(); break;
            case UiDrawCommand::Kind::PushMask: ov.PushMask(c.rect, c.image, c.showMaskGraphic); break;
            case UiDrawCommand::Kind::PopMask: ov.PopMask(); break;
        }
    }
    if (transformed) ov.ResetTransform();
}

// The pointers lead into commands, so they go stale once the list is cleared or grows.
std::vector<const UiDrawCommand*> UiDrawList::Of(const Object* o) const {
    std::vector<const UiDrawCommand*> out;
    for (auto& c : commands)
        if (c.source == o) out.push_back(&c);
    return out;
}

}  // namespace km
