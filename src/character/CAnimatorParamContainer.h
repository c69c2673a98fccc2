// Animation parameters addressed by small integer caller ids instead of names: the container
// maps ids to the animator's parameter hashes, and the controller base offers typed setters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Reflect.h"
#include "engine/core/Status.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

/// One parameter binding.
struct CAnimatorParamEntry {
    static constexpr std::string_view kTypeName = "CAnimatorParamEntry";
    /// the parameter's name in the animation controller
    std::string Name;
    /// the id game code uses
    int32_t CallerId = 0;
    /// the animator's hash of Name, filled in at creation
    int32_t HashId = 0;
    /// 1 float, 3 integer, 4 bool, 9 trigger (informational)
    int32_t ParamType = 0;
    template <class V>
    void VisitFields(V& v) {
        v("Name", Name);
        v("CallerId", CallerId);
        v("HashId", HashId);
        v("ParamType", ParamType);
    }
};

class CAnimatorParamContainer : public engine::Component {
    SA_COMPONENT(CAnimatorParamContainer)
public:
    engine::Ref<engine::Animator> mAnimator;
    /// edit-time request to rebuild Entries from ReferenceEnumName
    bool UpdateEnumFields = true;
    std::string ReferenceEnumName;
    std::vector<CAnimatorParamEntry> Entries;
    /// caller id -> index into Entries, as (id, index) pairs: a handful per animator, searched in
    /// a line (a hash map cost a horde zombie some 250 bytes of nodes and buckets)
    std::vector<std::pair<int32_t, uint32_t>> CallerIdToEntryDict;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;

    void SetParam(int32_t id, float val);
    void SetBoolParam(int32_t id, bool val);
    void SetIntParam(int32_t id, int val);
    void SetTrigger(int32_t id);
    void ResetTrigger(int32_t id);
    /// the value; an id without an entry gives false with found false
    bool GetBoolParam(int32_t id, bool& found) const;
    /// an id without an entry gives -1 with found false
    int GetIntParam(int32_t id, bool& found) const;
    /// an id without an entry gives 0 with found false
    float GetFloatParam(int32_t id, bool& found) const;

    /// The enumerations an edit-time rebuild can read members from, by name (values 0 .. 255).
    using EnumMembers = std::vector<std::pair<int32_t, std::string_view>>;
    template <engine::NamedEnum E>
    static void RegisterEnum(std::string_view name) {
        EnumMembers members;
        for (const auto& e : engine::EnumInfo<E>::kEntries) members.push_back({static_cast<int32_t>(e.value), e.name});
        Enums()[std::string(name)] = std::move(members);
    }

    /// Maps ids to entries and fills each entry's hash (creation does this once).
    void BindEntries();
    /// The edit-time rebuild of Entries from the named enumeration.
    void RebuildFromEnum();

private:
    const CAnimatorParamEntry* Find(int32_t id) const;
    // Type information, fixed at registration like the content type registry: not engine state.
    static std::unordered_map<std::string, EnumMembers>& Enums();
};

/// Base of the characters' animator controllers: typed access through the container, and the
/// cross-fades.
class CAnimatorControllerBase : public engine::Component {
    SA_COMPONENT(CAnimatorControllerBase)
public:
    engine::Ref<engine::Animator> mAnimator;
    engine::Ref<CAnimatorParamContainer> AnimatorParamContainer;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;

    void SetParamValue(int32_t id, float val);
    void SetParamValue(int32_t id, bool val);
    void SetParamValue(int32_t id, int val);
    void SetTrigger(int32_t id);
    void ResetTrigger(int32_t id);
    bool GetParamValue(int32_t id, bool& found) const;

    /// Both durations are fractions of the state's cycle in [0, 1]; otherwise an error (the
    /// transition is checked first) and nothing starts.
    [[nodiscard]] engine::Status CrossFadeInNormalizedTimeInto(std::string_view state,
                                                               float transitionDurationInNormalizedTime, int layer,
                                                               float timeOffsetInNormalizedTime);
    /// Durations in seconds, unchecked.
    [[nodiscard]] engine::Status CrossFadeInFixedTimeIntoInto(std::string_view state, float transitionDurationInSeconds,
                                                              int layer, float timeOffsetInSeconds);
};
