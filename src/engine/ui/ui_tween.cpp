/*
 * Builds tweens that read and write one property of an interface component through a pair of
 * lambdas. The lambdas capture the component's address, and SetLink ties the tween to that same
 * component. TypeText works differently: it cuts the text into units up front, then drives a
 * progress value from 0 to 1 and rebuilds the whole label on each step.
 */
#include "engine/ui/ui_tween.hpp"

#include <random>

#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/utf8.hpp"

namespace km::UiTween {

Tween Fade(CanvasGroup& g, float end, float d) {
    CanvasGroup* p = &g;
    return Tween::To([p] { return p->alpha; }, [p](float v) { p->alpha = v; }, end, d).SetLink(p);
}

Tween Fade(Graphic& g, float end, float d) {
    Graphic* p = &g;
    return Tween::To([p] { return p->color.a; }, [p](float v) { p->color.a = v; }, end, d).SetLink(p);
}

Tween ColorTo(Graphic& g, Color end, float d) {
    Graphic* p = &g;
    // Writes the whole colour, alpha included, so when this runs together with Fade on the same
    // graphic, the last one to write decides the alpha.
    return Tween::To([p] { return p->color; }, [p](Color c) { p->color = c; }, end, d).SetLink(p);
}

Tween FillAmount(Image& img, float end, float d) {
    Image* p = &img;
    return Tween::To([p] { return p->fillAmount; }, [p](float v) { p->fillAmount = v; }, end, d).SetLink(p);
}

Tween AnchorPos(RectTransform& rt, glm::vec2 end, float d) {
    RectTransform* p = &rt;
    return Tween::To([p] { return p->anchoredPosition; }, [p](glm::vec2 v) { p->anchoredPosition = v; }, end, d).SetLink(p);
}

Tween AnchorPosX(RectTransform& rt, float end, float d) {
    RectTransform* p = &rt;
    // Touches x alone, so it can run beside AnchorPosY on the same transform. AnchorPos writes
    // both axes and would overwrite either of them.
    return Tween::To([p] { return p->anchoredPosition.x; }, [p](float v) { p->anchoredPosition.x = v; }, end, d).SetLink(p);
}

Tween AnchorPosY(RectTransform& rt, float end, float d) {
    RectTransform* p = &rt;
    return Tween::To([p] { return p->anchoredPosition.y; }, [p](float v) { p->anchoredPosition.y = v; }, end, d).SetLink(p);
}

Tween SizeDelta(RectTransform& rt, glm::vec2 end, float d) {
    RectTransform* p = &rt;
    return Tween::To([p] { return p->sizeDelta; }, [p](glm::vec2 v) { p->sizeDelta = v; }, end, d).SetLink(p);
}

namespace {
const char32_t* ScrambleSet(Scramble s) {
    switch (s) {
        case Scramble::Numerals: return U"0123456789";
        case Scramble::Uppercase: return U"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        case Scramble::Lowercase: return U"abcdefghijklmnopqrstuvwxyz";
        case Scramble::All: return U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        case Scramble::None: break;
    }
    return U"";
}
}  // namespace

Tween TypeText(UiText& t, std::string text, float d, Scramble scramble, bool richText) {
    UiText* p = &t;
    // Units typed one at a time: code points, or whole markup tags when rich text is kept.
    auto units = std::make_shared<std::vector<std::u32string>>();
    std::u32string all = Utf8Decode(text);
    for (size_t i = 0; i < all.size(); ++i) {
        // With rich text, "a<b>c" becomes the units a, <b> and c. A '<' with no '>' after it falls
        // through and is typed as a plain character.
        if (richText && all[i] == U'<') {
            size_t close = all.find(U'>', i);
            if (close != std::u32string::npos) {
                units->push_back(all.substr(i, close - i + 1));
                // The loop's own ++i then steps past the '>'.
                i = close;
                continue;
            }
        }
        units->push_back(std::u32string(1, all[i]));
    }
    // Held by pointer so the generator advances from step to step inside a lambda that is not
    // mutable. The fixed seed gives each tween the same random sequence.
    auto rng = std::make_shared<std::minstd_rand>(0x5eed);
    return Tween::Value(0, 1, d,
                        [p, units, scramble, rng](float e) {
                            size_t n = units->size();
                            // The small addend keeps a product that rounding left just under a
                            // whole number from showing one unit too few. With 4 units, e = 0.5
                            // gives 2.0001 and shows 2.
                            size_t shown = static_cast<size_t>(e * static_cast<float>(n) + 1e-4f);
                            if (e >= 1) shown = n;
                            std::u32string out;
                            for (size_t i = 0; i < shown && i < n; ++i) out += (*units)[i];
                            std::u32string_view set = ScrambleSet(scramble);
                            if (!set.empty())
                                for (size_t i = shown; i < n; ++i)
                                    if ((*units)[i].size() == 1 && (*units)[i][0] != U'<')
                                        out += set[(*rng)() % set.size()];
                            p->text = Utf8Encode(out);
                        })
        .SetEase(Ease::Linear)
        .SetLink(p);
}

}  // namespace km::UiTween
