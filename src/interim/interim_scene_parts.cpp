/*
 * Each part works alone. The reveal is a one-shot routine that finds the screen through its static
 * instance and the XP manager on its own object, and skips whichever is absent. The car view
 * builds its model once, then turns it by real time.
 */
#include "interim/interim_scene_parts.hpp"

#include "interim/interim_screen.hpp"
#include "interim/interim_xp_panel.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "state/vrel_game_constants.hpp"
#include "world/cars/car_model.hpp"

KM_COMPONENT(InterimXPPanelReveal) { t.Field("delay", &InterimXPPanelReveal::delay); }
KM_COMPONENT(InterimCarView) { t.Field("turnSpeed", &InterimCarView::turnSpeed); }
KM_COMPONENT(InterimBottomButton) {}

void InterimXPPanelReveal::Start() { StartRoutine(Reveal()); }

km::Routine InterimXPPanelReveal::Reveal() {
    co_await km::WaitRealSeconds{delay};
    // The coins the level paid come in as the panel rises.
    if (auto* screen = InterimScreen::instance.get())
        if (auto* t = screen->totalCoinText.get()) t->SetText(std::to_string(screen->totalCoinsEarned));
    if (auto* m = GetComponent<InterimScreenXPManager>()) {
        m->CalculateBonus();
        m->StartXPAnim();
    }
}

void InterimCarView::Start() {
    auto* model = km::CreateObject("Model", gameObject());
    // When the current car's model can't be built, the Mini_Cooper stands in under the same
    // parent.
    if (!world::BuildCarModel(VrelGameConstants::CurrentCar.get(), model)) world::BuildCarModel("Mini_Cooper", model);
}

void InterimCarView::Update() {
    glm::vec3 e = transform().localEulerAngles();
    // Unscaled time keeps the car turning at time scale 0; 20 degrees a second is a full turn in
    // 18 s.
    e.y += turnSpeed * km::Time::unscaledDeltaTime();
    transform().SetLocalEulerAngles(e);
}
