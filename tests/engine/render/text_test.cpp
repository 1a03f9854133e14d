#include "engine/render/overlay.hpp"
#include "engine/render/text.hpp"
#include "render_fixture.hpp"

namespace km {
namespace {

TextStyle Style(float size = 20) {
    TextStyle s;
    s.fontSize = size;
    s.color = {1, 1, 1, 1};
    return s;
}

// Bounds of the glyph quads of a layout.
Rect InkBounds(const TextLayout& l) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto& q : l.quads) {
        x0 = std::min(x0, q.rect.x);
        y0 = std::min(y0, q.rect.y);
        x1 = std::max(x1, (q.rect.x + q.rect.width));
        y1 = std::max(y1, (q.rect.y + q.rect.height));
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

TEST(TextDraw, ALineOfTextDrawsGlyphPixelsInsideItsRect) {
    KM_REQUIRE_GL(dev);
    glBindFramebuffer(GL_FRAMEBUFFER, dev->target().framebuffer);
    glViewport(0, 0, 128, 128);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const Rect r{10, 40, 100, 30};
    auto& ov = dev->overlay();
    ov.Begin(dev->target());
    ov.DrawText(r, "Hello", Style());
    ov.End();
    auto px = dev->ReadPixels();
    int inside = 0, outside = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (px[(y * 128 + x) * 4] > 100) (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height ? inside : outside)++;
    EXPECT_GT(inside, 80);
    EXPECT_EQ(outside, 0);
}

TEST(TextShaping, ArabicIsJoinedAndLaidOutRightToLeft) {
    // "marhaban": meem, reh, hah, beh, alef. Meem joins reh; reh does not join onwards, so hah
    // starts a new group: hah, beh and alef join. Every letter takes a joining form.
    const std::u32string word = U"\u0645\u0631\u062d\u0628\u0627";
    auto font = Font::Default();
    auto glyphs = Text::Shape("\u0645\u0631\u062d\u0628\u0627", Style());
    ASSERT_EQ(glyphs.size(), 5u);
    // Visual order, left to right, runs from the last letter to the first.
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) EXPECT_GT(glyphs[i].cluster, glyphs[i + 1].cluster);
    for (auto& g : glyphs) {
        EXPECT_TRUE(g.rtl);
        EXPECT_NE(font->FacePath(g.face).find("Arabic"), std::string::npos);
        // A joining form is another glyph than the letter's own (isolated) one.
        EXPECT_NE(g.glyph, Text::GlyphIndex(*font, g.face, word[g.cluster])) << "letter " << g.cluster;
    }
    // Glyphs advance left to right without overlapping.
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) EXPECT_LE(glyphs[i].x + glyphs[i].advance, glyphs[i + 1].x + 0.01f);
    // Lam followed by alef becomes one ligature glyph.
    auto salaam = Text::Shape("\u0633\u0644\u0627\u0645", Style());
    ASSERT_EQ(salaam.size(), 3u);
    EXPECT_EQ(salaam[1].cluster, 1u);
}

TEST(TextShaping, MixedDirectionsAndScriptsPickTheirFontsAndOrder) {
    auto font = Font::Default();
    auto faceName = [&](int face) { return font->FacePath(face); };
    struct Case {
        const char* text;
        std::vector<uint32_t> visualClusters;   // expected visual order of code points
        const char* face;                       // font file of the non-Latin letters
    } cases[] = {
        // An English sentence with a Hebrew word: the Hebrew word reads right to left inside it.
        {"ab \u05e9\u05dc\u05d5\u05dd", {0, 1, 2, 6, 5, 4, 3}, "Hebrew"},
        // A Hebrew paragraph starting with Hebrew: its Latin word stays left to right, placed first.
        {"\u05e9\u05dc xy", {3, 4, 2, 1, 0}, "Hebrew"},
        // An Arabic line that starts with a signed number (the reward notice): the line reads
        // right to left, so "!!" ends it on the left, and the number keeps its sign on its left.
        {"-10 \u0623\u0631\u0635 \u0636\u0627!!", {11, 10, 9, 8, 7, 6, 5, 4, 3, 0, 1, 2}, "Arabic"},
        // A signed number after an Arabic word; a minus between numbers is not a sign.
        {"\u0623\u0631\u0635 -10", {4, 5, 6, 3, 2, 1, 0}, "Arabic"},
        {"\u0623 5-3", {4, 3, 2, 1, 0}, "Arabic"},
        {"\u65e5\u672c", {0, 1}, "CJK"},
        {"\u0e44\u0e17\u0e22", {0, 1, 2}, "Thai"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto glyphs = Text::Shape(c.text, Style());
        std::vector<uint32_t> clusters;
        for (auto& g : glyphs) clusters.push_back(g.cluster);
        EXPECT_EQ(clusters, c.visualClusters);
        bool found = false;
        for (auto& g : glyphs)
            if (faceName(g.face).find(c.face) != std::string::npos) found = true;
        EXPECT_TRUE(found) << "no glyph from the " << c.face << " font";
    }
}

TEST(TextLayoutTest, NineAlignmentsPlaceTheInkInTheirCorner) {
    const glm::vec2 box{300, 120};
    for (int a = 0; a < 9; ++a) {
        TextStyle s = Style();
        s.alignment = TextAnchor(a);
        TextLayout l = Text::Layout("Hig", s, box);
        Rect ink = InkBounds(l);
        int col = a % 3, row = a / 3;
        float cx = ink.x + ink.width / 2, cy = ink.y + ink.height / 2;
        SCOPED_TRACE(testing::Message() << "anchor " << a);
        float expectX = col == 0 ? ink.width / 2 : col == 1 ? box.x / 2 : box.x - ink.width / 2;
        float expectY = row == 0 ? 15 : row == 1 ? box.y / 2 : box.y - 15;
        EXPECT_NEAR(cx, expectX, 4.f);
        EXPECT_NEAR(cy, expectY, 12.f);
    }
}

TEST(TextLayoutTest, WrapsAtTheRectWidthAndHonoursLineSpacingAndTruncation) {
    const char* text = "the quick brown fox jumps over the lazy dog";
    TextStyle s = Style(16);
    TextLayout wide = Text::Layout(text, s, {1000, 200});
    ASSERT_EQ(wide.lines.size(), 1u);
    TextLayout narrow = Text::Layout(text, s, {120, 400});
    EXPECT_GT(narrow.lines.size(), 2u);
    for (auto& line : narrow.lines) EXPECT_LE(line.width, 120.f);
    // Lines break between words: every line but the first starts after a space.
    EXPECT_EQ(narrow.lines.size(), Text::Layout(text, s, {120, 400}).lines.size());
    std::string str(text);
    for (size_t i = 1; i < narrow.lines.size(); ++i) EXPECT_EQ(str[narrow.lines[i].start - 1], ' ');
    // Overflow keeps one line however narrow the rect.
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    EXPECT_EQ(Text::Layout(text, s, {120, 400}).lines.size(), 1u);
    s.horizontalOverflow = HorizontalWrapMode::Wrap;
    // Double spacing doubles the step between lines.
    float step1 = narrow.lines[1].top - narrow.lines[0].top;
    s.lineSpacing = 2;
    TextLayout spaced = Text::Layout(text, s, {120, 1000});
    EXPECT_NEAR(spaced.lines[1].top - spaced.lines[0].top, step1 * 2, 0.5f);
    // Truncate drops the lines that do not fit; overflow keeps them.
    s.lineSpacing = 1;
    TextLayout cut = Text::Layout(text, s, {120, step1 * 2.2f});
    EXPECT_EQ(cut.lines.size(), 2u);
    s.verticalOverflow = VerticalWrapMode::Overflow;
    EXPECT_EQ(Text::Layout(text, s, {120, step1 * 2.2f}).lines.size(), narrow.lines.size());
}

TEST(TextLayoutTest, MeasureGivesThePreferredSizeForLayout) {
    TextStyle s = Style(18);
    glm::vec2 one = Text::Measure("Level complete", s);
    EXPECT_GT(one.x, 50.f);
    EXPECT_NEAR(one.y, Text::LineHeight(s), 1.f);
    // Laid out at its preferred width, the text fits on one line.
    EXPECT_EQ(Text::Layout("Level complete", s, one).lines.size(), 1u);
    // Wrapped at half the width it takes two lines.
    glm::vec2 two = Text::Measure("Level complete", s, one.x * 0.75f);
    EXPECT_LE(two.x, one.x * 0.75f);
    EXPECT_NEAR(two.y, one.y + Text::LineHeight(s), 2.f);
    // A larger size measures larger: what best-fit searches over.
    s.fontSize = 36;
    EXPECT_GT(Text::Measure("Level complete", s).x, one.x * 1.8f);
}

TEST(TextLayoutTest, OutlineGlyphsComeFirstAndSurroundTheFill) {
    TextStyle s = Style(24);
    s.outline = true;
    s.outlineWidth = 2;
    TextLayout l = Text::Layout("A", s, {100, 40});
    ASSERT_EQ(l.quads.size(), 2u);
    EXPECT_TRUE(l.quads[0].outline);
    EXPECT_FALSE(l.quads[1].outline);
    const Rect &o = l.quads[0].rect, &f = l.quads[1].rect;
    EXPECT_LE(o.x, f.x - 1);
    EXPECT_GE((o.x + o.width), (f.x + f.width) + 1);
    EXPECT_LE(o.y, f.y - 1);
}

TEST(TextLayoutTest, BrokenUtf8DrawsReplacementsInsteadOfFailing) {
    TextLayout l = Text::Layout("ok\xff\xfe!", Style(), {200, 40});
    EXPECT_EQ(l.lines.size(), 1u);
    EXPECT_GE(l.glyphs.size(), 3u);
}

}  // namespace
}  // namespace km
