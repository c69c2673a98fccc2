// Animator: parameter store, state machine with cross-fades, and the procedural poses.
#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

// Turns parameter values and elapsed time into a position and rotation offset on the pose root.
// The authored lists are compiled into index arrays that copies share, while parameter values, the
// playing state and its clocks stay per animator. Build must run before the graph is used, so the
// setters, Play, the cross-fades and Step each call it first, and only its first run does work.
// Setters and state changes raise a dirty flag; Step then tests the transitions, advances the
// clocks, samples one or two states and writes the result over the root's resting transform.
constexpr float kTwoPi = 2.0f * kPi;

bool IsNumeric(AnimatorParamType t) { return t == AnimatorParamType::Float || t == AnimatorParamType::Int; }

}  // namespace

// The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise be
// sign-extended and flip the upper 24 bits too, giving another hash. The product wraps modulo
// 2^32, which unsigned arithmetic defines.
int32_t Animator::StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

// The copy takes over the runtime state as well as the settings: copied from a built animator, it
// keeps built_ and graph_, skips Build and goes on in the same state at the same time. Copied from
// one not yet built, it builds later from shared_. The three lists and snapshot_ are left empty on
// purpose, as shared_ stands in for them.
Animator::Animator(const Animator& other)
    : Component(other),
      pose_root(other.pose_root),
      default_state(other.default_state),
      speed(other.speed),
      shared_(other.SharedGraph()),
      graph_(other.graph_),
      values_(other.values_),
      built_(other.built_),
      transitions_dirty_(other.transitions_dirty_),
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
    // With no list of its own, a copy passes on the very graph it was given, so copies of copies
    // still share one. If just one list is set, the accessors mix it with the shared others and a
    // new graph is compiled below.
    if (parameters.empty() && states.empty() && transitions.empty()) {
        if (shared_) return shared_;
    }
    // Compared by value, so an edit to a list is noticed at the next copy without any change flag.
    // Earlier copies keep the old snapshot alive through their own pointers.
    if (snapshot_ && snapshot_->parameters == Parameters() && snapshot_->states == States() &&
        snapshot_->transitions == Transitions())
        return snapshot_;
    auto graph =
        std::make_shared<AnimatorGraph>(AnimatorGraph{Parameters(), States(), Transitions(), {}, {}, {}, {}, {}, {}});
    // Compiled before it is stored, because snapshot_ points to a const graph and cannot be
    // changed afterwards.
    graph->Compile();
    snapshot_ = std::move(graph);
    return snapshot_;
}

void AnimatorGraph::Compile() {
    // Names are matched by hash and the first match wins, so a second parameter of the same name
    // is never reached.
    auto param_of = [&](const std::string& name) {
        const int32_t h = Animator::StringToHash(name);
        for (size_t i = 0; i < parameters.size(); ++i)
            if (Animator::StringToHash(parameters[i].name) == h) return static_cast<int32_t>(i);
        return -1;
    };
    auto state_of = [&](const std::string& name) {
        // -1 stands for both an empty and an unknown name. Readers of transition_from must
        // therefore also look at whether the authored name is empty to tell "any state" from a
        // missing one.
        if (name.empty()) return -1;
        const int32_t h = Animator::StringToHash(name);
        for (size_t i = 0; i < states.size(); ++i)
            if (Animator::StringToHash(states[i].name) == h) return static_cast<int32_t>(i);
        return -1;
    };
    state_hashes.clear();
    state_speed_param.clear();
    for (const AnimatorState& st : states) {
        state_hashes.push_back(Animator::StringToHash(st.name));
        int32_t p = st.speed_parameter.empty() ? -1 : param_of(st.speed_parameter);
        // A bool or trigger cannot scale playback. Such a name is dropped here, and the state runs
        // as if it had no speed parameter.
        if (p >= 0 && !IsNumeric(parameters[static_cast<size_t>(p)].type)) p = -1;
        state_speed_param.push_back(p);
    }
    state_timed.assign(states.size(), 0);
    transition_from.clear();
    transition_to.clear();
    transition_param.clear();
    for (const AnimatorTransition& t : transitions) {
        const int32_t from = state_of(t.from);
        transition_from.push_back(from);
        transition_to.push_back(t.to.empty() ? -1 : state_of(t.to));
        transition_param.push_back(t.condition == AnimCondition::None ? -1 : param_of(t.parameter));
        // With states Idle, Walk, Flinch, an edge from Flinch with exit_time 1 gives {0, 0, 1};
        // the same edge from any state gives {1, 1, 1}. Without this mark, an edge waiting on time
        // alone would not be tested again once the dirty flag is cleared.
        if (t.exit_time > 0.0f) {
            if (t.from.empty()) state_timed.assign(states.size(), 1);
            else if (from >= 0) state_timed[static_cast<size_t>(from)] = 1;
        }
    }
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
    // Must come before the FindState call below, which searches graph_ and finds nothing while it
    // is null.
    graph_ = SharedGraph();
    const AnimatorGraph& g = *graph_;
    values_.clear();
    values_.reserve(g.parameters.size());
    // Kept in the order of g.parameters: the indices in transition_param and state_speed_param are
    // used directly on values_.
    for (const AnimatorParameter& p : g.parameters) values_.push_back({StringToHash(p.name), p.type, p.default_value});
    const std::string& who = GetSceneObject().GetName();
    for (size_t i = 0; i < g.transitions.size(); ++i) {
        const AnimatorTransition& t = g.transitions[i];
        // Broken edges are reported here, once, and stay in the list; EvaluateTransitions passes
        // over them silently.
        if (!t.from.empty() && g.transition_from[i] < 0)
            Ctx().log.Error("Animator on '" + who + "': no state '" + t.from + "'");
        if (!t.to.empty() && g.transition_to[i] < 0)
            Ctx().log.Error("Animator on '" + who + "': no state '" + t.to + "'");
        if (t.condition != AnimCondition::None && g.transition_param[i] < 0)
            Ctx().log.Error("Animator on '" + who + "': transition to '" + t.to + "' tests unknown parameter '" +
                            t.parameter + "'");
    }
    // Without states current_ stays -1, and Step returns before it touches the pose.
    if (!g.states.empty()) {
        int first = default_state.empty() ? 0 : FindState(StringToHash(default_state));
        if (first < 0) {
            Ctx().log.Error("Animator on '" + who + "': no default state '" + default_state + "'");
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
        // The next pose then reads the resting transform afresh, so the object may be placed anew
        // while disabled. State, clocks and parameters are not reset here.
        have_base_ = false;
    }
}

int Animator::FindParam(int32_t hash) const {
    for (size_t i = 0; i < values_.size(); ++i)
        if (values_[i].hash == hash) return static_cast<int>(i);
    return -1;
}

int Animator::FindState(int32_t hash) const {
    if (!graph_) return -1;
    const std::vector<int32_t>& hashes = graph_->state_hashes;
    for (size_t i = 0; i < hashes.size(); ++i)
        if (hashes[i] == hash) return static_cast<int>(i);
    return -1;
}

// The shared check of the setters: a hash that is unknown, or whose type is neither `a` nor `b`,
// is logged under the setter's name and gives -1, so the value stays as it was.
int Animator::ParamFor(int32_t hash, AnimatorParamType a, AnimatorParamType b, std::string_view op) const {
    int i = FindParam(hash);
    if (i < 0 || (values_[i].type != a && values_[i].type != b)) {
        Ctx().log.Error(std::string("Animator on '") + GetSceneObject().GetName() + "': " + std::string(op) +
                        (i < 0 ? " of an unknown parameter" : " of a parameter of another type"));
        return -1;
    }
    return i;
}

void Animator::SetValue(int i, float value) {
    // Writing the same value every frame leaves the dirty flag alone, so a constant move speed
    // costs no transition test.
    if (values_[static_cast<size_t>(i)].value == value) return;
    values_[static_cast<size_t>(i)].value = value;
    transitions_dirty_ = true;
}

void Animator::SetFloat(int32_t hash, float value) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Float, AnimatorParamType::Float, "SetFloat"); i >= 0)
        SetValue(i, value);
}
void Animator::SetInteger(int32_t hash, int value) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Int, AnimatorParamType::Int, "SetInteger"); i >= 0)
        SetValue(i, static_cast<float>(value));
}
void Animator::SetBool(int32_t hash, bool value) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Bool, AnimatorParamType::Bool, "SetBool"); i >= 0)
        SetValue(i, value ? 1.0f : 0.0f);
}
void Animator::SetTrigger(int32_t hash) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Trigger, AnimatorParamType::Trigger, "SetTrigger"); i >= 0)
        SetValue(i, 1.0f);
}
void Animator::ResetTrigger(int32_t hash) {
    Build();
    if (int i = ParamFor(hash, AnimatorParamType::Trigger, AnimatorParamType::Trigger, "ResetTrigger"); i >= 0)
        SetValue(i, 0.0f);
}
// The getters neither build nor log: before Build, or for an unknown hash or another type, they
// return zero or false.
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

int32_t Animator::CurrentStateHash() const { return current_ >= 0 ? graph_->state_hashes[current_] : 0; }
std::string_view Animator::CurrentStateName() const {
    return current_ >= 0 ? std::string_view(graph_->states[current_].name) : std::string_view{};
}

float Animator::CycleLength(int state) const {
    if (state < 0) return 1.0f;
    float len = graph_->states[state].length;
    // The floor keeps divisions by the length finite for a state authored with length 0.
    return len > 1e-4f ? len : 1e-4f;
}

// The state's speed, the controller's and the optional parameter multiply: 1.2 * 1 * 0.5 plays at
// 0.6. A parameter at 0 freezes the state.
float Animator::StateSpeed(int state) const {
    const AnimatorState& s = graph_->states[state];
    float k = s.speed * speed;
    if (graph_) {
        const int32_t p = graph_->state_speed_param[static_cast<size_t>(state)];
        if (p >= 0) k *= values_[static_cast<size_t>(p)].value;
    }
    return k;
}

void Animator::Enter(int state, float duration, float offset_seconds) {
    // A new state has other outgoing edges, so they must be tested even if no parameter changed.
    transitions_dirty_ = true;
    if (current_ >= 0 && duration > 0.0f) {
        // Only two states are ever blended: a fade started during another takes the current state
        // as its source and drops the older one. The source keeps its own clock, so a state can
        // also fade into itself.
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
    // Enter takes seconds: 0.25 of a 2 s cycle starts at 0.5.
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
    // The fractions refer to the destination's cycle at speed 1: 0.25 of a 0.8 s state fades for
    // 0.2 s, whatever the playback speeds are.
    float len = CycleLength(s);
    return CrossFadeInFixedTime(state_hash, normalized_duration * len, layer, normalized_offset * len);
}

void Animator::EvaluateTransitions() {
    const AnimatorGraph& g = *graph_;
    // Needs a valid current_, which Step has checked.
    if (!transitions_dirty_ && !g.state_timed[static_cast<size_t>(current_)]) return;
    const std::vector<AnimatorTransition>& edges = g.transitions;
    // List order is priority: the first edge that passes is taken.
    for (size_t i = 0; i < edges.size(); ++i) {
        int to = g.transition_to[i];
        if (to < 0 || to == current_) continue;
        int from = g.transition_from[i];
        const AnimatorTransition& t = edges[i];
        // An edge with an unknown source has from -1, which never equals the current state, so it
        // is skipped here.
        if (!t.from.empty() && from != current_) continue;
        // time_ is not wrapped for loops, so exit times above 1 work: 1.5 on a 0.8 s cycle is
        // reached at 1.2 s.
        if (t.exit_time > 0.0f && CurrentNormalizedTime() < t.exit_time) continue;
        bool pass = false;
        int p = g.transition_param[i];
        if (t.condition == AnimCondition::None) {
            // With neither a condition nor an exit time, an edge never fires.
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
            // A trigger is used up only by the edge that is taken. If none passes, it stays set
            // and can fire later from another state.
            if (pass && values_[p].type == AnimatorParamType::Trigger) values_[p].value = 0.0f;
        }
        if (pass) {
            Enter(to, t.duration, 0.0f);
            return;  // one transition per step, as a state machine takes one edge at a time
        }
    }
    // Reached only when no edge fired; after a taken one the flag stays up, so the next step tests
    // the new state's edges.
    transitions_dirty_ = false;
}

void Animator::Step(float dt) {
    Build();
    if (current_ < 0) return;
    // Comes before the clocks advance, so a state entered now already plays this step's dt.
    EvaluateTransitions();
    time_ += dt * StateSpeed(current_);
    if (previous_ >= 0) {
        previous_time_ += dt * StateSpeed(previous_);
        // The fade runs on plain dt, not on state speed. With a 0.1 s fade and steps of 0.04, the
        // weights are 0.4 and 0.8, and the third step drops the source and shows the new state
        // alone.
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
    const AnimatorState& s = graph_->states[state];
    float len = CycleLength(state);
    float phase = time / len;
    if (s.loop) {
        // floor also handles time running backwards: phase -0.25 becomes 0.75.
        phase -= std::floor(phase);
    } else {
        // A state that does not loop holds its last pose: Death stays down, Flinch ends back at
        // rest.
        phase = Clamp01(phase);
    }
    float a = s.amplitude;
    AnimPoseSample out;
    switch (s.pose) {
        case AnimPose::Idle: out.offset.y = 0.02f * a * std::sin(kTwoPi * phase); break;
        case AnimPose::Walk: {
            float step = std::sin(kTwoPi * phase);
            // The absolute value gives two bobs per cycle, one per step, while the sway changes
            // side: at amplitude 1, phases 0.25 and 0.75 both lift by 0.06 but lean 6 and -6
            // degrees.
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
            // Smoothstep, slow at both ends: phase 0.25 gives 0.156, about 14 of the 90 degrees.
            // Amplitude scales the sinking but not the angle, so a body always ends up flat.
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
    // The resting transform is read once, before the first offset is written; read later, it would
    // already contain a pose.
    if (!have_base_) {
        base_position_ = t.GetLocalPosition();
        base_rotation_ = t.GetLocalRotation();
        have_base_ = true;
    }
    // Written from the base, not added to the current transform, so offsets do not pile up. Local
    // changes others make to the pose root are overwritten while the animator steps.
    t.SetLocalPosition(base_position_ + pose_.offset);
    // Multiplied on the right, so the pose turns about the root's own resting axes.
    t.SetLocalRotation(base_rotation_ * Quat::Euler(pose_.euler));
}

void Animator::LateUpdate() { Step(Ctx().time.GetDeltaTime()); }

}  // namespace engine
