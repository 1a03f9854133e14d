// The paint-finish registry and the paint data captured from its materials.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "content/car_paint_finish.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_assets.hpp"

namespace {

using Finish = CarPaintFinish::Type;
// The valid finishes that the tests below loop over; -1, 4 and 99 are used as values outside them.
constexpr Finish kFinishes[] = {Finish::GLOSSY, Finish::METALLIC, Finish::CHROME, Finish::MATTE};

// The registry is static and outlives a test, so it is reset on both sides. Without the first
// reset the check for null before Initialise could find an earlier configuration, and without the
// last one a material edited by a test would reach the next.
struct PaintFinishTest : ::testing::Test {
    void SetUp() override { CarPaintFinish::Reset(); }
    void TearDown() override { CarPaintFinish::Reset(); }
};

TEST_F(PaintFinishTest, NothingIsHandedOutBeforeInitialiseAndEveryMaterialIsAFreshCopy) {
    EXPECT_EQ(CarPaintFinish::GetMaterial(Finish::GLOSSY), nullptr);
    EXPECT_EQ(CarPaintFinish::GetSprite(Finish::GLOSSY), nullptr);

    CarPaintFinish::Initialise();
    ASSERT_TRUE(CarPaintFinish::isInitialised);
    const auto a = CarPaintFinish::GetMaterial(Finish::GLOSSY);
    const auto b = CarPaintFinish::GetMaterial(Finish::GLOSSY);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    a->SetColor(km::Color{1, 0, 0, 1});   // the caller's copy: the registry's material keeps its colour
    // The colour of b, copied before a was painted, stands for the registry's own. A third copy
    // must match it, which fails if painting a had reached the shared material.
    EXPECT_EQ(CarPaintFinish::GetMaterial(Finish::GLOSSY)->color(), b->color());

    // The shipped asset is read (its pictures, not the drawn fallbacks) and every finish differs.
    EXPECT_EQ(CarPaintFinish::GetSprite(Finish::MATTE), km::RenderAssets::LoadTexture("data/Configs/CarPaintFinish/Matte.png"));
    EXPECT_LT(CarPaintFinish::GetMaterial(Finish::MATTE)->smoothness(), 0.2f);
    EXPECT_FLOAT_EQ(CarPaintFinish::GetMaterial(Finish::CHROME)->metallic(), 1.f);
    EXPECT_GT(CarPaintFinish::GetMaterial(Finish::GLOSSY)->GetFloat("_Coat"), 0.f);

    // Initialising again keeps the loaded configuration.
    const auto* loaded = &*CarPaintFinish::config;
    // The picture is kept along with the address, so the second call is judged by what the
    // registry hands out as well as by where its configuration lives.
    const auto sprite = CarPaintFinish::GetSprite(Finish::CHROME);
    CarPaintFinish::Initialise();
    EXPECT_EQ(&*CarPaintFinish::config, loaded);
    EXPECT_EQ(CarPaintFinish::GetSprite(Finish::CHROME), sprite);
}

TEST_F(PaintFinishTest, AValueOutsideTheFinishesGetsGlossyMaterialAndNoPicture) {
    CarPaintFinish::Initialise();
    const auto glossy = CarPaintFinish::GetMaterial(Finish::GLOSSY);
    for (int v : {-1, 4, 99}) {
        const auto m = CarPaintFinish::GetMaterial(static_cast<Finish>(v));
        ASSERT_TRUE(m) << v;
        // Names are compared because each call returns a new copy, so two pointers would differ
        // even for the same finish.
        EXPECT_EQ(m->name, glossy->name) << v;
        EXPECT_EQ(CarPaintFinish::GetSprite(static_cast<Finish>(v)), nullptr) << v;
    }
    for (Finish f : kFinishes) EXPECT_TRUE(CarPaintFinish::GetSprite(f)) << int(f);
}

// Bad assets: each gives the built-in finishes (the same values the shipped asset holds).
TEST_F(PaintFinishTest, AMalformedAssetGivesTheBuiltInFinishesWithOneLogLine) {
    // The asset root is global to the process, so it is remembered here and put back after the
    // loop.
    const auto assets = km::Paths::assets();
    // The process id keeps test processes that run side by side out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("km_finish_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "data/Configs");
    // The cases fail at different depths: text that does not parse, a root that is not an object,
    // missing finishes, an entry that is a number, and a shader that is not a string.
    const char* cases[] = {
        "{ not json",
        "[1, 2]",
        "",
        R"({"mat_Glossy": {"shader": "Standard"}})",                                      // three finishes missing
        R"({"mat_Glossy": 3, "mat_Metallic": {}, "mat_Chrome": {}, "mat_Matte": {}})",
        R"({"mat_Glossy": {"shader": 1}, "mat_Metallic": {"shader": "Standard"}, "mat_Chrome": {"shader": "Standard"}, "mat_Matte": {"shader": "Standard"}})",
    };
    const CarPaintFinishConfig builtIn = CarPaintFinishConfig::BuiltIn();
    km::Paths::SetAssets(dir);
    for (const char* text : cases) {
        std::ofstream(dir / CarPaintFinishConfig::kFile) << text;
        // Both steps are needed for each case to be read: Initialise keeps a configuration that is
        // already loaded, and the resource cache could still answer with the previous case's text.
        km::Resources::ClearCache();
        CarPaintFinish::Reset();
        int finishLines = 0;
        // The sink counts lines of every level and wording, so Initialise may log one line in
        // total. It holds a reference to a counter local to this pass and must be removed before
        // the pass ends.
        const int sink = km::Log::AddSink([&](km::LogLevel, std::string_view) { ++finishLines; });
        CarPaintFinish::Initialise();
        km::Log::RemoveSink(sink);
        EXPECT_EQ(finishLines, 1) << text;
        for (Finish f : kFinishes) {
            const auto m = CarPaintFinish::GetMaterial(f);
            ASSERT_TRUE(m) << text;
            EXPECT_EQ(m->name, builtIn.MaterialOf(f)->name) << text;
            EXPECT_FLOAT_EQ(m->GetFloat("_refpow"), builtIn.MaterialOf(f)->GetFloat("_refpow")) << text;
            // The temporary root holds no picture files, so these pictures cannot have been read
            // from it.
            EXPECT_TRUE(CarPaintFinish::GetSprite(f)) << text;
        }
    }
    km::Paths::SetAssets(assets);
    km::Resources::ClearCache();
    std::filesystem::remove_all(dir);
}

// Keeps the shipped asset and the values in code in step: a number changed in one must be changed
// in the other.
TEST_F(PaintFinishTest, TheShippedAssetHoldsTheBuiltInFinishes) {
    CarPaintFinish::Initialise();
    const CarPaintFinishConfig builtIn = CarPaintFinishConfig::BuiltIn();
    for (Finish f : kFinishes)
        for (const char* p : {"_Metallic", "_Glossiness", "_Coat", "_refl", "_refpow", "_spec"})
            EXPECT_FLOAT_EQ(CarPaintFinish::config->MaterialOf(f)->GetFloat(p), builtIn.MaterialOf(f)->GetFloat(p))
                << int(f) << " " << p;
}

TEST_F(PaintFinishTest, PaintDataCapturesEveryValueOfTheFinishMaterialsAndAppends) {
    // Give the glossy finish body-wrap and decal values so the capture is seen field by field.
    CarPaintFinish::Initialise();
    // A reference to the registry's own material, not a copy from GetMaterial, because Init
    // captures from the registry. The reset in TearDown drops these edits.
    km::Material& g = *CarPaintFinish::config->mat_Glossy;
    const auto wrap = km::RenderAssets::LoadTexture("data/Configs/CarPaintFinish/Chrome.png");
    g.SetTexture("_BodyWrap", wrap);
    g.SetTextureScale("_BodyWrap", {2, 3});
    // Only the offset of the top wrap is set, so the checks below also show what an untouched slot
    // gives: no texture and a scale of 1, 1.
    g.SetTextureOffset("_BodyWrapTop", {0.5f, 0.25f});
    g.SetFloat("_BodywrapFadeYW", 0.7f);
    g.SetVector("_BodywrapTrans", {1, 2, 3, 4});
    g.SetTexture("_DecalTexture", wrap);
    // Each decal gets a different kind of value (1 a texture, 2 a colour, 3 a scale, 4 a
    // rotation), so a capture that mixes up the slots is noticed.
    g.SetTextureScale("_Decal3Texture", {4, 4});
    g.SetColor("_Decal2C", km::Color{0, 1, 0, 1});
    g.SetFloat("_Decal4Rot", 90.f);
    g.SetColor("_fColor", km::Color{0.2f, 0.3f, 0.4f, 1});

    CarPaintFinishData data;
    data.CarName = "Mini_Cooper";
    data.Init();
    ASSERT_EQ(data.colorData.size(), 4u);
    ASSERT_EQ(data.decalData.size(), 4u);
    EXPECT_TRUE(data.policeDecalData.empty());
    for (const CarColorData& c : data.colorData) {
        EXPECT_EQ(c.glossyFinish.mainColor, CarPaintFinish::config->mat_Glossy->color());
        EXPECT_EQ(c.metalFinish.mainColor, CarPaintFinish::config->mat_Metallic->color());
        EXPECT_EQ(c.chromeFinish.mainColor, CarPaintFinish::config->mat_Chrome->color());
        EXPECT_EQ(c.matteFinish.mainColor, CarPaintFinish::config->mat_Matte->color());
    }
    const GlossyFinishMaterialData& d = data.decalData[0].glossyFinish;
    // Decals are numbered from 1 but stored from 0, so decals[2] holds what was set through
    // "_Decal3Texture".
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.decals[size_t(i)].number, i + 1);
    EXPECT_EQ(d.bodyWrapSide, wrap);
    EXPECT_EQ(d.bodyWrapSideTexScale, glm::vec2(2, 3));
    EXPECT_EQ(d.bodyWrapTop, nullptr);
    EXPECT_EQ(d.bodyWrapTopTexScale, glm::vec2(1, 1));
    EXPECT_EQ(d.bodyWrapTopOffSet, glm::vec2(0.5f, 0.25f));
    EXPECT_FLOAT_EQ(d.bodyWrapFadeYWidth, 0.7f);
    EXPECT_EQ(d.bodyWrapTranslation, glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(d.decals[0].texture, wrap);                  // decal 1 reads "_DecalTexture"
    EXPECT_EQ(d.decals[2].textureScale, glm::vec2(4, 4));  // the others "_Decal{n}Texture"
    EXPECT_EQ(d.decals[1].color, (km::Color{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(d.decals[3].rotation, 90.f);
    EXPECT_EQ(d.frontColor, (km::Color{0.2f, 0.3f, 0.4f, 1}));
    // The captured glossiness comes from "_Coat", not from "_Glossiness". Comparing with the
    // material instead of a number lets the asset's value change without touching this test.
    EXPECT_FLOAT_EQ(d.glossiness, g.GetFloat("_Coat"));
    EXPECT_FLOAT_EQ(d.reflectionPower, g.GetFloat("_refpow"));

    data.Init();   // appended, never cleared
    // The same object is initialised twice, so its four entries become 4 + 4 = 8 in both lists.
    EXPECT_EQ(data.colorData.size(), 8u);
    EXPECT_EQ(data.decalData.size(), 8u);
}

}  // namespace
