// The customisation tester: a developer panel that tries every option of the car on show without
// storing, unlocking or paying anything (the paint mode aside), pointing the camera rig at the
// part. The showroom adds it only in a developer run.
#include "customisation/car_customisation_tester.hpp"

#include "customisation/car_camera_system.hpp"
#include "customisation/car_customisation.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/segmented_control.hpp"
#include "engine/ui/selectable.hpp"
#include "interface/layout_kit.hpp"

using namespace layout;
using CO = CustomiseOptions;

namespace {
// Looked up afresh on each call, so the panel follows a change of car. The result can be null, so
// callers test it first.
CarCustomisation* Car() { return CarCustomisation::instance.get(); }
}  // namespace

void CarCustomisationTester::Awake() {
    km::Object* root = gameObject();
    MakeCanvas(root, 60);
    km::Object* panel = Panel(root, "TesterPanel", At({1.f, 0.5f}, {220, 520}, {-120, 40}), Hex(0x3F0D12, 0.9f));
    // The callbacks below capture this handle and test it before use, instead of relying on a bare
    // pointer to the panel.
    km::Ref<CarCustomisationTester> self = this;
    static const char* names[] = {"Colors", "Decals", "Rims", "Spoilers", "Neon"};
    // Paired with names by index, so both lists must keep the same order and match the loop's
    // count of 5.
    const CO kinds[] = {CO::COLORS, CO::DECALS, CO::RIMS, CO::SPOILERS, CO::NEONS};
    for (int i = 0; i < 5; ++i) {
        const CO kind = kinds[i];
        Button(panel, names[i], At({0.5f, 1.f}, {200, 50}, {0, -35.f - float(i) * 58.f}), "", Hex(0x7F1D1D),
               [self, kind] { if (self) self->SetKind(kind); }, this);
        Label(panel->transform().Find(names[i])->gameObject(), "Label", Fill(), "", 22, km::Color::White(), true)->SetText(names[i]);
    }
    km::Object* sel = Panel(panel, "OptionControl", At({0.5f, 0.f}, {200, 50}, {0, 130}), km::Color{0, 0, 0, 0});
    auto* seg = sel->AddComponent<km::SegmentedControl>();
    // Centres fall at x = 25, 75, 125 and 175 across the 200-wide strip. Labels count from 1 but
    // indices from 0, so the button marked 3 applies option 2.
    for (int i = 0; i < 4; ++i) {
        km::Button* b = Button(sel, "Option" + std::to_string(i), At({0.f, 0.5f}, {44, 44}, {25.f + float(i) * 50.f, 0}), "",
                               Hex(0x1E293B), nullptr);
        Label(b->gameObject(), "Label", Fill(), "", 22, km::Color::White(), true)->SetText(std::to_string(i + 1));
        seg->segments.push_back(b);
    }
    OptionControl = seg;
    sel->SetActive(false);   // the control takes its segments when it is enabled
    sel->SetActive(true);
    seg->onValueChanged.AddListener(this, [self](int i) { if (self) self->Apply(i); });
    // CurrentMode is read when the button is pressed, so Reset acts on the kind selected at that
    // moment.
    ResetButton = Button(panel, "ResetButton", At({0.5f, 0.f}, {200, 50}, {0, 60}), "", Hex(0x334155),
                         [self] { if (self) self->ResetOptions(static_cast<CO>(self->CurrentMode)); }, this);
    Label(ResetButton->gameObject(), "Label", Fill(), "", 22, km::Color::White(), true)->SetText("Reset");
}

// CurrentMode must be set before Apply and PreviousCam, since both read it. The selected segment
// carries over: with index 2 chosen under rims, switching to spoilers shows spoiler 2 at once.
void CarCustomisationTester::SetKind(CO kind) {
    CarCustomisation* c = Car();
    if (!c) return;
    if (kind == CO::COLORS) c->SetCurrentPaintMode(world::CarPaintMode::COLOR);
    if (kind == CO::DECALS) c->SetCurrentPaintMode(world::CarPaintMode::DECAL);
    CurrentMode = static_cast<int>(kind);
    if (OptionControl) Apply(OptionControl->selectedSegmentIndex);
    PreviousCam();
}

void CarCustomisationTester::Apply(int i) {
    CarCustomisation* c = Car();
    // A negative index means there is no option to show, so the car stays as it is.
    if (!c || i < 0) return;
    switch (static_cast<CO>(CurrentMode)) {
    case CO::COLORS: c->SetColorMaterial(i); currentColorNumber = i; break;
    case CO::DECALS: c->SetDecalMaterial(i); break;
    case CO::RIMS: c->SetRims(i); break;
    case CO::SPOILERS: c->SetSpoiler(i); break;
    case CO::NEONS: c->SetNeonLights(i); break;
    default: break;
    }
}

// Passes -1, which is below every option index, to the setter of the given kind. Colours have no
// case, so the paint is left alone.
void CarCustomisationTester::ResetOptions(CO kind) {
    CarCustomisation* c = Car();
    if (!c) return;
    switch (kind) {
    case CO::DECALS: c->SetDecalMaterial(-1); break;
    case CO::RIMS: c->SetRims(-1); break;
    case CO::SPOILERS: c->SetSpoiler(-1); break;
    case CO::NEONS: c->SetNeonLights(-1); break;
    default: break;
    }
}

void CarCustomisationTester::EnableFreeCam() {
    if (CarCameraSystem::instance) CarCameraSystem::instance->EnableFreeLookCamera();
    // Cancels a pending return, which would otherwise pull the camera out of free look.
    revertAt_ = -1.f;
}

// Sets a deadline that Update checks. A call at 10 s returns the camera at about 12 s; another
// call at 11 s moves that to 13 s.
void CarCustomisationTester::RevertBackCam() { revertAt_ = float(km::Time::time()) + 2.f; }

void CarCustomisationTester::Update() {
    // A negative revertAt_ means nothing is pending. Clearing it before the switch makes each
    // request fire once.
    if (revertAt_ >= 0.f && km::Time::time() >= revertAt_) {
        revertAt_ = -1.f;
        PreviousCam();
    }
}

void CarCustomisationTester::PreviousCam() {
    CarCameraSystem* rig = CarCameraSystem::instance.get();
    if (!rig) return;
    switch (static_cast<CO>(CurrentMode)) {
    case CO::SPOILERS: rig->EnableSpoilerCam(); break;
    case CO::RIMS: rig->EnableWheelCam(); break;
    case CO::DECALS: rig->EnableDecalCam(); break;
    // Colours, neon and a mode with no case of its own share the default view.
    default: rig->EnableDefaultCamera(); break;
    }
}

KM_COMPONENT(CarCustomisationTester) {
    t.Method("EnableFreeCam", &CarCustomisationTester::EnableFreeCam);
    t.Method("RevertBackCam", &CarCustomisationTester::RevertBackCam);
}
