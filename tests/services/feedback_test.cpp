// The feedback form on its own screen against the content server on loopback: the send button
// follows the text, the form's fields and their order, success only on a 2xx answer, the text
// kept when the service fails, is dead or the device is offline, and the source it reports.
#include <gtest/gtest.h>

#include "engine/core/scene.hpp"
#include "engine/ui/dropdown.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/graphic.hpp"
#include "recorded_lines.hpp"
#include "services/analytics_helper.hpp"
#include "services/feedback_script.hpp"
#include "support/services_fixture.hpp"

namespace {

// Each test opens the form itself through OpenForm, after SetUp has started the loopback server.
// The form member is a plain pointer to the open screen, so a test may read it only until the form
// has closed; after that the tests look at the static state, the server's request count and the
// recorded events.
struct FeedbackTest : servicestest::ServicesTest {
    FeedbackScript* form = nullptr;

    void SetUp() override {
        ServicesTest::SetUp();
        AnalyticsHelper::ResetRun();
        VrelGameConstants::VrelGDPRPopupShown = true;
        // This level and the source below reappear in the expected event lines as "level=4" and
        // "source=levelend". The source is static and reads "end_screen" once a form has closed,
        // so it has to be set anew for each test.
        VrelGameConstants::lastPlayedLevel = std::string("4");
        FeedbackScript::sourceScreen = "levelend";
        Serve();
        server->Put("/feedback/submit", "thanks", "text/plain");
    }
    void TearDown() override {
        // The override outlives a test: the offline case comes last in its list and leaves the
        // network unreachable, which would reach later tests without this reset.
        km::Http::SetReachabilityOverride(std::nullopt);
        AnalyticsHelper::ResetRun();
        ServicesTest::TearDown();
    }
    // With the default source the events report the screen set in SetUp, "levelend"; a given one
    // such as "rateus_popup" replaces it. A failed assertion in here returns only from this
    // helper, not from the calling test.
    void OpenForm(const std::string& source = "") {
        FeedbackScript::Open(source);
        ASSERT_TRUE(Pump([] { return FeedbackScript::feedbackScript.get() != nullptr; }));
        form = FeedbackScript::feedbackScript.get();
        km::Engine::Tick(1.0 / 60);   // its Start
        form->uploadurl = server->Url("/feedback/submit");
    }
    void Type(const std::string& text) {
        form->feedbackText->SetText(text);
        km::Engine::Tick(1.0 / 60);
    }
    // The match must begin at position 0 and includes the space, so an event whose name merely
    // starts with "feedback" is left out, as are other events of the run.
    std::vector<std::string> Feedback() {
        std::vector<std::string> out;
        for (const auto& b : servicestest::Briefs(AnalyticsRecorder::file()))
            if (b.rfind("feedback ", 0) == 0) out.push_back(b);
        return out;
    }
};

TEST_F(FeedbackTest, TheSendButtonWaitsForACharacterOtherThanSpacesAndLineFeeds) {
    OpenForm();
    struct Case {
        const char* text;
        bool sendable;
    };
    // Tab and carriage return count as sendable; only spaces and line feeds do not. The last entry
    // is one non-ASCII letter in two UTF-8 bytes.
    for (const Case& c : std::vector<Case>{{"", false}, {"  \n \n", false}, {"\t", true}, {"\r", true}, {" a ", true},
                                           {"\xd8\xa7", true}}) {
        Type(c.text);
        EXPECT_EQ(form->submitButton->interactable, c.sendable) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(form->SubmitButtonText->color.a, c.sendable ? 1.f : 0.25f);
    }
}

TEST_F(FeedbackTest, ASentFormPostsItsFieldsInOrderAndClosesOnA2xxAnswer) {
    OpenForm("rateus_popup");
    Type("The parking levels are great");
    // The list positions are checked below as the posted words: age 2 becomes "13-16" and gender 1
    // becomes "F".
    form->age->SetValue(2);
    form->gender->SetValue(1);
    form->feedback();
    ASSERT_TRUE(Pump([&] { return !FeedbackScript::IsOpen(); }));
    ASSERT_EQ(server->RequestCount("/feedback/submit"), 1);
    auto req = server->Requests().back();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.contentType, "application/x-www-form-urlencoded");
    std::vector<std::string> names;
    // The names are cut from the raw body because the order is under test and a lookup by name
    // would not show it. A leading '&' is skipped, and an empty body gives npos, which ends the
    // loop at once. For the last pair, end is npos and substr stops at the end of the body.
    for (auto pos = req.body.find_first_not_of('&'); pos < req.body.size();) {
        auto end = req.body.find('&', pos);
        auto pair = req.body.substr(pos, end - pos);
        names.push_back(pair.substr(0, pair.find('=')));
        pos = end == std::string::npos ? end : end + 1;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"game_id", "feedback", "age_group", "gender", "v", "device"}));
    auto field = [&](const char* n) { return req.fields.find(n)->second; };
    EXPECT_EQ(field("game_id"), VrelGameConstants::game_Id());
    EXPECT_EQ(field("feedback"), "The parking levels are great");
    EXPECT_EQ(field("age_group"), "13-16");
    EXPECT_EQ(field("gender"), "F");
    EXPECT_EQ(field("v"), "5.5");
    EXPECT_FALSE(field("device").empty());
    EXPECT_EQ(Feedback(), (std::vector<std::string>{
                              "feedback action=open content_name=license_quest level=4 source=rateus_popup",
                              "feedback action=submit content_name=license_quest level=4 source=rateus_popup"}));
    // Closed, the form reports the end screen next time.
    EXPECT_EQ(FeedbackScript::sourceScreen, "end_screen");
}

TEST_F(FeedbackTest, AFailedDeadOrOfflineSendKeepsTheFormAndItsText) {
    // The requests member is how many posts reach the server: an error status still counts one, a
    // dead server or an offline device none.
    struct Case {
        const char* what;
        int failWith;
        bool dead, offline;
        int requests;
    };
    const std::vector<Case> cases = {{"status 500", 500, false, false, 1},
                                     {"status 404", 404, false, false, 1},
                                     {"dead server", 0, true, false, 0},
                                     {"offline", 0, false, true, 0}};
    // One form serves all the cases, so each failure must also leave it able to send again.
    OpenForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three switches are set on every pass, so the fault of one case does not carry into
        // the next.
        server->SetFailWith(c.failWith);
        server->SetDead(c.dead);
        km::Http::SetReachabilityOverride(c.offline ? std::optional(km::Reachability::NotReachable) : std::nullopt);
        // The server's count runs on over the cases, for example from 1 to 2 in the 404 case, so
        // only the difference is compared.
        int before = server->RequestCount("/feedback/submit");
        Type("Please add more cars");
        form->age->SetValue(4);
        form->feedback();
        // The form stays open on failure, so the end of sending is the sign to wait for here, not
        // its closing.
        ASSERT_TRUE(Pump([&] { return !form->sending(); }));
        km::Engine::Tick(1.0 / 60);
        EXPECT_TRUE(FeedbackScript::IsOpen());
        EXPECT_EQ(form->feedbackText->text, "Please add more cars");
        EXPECT_EQ(form->GetAge(), "Above21");
        EXPECT_EQ(server->RequestCount("/feedback/submit") - before, c.requests);
        if (!c.offline) { EXPECT_FALSE(form->statusText->text.empty()) << "the form says it was not sent"; }
    }
    server->SetDead(false);
}

TEST_F(FeedbackTest, LaterClosesTheFormAndUnchosenListsAreSentAsNoneAndX) {
    OpenForm();
    EXPECT_EQ(form->GetAge(), "NONE");
    EXPECT_EQ(form->GetGender(), "X");
    form->gender->SetValue(2);
    EXPECT_EQ(form->GetGender(), "M");
    Type("later");
    form->HideFeedBackPanel();
    // Closing takes effect over later frames, so the checks wait for it.
    ASSERT_TRUE(Pump([] { return !FeedbackScript::IsOpen(); }));
    EXPECT_EQ(server->RequestCount("/feedback/submit"), 0);
    EXPECT_EQ(Feedback().back(), "feedback action=later content_name=license_quest level=4 source=levelend");
    EXPECT_EQ(FeedbackScript::sourceScreen, "end_screen");
    // The settings' host with the fixed path; a plain-http host elsewhere is refused.
    EXPECT_EQ(FeedbackScript::UploadUrl(), "https://feedback.kestrelmark.example/feedback/submit");
}

// The banner goes while the form is up and comes back after; leaving the form asks for the car
// view only where it was opened over the interim screen.
TEST_F(FeedbackTest, TheFormHidesTheBannerAndHandsTheInterimScreenBackItsCarView) {
    // The banner calls are kept in order, so a missing, repeated or swapped call changes the
    // compared list.
    struct Fakes : FeedbackBanner, FeedbackCarView {
        std::vector<bool> banner;
        int carViews = 0;
        void ShowFeedbackBanner(bool show) override { banner.push_back(show); }
        void ShowInterimCarCamera() override { ++carViews; }
    } fakes;
    // Both bindings are declared after the fakes and so are destroyed before the object they refer
    // to.
    km::Bound<FeedbackBanner> boundBanner(FeedbackScript::banner, fakes);
    km::Bound<FeedbackCarView> boundView(FeedbackScript::interimCarView, fakes);
    for (const char* sceneName : {"Level", "InterimScreen"}) {
        SCOPED_TRACE(sceneName);
        fakes.banner.clear();
        fakes.carViews = 0;
        km::Scene* scene = km::SceneManager::CreateScene(sceneName);
        ASSERT_NE(scene, nullptr);
        // The scene is made active before the form opens, because the car view depends on what the
        // form was opened over: "Level" expects 0 requests, "InterimScreen" expects 1.
        ASSERT_TRUE(km::SceneManager::SetActiveScene(scene));
        OpenForm();
        EXPECT_EQ(fakes.banner, std::vector<bool>{false});
        form->HideFeedBackPanel();
        ASSERT_TRUE(Pump([] { return !FeedbackScript::IsOpen(); }));
        EXPECT_EQ(fakes.banner, (std::vector<bool>{false, true}));
        EXPECT_EQ(fakes.carViews, std::string(sceneName) == "InterimScreen" ? 1 : 0);
        km::SceneManager::UnloadScene(sceneName);
        km::Engine::Tick(1.0 / 60);
    }
}

}  // namespace
