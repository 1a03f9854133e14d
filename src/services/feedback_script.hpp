#pragma once
// The feedback form: a few lines of text, an age group and a gender, posted as an HTML form to
// the feedback service ("/feedback/submit" on the host of assets/config/platform_services.json,
// "feedback"). The form is its own screen ("FeedbackForm"), opened over the level end or the
// interim screen with `FeedbackScript::Open`. Only a 2xx answer counts as sent; on a failure or
// offline the form stays open with the text kept and says so.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/port.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/net/http.hpp"

namespace km {
class Button;
class Dropdown;
class InputField;
class Object;
class UiText;
}  // namespace km

// What the form asks of the floors above it while it is shown.
class FeedbackBanner {
public:
    virtual void ShowFeedbackBanner(bool show) = 0;

protected:
    ~FeedbackBanner() = default;
};

class FeedbackCarView {
public:
    // The interim screen's car view, when the player leaves the form there.
    virtual void ShowInterimCarCamera() = 0;

protected:
    ~FeedbackCarView() = default;
};

class FeedbackScript : public km::Component {
public:
    static inline km::Ref<FeedbackScript> feedbackScript;
    // Where the form was opened from, for its analytics.
    static inline std::string sourceScreen = "levelend";

    km::Ref<km::InputField> feedbackText;
    km::Ref<km::Button> submitButton;
    km::Ref<km::UiText> SubmitButtonText;
    km::Ref<km::Dropdown> age;
    km::Ref<km::Dropdown> gender;
    km::Ref<km::UiText> statusText;   // the form's own message line (failures)
    bool hasOneKey = false;
    std::string uploadurl;            // from the settings when empty

    // Opens the form screen over the current one; `source` (when not empty) is reported.
    static void Open(const std::string& source = "");
    static bool IsOpen();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void feedback();
    void sendfeedback(const std::string& text, const std::string& gameid);
    km::Routine startupdating(km::HttpRequestHandle request);
    void HideFeedBackPanel();
    void ClearText();
    std::string GetAge() const;
    std::string GetGender() const;
    // The form's fields in the order they are posted.
    std::vector<std::pair<std::string, std::string>> FormFields(const std::string& text, const std::string& gameid) const;
    bool sending() const { return sending_; }

    // The feedback endpoint of the settings ("" when the host is missing or refused).
    static std::string UploadUrl();
    // The device's model name as the system reports it.
    static std::string DeviceModel();

    // Bound by the floors above: the banner while the form is shown, and the interim screen's
    // car view when the player leaves the form there. Unbound, nothing happens.
    static inline km::Port<FeedbackBanner> banner;
    static inline km::Port<FeedbackCarView> interimCarView;

private:
    void Log(const std::string& action);
    void Close();
    void ResetChoices();
    bool sending_ = false;
};
