// The scene components that report controls: the configured event of a button (at its screen's
// start when asked, and per click, parameters in their scene order) and the button-tap event of
// buttons, toggles and sliders with their screen's word, as the recorded lines show them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/content_fixture.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/selectable.hpp"
#include "recorded_lines.hpp"
#include "services/analytics_components.hpp"
#include "services/analytics_helper.hpp"
#include "state/vrel_game_constants.hpp"

namespace {

// Attaches the analytics components to plain controls, lets one engine tick start them, operates
// the controls and compares the lines the recorder wrote. The recorder and the helper hold static
// state, so the run is reset before and after a test. The privacy flag must be set before anything
// is sent, because events are otherwise held and not written. Component fields are filled before
// the tick, since the start event is sent during it.
struct AnalyticsComponentsTest : contenttest::ContentTest {
    void SetUp() override {
        ContentTest::SetUp();
        AnalyticsHelper::ResetRun();
        VrelGameConstants::VrelGDPRPopupShown = true;
    }
    void TearDown() override {
        AnalyticsHelper::ResetRun();
        ContentTest::TearDown();
    }
    std::vector<std::string> Briefs() { return servicestest::Briefs(AnalyticsRecorder::file()); }
    // Cuts what stands between the event name and button_name: "screen_button_tap a=1
    // button_name=flip source=x" becomes "screen_button_tap button_name=flip source=x". A brief
    // with no button_name comes back whole, so an unexpected event still shows in the comparison.
    static std::string Tail(const std::string& brief) {
        auto at = brief.find(" button_name=");
        return at == std::string::npos ? brief : brief.substr(0, brief.find(' ')) + brief.substr(at);
    }
};

TEST_F(AnalyticsComponentsTest, AButtonSendsItsSceneEventAtStartAndOnEveryClick) {
    km::Object* o = km::CreateObject("Promo");
    auto* button = o->AddComponent<km::Button>();
    auto* fire = o->AddComponent<FireMultipleAnalyticsEvent>();
    fire->EventLabel = "tap_promotions";
    // Values are normalised when recorded: "spring sale" is expected as spring_sale.
    fire->Parameters = {{"campaign", "spring sale"}, {"", "no name, left out"}, {"slot", "3"}};
    fire->FireOnStart = true;
    // A component without a label sends nothing, also when its button is clicked.
    km::Object* bare = km::CreateObject("Bare");
    auto* bareButton = bare->AddComponent<km::Button>();
    bare->AddComponent<FireMultipleAnalyticsEvent>()->FireOnStart = true;

    km::Engine::Tick(1.0 / 60);
    button->onClick.Invoke();
    bareButton->onClick.Invoke();

    // One line stems from the start and one from the click, both with the same parameters. The
    // bare button adds none.
    EXPECT_EQ(Briefs(), (std::vector<std::string>{"tap_promotions campaign=spring_sale slot=3",
                                                  "tap_promotions campaign=spring_sale slot=3"}));
    EXPECT_EQ(fire->fired, 2);
}

TEST_F(AnalyticsComponentsTest, ControlsSendTheirTapWithTheScreenWordAndTheirNewState) {
    km::Object* o = km::CreateObject("Controls");
    auto* button = o->AddComponent<km::Button>();
    auto* toggle = o->AddComponent<km::Toggle>();
    // One component serves both the button and the toggle of this object. A button click sends the
    // name unchanged, while a toggle change appends _on or _off.
    auto* tap = o->AddComponent<AnalyticsEventForButton>();
    tap->source = 6;
    tap->button_name = "flip";
    tap->isToggle = true;
    km::Object* s = km::CreateObject("Volume");
    auto* slider = s->AddComponent<km::Slider>();
    auto* slide = s->AddComponent<AnalyticsEventForButton>();
    slide->source = 8;
    slide->button_name = "volume";
    slide->isSlider = true;
    // A slider whose component is not marked as one reports nothing when it moves.
    km::Object* quiet = km::CreateObject("Quiet");
    auto* quietSlider = quiet->AddComponent<km::Slider>();
    quiet->AddComponent<AnalyticsEventForButton>()->button_name = "quiet";

    km::Engine::Tick(1.0 / 60);
    button->onClick.Invoke();
    toggle->SetIsOn(!toggle->isOn);
    toggle->SetIsOn(!toggle->isOn);
    // The slider's new value becomes part of the name, giving volume_0.5.
    slider->SetValue(0.5f);
    quietSlider->SetValue(0.5f);

    std::vector<std::string> got;
    for (auto& b : Briefs()) got.push_back(Tail(b));
    // Two flips bring the toggle back to its initial state, so the state read here is the second
    // word and its opposite the first. The test thus holds for either default.
    const std::string first = toggle->isOn ? "off" : "on";
    const std::string second = toggle->isOn ? "on" : "off";
    EXPECT_EQ(got, (std::vector<std::string>{"screen_button_tap button_name=flip source=setting_screen",
                                             "screen_button_tap button_name=flip_" + first + " source=setting_screen",
                                             "screen_button_tap button_name=flip_" + second + " source=setting_screen",
                                             "screen_button_tap button_name=volume_0.5 source=store_screen"}));
}

TEST(AnalyticsComponentWords, SourcesAndSceneParameters) {
    EXPECT_EQ(AnalyticsEventForButton::SourceWord(0), "chapter_select_screen");
    EXPECT_EQ(AnalyticsEventForButton::SourceWord(8), "store_screen");
    // An index just past either end gives an empty word.
    EXPECT_EQ(AnalyticsEventForButton::SourceWord(9), "");
    EXPECT_EQ(AnalyticsEventForButton::SourceWord(-1), "");

    km::LoadContext ctx("test");
    std::vector<EventParameters> params;
    ASSERT_TRUE(km::FieldCodec<std::vector<EventParameters>>::Read(
        nlohmann::json::parse(R"([{"parameter":"b","value":"2"},{"parameter":"a"}])"), params, ctx));
    ASSERT_EQ(params.size(), 2u);
    // Row order is kept and an absent value reads as empty text: "b" + "2" + "a" + "" = "b2a".
    EXPECT_EQ(params[0].parameter + params[0].value + params[1].parameter + params[1].value, "b2a");
    // A row that is no object, or a value that is no text, is refused.
    EXPECT_FALSE(km::FieldCodec<std::vector<EventParameters>>::Read(nlohmann::json::parse(R"(["b"])"), params, ctx));
    EXPECT_FALSE(km::FieldCodec<std::vector<EventParameters>>::Read(
        nlohmann::json::parse(R"([{"parameter":"b","value":2}])"), params, ctx));
}

}  // namespace
