// Animator: parameter store, state machine with cross-fades, and the procedural poses.
#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

constexpr float kTwoPi = 2.0f * kPi;

bool IsNumeric(AnimatorParamType t) { return t == AnimatorParamType::Float || t == AnimatorParamType::Int; }

}  // namespace

int32_t Animator::StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

Animator::Animator(const Animator& other)
    : Component(other),
      pose_root(other.pose_root),
      default_state(other.default_state),
      speed(other.speed),
      shared_(other.SharedGraph()),
      values_(other.values_),
      state_hashes_(other.state_hashes_),
      transition_from_(other.transition_from_),
      transition_to_(other.transition_to_),
      transition_param_(other.transition_param_),
      built_(other.built_),
      current_(other.current_),
      previous_(other.previous_),
      time_(other.time_),
      previous_time_(other.previous_time_),
      fade_elapsed_(other.fade_elapsed_),
      fade_duration_(other.fade_duration_),
      pose_(other.pose_),
      have_base_(other.have_base_),
      base_position_(other.base_position_),
      base_rotation_(other.base_rotation_) {}

std::shared_ptr<const AnimatorGraph> Animator::SharedGraph() const {
    if (parameters.empty() && states.empty() && transitions.empty()) {
        if (shared_) return shared_;
    }
    if (snapshot_ && snapshot_->parameters == Parameters() && snapshot_->states == States() &&
        snapshot_->transitions == Transitions())
        return snapshot_;
    snapshot_ = std::make_shared<const AnimatorGraph>(AnimatorGraph{Parameters(), States(), Transitions()});
    return snapshot_;
}

void Animator::VisitFields(FieldVisitor& v) {
    v("pose_root", pose_root);
    v("parameters", parameters);
    v("states", states);
    v("transitions", transitions);
    v("default_state", default_state);
    v("speed", speed);
}

void Animator::Awake() { Build(); }

// Content is read once: hashes and indices are worked out here so that the per-frame step only
// compares integers and never allocates.
void Animator::Build() {
    if (built_) return;
    built_ = true;
    values_.clear();
    for (const AnimatorParameter& p : Parameters()) values_.push_back({StringToHash(p.name), p.type, p.default_value});
    state_hashes_.clear();
    for (const AnimatorState& s : States()) state_hashes_.push_back(StringToHash(s.name));
    auto index_of_state = [&](const std::string& name) {
        if (name.empty()) return -1;
        int i = FindState(StringToHash(name));
        if (i < 0) Ctx().log.Error("Animator on '" + GetSceneObject().GetName() + "': no state '" + name + "'");
        return i;
    };
    transition_from_.clear();
    transition_to_.clear();
    transition_param_.clear();
    for (const AnimatorTransition& t : Transitions()) {
        transition_from_.push_back(index_of_state(t.from));
        transition_to_.push_back(t.to.empty() ? -1 : index_of_state(t.to));
        int p = -1;
        if (t.condition != AnimCondition::None) {
            p = FindParam(StringToHash(t.parameter));
            if (p < 0)
                Ctx().log.Error("Animator on '" + GetSceneObject().GetName() + "': transition to '" + t.to +
                                "' tests unknown parameter '" + t.parameter + "'");
        }
        transition_param_.push_back(p);
    }
    if (!States().empty()) {
        int first = default_state.empty() ? 0 : FindState(StringToHash(default_state));
        if (first < 0) {
            Ctx().log.Error("Animator on '" + GetSceneObject().GetName() + "': no default state '" + default_state +
                            "'");
            first = 0;
        }
        Enter(first, 0.0f, 0.0f);
    }
}

void Animator::OnDisable() {
    // Leave the pose root where the animation found it, so a pooled object comes back clean.
    if (have_base_) {
        if (SceneObject* root = pose_root.Get()) {
            root->GetTransform().SetLocalPosition(base_position_);
            root->GetTransform().SetLocalRotation(base_rotation_);
        }
        have_base_ = false;
    }
}

int Animator::FindParam(int32_t hash) const {
    for (size_t i = 0; i < values_.size(); ++i)
        if (values_[i].hash == hash) return static_cast<int>(i);
    return -1;
}

int Animator::FindState(int32_t hash) const {
    for (size_t i = 0; i < state_hashes_.size(); ++i)
        if (state_hashes_[i] == hash) return static_cast<int>(i);
    return -1;
}

int Animator::ParamFor(int32_t hash, AnimatorParamType a, AnimatorParamType b, std::string_view op) const {
    int i = FindParam(hash);
    if (i < 0 || (values_[i].type != a && values_[i].type != b)) {
        Ctx().log.Error(std::string("Animator on '") + GetSceneObject().GetName() + "': " + std::string(op) +
                        (i < 0 ? " of an unknown parameter" : " of a parameter of another type"));
        return -1;
    }
    return i;
}

void Animator::SetFloat(int32_t hash, float value) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Float, AnimatorParamType::Float, "SetFloat"); i >= 0)
        values_[i].value = value;
}
void Animator::SetInteger(int32_t hash, int value) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Int, AnimatorParamType::Int, "SetInteger"); i >= 0)
        values_[i].value = static_cast<float>(value);
}
void Animator::SetBool(int32_t hash, bool value) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Bool, AnimatorParamType::Bool, "SetBool"); i >= 0)
        values_[i].value = value ? 1.0f : 0.0f;
}
void Animator::SetTrigger(int32_t hash) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Trigger, AnimatorParamType::Trigger, "SetTrigger"); i >= 0)
        values_[i].value = 1.0f;
}
void Animator::ResetTrigger(int32_t hash) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Trigger, AnimatorParamType::Trigger, "ResetTrigger"); i >= 0)
        values_[i].value = 0.0f;
}
float Animator::GetFloat(int32_t hash) const {
    int i = FindParam(hash);
    return i >= 0 && values_[i].type == AnimatorParamType::Float ? values_[i].value : 0.0f;
}
int Animator::GetInteger(int32_t hash) const {
    int i = FindParam(hash);
    return i >= 0 && values_[i].type == AnimatorParamType::Int ? static_cast<int>(values_[i].value) : 0;
}
bool Animator::GetBool(int32_t hash) const {
    int i = FindParam(hash);
    return i >= 0 && (values_[i].type == AnimatorParamType::Bool || values_[i].type == AnimatorParamType::Trigger) &&
           values_[i].value != 0.0f;
}

int32_t Animator::CurrentStateHash() const { return current_ >= 0 ? state_hashes_[current_] : 0; }
std::string_view Animator::CurrentStateName() const {
    return current_ >= 0 ? std::string_view(States()[current_].name) : std::string_view{};
}

float Animator::CycleLength(int state) const {
    if (state < 0) return 1.0f;
    float len = States()[state].length;
    return len > 1e-4f ? len : 1e-4f;
}

float Animator::StateSpeed(int state) const {
    const AnimatorState& s = States()[state];
    float k = s.speed * speed;
    if (!s.speed_parameter.empty()) {
        int p = FindParam(StringToHash(s.speed_parameter));
        if (p >= 0 && IsNumeric(values_[p].type)) k *= values_[p].value;
    }
    return k;
}

void Animator::Enter(int state, float duration, float offset_seconds) {
    if (current_ >= 0 && duration > 0.0f) {
        previous_ = current_;
        previous_time_ = time_;
        fade_elapsed_ = 0.0f;
        fade_duration_ = duration;
    } else {
        previous_ = -1;
    }
    current_ = state;
    time_ = offset_seconds;
}

Status Animator::Play(int32_t state_hash, float normalized_time) {
    Build();
    int s = FindState(state_hash);
    if (s < 0) return Status::Error("Animator on '" + GetSceneObject().GetName() + "': Play of an unknown state");
    Enter(s, 0.0f, normalized_time * CycleLength(s));
    return Status::Ok();
}

Status Animator::CrossFadeInFixedTime(int32_t state_hash, float duration, int layer, float offset) {
    Build();
    // One layer: the base layer answers to 0 and to -1 ("the current layer").
    if (layer != 0 && layer != -1)
        return Status::Error("Animator on '" + GetSceneObject().GetName() + "': no layer " + std::to_string(layer));
    int s = FindState(state_hash);
    if (s < 0) return Status::Error("Animator on '" + GetSceneObject().GetName() + "': cross-fade to an unknown state");
    Enter(s, duration < 0.0f ? 0.0f : duration, offset);
    return Status::Ok();
}

Status Animator::CrossFade(int32_t state_hash, float normalized_duration, int layer, float normalized_offset) {
    Build();
    int s = FindState(state_hash);
    if (s < 0) return Status::Error("Animator on '" + GetSceneObject().GetName() + "': cross-fade to an unknown state");
    float len = CycleLength(s);
    return CrossFadeInFixedTime(state_hash, normalized_duration * len, layer, normalized_offset * len);
}

void Animator::EvaluateTransitions() {
    const std::vector<AnimatorTransition>& edges = Transitions();
    for (size_t i = 0; i < edges.size(); ++i) {
        int to = transition_to_[i];
        if (to < 0 || to == current_) continue;
        int from = transition_from_[i];
        if (!edges[i].from.empty() && from != current_) continue;
        const AnimatorTransition& t = edges[i];
        if (t.exit_time > 0.0f && CurrentNormalizedTime() < t.exit_time) continue;
        bool pass = false;
        int p = transition_param_[i];
        if (t.condition == AnimCondition::None) {
            pass = t.exit_time > 0.0f;
        } else if (p >= 0) {
            float v = values_[p].value;
            switch (t.condition) {
                case AnimCondition::If: pass = v != 0.0f; break;
                case AnimCondition::IfNot: pass = v == 0.0f; break;
                case AnimCondition::Greater: pass = v > t.threshold; break;
                case AnimCondition::Less: pass = v < t.threshold; break;
                case AnimCondition::Equals: pass = v == t.threshold; break;
                case AnimCondition::None: break;
            }
            if (pass && values_[p].type == AnimatorParamType::Trigger) values_[p].value = 0.0f;
        }
        if (pass) {
            Enter(to, t.duration, 0.0f);
            return;  // one transition per step, as a state machine takes one edge at a time
        }
    }
}

void Animator::Step(float dt) {
    Build();
    if (current_ < 0) return;
    EvaluateTransitions();
    time_ += dt * StateSpeed(current_);
    if (previous_ >= 0) {
        previous_time_ += dt * StateSpeed(previous_);
        fade_elapsed_ += dt;
        if (fade_elapsed_ >= fade_duration_) previous_ = -1;
    }
    AnimPoseSample now = Sample(current_, time_);
    if (previous_ >= 0) {
        float w = Clamp01(fade_elapsed_ / fade_duration_);
        AnimPoseSample before = Sample(previous_, previous_time_);
        now.offset = LerpVec(before.offset, now.offset, w);
        now.euler = LerpVec(before.euler, now.euler, w);
    }
    pose_ = now;
    ApplyPose();
}

// The motions are small closed forms of the state's phase: cheap enough for thousands of
// zombies, and they read well from the top-down camera (bob, sway, recoil, topple).
AnimPoseSample Animator::Sample(int state, float time) const {
    const AnimatorState& s = States()[state];
    float len = CycleLength(state);
    float phase = time / len;
    if (s.loop) {
        phase -= std::floor(phase);
    } else {
        phase = Clamp01(phase);
    }
    float a = s.amplitude;
    AnimPoseSample out;
    switch (s.pose) {
        case AnimPose::Idle: out.offset.y = 0.02f * a * std::sin(kTwoPi * phase); break;
        case AnimPose::Walk: {
            float step = std::sin(kTwoPi * phase);
            out.offset.y = 0.06f * a * std::fabs(step);
            out.euler.z = 6.0f * a * step;
            out.euler.x = 5.0f * a;
            break;
        }
        case AnimPose::Flinch: {
            // recoil backwards and settle: an arch over the cycle
            float arch = std::sin(kPi * phase);
            out.euler.x = -25.0f * a * arch;
            out.offset.z = -0.1f * a * arch;
            break;
        }
        case AnimPose::Death: {
            float fall = phase * phase * (3.0f - 2.0f * phase);
            out.euler.x = 90.0f * fall;
            out.offset.y = -0.3f * a * fall;
            break;
        }
    }
    return out;
}

void Animator::ApplyPose() {
    SceneObject* root = pose_root.Get();
    if (!root) return;
    Transform& t = root->GetTransform();
    if (!have_base_) {
        base_position_ = t.GetLocalPosition();
        base_rotation_ = t.GetLocalRotation();
        have_base_ = true;
    }
    t.SetLocalPosition(base_position_ + pose_.offset);
    t.SetLocalRotation(base_rotation_ * Quat::Euler(pose_.euler));
}

void Animator::LateUpdate() { Step(Ctx().time.GetDeltaTime()); }

}  // namespace engine
