#pragma once
// Rating: the rate-us slot and button that scenes place on screens, and the in-app review. The
// review service of this machine (`ReviewService`) shows the game's own review dialog
// ("ReviewDialog", loaded over the current screen): its rate button opens this game's store page
// through the URL opener. As with a store's review sheet, the game learns nothing of the answer.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km {
class Object;
}

enum class ReviewErrorCode { NoError, PlayStoreNotFound, ErrorRequestingFlow, ErrorLaunchingFlow };
const char* NameOf(ReviewErrorCode code);

struct ReviewInfo {
    bool valid = false;
};

class ReviewService {
public:
    // Each step answers on a later frame with an error code.
    static void RequestReviewFlow(std::function<void(ReviewErrorCode, ReviewInfo)> done);
    static void LaunchReviewFlow(const ReviewInfo& info, std::function<void(ReviewErrorCode)> done);
    // Tests make a step fail here; NoError lets it pass.
    static inline ReviewErrorCode requestOutcome = ReviewErrorCode::NoError;
    static inline ReviewErrorCode launchOutcome = ReviewErrorCode::NoError;
    // This game's store page (the links settings' store page with the store app id).
    static std::string StorePageUrl();
    static inline int launches = 0;
    static void ResetRun();
};

class DynamicRateUs : public km::Component {
public:
    km::Ref<km::Object> rateUsButton;
    km::Ref<km::Object> alternateButton;
    void Start() override;
};

// On the slot's alternate button: it hides itself while the rate-us flag is on.
class DynamicRateUsAlternate : public km::Component {
public:
    void OnEnable() override;
};

class RateUsButton : public km::Component {
public:
    void Start() override;
};

class InappReview : public km::Component {
public:
    bool requesting = false;
    void OnEnable() override;
    void requestForInGameReview();
    km::Routine requestReview();

private:
    ReviewInfo _myPlayReviewInfo;
};

// The review dialog's controller.
class InAppReviewDialog : public km::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void RateNow();
    void NotNow();
};
