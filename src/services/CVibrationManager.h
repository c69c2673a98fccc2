// CVibrationManager: the single entry point for haptic feedback. It drops requests while the
// player has vibration off and hands the rest to the scene's haptics implementor, once or as a
// repeat at a fixed interval, optionally in a numbered slot that cannot be stacked on itself.
#pragma once

#include <cstdint>
#include <map>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "services/EHapticTypes.h"
#include "services/IVibrationImplementor.h"

/// One per scene; Instance is the last one created. Callers rate-limit frequent feedback
/// themselves. Running repeats are routines of this component: they end with its object.
class CVibrationManager : public engine::Component {
    SA_COMPONENT(CVibrationManager)
public:
    /// One playing slot. Owner is a weak handle: it reads null once the manager is gone.
    class CSlotedHapticRepeat {
    public:
        int32_t SlotNumber = 0;
        EHapticTypes HapticType = EHapticTypes::Selection;
        int32_t RepeatCount = 0;
        /// seconds of game time between two pulses (and after the last one)
        float OneShotDuration = 0.0f;
        engine::Ref<CVibrationManager> Owner;
    };

    /// the last manager created; null before that and once it is destroyed
    static inline CVibrationManager* Instance = nullptr;

    /// Set per scene: the component implementing IVibrationImplementor. When the referenced
    /// component does not implement it, the first one on the same object that does is used.
    engine::Ref<engine::Component> VibrationImplemtorComponent;
    /// The player's switch (the "VibrationOff" key, 1 = off); set by the application
    /// controller and the settings screen.
    bool VibrationOff = false;
    /// the last slot number handed out; slots are 1, 2, 3 ... and never reused
    int32_t SlotInd = 0;
    /// the slots whose repeat has not finished, by slot number
    std::map<int32_t, CSlotedHapticRepeat> SlotedHapticContainer;

    void VisitFields(engine::FieldVisitor& v) override;

    /// Registers as Instance and takes the implementor (none when not set or not one).
    void Awake() override;
    void OnDestroy() override;

    /// the implementor in use, or null (none set, or its object is gone)
    IVibrationImplementor* GetVibrationImplementor() const;

    /// Plays `haptic_type` once unless VibrationOff.
    void Haptic(EHapticTypes haptic_type);
    /// Unless VibrationOff: plays `haptic_type` `repeat_count` times, waiting
    /// `one_shot_duration_sec` of game time after each pulse. VibrationOff is read only here,
    /// so switching it later does not cut the repeat short. A count of 0 or less plays nothing.
    void HapticRepeat(EHapticTypes haptic_type, int repeat_count, float one_shot_duration_sec);
    /// Starts a repeat in a new slot unless VibrationOff or `slot_number` is still playing.
    /// Returns the slot number in use (the new one, or `slot_number` unchanged when nothing
    /// started), also written back through `slot_number`. Pass 0 (never handed out) for a first
    /// request, then pass back what was returned.
    int HapticRepeatSloted(EHapticTypes haptic_type, int repeat_count, float one_shot_duration_sec, int& slot_number);
    /// Forgets a slot; called by its repeat when it ends (or is stopped with this object).
    void SlotDone(int slot_number);

private:
    engine::Routine RepeatRoutine(EHapticTypes haptic_type, int repeat_count, float one_shot_duration_sec,
                                  int slot_number);

    IVibrationImplementor* implementor_ = nullptr;
    // keeps implementor_ honest: implementor_ is used only while this handle resolves
    engine::Ref<engine::Component> implementor_component_;
};
