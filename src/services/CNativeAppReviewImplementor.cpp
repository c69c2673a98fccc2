// CNativeAppReviewImplementor: review requests recorded in the log.
#include "services/CNativeAppReviewImplementor.h"

#include "engine/context/Context.h"

// The counter goes up before the log line, and the two methods below share it: one call to each of
// the three leaves RequestCount at 3.
void CNativeAppReviewImplementor::AskForReview() {
    ++RequestCount;
    engine::Ctx().log.Info("AppReview: AskForReview");
}

void CNativeAppReviewImplementor::AskForReviewNow() {
    ++RequestCount;
    engine::Ctx().log.Info("AppReview: AskForReviewNow");
}

void CNativeAppReviewImplementor::RequestStoreRating() {
    ++RequestCount;
    engine::Ctx().log.Info("AppReview: RequestStoreRating");
}
