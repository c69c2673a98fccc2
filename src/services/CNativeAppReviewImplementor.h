// CNativeAppReviewImplementor: the app-review back-end of this build. There is no platform
// rating dialogue on the desktop, so each request is recorded as a log line instead.
#pragma once

#include <cstdint>

#include "engine/scene/Component.h"
#include "services/IAppReview.h"

/// Scene component, no authored fields. Log lines: "AppReview: AskForReview",
/// "AppReview: AskForReviewNow", "AppReview: RequestStoreRating".
class CNativeAppReviewImplementor : public engine::Component, public IAppReview {
    SA_COMPONENT(CNativeAppReviewImplementor)
public:
    void AskForReview() override;
    void AskForReviewNow() override;
    /// Would open the game's page in the store.
    void RequestStoreRating();

    /// requests recorded so far, all three operations together
    int32_t RequestCount = 0;
};
