// The contract between the ads manager and an ad provider (an ad-mediation SDK wrapper): the
// provider interface, the three listener interfaces through which it reports what happened to
// an ad, and CAdsPeerRef, the pointer each side keeps to the other.
#pragma once

#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "services/AdsTypes.h"
#include "services/CAdsShowParamsBase.h"
#include "services/CRewardBase.h"

/// Rewarded-video events. `id` is the provider's identifier of the ad (used in log lines only);
/// `error` is the provider's error code.
class IRewardedVideoAdListener {
public:
    virtual void OnRewardedVideoDisplayed(const std::string& id) = 0;
    virtual void OnRewardedVideoClicked(const std::string& id) = 0;
    virtual void OnRewardedVideoHidden(const std::string& id) = 0;
    virtual void OnRewardedVideoFailedToDisplay(const std::string& id, int error) = 0;
    /// At most once per shown video, between its Displayed and its Hidden.
    virtual void OnReceivedRewardFromRewardedAd(const std::string& id, const CRewardBase& reward) = 0;

protected:
    ~IRewardedVideoAdListener() = default;
};

class IIntersitialAdListener {
public:
    virtual void OnIntersitialAdDisplayed(const std::string& id) = 0;
    virtual void OnIntersitialAdClicked(const std::string& id) = 0;
    virtual void OnIntersitialAdHidden(const std::string& id) = 0;
    virtual void OnIntersitialAdFailedToDisplay(const std::string& id, int error) = 0;

protected:
    ~IIntersitialAdListener() = default;
};

class IBannerAdListener {
public:
    virtual void OnBannerAdDisplayed(const std::string& id) = 0;
    virtual void OnBannerAdClicked(const std::string& id) = 0;
    virtual void OnBannerAdHidden(const std::string& id) = 0;
    virtual void OnBannerAdFailedToDisplay(const std::string& id, int error) = 0;

protected:
    ~IBannerAdListener() = default;
};

/// An ad provider. Show requests are answered later through the registered listeners, never from
/// inside the Show call itself: callers record what they asked for after the call returns.
class IAdsProvider {
public:
    virtual bool GetIsBannerReady() const = 0;
    virtual bool GetIsRewardedVideoReady() const = 0;
    virtual bool GetIsIntersitialVideoReady() const = 0;
    virtual void ShowRewardedVideo(const CRewardedAdsShowParamsBase& param) = 0;
    virtual void RegisterRewaredVideoListener(IRewardedVideoAdListener* callback) = 0;
    virtual void ShowIntersitialAd(const CIntersitialAdsShowParamsBase& param) = 0;
    virtual void RegisterIntersitialListener(IIntersitialAdListener* callback) = 0;
    virtual void ShowBannerAd(const CBannerAdsShowParamsBase& param) = 0;
    virtual void RegisterBannerListener(IBannerAdListener* callback) = 0;
    /// The caller of the last show request of `type` (interstitial or rewarded video) stopped
    /// waiting for it. An ad that has not opened yet must then never open: the provider answers
    /// the request as failed to display instead (from a later update, as every answer), so a
    /// late ad never covers the screen the game has moved on to, nor plays a video whose reward
    /// nobody pays. An ad already on screen is left to close as usual; nothing pending: no effect.
    virtual void CancelShow(EAdType type) = 0;

protected:
    ~IAdsProvider() = default;
};

/// A non-owning pointer to the other side of the contract. When the target is also an engine
/// object (a component), the pointer reads null once that object is destroyed, so a provider
/// or manager that goes away first is never called; other targets must outlive the holder.
template <class I>
class CAdsPeerRef {
public:
    CAdsPeerRef() = default;
    CAdsPeerRef(I* target) { Reset(target); }  // NOLINT: a plain pointer is the usual source

    void Reset(I* target = nullptr) {
        target_ = target;
        auto* object = dynamic_cast<engine::Object*>(target);
        object_ = object;
        is_object_ = object != nullptr;
    }
    /// the target, or null when none was set or its engine object is gone
    I* Get() const {
        if (is_object_ && !object_) return nullptr;
        return target_;
    }
    I* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    I* target_ = nullptr;
    engine::Ref<engine::Object> object_;
    bool is_object_ = false;
};
