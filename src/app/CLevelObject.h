// CLevelObject: the component of a level object (a self-contained level of a scene with its
// own camera rig); it caches the rig and hands it to the game manager when made active.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"
#include "util/CTaggedObjectCacher.h"

class CGameManagerBase;

/// Colour-grading settings of a level; carried for the renderer, not applied by the base.
struct SPostProcessingSettings {
    static constexpr std::string_view kTypeName = "SPostProcessingSettings";
    bool LutEnable = false;
    /// 0 .. 1
    float LutAmount = 0.0f;
    /// name of the look-up texture
    std::string SourceLut;

    template <class V>
    void VisitFields(V& v) {
        v("LutEnable", LutEnable);
        v("LutAmount", LutAmount);
        v("SourceLut", SourceLut);
    }
};

class CLevelObject : public engine::Component {
    SA_COMPONENT(CLevelObject)
public:
    CLevelObject() = default;
    /// A copy has no cache yet: the original's entries point at the original's children.
    CLevelObject(const CLevelObject& other)
        : engine::Component(other),
          RequireSceneReloadAtRestart(other.RequireSceneReloadAtRestart),
          PostProcessingSettings(other.PostProcessingSettings) {}

    /// restarting this level reloads the scene (the application controller asks)
    bool RequireSceneReloadAtRestart = true;
    SPostProcessingSettings PostProcessingSettings;
    /// made by LoadLevelObjects; null before
    std::unique_ptr<CTaggedObjectCacher> TaggedObjectCacher;

    void VisitFields(engine::FieldVisitor& v) override {
        v("RequireSceneReloadAtRestart", RequireSceneReloadAtRestart);
        v("PostProcessingSettings", PostProcessingSettings);
    }

    /// Makes the tag cache and caches the child objects tagged "CMCamera".
    virtual void LoadLevelObjects();
    /// Hands the first cached "CMCamera" object to the game manager as its camera rig.
    virtual void MakeActive(CGameManagerBase* game_manager);
    /// Empty hook: a level drops what it made before it is left or replayed.
    virtual void DisposeAllLevelSpecificGarbage() {}

    /// the first cached "CMCamera" object, or null
    engine::SceneObject* GetCameraRig() const;
};
