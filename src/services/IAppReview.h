// IAppReview: what the app-review service needs from a platform's store-rating dialogue.
#pragma once

/// Both ask the player to rate the game; AskForReviewNow is the variant meant to show the
/// dialogue at once rather than when the platform sees fit.
class IAppReview {
public:
    virtual void AskForReview() = 0;
    virtual void AskForReviewNow() = 0;

protected:
    ~IAppReview() = default;
};
