#pragma once
// Text: FreeType glyphs in shared atlases, HarfBuzz shaping, FriBidi for right-to-left
// paragraphs, a fallback chain of fonts (Latin, Arabic, Hebrew, CJK, Thai), wrapping, nine
// alignments, line spacing and outlines. Layout works without a GL context; only drawing needs one.
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/value.hpp"
#include "engine/render/render_types.hpp"
#include "engine/render/texture.hpp"

namespace km {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
// Auto takes the paragraph's direction from its first strong letter.
enum class TextDirection { Auto, LeftToRight, RightToLeft };
enum class FontStyle { Normal, Bold };

class FontFace;

// A font: a primary face and the faces tried, in order, for characters it lacks. Faces named for
// a script (Arabic, Hebrew, CJK, Thai) are preferred for that script's letters.
class Font {
public:
    // DejaVu Sans with Noto Sans Arabic, Hebrew, CJK and Thai behind it (Debian font packages).
    static std::shared_ptr<Font> Default(FontStyle style = FontStyle::Normal);
    // A font file with the default chain behind it; nullptr (logged) when it cannot be read.
    static std::shared_ptr<Font> Load(const std::filesystem::path& path, FontStyle fallbackStyle = FontStyle::Normal);

    std::string name;
    const std::vector<std::shared_ptr<FontFace>>& faces() const { return faces_; }
    // The file a face was read from ("" for a bad index).
    std::string FacePath(int face) const;

private:
    std::vector<std::shared_ptr<FontFace>> faces_;
};

struct TextStyle {
    std::shared_ptr<Font> font;     // null: Font::Default(fontStyle)
    float fontSize = 14.f;          // pixels
    FontStyle fontStyle = FontStyle::Normal;
    Color color = Color::Black();
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.f;        // times the font's line height
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    TextDirection direction = TextDirection::Auto;
    bool outline = false;
    Color outlineColor = Color::Black();
    float outlineWidth = 1.f;       // pixels
};

// One shaped glyph, in visual order (left to right).
struct ShapedGlyph {
    uint32_t glyph = 0;     // glyph index in its face
    uint32_t cluster = 0;   // index of the first code point it came from
    int face = 0;           // index in the font's faces
    float x = 0;            // pen position in the line, pixels
    float advance = 0;
    bool rtl = false;
};

struct GlyphQuad {
    Rect rect;              // pixels, relative to the layout rect's top-left
    Rect uv;                // 0..1 in the atlas page, from its top-left
    Texture* page = nullptr;
    bool outline = false;   // drawn first, in the outline colour
};

struct TextLine {
    uint32_t start = 0, end = 0;   // code point range
    float width = 0;               // pixels
    float top = 0;                 // pixels from the layout top
    float baseline = 0;
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    std::vector<ShapedGlyph> glyphs;   // line by line, each in visual order
    std::vector<TextLine> lines;
    glm::vec2 size{0.f};               // widest line, height of all lines
    glm::vec2 rectSize{0.f};           // the rect the layout was made for
};

class Text {
public:
    // Lays text out inside a rect of rectSize pixels (alignment, wrapping, truncation).
    static TextLayout Layout(std::string_view utf8, const TextStyle& style, glm::vec2 rectSize);
    // Preferred size: the widest line and the total height, wrapping at maxWidth when > 0.
    static glm::vec2 Measure(std::string_view utf8, const TextStyle& style, float maxWidth = 0);
    // Shapes one line (no wrapping) and returns its glyphs in visual order.
    static std::vector<ShapedGlyph> Shape(std::string_view utf8, const TextStyle& style);
    static float LineHeight(const TextStyle& style);
    // Glyph index of a code point in a face of the font (0 when it has none).
    static uint32_t GlyphIndex(const Font& font, int face, char32_t codepoint);
};

// Keeps layouts of strings drawn every frame; entries unused for a few frames are dropped.
class TextLayoutCache {
public:
    const TextLayout& Get(std::string_view text, const TextStyle& style, glm::vec2 rectSize);
    void EndFrame();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        TextLayout layout;
        uint64_t lastUsed = 0;
    };
    std::unordered_map<std::string, Entry> entries_;
    uint64_t frame_ = 0;
};

}  // namespace km
