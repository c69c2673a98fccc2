// CAnimatorParamContainer and CAnimatorControllerBase.
#include "character/CAnimatorParamContainer.h"

#include <algorithm>

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"

// Binds small integer caller ids to animator parameters and forwards typed reads and writes
// through them. At creation the entries, stored or rebuilt from a registered enumeration, get
// their name hashes and are indexed by caller id; the getters and setters then go from id to entry
// to hash. The controller base finds the container on its own scene object and forwards to it,
// while its cross-fades go straight to the animator. The index holds positions in Entries, so
// after a change to Entries BindEntries must run before ids are used again.
std::unordered_map<std::string, CAnimatorParamContainer::EnumMembers>& CAnimatorParamContainer::Enums() {
    // Constructed on the first call, so RegisterEnum also works from static initialisers that run
    // before this file's own.
    static std::unordered_map<std::string, EnumMembers> enums;
    return enums;
}

// The id index is not visited, because Awake derives it from Entries.
void CAnimatorParamContainer::VisitFields(engine::FieldVisitor& v) {
    v("mAnimator", mAnimator);
    v("UpdateEnumFields", UpdateEnumFields);
    v("ReferenceEnumName", ReferenceEnumName);
    v("Entries", Entries);
}

void CAnimatorParamContainer::Awake() {
    // Tools that open content without playing it ("edit mode") rebuild the entries from the
    // enumeration; a playing game uses the entries stored with the content. Doing this at
    // creation instead of every frame keeps thousands of zombies free of a per-frame call.
    if (!engine::Ctx().is_playing && UpdateEnumFields && !ReferenceEnumName.empty()) RebuildFromEnum();
    // Must follow the rebuild, which replaces Entries and leaves each HashId at 0.
    BindEntries();
}

void CAnimatorParamContainer::BindEntries() {
    CallerIdToEntryDict.clear();
    CallerIdToEntryDict.reserve(Entries.size());
    for (size_t i = 0; i < Entries.size(); ++i) {
        CAnimatorParamEntry& e = Entries[i];
        // Overwrites whatever hash was stored. It runs before the duplicate test, so a repeated
        // entry still gets its hash, while the entries after it keep their old one.
        e.HashId = engine::Animator::StringToHash(e.Name);
        const bool repeated = std::any_of(CallerIdToEntryDict.begin(), CallerIdToEntryDict.end(),
                                          [&](const auto& bound) { return bound.first == e.CallerId; });
        // Ids 5, 7, 5, 9 bind 5 to index 0 and 7 to index 1; the third entry is reported, and 9
        // stays unbound, so Find(9) gives null.
        if (!repeated) CallerIdToEntryDict.emplace_back(e.CallerId, static_cast<uint32_t>(i));
        if (repeated) {
            // A repeated id is an authoring fault: report it and bind nothing after it, so the
            // fault shows instead of one id silently driving two parameters.
            engine::Ctx().log.Error("CAnimatorParamContainer on '" + GetSceneObject().GetName() +
                                    "': duplicate caller id " + std::to_string(e.CallerId) + " (entry '" + e.Name +
                                    "')");
            return;
        }
    }
}

// Replaces Entries with one entry per enumeration member in range. The request flag is cleared on
// success and on failure, so a rebuild runs once per request; an unknown name leaves Entries as
// they were.
void CAnimatorParamContainer::RebuildFromEnum() {
    auto it = Enums().find(ReferenceEnumName);
    if (it == Enums().end()) {
        engine::Ctx().log.Error("CAnimatorParamContainer: no enumeration named '" + ReferenceEnumName + "'");
        UpdateEnumFields = false;
        return;
    }
    // A copy, since sorting in place would reorder the registry shared by all containers.
    EnumMembers members = it->second;
    // Pairs compare by value first and by name second, so the entry order does not depend on the
    // declaration order.
    std::sort(members.begin(), members.end());
    Entries.clear();
    // Values 0 and 255 are kept, -1 and 256 are dropped without a message. ParamType stays 0, as
    // the enumeration carries no parameter types.
    for (const auto& [value, name] : members)
        if (value >= 0 && value < 256) Entries.push_back({std::string(name), value, 0, 0});
    UpdateEnumFields = false;
}

// The pointer goes into Entries and lasts only until that vector is changed. Null means that no
// entry is bound to the id.
const CAnimatorParamEntry* CAnimatorParamContainer::Find(int32_t id) const {
    for (const auto& [bound, index] : CallerIdToEntryDict)
        if (bound == id) return &Entries[index];
    return nullptr;
}

// An unknown id or a missing animator makes this and the setters below do nothing, without a log
// line. ParamType is not compared with the setter used.
void CAnimatorParamContainer::SetParam(int32_t id, float val) {
    if (const CAnimatorParamEntry* e = Find(id); e && mAnimator) mAnimator->SetFloat(e->HashId, val);
}
void CAnimatorParamContainer::SetBoolParam(int32_t id, bool val) {
    if (const CAnimatorParamEntry* e = Find(id); e && mAnimator) mAnimator->SetBool(e->HashId, val);
}
void CAnimatorParamContainer::SetIntParam(int32_t id, int val) {
    if (const CAnimatorParamEntry* e = Find(id); e && mAnimator) mAnimator->SetInteger(e->HashId, val);
}
void CAnimatorParamContainer::SetTrigger(int32_t id) {
    if (const CAnimatorParamEntry* e = Find(id); e && mAnimator) mAnimator->SetTrigger(e->HashId);
}
void CAnimatorParamContainer::ResetTrigger(int32_t id) {
    if (const CAnimatorParamEntry* e = Find(id); e && mAnimator) mAnimator->ResetTrigger(e->HashId);
}

// found reports only whether the id has an entry: with an entry but no animator the result is
// false with found true.
bool CAnimatorParamContainer::GetBoolParam(int32_t id, bool& found) const {
    const CAnimatorParamEntry* e = Find(id);
    found = e != nullptr;
    return e && mAnimator ? mAnimator->GetBool(e->HashId) : false;
}
int CAnimatorParamContainer::GetIntParam(int32_t id, bool& found) const {
    const CAnimatorParamEntry* e = Find(id);
    found = e != nullptr;
    // -1 marks a missing entry, whereas an entry without an animator reads as 0 with found true.
    if (!e) return -1;
    return mAnimator ? mAnimator->GetInteger(e->HashId) : 0;
}
float CAnimatorParamContainer::GetFloatParam(int32_t id, bool& found) const {
    const CAnimatorParamEntry* e = Find(id);
    found = e != nullptr;
    return e && mAnimator ? mAnimator->GetFloat(e->HashId) : 0.0f;
}

void CAnimatorControllerBase::VisitFields(engine::FieldVisitor& v) {
    v("mAnimator", mAnimator);
    v("AnimatorParamContainer", AnimatorParamContainer);
}

void CAnimatorControllerBase::Awake() {
    // Replaces any reference loaded through VisitFields. Without a container on this object the
    // forwarding calls below do nothing.
    AnimatorParamContainer.Reset(GetSceneObject().GetComponent<CAnimatorParamContainer>());
}

// The argument's type picks the overload: 1.0f sets a float, true a bool and 1 an integer. A
// double such as 1.0 is ambiguous and does not compile.
void CAnimatorControllerBase::SetParamValue(int32_t id, float val) {
    if (AnimatorParamContainer) AnimatorParamContainer->SetParam(id, val);
}
void CAnimatorControllerBase::SetParamValue(int32_t id, bool val) {
    if (AnimatorParamContainer) AnimatorParamContainer->SetBoolParam(id, val);
}
void CAnimatorControllerBase::SetParamValue(int32_t id, int val) {
    if (AnimatorParamContainer) AnimatorParamContainer->SetIntParam(id, val);
}
void CAnimatorControllerBase::SetTrigger(int32_t id) {
    if (AnimatorParamContainer) AnimatorParamContainer->SetTrigger(id);
}
void CAnimatorControllerBase::ResetTrigger(int32_t id) {
    if (AnimatorParamContainer) AnimatorParamContainer->ResetTrigger(id);
}
bool CAnimatorControllerBase::GetParamValue(int32_t id, bool& found) const {
    if (!AnimatorParamContainer) {
        // A missing container looks to the caller just like an unknown id.
        found = false;
        return false;
    }
    return AnimatorParamContainer->GetBoolParam(id, found);
}

engine::Status CAnimatorControllerBase::CrossFadeInNormalizedTimeInto(std::string_view state,
                                                                      float transitionDurationInNormalizedTime,
                                                                      int layer, float timeOffsetInNormalizedTime) {
    // Both ends are included, so 0 and 1 pass and 1.25 fails. NaN fails both comparisons and is
    // rejected too.
    auto normalized = [](float v) { return v >= 0.0f && v <= 1.0f; };
    if (!normalized(transitionDurationInNormalizedTime))
        return engine::Status::Error("transitionDurationInNormalizedTime is not normalized");
    if (!normalized(timeOffsetInNormalizedTime))
        return engine::Status::Error("timeOffsetInNormalizedTime is not normalized");
    // Tested after the ranges, so a bad argument is reported even when there is no animator.
    if (!mAnimator) return engine::Status::Error("CAnimatorControllerBase: no animator");
    return mAnimator->CrossFade(engine::Animator::StringToHash(state), transitionDurationInNormalizedTime, layer,
                                timeOffsetInNormalizedTime);
}

engine::Status CAnimatorControllerBase::CrossFadeInFixedTimeIntoInto(std::string_view state,
                                                                     float transitionDurationInSeconds, int layer,
                                                                     float timeOffsetInSeconds) {
    if (!mAnimator) return engine::Status::Error("CAnimatorControllerBase: no animator");
    return mAnimator->CrossFadeInFixedTime(engine::Animator::StringToHash(state), transitionDurationInSeconds, layer,
                                           timeOffsetInSeconds);
}
