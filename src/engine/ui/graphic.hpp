#pragma once
// Drawn interface elements: images, texts, and the masks that clip what lies below them.
// Every graphic sits on an element with a rectangle transform under a canvas; its drawn colour is
// its colour times the tint that selectable controls fade (kept apart, so scripts that set the
// colour and hover fades do not fight) times the alpha of the canvas groups above it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/value.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/text.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_draw.hpp"

namespace km {

struct UiDrawContext {
    UiDrawList* list = nullptr;
    float alpha = 1;            // canvas groups' alpha
    float targetHeight = 0;     // pixels of the target, for the y flip
    float pixelScale = 1;       // target pixels per screen pixel
};

class Graphic : public UiBehaviour {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    // A picture that points a way (a back or next arrow) turns round with a right-to-left layout;
    // every other picture keeps its drawing and only moves to its mirrored place.
    bool mirrorPictureForRightToLeft = false;

    RectTransform* rectTransform() const;
    // The colour-transition tint; CrossFade* animate it on real or game time.
    Color tint() const { return tint_; }
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha = true);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    // Steps a running cross-fade (the interface system calls it each frame).
    void StepFade(float scaledDt, float unscaledDt);

    // Whether a screen point hits this graphic (inside its rectangle).
    virtual bool Raycast(glm::vec2 screen) const;
    // Adds this graphic's draw commands.
    virtual void Populate(const UiDrawContext& ctx) const = 0;
    // Size for layout groups and fitters, in canvas units.
    virtual glm::vec2 preferredSize() const { return {0.f, 0.f}; }

    void Awake() override;

    // Places rect into a command for this graphic's element: overlay pixels when the element is
    // upright, else its own units with a transform. False when it has no visible area.
    bool Place(const UiDrawContext& ctx, UiDrawCommand& cmd, float* unitsToPixels = nullptr) const;
    Color drawnColor(float groupAlpha) const;

protected:
    Color tint_ = Color::White();
    struct Fade {
        Color from, to;
        float elapsed = 0, duration = 0;
        bool unscaled = true, active = false;
    } fade_;
};

class Image : public Graphic {
public:
    std::string sprite;                    // assets-relative picture file; empty: a plain rectangle
    glm::vec4 spriteBorder{0.f};           // nine-slice border in picture pixels: left, bottom, right, top
    ImageType type = ImageType::Simple;
    bool fillCenter = true;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;                  // 0..1
    bool fillClockwise = true;
    bool preserveAspect = false;
    float pixelsPerUnitMultiplier = 1;     // sliced: canvas units per border pixel divisor

    // Sets the picture by file, or a picture made in code.
    void SetSprite(const std::string& path);
    void SetSprite(std::shared_ptr<Sprite> s);
    // The picture in use (loaded from `sprite` on first use); null: plain rectangle.
    std::shared_ptr<Sprite> activeSprite() const;
    // Size of the picture in canvas units (its pixels).
    void SetNativeSize();

    void Populate(const UiDrawContext& ctx) const override;
    glm::vec2 preferredSize() const override;
    ImageDraw MakeDraw(float groupAlpha, float unitsToPixels) const;

private:
    mutable std::shared_ptr<Sprite> loaded_;
    mutable std::string loadedPath_;
    mutable glm::vec4 loadedBorder_{0.f};
    std::shared_ptr<Sprite> code_;   // set from code
};

// A text label. Registered as "Text" in scene files.
class UiText : public Graphic {
public:
    UiText() { color = {0.196f, 0.196f, 0.196f, 1.f}; }
    std::string text;
    std::string font;                      // assets-relative font file; empty: the default font chain
    int fontSize = 14;                     // canvas units
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool resizeTextForBestFit = false;     // best fit: the largest size in min..max that fits
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    float lineSpacing = 1;                 // times the line height (negative: its size)
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool supportRichText = true;           // markup tags are kept out of what is shown

    void SetText(std::string s) { text = std::move(s); }
    // What is drawn: the text without markup tags when rich text is on.
    std::string displayText() const;
    // The size best fit picks for the current rectangle (fontSize without best fit).
    int effectiveFontSize() const;
    TextStyle MakeStyle(float size) const;

    void Populate(const UiDrawContext& ctx) const override;
    glm::vec2 preferredSize() const override;

private:
    std::shared_ptr<Font> ResolveFont() const;
    mutable std::shared_ptr<Font> font_;
    mutable std::string fontPath_;
    mutable std::string fitKey_;
    mutable int fitSize_ = 0;
};

// Shows what lies below it only inside the shape of the image on its element.
class Mask : public UiBehaviour {
public:
    bool showMaskGraphic = true;
};

// Shows what lies below it only inside its rectangle (cheaper than a mask: a clip rectangle).
class RectMask2D : public UiBehaviour {};

// Scene-file names of the nine text anchors ("UpperLeft" .. "LowerRight").
const std::vector<std::pair<std::string, TextAnchor>>& TextAnchorNames();
// The same alignment with left and right swapped (for mirrored layouts).
TextAnchor MirroredAnchor(TextAnchor a);

// Picture files as sprites, cached by path and border. Null (logged once) when unreadable.
std::shared_ptr<Sprite> LoadSprite(const std::string& path, glm::vec4 border = glm::vec4(0.f));

}  // namespace km
