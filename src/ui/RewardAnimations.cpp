// Flying reward copies: lifetime, straight flight and hop.
#include "ui/RewardAnimations.h"

#include <cmath>
#include <vector>

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "ui/CGameplayUIBase.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

// Both branches return z as 0, so points read here lie in one plane and can be interpolated
// without drifting in depth.
engine::Vec3 GetScreenPoint(const engine::SceneObject& object) {
    if (const auto* rect = object.GetComponent<engine::RectTransform>()) {
        engine::Vec2 p = rect->GetScreenPosition();
        return {p.x, p.y, 0.0f};
    }
    engine::Vec3 p = object.GetTransform().GetPosition();
    return {p.x, p.y, 0.0f};
}

// With a rectangle, z is ignored; on a plain object it is written too, so whatever z the caller
// passes replaces the old one.
void SetScreenPoint(engine::SceneObject& object, engine::Vec3 screen) {
    if (auto* rect = object.GetComponent<engine::RectTransform>()) {
        rect->SetScreenPosition({screen.x, screen.y});
        return;
    }
    object.GetTransform().SetPosition(screen);
}

namespace {

// Ends a copy's flight or life: to the pool (with its repool flag) or destroyed. The flight
// parts go with it, so a copy taken from the pool again starts with none.
void EndObject(engine::SceneObject& object, bool use_pool, bool repool) {
    // The cast to CObjectTransformer also catches CObjectJumpTransformer, which derives from it.
    // Parts already waiting for destruction are skipped.
    for (const auto& c : object.Components())
        if (!c->IsDestroyPending() &&
            (dynamic_cast<CLifeController*>(c.get()) || dynamic_cast<CObjectTransformer*>(c.get())))
            object.GetScene().GetEngine().Destroy(c.get());
    // When pooling is asked for but no pool exists, the copy is destroyed outright instead of
    // being left in the scene.
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    if (use_pool && pool) {
        CEngineUtil::Destroy(&object, *pool, repool);
    } else {
        CEngineUtil::Destroy(&object);
    }
}

}  // namespace

void CRewardData::VisitFields(engine::FieldVisitor& v) {
    v("Reward", Reward);
    v("mText", mText);
    v("mImage", mImage);
}

// --- CLifeController ---

void CLifeController::VisitFields(engine::FieldVisitor& v) {
    v("DestroyObjectWhenFinished", DestroyObjectWhenFinished);
    v("LifeTimeSec", LifeTimeSec);
    v("ScaleTimeSec", ScaleTimeSec);
    v("StartScale", StartScale);
    v("EndScale", EndScale);
    v("UseObjectPoolingSystem", UseObjectPoolingSystem);
    v("RepoolObjectWhenDestroyed", RepoolObjectWhenDestroyed);
}

void CLifeController::Start() { Timer_.Tick(); }

void CLifeController::Update() {
    float elapsed = static_cast<float>(Timer_.Tock());
    engine::Transform& t = GetTransform();
    // The comparison includes equality, so a LifeTimeSec of 0 ends on the first update.
    if (elapsed >= LifeTimeSec) {
        engine::SceneObject& object = GetSceneObject();
        // The notifier may start the next stage on the copy, so it runs before the clean-up.
        if (LifeTimeNotifier) {
            // Moving the callback to a local makes it fire once, and lets it assign a new
            // LifeTimeNotifier without destroying the function that is still running.
            CObjectNotifier notify = std::move(LifeTimeNotifier);
            LifeTimeNotifier = nullptr;
            notify(object);
        }
        if (DestroyObjectWhenFinished) {
            if (UseObjectPoolingSystem) {
                EndObject(object, true, RepoolObjectWhenDestroyed);
            } else {
                GetEngine().Destroy(&object);
            }
        } else {
            // Sets the exact end scale, because life may end before the scaling does: with
            // LifeTimeSec 0.2 and ScaleTimeSec 0.3 the last factor is below two thirds. Only this
            // part is removed; the object stays.
            if (ScaleTimeSec > 0.0f) t.SetLocalScale(EndScale);
            GetEngine().Destroy(this);
        }
        // Disabling keeps Update from handling the end again while a destruction is still pending.
        SetEnabled(false);
        return;
    }
    if (ScaleTimeSec > 0.0f) t.SetLocalScale(LerpVec(StartScale, EndScale, elapsed / ScaleTimeSec));
}

// --- CObjectTransformer ---

void CObjectTransformer::VisitFields(engine::FieldVisitor& v) {
    v("DestroyObjectWhenFinished", DestroyObjectWhenFinished);
    v("StartPoint", StartPoint);
    v("EndPoint", EndPoint);
    v("TravelTimeSec", TravelTimeSec);
    v("UseObjectPoolingSystem", UseObjectPoolingSystem);
    v("Repool", Repool);
    v("Offset", Offset);
    v("EndOffset", EndOffset);
    v("EndScale", EndScale);
}

// An override of Start has to make both calls itself, as the jump version does. Without NoteScreen
// the stored size stays 0 by 0 and the first Update would land the flight at once.
void CObjectTransformer::Start() {
    Timer_.Tick();
    NoteScreen();
}

void CObjectTransformer::NoteScreen() {
    flight_screen_width_ = engine::Ctx().screen.width;
    flight_screen_height_ = engine::Ctx().screen.height;
}

// Landing means running Finish, notifier included; the copy is not moved to EndPoint first.
// Callers must return on true, since this part may already be on its way out.
bool CObjectTransformer::LandIfScreenChanged() {
    if (engine::Ctx().screen.width == flight_screen_width_ && engine::Ctx().screen.height == flight_screen_height_)
        return false;
    Finish();
    return true;
}

// The notifier runs first, while the copy still has its parts and its last position. After that
// either this part alone goes, or the whole copy is handed to EndObject, which also strips a
// CLifeController still counting on it.
void CObjectTransformer::Finish() {
    engine::SceneObject& object = GetSceneObject();
    if (LifeTimeNotifier) {
        CObjectNotifier notify = std::move(LifeTimeNotifier);
        LifeTimeNotifier = nullptr;
        notify(object);
    }
    SetEnabled(false);
    if (!DestroyObjectWhenFinished) {
        GetEngine().Destroy(this);
    } else {
        EndObject(object, UseObjectPoolingSystem, Repool);
    }
}

bool CObjectTransformer::Travel() {
    // Offset is turned into pixels once and then cleared, so later frames keep the same EndOffset.
    // On a 1000 pixel wide screen, Offset 1 gives 1500 pixels to the right, and any EndScale set
    // earlier becomes 0.5.
    if (Offset > 0.0f) {
        EndOffset = engine::Vec3::Right() * (static_cast<float>(engine::Ctx().screen.width) * 1.5f * Offset);
        EndScale = 0.5f;
        Offset = 0.0f;
    }
    float elapsed = static_cast<float>(Timer_.Tock());
    if (elapsed >= TravelTimeSec) {
        Finish();
        return false;
    }
    float u = TravelTimeSec > 0.0f ? elapsed / TravelTimeSec : 1.0f;
    // The aim point itself slides from EndPoint - EndOffset to EndPoint, which bends the path.
    // With x from 0 to 100 and EndOffset 1500, at u = 0.5 the aim is -650 and the copy is at -325.
    SetScreenPoint(GetSceneObject(), LerpVec(StartPoint, EndPoint - EndOffset * (1.0f - u), u));
    // An EndScale of 1 leaves the scale untouched, so a scale-in by CLifeController can run during
    // the flight.
    if (EndScale != 1.0f) GetTransform().SetLocalScale(LerpVec(engine::Vec3::One(), engine::Vec3::One() * EndScale, u));
    return true;
}

void CObjectTransformer::Update() {
    if (LandIfScreenChanged()) return;
    Travel();
}

// --- CObjectJumpTransformer ---

void CObjectJumpTransformer::VisitFields(engine::FieldVisitor& v) {
    CObjectTransformer::VisitFields(v);
    v("JumpDurationSec", JumpDurationSec);
    v("JumpHeightMin", JumpHeightMin);
    v("JumpHeightMax", JumpHeightMax);
    v("Radius", Radius);
    v("Ratio", Ratio);
    v("MidDelay", MidDelay);
    v("JumpOffset", JumpOffset);
}

void CObjectJumpTransformer::Start() {
    Timer_.Tick();
    NoteScreen();
    CGameplayUIBase* screens = CGameplayUIBase::Instance;
    engine::Random& rnd = UseScreenRandom && screens ? screens->ScreenRandom() : engine::Ctx().random;
    // Two draws are spent before the hop's own, so a seeded run keeps the sequence it always had.
    (void)rnd.Value();
    (void)rnd.Value();
    engine::Vec2 d = rnd.InsideUnitCircle();
    // The landing spot lies in a flattened ellipse: with Radius 180 and Ratio 0.4 it is at most
    // 180 pixels sideways and 72 up or down from the start.
    JumpPoint = StartPoint + engine::Vec3{d.x * Radius, d.y * Radius * Ratio, 0.0f};
    JumpHeight = {0.0f, rnd.Range(JumpHeightMin, JumpHeightMax), 0.0f};
}

void CObjectJumpTransformer::Update() {
    if (LandIfScreenChanged()) return;
    // Clearing JumpOffset matters, as a second pass would flip the arc back and shift the point
    // again. On a 1000 pixel wide screen, JumpOffset 1 moves the landing spot 250 pixels left.
    if (JumpOffset > 0.0f) {
        JumpHeight = -JumpHeight;
        JumpPoint += engine::Vec3::Right() * (static_cast<float>(engine::Ctx().screen.width) * -0.25f * JumpOffset);
        JumpOffset = 0.0f;
    }
    if (JumpOffset == -1.0f) {
        // Guards against a second Finish while this part waits to be removed.
        if (JumpFinished) return;
        float elapsed = static_cast<float>(Timer_.Tock());
        if (elapsed >= TravelTimeSec) {
            JumpFinished = true;
            Finish();
            return;
        }
        float k = JumpDurationSec > 0.0f ? elapsed / JumpDurationSec : 1.0f;
        SetScreenPoint(GetSceneObject(), LerpVec(StartPoint, EndPoint, k));
        return;
    }
    if (JumpFinished) {
        Travel();
        return;
    }
    float t = static_cast<float>(Timer_.Tock());
    // The timer restarts so that Travel measures its own TravelTimeSec, and StartPoint moves to
    // the landing spot so the copy doesn't snap back. With a 0.5 second hop and MidDelay 0.2,
    // neither branch runs from 0.5 to 0.7 and the copy rests.
    if (t >= JumpDurationSec + MidDelay) {
        Timer_.Tick();
        JumpFinished = true;
        StartPoint = JumpPoint;
    } else if (t < JumpDurationSec) {
        float v = JumpDurationSec > 0.0f ? t / JumpDurationSec : 1.0f;
        // The sine is 0 at both ends and 1 halfway, so the arc leaves from StartPoint, peaks at
        // the full JumpHeight and comes down on JumpPoint.
        SetScreenPoint(GetSceneObject(), LerpVec(StartPoint, JumpPoint, v) + JumpHeight * std::sin(v * engine::kPi));
    }
}

void CDataContainerManagerBase::VisitFields(engine::FieldVisitor& v) {
    v("TextRewardForAnimatedScatteredMoney", TextRewardForAnimatedScatteredMoney);
}
