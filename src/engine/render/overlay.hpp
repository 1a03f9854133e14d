#pragma once
// The screen-overlay drawing layer the UI toolkit builds on: coloured rectangles, images (simple,
// nine-slice, filled horizontally, vertically or radially), text, clipping rectangles (scissor)
// and masks (stencil). Coordinates are pixels of the target, origin at the top-left, y down.
//
//   auto& ov = device.overlay();
//   ov.Begin(device.target());
//   ov.DrawRect({10, 10, 200, 40}, {0, 0, 0, 0.5f});
//   ov.PushClipRect({10, 10, 200, 40});
//   ov.DrawText({14, 10, 192, 40}, "Level 3", style);
//   ov.PopClipRect();
//   ov.End();   // everything is drawn here, in call order
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/value.hpp"
#include "engine/render/render_types.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/text.hpp"
#include "engine/render/texture.hpp"

namespace km {

// A picture cut from a texture. rect is in texture pixels from the top-left (an empty rect means
// the whole texture); border (left, bottom, right, top) in texture pixels marks the nine-slice
// edges that keep their size when the image stretches.
struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    Rect rect;
    glm::vec4 border{0.f};
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> tex, Rect r = {}, glm::vec4 border = glm::vec4(0.f));
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// fillOrigin values by method:
//   Horizontal: 0 Left, 1 Right          Vertical: 0 Bottom, 1 Top
//   Radial90:   0 BottomLeft, 1 TopLeft, 2 TopRight, 3 BottomRight
//   Radial180:  0 Bottom, 1 Left, 2 Top, 3 Right
//   Radial360:  0 Bottom, 1 Right, 2 Top, 3 Left
struct ImageDraw {
    const Sprite* sprite = nullptr;   // null: a plain rectangle of color
    Color color = Color::White();
    ImageType type = ImageType::Simple;
    bool fillCenter = true;                 // sliced: draw the middle patch
    float borderScale = 1.f;                // sliced: screen pixels per border texel
    FillMethod fillMethod = FillMethod::Radial360;
    float fillAmount = 1.f;                 // 0..1
    bool fillClockwise = true;
    int fillOrigin = 0;
};

class OverlayRenderer {
public:
    OverlayRenderer();
    ~OverlayRenderer();
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    void Begin(const RenderTarget& target);
    void DrawRect(const Rect& r, const Color& c);
    void DrawImage(const Rect& r, const ImageDraw& image);
    // A texture (or a camera's render texture) stretched over r; uv in 0..1 from the top-left.
    void DrawTexture(const Rect& r, Texture* texture, const Color& c = Color::White(), const Rect& uv = {0, 0, 1, 1});
    // Lays out (cached) and draws text inside r.
    void DrawText(const Rect& r, std::string_view text, const TextStyle& style);
    // Draws a layout made earlier with Text::Layout for a rect of the same size.
    void DrawText(const Rect& r, const TextLayout& layout, const TextStyle& style);

    // Later draws show only inside r (intersected with the clip already in force).
    void PushClipRect(const Rect& r);
    void PopClipRect();
    // Later draws show only where the mask image covers (alpha above zero), nested masks
    // intersect. showMaskGraphic draws the mask image itself as well.
    void PushMask(const Rect& r, const ImageDraw& shape, bool showMaskGraphic = false);
    void PopMask();

    // 2D transform (pixels to pixels) applied to the geometry of later draws: rotated and scaled
    // widgets such as the steering wheel. Clip rectangles are not transformed.
    void SetTransform(const glm::mat3& m) { transform_ = m; }
    void ResetTransform() { transform_ = glm::mat3(1.f); }

    void End();

    struct Stats {
        int drawCalls = 0;
        int vertices = 0;
    };
    const Stats& stats() const { return stats_; }

    // Geometry of a filled image in the unit square (y up): a fan of triangles. Exposed so the
    // fill shapes can be checked without a GPU.
    static std::vector<glm::vec2> FillPolygon(FillMethod method, int origin, float amount, bool clockwise);

private:
    struct Vtx {
        glm::vec2 pos;
        glm::vec2 uv;
        uint32_t rgba;
    };
    enum class CmdKind { Draw, Clip, MaskPush, MaskPop };
    struct Cmd {
        CmdKind kind;
        Texture* texture = nullptr;
        uint32_t first = 0, count = 0;
        bool clipOn = false;
        Rect clip;
        bool visible = true;   // mask commands: also draw colour
    };
    void AddTriangles(Texture* tex, const Vtx* v, size_t n);
    void AddQuad(Texture* tex, const Rect& r, const Rect& uv, uint32_t rgba);
    void EmitImage(const Rect& r, const ImageDraw& image);
    uint32_t Pack(const Color& c) const;
    Texture* SpriteTexture(const Sprite* s) const;
    Rect SpriteUv(const Sprite* s) const;
    bool Init();

    RenderTarget target_;
    std::vector<Vtx> verts_;
    std::vector<Cmd> cmds_;
    std::vector<Rect> clips_;
    struct MaskEntry {
        uint32_t first, count;
        Texture* texture;
    };
    std::vector<MaskEntry> masks_;
    glm::mat3 transform_{1.f};
    bool begun_ = false;
    bool geometryOnly_ = false;   // recording mask shapes: vertices without a draw command
    Stats stats_;

    std::unique_ptr<ShaderProgram> program_;
    GLuint vao_ = 0, vbo_ = 0;
    size_t vboCapacity_ = 0;
    uint32_t gen_ = 0;
    bool failed_ = false;
    TextLayoutCache textCache_;
};

}  // namespace km
