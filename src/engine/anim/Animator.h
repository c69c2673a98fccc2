// Animator: a small animation controller. Parameters (float, int, bool, trigger) are set by name
// or by hash; states play procedural poses (idle, walk, hit flinch, death) on a pose root, with
// parameter-driven transitions and cross-fades. The pose is a local offset of the pose root, so
// whatever moves the object (a nav agent, physics) and the animation never fight.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/core/Status.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

namespace engine {

class SceneObject;

/// Parameter kinds; the numbers are the ones content and game code use.
enum class AnimatorParamType : int32_t { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

/// The procedural motions a state can play.
enum class AnimPose : int32_t { Idle, Walk, Flinch, Death };

/// How a transition's parameter is tested.
enum class AnimCondition : int32_t {
    If,       ///< bool true, or trigger set (the trigger is consumed)
    IfNot,    ///< bool false
    Greater,  ///< float or int > threshold
    Less,     ///< float or int < threshold
    Equals,   ///< int == threshold
    None,     ///< no parameter: only the exit time decides
};

struct AnimatorParameter {
    static constexpr std::string_view kTypeName = "AnimatorParameter";
    std::string name;
    AnimatorParamType type = AnimatorParamType::Float;
    /// initial value (bools and triggers: non-zero is true)
    float default_value = 0.0f;
    bool operator==(const AnimatorParameter&) const = default;
    template <class V>
    void VisitFields(V& v) {
        v("name", name);
        v("type", type);
        v("default_value", default_value);
    }
};

struct AnimatorState {
    static constexpr std::string_view kTypeName = "AnimatorState";
    std::string name;
    AnimPose pose = AnimPose::Idle;
    /// seconds of one cycle at speed 1, > 0
    float length = 1.0f;
    bool loop = true;
    /// playback speed multiplier
    float speed = 1.0f;
    /// optional float parameter multiplying the speed (a walk cycle following the move speed)
    std::string speed_parameter;
    /// size of the motion: metres of bob / degrees of sway at 1
    float amplitude = 1.0f;
    bool operator==(const AnimatorState&) const = default;
    template <class V>
    void VisitFields(V& v) {
        v("name", name);
        v("pose", pose);
        v("length", length);
        v("loop", loop);
        v("speed", speed);
        v("speed_parameter", speed_parameter);
        v("amplitude", amplitude);
    }
};

struct AnimatorTransition {
    static constexpr std::string_view kTypeName = "AnimatorTransition";
    /// source state; empty means any state (except the destination itself)
    std::string from;
    std::string to;
    std::string parameter;
    AnimCondition condition = AnimCondition::If;
    float threshold = 0.0f;
    /// cross-fade length, seconds
    float duration = 0.1f;
    /// when > 0, the source state must have played this much of its cycle (normalised) first
    float exit_time = 0.0f;
    bool operator==(const AnimatorTransition&) const = default;
    template <class V>
    void VisitFields(V& v) {
        v("from", from);
        v("to", to);
        v("parameter", parameter);
        v("condition", condition);
        v("threshold", threshold);
        v("duration", duration);
        v("exit_time", exit_time);
    }
};

/// An animator's graph as its copies share it, read-only: the lists and the indices worked out
/// from them once (a horde's copies would otherwise each hold the same index arrays).
struct AnimatorGraph {
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    /// per state: the name's hash; the float parameter scaling its speed (-1: none); whether a
    /// transition that may leave it waits on an exit time (it must be tested as time passes)
    std::vector<int32_t> state_hashes, state_speed_param;
    std::vector<uint8_t> state_timed;
    /// per transition: source state (-1: any), destination (-1: unknown), parameter (-1: none)
    std::vector<int32_t> transition_from, transition_to, transition_param;

    /// the indices of the lists as they stand
    void Compile();
};

/// The pose offset the animator applies to its pose root this frame.
struct AnimPoseSample {
    Vec3 offset{};  ///< local position offset, world units
    Vec3 euler{};   ///< local rotation offset, degrees
};

class Animator final : public Component {
    SA_COMPONENT(Animator)
public:
    Animator() = default;
    /// A copy (a pooled zombie is one) shares the source's parameters, states and transitions
    /// instead of holding its own: a horde of one template keeps one graph, not thousands. The
    /// copy's own lists stay empty; a list set on the copy afterwards replaces the shared one.
    Animator(const Animator& other);
    Animator& operator=(const Animator&) = delete;

    /// the object the pose moves (a visual child); null: the animator keeps time but poses nothing
    Ref<SceneObject> pose_root;
    /// The authored graph. Empty on a copy that shares its source's (see Parameters() & co.).
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    /// state entered at start; empty: the first state
    std::string default_state;
    /// playback multiplier of the whole controller
    float speed = 1.0f;

    /// The hash content and game code address parameters and states with (32-bit FNV-1a).
    static int32_t StringToHash(std::string_view name);

    void VisitFields(FieldVisitor& v) override;
    void Awake() override;
    void OnDisable() override;
    void LateUpdate() override;

    // Parameters. An unknown name or hash is an error line and changes nothing.
    void SetFloat(int32_t hash, float value);
    void SetInteger(int32_t hash, int value);
    void SetBool(int32_t hash, bool value);
    void SetTrigger(int32_t hash);
    void ResetTrigger(int32_t hash);
    float GetFloat(int32_t hash) const;
    int GetInteger(int32_t hash) const;
    bool GetBool(int32_t hash) const;
    bool HasParameter(int32_t hash) const { return FindParam(hash) >= 0; }
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    void SetInteger(std::string_view name, int value) { SetInteger(StringToHash(name), value); }
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }

    // States.
    /// Switches to the state at once; `normalized_time` is where in its cycle it starts.
    [[nodiscard]] Status Play(int32_t state_hash, float normalized_time = 0.0f);
    /// Cross-fade over `duration` seconds, starting the new state `offset` seconds in.
    [[nodiscard]] Status CrossFadeInFixedTime(int32_t state_hash, float duration, int layer = -1, float offset = 0.0f);
    /// Cross-fade over a fraction of the new state's cycle, starting at a fraction of it.
    [[nodiscard]] Status CrossFade(int32_t state_hash, float normalized_duration, int layer = -1,
                                   float normalized_offset = 0.0f);
    [[nodiscard]] Status CrossFade(std::string_view state, float normalized_duration) {
        return CrossFade(StringToHash(state), normalized_duration);
    }

    /// hash of the state playing (the destination while a cross-fade runs); 0 before start
    int32_t CurrentStateHash() const;
    std::string_view CurrentStateName() const;
    /// cycles played of the current state (1.5 = one and a half cycles)
    float CurrentNormalizedTime() const { return time_ / CycleLength(current_); }
    bool IsInTransition() const { return previous_ >= 0; }
    const AnimPoseSample& CurrentPose() const { return pose_; }

    /// Advances by `dt` seconds of game time: transitions, cross-fade, pose. LateUpdate calls it.
    void Step(float dt);

    /// the lists in effect: the own list when set, else the shared one
    const std::vector<AnimatorParameter>& Parameters() const {
        return parameters.empty() && shared_ ? shared_->parameters : parameters;
    }
    const std::vector<AnimatorState>& States() const { return states.empty() && shared_ ? shared_->states : states; }
    const std::vector<AnimatorTransition>& Transitions() const {
        return transitions.empty() && shared_ ? shared_->transitions : transitions;
    }
    /// the graph a copy of this animator shares (a copy's own one, or a snapshot of the lists in
    /// effect, taken again when they changed since the last copy)
    std::shared_ptr<const AnimatorGraph> SharedGraph() const;

private:
    struct ParamValue {
        int32_t hash;
        AnimatorParamType type;
        float value;  // ints and bools are stored exactly in a float up to 2^24
    };
    int FindParam(int32_t hash) const;
    /// writes parameter `i`, marking the transitions for a test when it changed
    void SetValue(int i, float value);
    int FindState(int32_t hash) const;
    int ParamFor(int32_t hash, AnimatorParamType a, AnimatorParamType b, std::string_view op) const;
    void Enter(int state, float duration, float offset_seconds);
    void EvaluateTransitions();
    float CycleLength(int state) const;
    float StateSpeed(int state) const;
    AnimPoseSample Sample(int state, float time) const;
    void ApplyPose();
    void Build();

    // The copy constructor lists every member below: a member added here must be copied there.
    std::shared_ptr<const AnimatorGraph> shared_;
    mutable std::shared_ptr<const AnimatorGraph> snapshot_;
    /// the compiled graph in effect since Build (shared by the copies of one source)
    std::shared_ptr<const AnimatorGraph> graph_;
    std::vector<ParamValue> values_;
    bool built_ = false;
    /// a parameter or the state changed since the last step found no transition to take: until
    /// then only transitions waiting on an exit time can fire, and a zombie walking on in its
    /// state skips the test
    bool transitions_dirty_ = true;
    int current_ = -1, previous_ = -1;
    float time_ = 0.0f, previous_time_ = 0.0f;
    float fade_elapsed_ = 0.0f, fade_duration_ = 0.0f;
    AnimPoseSample pose_{};
    bool have_base_ = false;
    Vec3 base_position_{};
    Quat base_rotation_{};
};

}  // namespace engine

SA_ENUM_NAMES(engine::AnimatorParamType, {engine::AnimatorParamType::Float, "Float"},
              {engine::AnimatorParamType::Int, "Int"}, {engine::AnimatorParamType::Bool, "Bool"},
              {engine::AnimatorParamType::Trigger, "Trigger"});
SA_ENUM_NAMES(engine::AnimPose, {engine::AnimPose::Idle, "Idle"}, {engine::AnimPose::Walk, "Walk"},
              {engine::AnimPose::Flinch, "Flinch"}, {engine::AnimPose::Death, "Death"});
SA_ENUM_NAMES(engine::AnimCondition, {engine::AnimCondition::If, "If"}, {engine::AnimCondition::IfNot, "IfNot"},
              {engine::AnimCondition::Greater, "Greater"}, {engine::AnimCondition::Less, "Less"},
              {engine::AnimCondition::Equals, "Equals"}, {engine::AnimCondition::None, "None"});
