/*
 * Records 2D drawing calls as vertices and a command list, then plays the whole list back through
 * OpenGL in one pass. Begin empties the recording; the draw calls append transformed vertices and
 * Draw commands, while the clip and mask calls append state commands between them, so playback
 * keeps the call order. End uploads the vertices as one block and walks the commands, turning
 * clips into scissor rectangles and masks into stencil levels. GL objects are made on the first
 * End that has something to draw. Commands hold raw texture pointers, so a texture must outlive
 * the End that draws it.
 */
#include "engine/render/overlay.hpp"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"

namespace km {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> tex, Rect r, glm::vec4 border) {
    auto s = std::make_shared<Sprite>();
    // The name is read before the move below empties tex.
    s->name = tex ? tex->name : "";
    s->texture = std::move(tex);
    s->rect = r;
    s->border = border;
    return s;
}

OverlayRenderer::OverlayRenderer() = default;

OverlayRenderer::~OverlayRenderer() {
    // The names belong to the GL generation noted in gen_; once that is gone they are not passed
    // to the driver.
    if (gl::Alive(gen_)) {
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (vbo_) glDeleteBuffers(1, &vbo_);
    }
}

// Called from End, so recording needs no GL context. Having no generation yet is not counted as a
// failure and is tried again at the next End; a failed shader load is remembered and not repeated
// while the same generation lives. When a new generation has replaced the old one, the program,
// vertex array and buffer are all made anew.
bool OverlayRenderer::Init() {
    if (program_ && gl::Alive(gen_)) return true;
    if (!gl::generation()) return false;
    if (failed_ && gl::Alive(gen_)) return false;
    gen_ = gl::generation();
    program_ = ShaderProgram::Load("overlay");
    if (!program_) {
        failed_ = true;
        return false;
    }
    program_->Use();
    program_->Set("uTex", 0);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    // The vertex array remembers the buffer bound at this moment for each attribute, so vbo_ has
    // to be bound before these calls.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vtx), (void*)offsetof(Vtx, pos));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vtx), (void*)offsetof(Vtx, uv));
    glEnableVertexAttribArray(2);
    // The packed colour is read as four bytes and normalised, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vtx), (void*)offsetof(Vtx, rgba));
    glBindVertexArray(0);
    // The new buffer has no storage yet; zero makes End allocate it before the first upload.
    vboCapacity_ = 0;
    failed_ = false;
    return true;
}

// Drops whatever was recorded and not yet drawn, along with clips or masks a previous frame left
// pushed, and resets the transform. Calls made before Begin are therefore lost.
void OverlayRenderer::Begin(const RenderTarget& target) {
    target_ = target;
    verts_.clear();
    cmds_.clear();
    clips_.clear();
    masks_.clear();
    transform_ = glm::mat3(1.f);
    begun_ = true;
}

// Red goes in the lowest byte and alpha in the highest, which on a little-endian machine gives the
// r, g, b, a byte order the vertex attribute reads. Half-transparent red (1, 0, 0, 0.5) becomes
// 0x800000FF, as 127.5 rounds to 128.
uint32_t OverlayRenderer::Pack(const Color& c) const {
    auto b = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// Every vertex passes through here. The current transform is applied now, on the CPU, so changing
// it later does not move what is already recorded, and draws with different transforms can still
// share a batch.
void OverlayRenderer::AddTriangles(Texture* tex, const Vtx* v, size_t n) {
    if (!n) return;
    // Fully transparent geometry blends to exactly what is there already; the software
    // rasteriser would still shade every pixel of it (invisible full-screen hit areas, faded-out
    // panels). Mask geometry counts by its shape and is always kept.
    if (!geometryOnly_ && std::all_of(v, v + n, [](const Vtx& t) { return (t.rgba >> 24) == 0; })) return;
    if (!tex) tex = Texture::White().get();
    uint32_t first = uint32_t(verts_.size());
    for (size_t i = 0; i < n; ++i) {
        Vtx t = v[i];
        glm::vec3 p = transform_ * glm::vec3(t.pos, 1.f);
        t.pos = glm::vec2(p);
        verts_.push_back(t);
    }
    // While a mask is recorded the vertices stay without a Draw command; PushMask refers to their
    // range itself.
    if (geometryOnly_) return;
    // A draw joins the previous one when the texture is the same and the vertices follow on
    // directly. Two plain rectangles in a row give first 0, count 12 and one draw call. A clip or
    // mask command in between becomes the last command and so prevents merging across it.
    if (!cmds_.empty() && cmds_.back().kind == CmdKind::Draw && cmds_.back().texture == tex &&
        cmds_.back().first + cmds_.back().count == first) {
        cmds_.back().count += uint32_t(n);
        return;
    }
    Cmd c{CmdKind::Draw};
    c.texture = tex;
    c.first = first;
    c.count = uint32_t(n);
    cmds_.push_back(c);
}

void OverlayRenderer::AddQuad(Texture* tex, const Rect& r, const Rect& uv, uint32_t rgba) {
    const Vtx v[6] = {
        {{r.x, r.y}, {uv.x, uv.y}, rgba},
        {{(r.x + r.width), r.y}, {(uv.x + uv.width), uv.y}, rgba},
        {{(r.x + r.width), (r.y + r.height)}, {(uv.x + uv.width), (uv.y + uv.height)}, rgba},
        {{r.x, r.y}, {uv.x, uv.y}, rgba},
        {{(r.x + r.width), (r.y + r.height)}, {(uv.x + uv.width), (uv.y + uv.height)}, rgba},
        {{r.x, (r.y + r.height)}, {uv.x, (uv.y + uv.height)}, rgba},
    };
    AddTriangles(tex, v, 6);
}

void OverlayRenderer::DrawRect(const Rect& r, const Color& c) {
    if (r.width <= 0 || r.height <= 0) return;
    AddQuad(Texture::White().get(), r, {0, 0, 1, 1}, Pack(c));
}

Texture* OverlayRenderer::SpriteTexture(const Sprite* s) const {
    return s && s->texture ? s->texture.get() : Texture::White().get();
}

// The sprite's rectangle in the texture as uv from the top-left (render targets flip v).
Rect OverlayRenderer::SpriteUv(const Sprite* s) const {
    // With no texture the full unit square is used, matching the white texture SpriteTexture falls
    // back to.
    if (!s || !s->texture) return {0, 0, 1, 1};
    const Texture& t = *s->texture;
    Rect r = s->rect.width > 0 && s->rect.height > 0 ? s->rect : Rect{0, 0, float(t.width()), float(t.height())};
    Rect uv{r.x / t.width(), r.y / t.height(), r.width / t.width(), r.height / t.height()};
    // The height turns negative so that v still runs from the picture's top to its bottom. On a
    // 256 x 128 texture, the rect {64, 32, 64, 32} gives {0.25, 0.25, 0.25, 0.25}, and flipped
    // {0.25, 0.75, 0.25, -0.25}.
    if (t.flippedY()) uv = {uv.x, 1.f - uv.y, uv.width, -uv.height};
    return uv;
}

void OverlayRenderer::DrawTexture(const Rect& r, Texture* texture, const Color& c, const Rect& uvIn) {
    if (r.width <= 0 || r.height <= 0) return;
    Rect uv = uvIn;
    if (texture && texture->flippedY()) uv = {uv.x, 1.f - uv.y, uv.width, -uv.height};
    AddQuad(texture, r, uv, Pack(c));
}

void OverlayRenderer::DrawImage(const Rect& r, const ImageDraw& im) {
    // Empty rectangles are turned away here and not in EmitImage, which PushMask calls directly.
    if (r.width <= 0 || r.height <= 0) return;
    EmitImage(r, im);
}

namespace {

// Where a ray from p (inside or on the unit square) at angle a leaves the square.
glm::vec2 RayExit(glm::vec2 p, float a) {
    glm::vec2 d(std::cos(a), std::sin(a));
    // The nearest of the sides the ray heads for wins. Components below 1e-6 count as zero: at 180
    // degrees the float sine is a tiny negative number, and from a pivot on the bottom edge it
    // would otherwise end the ray at once with t = 0.
    float t = 1e9f;
    if (d.x > 1e-6f) t = std::min(t, (1.f - p.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, -p.x / d.x);
    if (d.y > 1e-6f) t = std::min(t, (1.f - p.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, -p.y / d.y);
    glm::vec2 q = p + d * t;
    return glm::clamp(q, glm::vec2(0.f), glm::vec2(1.f));
}

}  // namespace

// Horizontal and vertical fills are one cut-down quad. Radial ones are a fan from the pivot along
// the square's outline: the start ray's exit point, the corners swept over, then the end ray's
// exit point. For Radial360 from the bottom, clockwise, amount 0.25, the rim is (0.5, 0), (0, 0),
// (0, 0.5): two triangles filling the lower left quarter.
std::vector<glm::vec2> OverlayRenderer::FillPolygon(FillMethod method, int origin, float amount, bool clockwise) {
    std::vector<glm::vec2> tris;
    amount = std::clamp(amount, 0.f, 1.f);
    if (amount <= 0.f) return tris;
    auto quad = [&](float x0, float y0, float x1, float y1) {
        tris.insert(tris.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}});
    };
    // Keeps the index within the four-entry tables below for any input; 5 acts as 1 and -1 as 3.
    origin &= 3;
    if (method == FillMethod::Horizontal) {
        if (origin == 1) quad(1.f - amount, 0, 1, 1);
        else quad(0, 0, amount, 1);
        return tris;
    }
    if (method == FillMethod::Vertical) {
        if (origin == 1) quad(0, 1.f - amount, 1, 1);
        else quad(0, 0, 1, amount);
        return tris;
    }
    if (amount >= 1.f) {
        quad(0, 0, 1, 1);
        return tris;
    }
    // Radial fills: a pivot, a start angle and a sweep (negative = clockwise on screen).
    const float deg = glm::pi<float>() / 180.f;
    glm::vec2 pivot;
    float start, sweep;
    if (method == FillMethod::Radial360) {
        static const glm::vec2 dirs[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};   // Bottom, Right, Top, Left
        pivot = {0.5f, 0.5f};
        start = std::atan2(dirs[origin].y, dirs[origin].x);
        sweep = 360.f * deg * amount;
    } else if (method == FillMethod::Radial180) {
        static const glm::vec2 pivots[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};   // Bottom, Left, Top, Right
        static const float inward[4] = {90, 0, -90, 180};
        pivot = pivots[origin];
        // inward points from the pivot into the middle of the square, and the sweep starts half
        // its full range to one side. For Bottom that is 90 degrees, so a clockwise fill starts at
        // 180 and runs towards 0.
        start = (inward[origin] + (clockwise ? 90.f : -90.f)) * deg;
        sweep = 180.f * deg * amount;
    } else {
        static const glm::vec2 pivots[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};   // BL, TL, TR, BR
        static const float inward[4] = {45, -45, -135, 135};
        pivot = pivots[origin];
        start = (inward[origin] + (clockwise ? 45.f : -45.f)) * deg;
        sweep = 90.f * deg * amount;
    }
    const float dirSign = clockwise ? -1.f : 1.f;
    std::vector<glm::vec2> rim;
    rim.push_back(RayExit(pivot, start));
    // Corners strictly inside the sweep, in sweep order.
    std::vector<std::pair<float, glm::vec2>> corners;
    for (glm::vec2 c : {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)}) {
        // The pivot of a Radial90 fill is itself a corner and has no direction from itself.
        if (glm::distance(c, pivot) < 1e-6f) continue;
        float a = std::atan2(c.y - pivot.y, c.x - pivot.x);
        // Angle from the start, measured along the sweep. Adding two full turns keeps the fmod
        // argument positive, so the result lies in [0, 2 pi). Corners lying on the start or end
        // ray are dropped below, since RayExit already supplies those points.
        float rel = std::fmod((a - start) * dirSign + 4 * glm::pi<float>(), 2 * glm::pi<float>());
        if (rel > 1e-5f && rel < sweep - 1e-5f) corners.push_back({rel, c});
    }
    std::sort(corners.begin(), corners.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& c : corners) rim.push_back(c.second);
    rim.push_back(RayExit(pivot, start + dirSign * sweep));
    for (size_t i = 0; i + 1 < rim.size(); ++i) tris.insert(tris.end(), {pivot, rim[i], rim[i + 1]});
    return tris;
}

void OverlayRenderer::EmitImage(const Rect& r, const ImageDraw& im) {
    Texture* tex = SpriteTexture(im.sprite);
    Rect uv = SpriteUv(im.sprite);
    uint32_t rgba = Pack(im.color);

    if (im.type == ImageType::Sliced && im.sprite && im.sprite->texture && im.sprite->border != glm::vec4(0.f)) {
        // Borders on screen, shrunk together when the rect is too small for them.
        glm::vec4 b = im.sprite->border * im.borderScale;   // left, bottom, right, top
        // With left and right borders of 20 pixels each in a rect 30 wide, sx is 0.75: the side
        // columns become 15 wide and the middle one 0, which the size test in the loop skips.
        float sx = b.x + b.z > r.width ? r.width / (b.x + b.z) : 1.f;
        float sy = b.y + b.w > r.height ? r.height / (b.y + b.w) : 1.f;
        const Texture& t = *im.sprite->texture;
        Rect sr = im.sprite->rect.width > 0 ? im.sprite->rect : Rect{0, 0, float(t.width()), float(t.height())};
        const float xs[4] = {r.x, r.x + b.x * sx, (r.x + r.width) - b.z * sx, (r.x + r.width)};
        // Screen y runs down, so the first row takes the top border (w) and the last the bottom
        // one (y).
        const float ys[4] = {r.y, r.y + b.w * sy, (r.y + r.height) - b.y * sy, (r.y + r.height)};
        // Texture cuts use the unscaled border: borderScale and the shrinking alter only the size
        // on screen, not which texels belong to the edge.
        const float us[4] = {uv.x, uv.x + uv.width * (im.sprite->border.x / sr.width),
                             uv.x + uv.width * (1.f - im.sprite->border.z / sr.width), (uv.x + uv.width)};
        const float vs[4] = {uv.y, uv.y + uv.height * (im.sprite->border.w / sr.height),
                             uv.y + uv.height * (1.f - im.sprite->border.y / sr.height), (uv.y + uv.height)};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                if (i == 1 && j == 1 && !im.fillCenter) continue;
                Rect pr{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
                if (pr.width <= 0 || pr.height <= 0) continue;
                AddQuad(tex, pr, {us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]}, rgba);
            }
        return;
    }
    if (im.type == ImageType::Filled) {
        // Positions and uv come from the same unit-square points, so a partial fill uncovers the
        // picture instead of squeezing it.
        std::vector<glm::vec2> poly = FillPolygon(im.fillMethod, im.fillOrigin, im.fillAmount, im.fillClockwise);
        std::vector<Vtx> v;
        v.reserve(poly.size());
        for (glm::vec2 p : poly) {
            // Unit square, y up, to the rect (y down) and to the sprite's uv (from the top).
            v.push_back({{r.x + p.x * r.width, r.y + (1.f - p.y) * r.height},
                         {uv.x + p.x * uv.width, uv.y + (1.f - p.y) * uv.height},
                         rgba});
        }
        AddTriangles(tex, v.data(), v.size());
        return;
    }
    AddQuad(tex, r, uv, rgba);
}

void OverlayRenderer::DrawText(const Rect& r, std::string_view text, const TextStyle& style) {
    if (text.empty()) return;
    // Only the size goes into the lookup, not the position; the quads come back relative to the
    // rect and are shifted when drawn.
    DrawText(r, textCache_.Get(text, style, {r.width, r.height}), style);
}

void OverlayRenderer::DrawText(const Rect& r, const TextLayout& layout, const TextStyle& style) {
    uint32_t fill = Pack(style.color), line = Pack(style.outlineColor);
    for (auto& q : layout.quads) {
        Rect pr{r.x + q.rect.x, r.y + q.rect.y, q.rect.width, q.rect.height};
        AddQuad(q.page, pr, q.uv, q.outline ? line : fill);
    }
}

void OverlayRenderer::PushClipRect(const Rect& r) {
    Rect c = r;
    if (!clips_.empty()) {
        const Rect& p = clips_.back();
        float x0 = std::max(p.x, c.x), y0 = std::max(p.y, c.y);
        float x1 = std::min((p.x + p.width), (c.x + c.width)), y1 = std::min((p.y + p.height), (c.y + c.height));
        // Clips that do not overlap give a zero-sized rectangle, which hides everything until the
        // pop. The stack stores the intersected result, so PopClipRect need only restore the entry
        // below. {0, 0, 100, 100} followed by {50, 50, 100, 100} leaves {50, 50, 50, 50}.
        c = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    clips_.push_back(c);
    Cmd cmd{CmdKind::Clip};
    cmd.clipOn = true;
    cmd.clip = c;
    cmds_.push_back(cmd);
}

void OverlayRenderer::PopClipRect() {
    if (clips_.empty()) return;
    clips_.pop_back();
    Cmd cmd{CmdKind::Clip};
    cmd.clipOn = !clips_.empty();
    if (cmd.clipOn) cmd.clip = clips_.back();
    cmds_.push_back(cmd);
}

// The shape is recorded with the transform in force now, and PopMask reuses the same vertices, so
// both passes cover the same pixels. The clip must also be the same at push and pop, because the
// scissor limits stencil writes too. A shape without vertices, such as a fill amount of 0, is
// still pushed and hides all later draws until its pop.
void OverlayRenderer::PushMask(const Rect& r, const ImageDraw& shape, bool showMaskGraphic) {
    // Record the mask geometry as its own range: drawn once to raise the stencil, once to lower it.
    uint32_t first = uint32_t(verts_.size());
    geometryOnly_ = true;
    EmitImage(r, shape);
    geometryOnly_ = false;
    uint32_t count = uint32_t(verts_.size()) - first;
    Texture* tex = SpriteTexture(shape.sprite);
    masks_.push_back({first, count, tex});
    Cmd cmd{CmdKind::MaskPush};
    cmd.texture = tex;
    cmd.first = first;
    cmd.count = count;
    cmd.visible = showMaskGraphic;
    cmds_.push_back(cmd);
}

void OverlayRenderer::PopMask() {
    if (masks_.empty()) return;
    MaskEntry m = masks_.back();
    masks_.pop_back();
    Cmd cmd{CmdKind::MaskPop};
    cmd.texture = m.texture;
    cmd.first = m.first;
    cmd.count = m.count;
    cmds_.push_back(cmd);
}

void OverlayRenderer::End() {
    stats_ = {};
    // The text cache is told of the frame's end even when nothing was begun or there is nothing to
    // draw.
    textCache_.EndFrame();
    if (!begun_) return;
    begun_ = false;
    if (cmds_.empty() || !Init()) return;

    glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
    glViewport(0, 0, target_.width, target_.height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up in the target: drawing alpha 0.5 over 0
    // leaves 0.5, where the colour factors would leave 0.25.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // glClear obeys both the scissor rectangle and the stencil write mask, so these are reset
    // before the stencil is cleared.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    program_->Use();
    program_->Set("uScreen", glm::vec2(target_.width, target_.height));
    program_->Set("uAlphaClip", -1.f);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    size_t bytes = verts_.size() * sizeof(Vtx);
    if (bytes > vboCapacity_) {
        // Grows to at least double, so a slowly rising vertex count does not reallocate every
        // frame; smaller frames reuse the storage.
        vboCapacity_ = std::max(bytes, vboCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, vboCapacity_, nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, verts_.data());

    // Number of masks in force. A pixel is inside all of them exactly when its stencil value
    // equals this.
    int depth = 0;
    for (auto& c : cmds_) {
        switch (c.kind) {
            case CmdKind::Clip:
                if (c.clipOn) {
                    glEnable(GL_SCISSOR_TEST);
                    // Rounded outwards to whole pixels, then turned over, as glScissor counts from
                    // the bottom. On a target 600 high, a clip with y 10 and height 40 has y1 = 50
                    // and starts at 550.
                    int x = int(std::floor(c.clip.x)), y = int(std::floor(c.clip.y));
                    int x1 = int(std::ceil((c.clip.x + c.clip.width))), y1 = int(std::ceil((c.clip.y + c.clip.height)));
                    glScissor(x, target_.height - y1, std::max(0, x1 - x), std::max(0, y1 - y));
                } else {
                    glDisable(GL_SCISSOR_TEST);
                }
                break;
            case CmdKind::MaskPush:
            case CmdKind::MaskPop: {
                bool push = c.kind == CmdKind::MaskPush;
                glEnable(GL_STENCIL_TEST);
                // Only pixels inside the enclosing masks pass, which makes nested masks intersect.
                // It also means overlapping triangles raise a pixel just once: after the first
                // increment its value no longer equals depth.
                glStencilFunc(GL_EQUAL, depth, 0xFF);
                glStencilOp(GL_KEEP, GL_KEEP, push ? GL_INCR : GL_DECR);
                // The pop never writes colour, so a visible mask image is blended once, beneath
                // the content it masks.
                if (!(push && c.visible)) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
                program_->Set("uAlphaClip", 0.01f);
                c.texture->Bind(0);
                glDrawArrays(GL_TRIANGLES, GLint(c.first), GLsizei(c.count));
                ++stats_.drawCalls;
                program_->Set("uAlphaClip", -1.f);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                depth += push ? 1 : -1;
                // Content drawn under the mask tests the new level but must leave the stencil
                // unchanged, or the matching pop would miss those pixels.
                glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                glStencilFunc(GL_EQUAL, depth, 0xFF);
                if (depth == 0) glDisable(GL_STENCIL_TEST);
                break;
            }
            case CmdKind::Draw:
                c.texture->Bind(0);
                glDrawArrays(GL_TRIANGLES, GLint(c.first), GLsizei(c.count));
                ++stats_.drawCalls;
                break;
        }
    }
    // Mask vertices count once here, though each mask costs one draw call for its push and another
    // for its pop.
    stats_.vertices = int(verts_.size());
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    gl::CheckError("overlay");
}

}  // namespace km
