/*
 * Turns UTF-8 text into positioned glyph quads that sample a shared atlas. Text is decoded to code
 * points and split at newlines; a shaper finds direction, script and face for each character,
 * lines are broken by measured advances, and each line is shaped again in visual order. The layout
 * step then aligns the lines and fetches each glyph's bitmap, rendering it on first use. Faces,
 * atlas pages and default fonts are held in statics and shared by all callers, so a face's pixel
 * size must be set again before its metrics or bitmaps are read. A paragraph must be set on the
 * shaper before its advances or lines are asked for.
 */
#include "engine/render/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/core/log.hpp"

namespace km {

// Faces ------------------------------------------------------------------------------------------

namespace {

FT_Library Library() {
    // The initialiser runs once, so a failed start is logged once and not tried again; Open checks
    // for the null that may come back.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l)) Log::Error("text: FreeType cannot start");
        return l;
    }();
    return lib;
}

bool IsCjkScript(hb_script_t s) {
    return s == HB_SCRIPT_HAN || s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA || s == HB_SCRIPT_HANGUL ||
           s == HB_SCRIPT_BOPOMOFO;
}

hb_script_t ScriptOf(char32_t cp) { return hb_unicode_script(hb_unicode_funcs_get_default(), cp); }

}  // namespace

// An open font file seen by two libraries: FreeType for metrics and bitmaps, HarfBuzz for shaping.
// The two sizes are set apart, by SetSize and ScaleForShaping, and both must be given the same
// pixel size for advances and bitmaps to agree.
class FontFace {
public:
    // FT_Done_Face only drops this object's reference. The HarfBuzz face took one of its own in
    // Open, which goes when hbFont is destroyed.
    ~FontFace() {
        if (hbFont) hb_font_destroy(hbFont);
        if (face) FT_Done_Face(face);
    }
    std::string path;
    FT_Face face = nullptr;
    hb_font_t* hbFont = nullptr;
    std::vector<hb_script_t> scripts;   // scripts this face is preferred for
    // The size last given to FreeType; 0 until the first SetSize, so that first call gets through.
    int pixelSize = 0;

    // Glyph index 0 is the font's missing-glyph slot, so it counts as not having the character.
    bool Has(char32_t cp) const { return FT_Get_Char_Index(face, cp) != 0; }
    // A face listed for Han also answers for kana, Hangul and Bopomofo, so one CJK entry covers
    // them. A face with an empty list prefers nothing and is reached only by the search for any
    // face that has the glyph.
    bool Prefers(hb_script_t s) const {
        for (auto x : scripts)
            if (x == s || (x == HB_SCRIPT_HAN && IsCjkScript(s))) return true;
        return false;
    }
    // The size is state of the shared face, and text of another size may have changed it since.
    // Callers therefore set it just before reading metrics or loading a glyph; a repeat of the
    // same size costs nothing.
    void SetSize(int px) {
        if (pixelSize == px) return;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
        pixelSize = px;
    }
    // Sets HarfBuzz to 26.6 fixed point: at 16 px the scale is 1024, and positions come back in
    // 1/64 px, which is why the shaper divides them by 64.
    void ScaleForShaping(int px) { hb_font_set_scale(hbFont, px * 64, px * 64); }

    // Returns the face already open for this path if someone still holds it, so fonts that share a
    // file share one face. Null when the library or the file cannot be opened.
    static std::shared_ptr<FontFace> Open(const std::string& path, std::vector<hb_script_t> scripts) {
        // Weak, so the cache does not keep a file open by itself; an expired entry is replaced at
        // the next Open of its path.
        static std::map<std::string, std::weak_ptr<FontFace>> cache;
        if (auto it = cache.find(path); it != cache.end())
            if (auto f = it->second.lock()) return f;
        FT_Library lib = Library();
        if (!lib) return nullptr;
        FT_Face face = nullptr;
        // Face 0 is taken, which in a .ttc collection is the first font inside it.
        if (FT_New_Face(lib, path.c_str(), 0, &face) || !face) return nullptr;
        auto f = std::make_shared<FontFace>();
        f->path = path;
        f->face = face;
        f->scripts = std::move(scripts);
        hb_face_t* hf = hb_ft_face_create_referenced(face);
        f->hbFont = hb_font_create(hf);
        // hbFont keeps its own reference to the HarfBuzz face, so the local one can be dropped
        // here.
        hb_face_destroy(hf);
        cache[path] = f;
        return f;
    }
};

namespace {

struct FaceSpec {
    const char* regular;
    const char* bold;
    std::vector<hb_script_t> scripts;
};

// Order matters: where no face is preferred for a script, the first one that has the glyph wins,
// so the general face stands first with an empty script list.
const std::vector<FaceSpec>& DefaultChain() {
    static const std::vector<FaceSpec> chain = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", {}},
        {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
         "/usr/share/fonts/truetype/noto/NotoSansArabic-Bold.ttf", {HB_SCRIPT_ARABIC}},
        {"/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf",
         "/usr/share/fonts/truetype/noto/NotoSansHebrew-Bold.ttf", {HB_SCRIPT_HEBREW}},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
         {HB_SCRIPT_HAN}},
        {"/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSansThai-Bold.ttf",
         {HB_SCRIPT_THAI}},
    };
    return chain;
}

// Opens the chain in order and skips what is missing, so a position in the result need not match a
// position in DefaultChain. A missing bold file is replaced by its regular one before the script
// is given up.
std::vector<std::shared_ptr<FontFace>> OpenChain(FontStyle style) {
    std::vector<std::shared_ptr<FontFace>> faces;
    for (auto& spec : DefaultChain()) {
        const char* path = style == FontStyle::Bold ? spec.bold : spec.regular;
        auto f = FontFace::Open(path, spec.scripts);
        if (!f && style == FontStyle::Bold) f = FontFace::Open(spec.regular, spec.scripts);
        if (f) faces.push_back(f);
        else Log::Warning(std::string("text: font missing, its script falls back: ") + path);
    }
    return faces;
}

}  // namespace

std::shared_ptr<Font> Font::Default(FontStyle style) {
    // One font per style, kept for the whole run. This also keeps its faces alive, so a later Open
    // of the same paths finds them in the cache. An empty result is kept too, and the files are
    // not looked for again.
    static std::shared_ptr<Font> cache[2];
    auto& slot = cache[style == FontStyle::Bold ? 1 : 0];
    if (!slot) {
        slot = std::make_shared<Font>();
        slot->name = style == FontStyle::Bold ? "Default Bold" : "Default";
        slot->faces_ = OpenChain(style);
        if (slot->faces_.empty()) Log::Error("text: no fonts found; text will not draw");
    }
    return slot;
}

// Gives an empty string for an index outside the face list.
std::string Font::FacePath(int face) const {
    return face >= 0 && face < int(faces_.size()) ? faces_[face]->path : std::string();
}

// Puts the given file ahead of the default chain, so it serves the characters that no face is
// preferred for, such as Latin. It is opened with no preferred scripts: an Arabic letter goes
// first to a chain face listed for Arabic that has it.
std::shared_ptr<Font> Font::Load(const std::filesystem::path& path, FontStyle fallbackStyle) {
    auto primary = FontFace::Open(path.string(), {});
    if (!primary) {
        Log::Error("text: cannot read font " + path.string());
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->name = path.stem().string();
    f->faces_.push_back(primary);
    for (auto& face : Default(fallbackStyle)->faces()) f->faces_.push_back(face);
    return f;
}

// Glyph atlas -----------------------------------------------------------------------------------

namespace {

// Where a glyph's bitmap lies in the atlas. A null page means there is nothing to draw, as for a
// space or a glyph that could not be rendered; Layout skips those.
struct AtlasGlyph {
    Texture* page = nullptr;
    Rect uv;
    int left = 0, top = 0, width = 0, height = 0;   // bitmap placement from the pen, pixels
};

// Packs rendered glyphs into square one-channel pages. Pages and glyphs are only added, so the
// texture pointers in AtlasGlyph and the references from Find hold as the atlas grows.
class GlyphAtlas {
public:
    static GlyphAtlas& Get() {
        static GlyphAtlas atlas;
        return atlas;
    }

    // Looks the glyph up and renders it on a miss. Failed and empty glyphs are stored as well, so
    // they are not rendered again on each layout. outline64 is the stroke radius in 1/64 px, with
    // 0 for the plain fill.
    const AtlasGlyph& Find(FontFace& face, uint32_t glyph, int px, int outline64) {
        Key k{&face, glyph, px, outline64};
        auto it = glyphs_.find(k);
        if (it != glyphs_.end()) return it->second;
        return glyphs_[k] = Render(face, glyph, px, outline64);
    }

private:
    static constexpr int kPage = 1024;
    struct Key {
        FontFace* face;
        uint32_t glyph;
        int px, outline;
        // Every field takes part in the order: leaving one out would make, say, a glyph's outline
        // and its fill share an entry.
        bool operator<(const Key& o) const {
            return std::tie(face, glyph, px, outline) < std::tie(o.face, o.glyph, o.px, o.outline);
        }
    };
    // A horizontal strip of a page, filled from left to right; x is the first free column.
    struct Shelf {
        int y, height, x;
    };
    struct Page {
        std::shared_ptr<Texture> texture;
        std::vector<Shelf> shelves;
        // First row below the last shelf, where the next shelf would start.
        int nextY = 0;
    };

    AtlasGlyph Render(FontFace& face, uint32_t glyph, int px, int outline64) {
        AtlasGlyph out;
        face.SetSize(px);
        // Asks for the outline first, since the stroker can't work on an embedded bitmap; the
        // second load accepts a bitmap when the first one fails.
        if (FT_Load_Glyph(face.face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) &&
            FT_Load_Glyph(face.face, glyph, FT_LOAD_DEFAULT))
            return out;
        FT_Glyph g = nullptr;
        if (FT_Get_Glyph(face.face->glyph, &g)) return out;
        if (outline64 > 0 && g->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Stroker stroker = nullptr;
            FT_Stroker_New(Library(), &stroker);
            FT_Stroker_Set(stroker, outline64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            // Replaces g with its outer border, a fatter shape that reaches outline64 beyond the
            // glyph on every side. Layout draws it beneath the fill.
            FT_Glyph_StrokeBorder(&g, stroker, 0, 1);
            FT_Stroker_Done(stroker);
        }
        // On success the old glyph is freed and g becomes the bitmap glyph. On failure g is still
        // the old one and has to be released here.
        if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1)) {
            FT_Done_Glyph(g);
            return out;
        }
        auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
        const FT_Bitmap& bm = bg->bitmap;
        out.left = bg->left;
        out.top = bg->top;
        out.width = int(bm.width);
        out.height = int(bm.rows);
        // The size limit leaves room for the gap added below: at most 1021 texels plus 1 fits a
        // new page of 1024, so Place can always answer.
        if (out.width > 0 && out.height > 0 && out.width < kPage - 2 && out.height < kPage - 2 &&
            bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // Rows in the FreeType bitmap are pitch bytes apart, which may be more than the width,
            // so they are copied one by one into a tight block.
            std::vector<uint8_t> px8(size_t(out.width) * out.height);
            for (int y = 0; y < out.height; ++y)
                std::memcpy(&px8[size_t(y) * out.width], bm.buffer + y * bm.pitch, out.width);
            int x = 0, y = 0;
            // One more texel each way leaves an empty gap to the right and below, so bilinear
            // filtering doesn't pick up the neighbouring glyph.
            Page& page = Place(out.width + 1, out.height + 1, x, y);
            page.texture->Update(x, y, out.width, out.height, px8.data());
            out.page = page.texture.get();
            // The rectangle is x, y, width and height as fractions of the page, without the gap
            // texel.
            out.uv = {float(x) / kPage, float(y) / kPage, float(out.width) / kPage, float(out.height) / kPage};
        }
        FT_Done_Glyph(g);
        return out;
    }

    // Finds room for a w by h block: first a fitting shelf, then a new shelf on the same page,
    // then the next page, and at last a new page. x and y receive its top left corner.
    Page& Place(int w, int h, int& x, int& y) {
        for (auto& page : pages_) {
            // A shelf takes blocks from 70% of its height up to its full height, to limit the
            // space lost above short glyphs: a shelf of 20 takes heights 14 to 20, while 13 goes
            // elsewhere.
            for (auto& s : page.shelves)
                if (h <= s.height && h * 10 >= s.height * 7 && s.x + w <= kPage) {
                    x = s.x;
                    y = s.y;
                    s.x += w;
                    return page;
                }
            if (page.nextY + h <= kPage) {
                page.shelves.push_back({page.nextY, h, w});
                x = 0;
                y = page.nextY;
                page.nextY += h;
                return page;
            }
        }
        Page p;
        // Starts from zeros so the gaps between glyphs read as empty coverage.
        std::vector<uint8_t> zero(size_t(kPage) * kPage, 0);
        p.texture = Texture::FromPixels(kPage, kPage, 1, zero.data(), "glyphs");
        p.texture->filter = TextureFilter::Bilinear;
        p.texture->wrap = TextureWrap::Clamp;
        pages_.push_back(std::move(p));
        Page& page = pages_.back();
        page.shelves.push_back({0, h, w});
        page.nextY = h;
        x = y = 0;
        return page;
    }

    std::map<Key, AtlasGlyph> glyphs_;
    std::list<Page> pages_;
};

// Shaping ----------------------------------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view s) {
    // Holds one element per code point, so cluster numbers and line starts and ends count code
    // points of this string, not bytes of the input.
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        char32_t cp;
        int n;
        // The lead byte gives the length and the first bits. For C3 A9, C3 leaves 3 and two bytes;
        // the loop below then makes 3 * 64 + 0x29 = 0xE9.
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1f; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0f; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // A sequence cut off by the end of the text becomes a single replacement character, and
        // decoding stops.
        if (i + n > s.size()) { out.push_back(0xFFFD); break; }
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char cc = s[i + k];
            if ((cc >> 6) != 2) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3f);
        }
        // After a bad sequence only the lead byte is skipped, so a valid character that begins
        // right behind it is still read. Surrogates and values above 0x10FFFF are refused here.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(cp);
        i += n;
    }
    return out;
}

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// A break may follow i: after a space or hyphen, and around CJK characters (which need no spaces).
bool CanBreakAfter(const std::u32string& t, size_t i) {
    // The end of the paragraph counts as a break; this also keeps t[i + 1] below within range.
    if (i + 1 >= t.size()) return true;
    if (IsSpace(t[i]) || t[i] == '-') return true;
    return IsCjk(t[i]) || IsCjk(t[i + 1]);
}

// Shapes one paragraph at a time with the style's font. SetParagraph fills arrays with one entry
// per character, which Advances and ShapeLine cut into runs of equal face, script and level. It
// keeps pointers to the style and the paragraph's text, so both must outlive its use.
class TextShaper {
public:
    TextShaper(const TextStyle& style)
        : font_(style.font ? style.font : Font::Default(style.fontStyle)),
          px_(std::max(1, int(std::lround(style.fontSize)))),
          style_(style) {
        buf_ = hb_buffer_create();
    }
    ~TextShaper() { hb_buffer_destroy(buf_); }

    // Must hold before the other methods are used, since they read the first face without a check.
    bool ok() const { return font_ && !font_->faces().empty(); }
    int px() const { return px_; }
    Font& font() { return *font_; }

    // Height from the baseline to the top of the line, taken from the first face whatever faces
    // the text uses, so fallback glyphs don't change the line spacing.
    float Ascender() {
        auto& f = *font_->faces()[0];
        f.SetSize(px_);
        return f.face->size->metrics.ascender / 64.f;
    }
    float LineHeight() {
        auto& f = *font_->faces()[0];
        f.SetSize(px_);
        return f.face->size->metrics.height / 64.f;
    }

    // Prepares one paragraph: bidi levels and the face and script of every character.
    void SetParagraph(const char32_t* text, int len, uint32_t offset) {
        text_ = text;
        len_ = len;
        offset_ = offset;
        // The order counts: signs are rebound after the types are known and before brackets and
        // levels are worked out from them.
        types_.resize(len);
        brackets_.resize(len);
        levels_.resize(len);
        fribidi_get_bidi_types(reinterpret_cast<const FriBidiChar*>(text), len, types_.data());
        BindSignsToNumbers(text, len);
        fribidi_get_bracket_types(reinterpret_cast<const FriBidiChar*>(text), len, types_.data(), brackets_.data());
        // Without a direction in the style, FriBidi picks one from the text and writes it back
        // into base_, which ShapeLine passes on when it reorders a line.
        base_ = style_.direction == TextDirection::RightToLeft   ? FRIBIDI_PAR_RTL
                : style_.direction == TextDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                                                 : FRIBIDI_PAR_ON;
        // When there are no levels to be had, the whole paragraph gets one level, 1 for right to
        // left and 0 otherwise, and so one direction.
        if (len == 0 || !fribidi_get_par_embedding_levels_ex(types_.data(), brackets_.data(), len, &base_, levels_.data()))
            std::fill(levels_.begin(), levels_.end(), FriBidiLevel(base_ == FRIBIDI_PAR_RTL ? 1 : 0));
        // Scripts: common characters (spaces, digits, punctuation) take their neighbours'.
        scripts_.assign(len, HB_SCRIPT_COMMON);
        // Carried forwards so that in "abc 12" the space and the digits count as Latin and the
        // text stays in one run.
        hb_script_t last = HB_SCRIPT_COMMON;
        for (int i = 0; i < len; ++i) {
            hb_script_t s = ScriptOf(text[i]);
            if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) s = last;
            scripts_[i] = last = s;
        }
        for (int i = len - 1; i >= 0 && scripts_[i] == HB_SCRIPT_COMMON; --i)
            if (i + 1 < len) scripts_[i] = scripts_[i + 1];
        // Faces: the first face preferred for the script that has the glyph, else the first that
        // has it; spaces and marks stay with the face before them.
        faces_.assign(len, 0);
        // Face of the character before, or -1 at the start of the paragraph, where there is none
        // to stay with.
        int prev = -1;
        for (int i = 0; i < len; ++i) {
            char32_t c = text[i];
            hb_script_t raw = ScriptOf(c);
            bool neutral = raw == HB_SCRIPT_COMMON || raw == HB_SCRIPT_INHERITED;
            // Only if that face has the character: a space between two Arabic words then stays in
            // the Arabic face and doesn't split the run.
            if (neutral && prev >= 0 && font_->faces()[prev]->Has(c)) {
                faces_[i] = prev;
                continue;
            }
            int chosen = -1;
            for (int f = 0; f < int(font_->faces().size()) && chosen < 0; ++f)
                if (font_->faces()[f]->Prefers(scripts_[i]) && font_->faces()[f]->Has(c)) chosen = f;
            for (int f = 0; f < int(font_->faces().size()) && chosen < 0; ++f)
                if (font_->faces()[f]->Has(c)) chosen = f;
            // With no face that has the character, face 0 is used and draws its missing-glyph
            // shape.
            faces_[i] = prev = chosen < 0 ? 0 : chosen;
        }
    }

    // A plus or minus that starts a number ("-10", "+5") is read as part of it, so the number
    // keeps its sign on its left in a right-to-left line too ("-10" rather than "10-"), as numbers
    // written in Latin digits are read in Arabic. A minus between numbers or after a letter is
    // left to the bidi rules (a range, a hyphen).
    void BindSignsToNumbers(const char32_t* text, int len) {
        for (int i = 0; i + 1 < len; ++i) {
            const bool sign = text[i] == U'-' || text[i] == U'+' || text[i] == U'\u2212';
            const bool startsNumber = types_[i + 1] == FRIBIDI_TYPE_EN;
            // "-5" at the start, after a space or after an opening bracket qualifies. In "3-5" the
            // type before the minus is a number, so the minus is left alone.
            const bool afterBreak = i == 0 || types_[i - 1] == FRIBIDI_TYPE_WS || types_[i - 1] == FRIBIDI_TYPE_ON;
            if (sign && startsNumber && afterBreak) types_[i] = FRIBIDI_TYPE_EN;
        }
    }

    // Advance of each character of the paragraph in logical order (a cluster's advance goes
    // to its first character), for line breaking.
    std::vector<float> Advances() {
        std::vector<float> adv(len_, 0.f);
        int i = 0;
        while (i < len_) {
            int j = i + 1;
            while (j < len_ && faces_[j] == faces_[i] && scripts_[j] == scripts_[i] && levels_[j] == levels_[i]) ++j;
            // Clusters count from the start of the paragraph even for a run in its middle, so they
            // index adv directly. The other characters of a ligature keep an advance of 0.
            ShapeRun(i, j - i, levels_[i] & 1, [&](const hb_glyph_info_t& info, const hb_glyph_position_t& pos) {
                int c = int(info.cluster);
                if (c >= 0 && c < len_) adv[c] += pos.x_advance / 64.f;
            });
            i = j;
        }
        return adv;
    }

    // Shapes the line [start, end) of the paragraph; glyphs come out in visual order.
    float ShapeLine(int start, int end, std::vector<ShapedGlyph>& out) {
        // An empty line adds no glyphs and has width 0.
        int n = end - start;
        if (n <= 0) return 0;
        map_.resize(len_);
        for (int i = 0; i < len_; ++i) map_[i] = i;
        // The reordering resets trailing spaces to the paragraph's level. It works on a copy
        // because the next lines of the same paragraph need the levels as they were.
        std::vector<FriBidiLevel> levels(levels_);   // L1 changes levels per line
        if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC, types_.data(), n, start, base_,
                                 levels.data(), nullptr, map_.data()) == 0) {
            // Reordering failed (out of memory): show the line in logical order rather than scrambled.
            for (int i = 0; i < len_; ++i) map_[i] = i;
        }
        // map_ gives the logical index at each visual place, and this is its inverse. With "ab"
        // left to right and then two right-to-left letters, map_ is 0, 1, 3, 2, so the second
        // run's leftmost place is 2.
        std::vector<int> visualOf(len_, 0);
        for (int v = start; v < end; ++v) visualOf[map_[v]] = v;
        struct Run {
            int start, len, visual;
            bool rtl;
        };
        std::vector<Run> runs;
        int i = start;
        while (i < end) {
            int j = i + 1;
            while (j < end && faces_[j] == faces_[i] && scripts_[j] == scripts_[i] && levels[j] == levels[i]) ++j;
            int vis = INT32_MAX;
            for (int k = i; k < j; ++k) vis = std::min(vis, visualOf[k]);
            runs.push_back({i, j - i, vis, bool(levels[i] & 1)});
            i = j;
        }
        // Runs are placed by their leftmost character. Inside a run HarfBuzz already gives the
        // glyphs from left to right, for either direction, so x only has to add up the advances.
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.visual < b.visual; });
        float x = 0;
        for (auto& r : runs) {
            int face = faces_[r.start];
            ShapeRun(r.start, r.len, r.rtl, [&](const hb_glyph_info_t& info, const hb_glyph_position_t& pos) {
                ShapedGlyph g;
                g.glyph = info.codepoint;
                // Moved from the paragraph to the whole text, so that clusters of different
                // paragraphs don't collide.
                g.cluster = offset_ + info.cluster;
                g.face = face;
                // The offset shifts this glyph alone; the pen moves on by the advance, so a mark
                // set over its letter doesn't displace what follows.
                g.x = x + pos.x_offset / 64.f;
                g.advance = pos.x_advance / 64.f;
                g.rtl = r.rtl;
                yOffsets_.push_back(pos.y_offset / 64.f);
                out.push_back(g);
                x += g.advance;
            });
        }
        return x;
    }
    std::vector<float> yOffsets_;   // per glyph pushed by ShapeLine, same order

private:
    template <class F>
    void ShapeRun(int start, int len, bool rtl, F&& each) {
        // Face and script are read from the first character alone, so the caller must pass a run
        // in which they don't change.
        FontFace& face = *font_->faces()[faces_[start]];
        // Set for each run because the HarfBuzz font is shared and may have been left at another
        // size.
        face.ScaleForShaping(px_);
        hb_buffer_clear_contents(buf_);
        // The whole paragraph goes in as context so letters join across run edges.
        hb_buffer_add_utf32(buf_, reinterpret_cast<const uint32_t*>(text_), len_, start, len);
        hb_buffer_set_direction(buf_, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf_, scripts_[start]);
        hb_buffer_set_language(buf_, hb_language_get_default());
        hb_shape(face.hbFont, buf_, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf_, &n);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf_, &n);
        for (unsigned k = 0; k < n; ++k) each(info[k], pos[k]);
    }

    std::shared_ptr<Font> font_;
    int px_;
    const TextStyle& style_;
    hb_buffer_t* buf_ = nullptr;
    const char32_t* text_ = nullptr;
    int len_ = 0;
    uint32_t offset_ = 0;
    FriBidiParType base_ = FRIBIDI_PAR_ON;
    std::vector<FriBidiCharType> types_;
    std::vector<FriBidiBracketType> brackets_;
    std::vector<FriBidiLevel> levels_;
    std::vector<FriBidiStrIndex> map_;
    std::vector<hb_script_t> scripts_;
    std::vector<int> faces_;
};

// Splits text into lines (wrapping at maxWidth when > 0) and shapes each one.
struct LaidLine {
    TextLine line;
    std::vector<ShapedGlyph> glyphs;
    std::vector<float> yOffsets;
};

// Yields at least one line per paragraph: empty text gives one empty line, and a newline at the
// end gives an empty last line. A maxWidth of 0 or less turns wrapping off.
std::vector<LaidLine> BuildLines(TextShaper& shaper, const std::u32string& text, float maxWidth) {
    std::vector<LaidLine> lines;
    size_t p = 0;
    while (true) {
        size_t e = text.find(U'\n', p);
        if (e == std::u32string::npos) e = text.size();
        size_t pe = e;
        // Drops the carriage return of a CR LF ending so that it isn't shaped.
        if (pe > p && text[pe - 1] == U'\r') --pe;
        int len = int(pe - p);
        shaper.SetParagraph(text.data() + p, len, uint32_t(p));
        std::vector<std::pair<int, int>> ranges;
        if (maxWidth > 0 && len > 0) {
            std::vector<float> adv = shaper.Advances();
            std::u32string para = text.substr(p, len);
            int lineStart = 0;
            float width = 0;
            // Last character of the current line after which a break may fall; -1 while there is
            // none.
            int lastBreak = -1;
            for (int i = 0; i < len; ++i) {
                // A space never starts a new line; it hangs over the edge and is trimmed below.
                // The test on lineStart leaves at least one character on each line, however narrow
                // the width, so the loop gets on.
                if (width + adv[i] > maxWidth && i > lineStart && !IsSpace(para[i])) {
                    // Breaks after the last allowed place, or in mid-word just before i when the
                    // line has none.
                    int breakAt = lastBreak >= lineStart ? lastBreak + 1 : i;
                    ranges.push_back({lineStart, breakAt});
                    lineStart = breakAt;
                    width = 0;
                    lastBreak = -1;
                    // Characters between the break and i move to the new line and are measured
                    // again. With advances of 10 and a width of 45, "ab cd" overflows at d: the
                    // first line is [0, 3), c is counted again as 10, and d makes it 20.
                    for (int k = lineStart; k < i; ++k) {
                        width += adv[k];
                        if (CanBreakAfter(para, k)) lastBreak = k;
                    }
                }
                width += adv[i];
                if (CanBreakAfter(para, i)) lastBreak = i;
            }
            ranges.push_back({lineStart, len});
        } else {
            ranges.push_back({0, len});
        }
        for (auto [s, en] : ranges) {
            int trimmed = en;
            // Only wrapped text loses the spaces at its line ends; without wrapping they stay in
            // the line and its width.
            if (maxWidth > 0)
                while (trimmed > s && IsSpace(text[p + trimmed - 1])) --trimmed;
            LaidLine l;
            l.line.start = uint32_t(p + s);
            l.line.end = uint32_t(p + trimmed);
            // ShapeLine only appends, so clearing here keeps the offsets in step with this line's
            // glyphs.
            shaper.yOffsets_.clear();
            l.line.width = shaper.ShapeLine(s, trimmed, l.glyphs);
            l.yOffsets = shaper.yOffsets_;
            lines.push_back(std::move(l));
        }
        if (e >= text.size()) break;
        p = e + 1;
    }
    return lines;
}

}  // namespace

TextLayout Text::Layout(std::string_view utf8, const TextStyle& style, glm::vec2 rectSize) {
    TextLayout out;
    out.rectSize = rectSize;
    TextShaper shaper(style);
    if (!shaper.ok()) return out;
    std::u32string text = DecodeUtf8(utf8);
    // A rectangle without width would put every character on its own line, so it is laid out
    // unwrapped.
    bool wrap = style.horizontalOverflow == HorizontalWrapMode::Wrap && rectSize.x > 0;
    std::vector<LaidLine> lines = BuildLines(shaper, text, wrap ? rectSize.x : 0);

    const float lineHeight = shaper.LineHeight() * style.lineSpacing;
    const float ascender = shaper.Ascender();
    const float fontHeight = shaper.LineHeight();
    // Every line but the last takes the spaced height; the last takes the font's own.
    auto heightOf = [&](size_t n) { return n == 0 ? 0.f : (n - 1) * lineHeight + fontHeight; };
    // Truncation drops whole lines from the end, with half a pixel allowed for rounding: three
    // lines of 20 px in a height of 50 leave two.
    size_t keep = lines.size();
    if (style.verticalOverflow == VerticalWrapMode::Truncate)
        while (keep > 0 && heightOf(keep) > rectSize.y + 0.5f) --keep;
    lines.resize(keep);
    float total = heightOf(keep);

    // The alignment counts row by row, three to a row: 5 gives column 2 and row 1, the right edge
    // at mid-height.
    int col = int(style.alignment) % 3, row = int(style.alignment) / 3;
    // Text taller than the rectangle gives a negative start: it then sticks out above and below
    // when centred, and only above when aligned to the bottom.
    float y0 = row == 0 ? 0.f : row == 1 ? (rectSize.y - total) * 0.5f : rectSize.y - total;
    y0 = std::round(y0);

    float widest = 0;
    // Stroke radius in 1/64 px, so 1.5 px is 96. It is at least 1 when the style has an outline,
    // because 0 asks the atlas for the plain fill.
    int outline64 = style.outline ? std::max(1, int(std::lround(style.outlineWidth * 64))) : 0;
    // Held back and appended after the outlines of all lines, so no glyph's outline covers a
    // neighbour's fill.
    std::vector<GlyphQuad> fills;
    for (size_t li = 0; li < lines.size(); ++li) {
        LaidLine& l = lines[li];
        float x0 = col == 0 ? 0.f : col == 1 ? (rectSize.x - l.line.width) * 0.5f : rectSize.x - l.line.width;
        x0 = std::round(x0);
        l.line.top = y0 + li * lineHeight;
        // Whole pixels for the baseline and the offsets keep the bitmaps on the pixel grid, so
        // they are not blurred by filtering.
        l.line.baseline = std::round(l.line.top + ascender);
        widest = std::max(widest, l.line.width);
        for (size_t gi = 0; gi < l.glyphs.size(); ++gi) {
            ShapedGlyph& g = l.glyphs[gi];
            FontFace& face = *shaper.font().faces()[g.face];
            for (int pass = 0; pass < (outline64 ? 2 : 1); ++pass) {
                bool isOutline = outline64 && pass == 0;
                const AtlasGlyph& a = GlyphAtlas::Get().Find(face, g.glyph, shaper.px(), isOutline ? outline64 : 0);
                if (!a.page) continue;
                GlyphQuad q;
                // y grows downwards while the bitmap's top is measured up from the baseline: a
                // baseline at 30 and a top of 12 put the quad at 18.
                q.rect = {x0 + std::round(g.x) + a.left, l.line.baseline - std::round(l.yOffsets[gi]) - a.top,
                          float(a.width), float(a.height)};
                q.uv = a.uv;
                q.page = a.page;
                q.outline = isOutline;
                (isOutline ? out.quads : fills).push_back(q);
            }
            // Added even when it has no quad, so spaces are in the glyph list too.
            out.glyphs.push_back(g);
        }
        out.lines.push_back(l.line);
    }
    out.quads.insert(out.quads.end(), fills.begin(), fills.end());
    out.size = {widest, total};
    return out;
}

// Breaks lines as Layout does but makes no quads and leaves the atlas alone. Sizes are rounded up;
// two lines of 20 px at spacing 1.5 give 1 * 20 * 1.5 + 20 = 50 high.
glm::vec2 Text::Measure(std::string_view utf8, const TextStyle& style, float maxWidth) {
    TextShaper shaper(style);
    if (!shaper.ok()) return {0, 0};
    std::u32string text = DecodeUtf8(utf8);
    auto lines = BuildLines(shaper, text, maxWidth);
    float widest = 0;
    for (auto& l : lines) widest = std::max(widest, l.line.width);
    float lh = shaper.LineHeight();
    float h = lines.empty() ? 0.f : (lines.size() - 1) * lh * style.lineSpacing + lh;
    return {std::ceil(widest), std::ceil(h)};
}

// Shapes without wrapping. Newlines still divide the text, and x starts again from 0 on each line.
std::vector<ShapedGlyph> Text::Shape(std::string_view utf8, const TextStyle& style) {
    TextShaper shaper(style);
    std::vector<ShapedGlyph> out;
    if (!shaper.ok()) return out;
    std::u32string text = DecodeUtf8(utf8);
    for (auto& l : BuildLines(shaper, text, 0))
        for (auto& g : l.glyphs) out.push_back(g);
    return out;
}

float Text::LineHeight(const TextStyle& style) {
    TextShaper shaper(style);
    return shaper.ok() ? shaper.LineHeight() * style.lineSpacing : 0.f;
}

// Returns 0 both for a face index out of range and for a character the face lacks.
uint32_t Text::GlyphIndex(const Font& font, int face, char32_t cp) {
    if (face < 0 || face >= int(font.faces().size())) return 0;
    return FT_Get_Char_Index(font.faces()[face]->face, cp);
}

// Layout cache -----------------------------------------------------------------------------------

const TextLayout& TextLayoutCache::Get(std::string_view text, const TextStyle& s, glm::vec2 rectSize) {
    // The key is the text followed by a tail of fixed length with the raw bytes of the style and
    // size, so equal keys mean equal text and settings. A style field that comes to affect the
    // layout must be added to it, or stale layouts would be returned.
    std::string key(text);
    auto add = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
    key.push_back('\0');
    const Font* f = s.font.get();
    add(&f, sizeof f);
    // The outline width counts as 0 while the outline is off, so changing it then doesn't cause a
    // new layout.
    float nums[] = {s.fontSize, s.lineSpacing, s.outline ? s.outlineWidth : 0.f, rectSize.x, rectSize.y};
    add(nums, sizeof nums);
    int enums[] = {int(s.fontStyle), int(s.alignment), int(s.horizontalOverflow), int(s.verticalOverflow),
                   int(s.direction)};
    add(enums, sizeof enums);
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(std::move(key), Entry{Text::Layout(text, s, rectSize), 0}).first;
    // Marks the entry as in use, which puts off its removal by EndFrame. The returned reference is
    // good for as long as the entry stays.
    it->second.lastUsed = frame_;
    return it->second.layout;
}

// Call once per frame, since this is the cache's clock. Every 60th call removes entries unused for
// more than 120 frames: one last used at frame 100 survives the check at 180 and goes at 240.
void TextLayoutCache::EndFrame() {
    ++frame_;
    if (frame_ % 60 != 0) return;
    std::erase_if(entries_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > 120; });
}

}  // namespace km
