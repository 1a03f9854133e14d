#pragma once
// Tweens of interface properties, built on km::Tween (same settings, callbacks and kill; each is
// linked to its component, so it dies with it).
//
//   km::UiTween::Fade(*group, 1.f, 0.375f).OnComplete([this] { Next(); });
//   km::UiTween::AnchorPosY(*bottomBar, 0.f, 0.75f);
//   km::UiTween::TypeText(*coins, "1250", 0.75f, km::UiTween::Scramble::Numerals).SetDelay(1.125f);
#include <string>

#include <glm/glm.hpp>

#include "engine/anim/tween.hpp"
#include "engine/core/value.hpp"

namespace km {

class CanvasGroup;
class Graphic;
class Image;
class RectTransform;
class UiText;

namespace UiTween {

Tween Fade(CanvasGroup& g, float endAlpha, float duration);
// The graphic's own colour alpha.
Tween Fade(Graphic& g, float endAlpha, float duration);
Tween ColorTo(Graphic& g, Color end, float duration);
Tween FillAmount(Image& img, float end, float duration);
Tween AnchorPos(RectTransform& rt, glm::vec2 end, float duration);
Tween AnchorPosX(RectTransform& rt, float end, float duration);
Tween AnchorPosY(RectTransform& rt, float end, float duration);
Tween SizeDelta(RectTransform& rt, glm::vec2 end, float duration);

enum class Scramble { None, Numerals, Uppercase, Lowercase, All };
// Types text into the label over duration (from what it shows, which it replaces). With a
// scramble set, the not yet typed part shows random characters of that set. richText keeps
// markup tags whole instead of typing them letter by letter.
Tween TypeText(UiText& t, std::string text, float duration, Scramble scramble = Scramble::None, bool richText = true);

}  // namespace UiTween
}  // namespace km
