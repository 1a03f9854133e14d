// The garage's small paint helpers: the four-finger colour step and the hidden paint button.
#include <SDL2/SDL.h>

#include "support/store_fixture.hpp"
#include "customisation/color_helpers.hpp"
#include "engine/input/input.hpp"
#include "engine/render/material.hpp"

namespace {

struct ColorHelpersTest : storetest::StoreTest {
    void Fingers(int down, int up = 0) {
        for (int i = 0; i < down + up; ++i) {
            SDL_Event e{};
            e.type = i < down ? SDL_FINGERDOWN : SDL_FINGERUP;
            e.tfinger.touchId = 1;
            e.tfinger.fingerId = i < down ? nextFinger++ : --nextFinger;
            e.tfinger.x = e.tfinger.y = 0.5f;
            km::Input::HandleEvent(e);
        }
        km::Input::BeginFrame(1.f / 60);
        km::Engine::Tick(1.0 / 60);
    }
    int nextFinger = 0;
};

TEST_F(ColorHelpersTest, AFourFingerTouchStepsTheColourOnceAndWrapsRound) {
    const km::Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
    auto* c = km::CreateObject("Paint")->AddComponent<ColorChanger>();
    c->myColors = {red, green};
    c->myMaterial = km::Material::Create();
    const km::Color start = c->myMaterial->color();

    Fingers(3);                         // three fingers change nothing
    EXPECT_EQ(c->myMaterial->color(), start);
    Fingers(1);                         // the fourth: one step
    EXPECT_EQ(c->myMaterial->color(), red);
    Fingers(0);                         // held: no further step
    Fingers(0);
    EXPECT_EQ(c->myMaterial->color(), red);
    EXPECT_EQ(c->curColor, 1);

    Fingers(0, 4);                      // all lifted, then a new touch: the next colour
    Fingers(0);
    EXPECT_FALSE(c->colorChanged);
    Fingers(4);
    EXPECT_EQ(c->myMaterial->color(), green);
    EXPECT_EQ(c->curColor, 0);          // back to the first after the last
    Fingers(0, 4);
    Fingers(0);
    Fingers(4);
    EXPECT_EQ(c->myMaterial->color(), red);
}

TEST_F(ColorHelpersTest, ThePaintButtonStaysHidden) {
    km::Object* button = km::CreateObject("PaintButton");
    auto* b = km::CreateObject("Palette")->AddComponent<ColorPalletebehaviour>();
    b->_paintButton = button;
    Run(0.02);
    EXPECT_FALSE(button->activeSelf());
    button->SetActive(true);            // shown by something else: hidden again next frame
    Run(0.02);
    EXPECT_FALSE(button->activeSelf());
}

}  // namespace
