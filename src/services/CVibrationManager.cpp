// CVibrationManager: gating by the player's switch, plain and slotted repeats.
#include "services/CVibrationManager.h"

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"

namespace {

/// The component itself when it implements the interface, else the first component on its
/// object that does (a content reference names an object and picks its first component).
IVibrationImplementor* FindImplementor(engine::Component* component) {
    if (!component) return nullptr;
    if (auto* i = dynamic_cast<IVibrationImplementor*>(component)) return i;
    return component->GetSceneObject().GetComponent<IVibrationImplementor>();
}

/// Hands a slot back however its repeat ends: finished, or stopped with the manager's object.
struct SlotRelease {
    engine::Ref<CVibrationManager> owner;
    int slot_number;
    ~SlotRelease() {
        if (CVibrationManager* m = owner.Get()) m->SlotDone(slot_number);
    }
};

}  // namespace

void CVibrationManager::VisitFields(engine::FieldVisitor& v) {
    v("VibrationImplemtorComponent", VibrationImplemtorComponent);
    v("VibrationOff", VibrationOff);
}

void CVibrationManager::Awake() {
    Instance = this;
    implementor_ = FindImplementor(VibrationImplemtorComponent.Get());
    implementor_component_.Reset(implementor_ ? dynamic_cast<engine::Component*>(implementor_) : nullptr);
    if (VibrationImplemtorComponent && !implementor_)
        engine::Ctx().log.Error(
            "CVibrationManager: VibrationImplemtorComponent does not implement IVibrationImplementor");
}

void CVibrationManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

IVibrationImplementor* CVibrationManager::GetVibrationImplementor() const {
    return implementor_component_ ? implementor_ : nullptr;
}

void CVibrationManager::Haptic(EHapticTypes haptic_type) {
    if (VibrationOff) return;
    if (IVibrationImplementor* i = GetVibrationImplementor()) i->Haptic(haptic_type);
}

void CVibrationManager::HapticRepeat(EHapticTypes haptic_type, int repeat_count, float one_shot_duration_sec) {
    if (VibrationOff) return;
    engine::StartRoutine(*this, RepeatRoutine(haptic_type, repeat_count, one_shot_duration_sec, 0));
}

int CVibrationManager::HapticRepeatSloted(EHapticTypes haptic_type, int repeat_count, float one_shot_duration_sec,
                                          int& slot_number) {
    if (VibrationOff || SlotedHapticContainer.contains(slot_number)) return slot_number;
    SlotInd += 1;
    slot_number = SlotInd;
    CSlotedHapticRepeat slot;
    slot.SlotNumber = slot_number;
    slot.HapticType = haptic_type;
    slot.RepeatCount = repeat_count;
    slot.OneShotDuration = one_shot_duration_sec;
    slot.Owner.Reset(this);
    SlotedHapticContainer[slot_number] = slot;
    const engine::RoutineHandle handle =
        engine::StartRoutine(*this, RepeatRoutine(haptic_type, repeat_count, one_shot_duration_sec, slot_number));
    // A refused start (inactive object) must not leave a slot that never frees; a repeat that
    // ended at once has already freed its own.
    if (!handle.IsRunning()) SlotDone(slot_number);
    return slot_number;
}

void CVibrationManager::SlotDone(int slot_number) { SlotedHapticContainer.erase(slot_number); }

engine::Routine CVibrationManager::RepeatRoutine(EHapticTypes haptic_type, int repeat_count,
                                                 float one_shot_duration_sec, int slot_number) {
    // Slot 0 is never handed out, so it marks a free (unslotted) repeat.
    SlotRelease release{slot_number > 0 ? engine::Ref<CVibrationManager>(this) : engine::Ref<CVibrationManager>(),
                        slot_number};
    for (int i = 0; i < repeat_count; ++i) {
        // Straight to the implementor: the player's switch was checked when the repeat began.
        if (IVibrationImplementor* impl = GetVibrationImplementor()) impl->Haptic(haptic_type);
        co_await engine::WaitSeconds(one_shot_duration_sec);
    }
}
