// The physics pieces of deaths: a zombie's halves freed at death and put back (pose, parent,
// kinematic) when it is re-pooled; the saw's fragments thrown through their container; pooled
// effects that go back to the pool once their particles have died.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArenaTestSupport.h"
#include "engine/particles/ParticleSystem.h"
#include "gameplay/CBodyPart.h"
#include "gameplay/CEffectDestroyer.h"
#include "gameplay/CSawPiecesContainer.h"
#include "util/CEngineUtil.h"

using namespace arena_test;

namespace {

// Positions match within 0.0001 units on the straight-line distance, so "back at the first pose"
// means practically exact, while any real fall or throw fails it.
bool Near(engine::Vec3 a, engine::Vec3 b) { return engine::Distance(a, b) < 1e-4f; }
bool Near(engine::Quat a, engine::Quat b) {
    // q and -q are the same turn
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // For unit quaternions the dot is the cosine of half the angle between them, so this tolerance
    // lets through turns of up to about 1.6 degrees. The inner abs folds a dot of -1 onto 1.
    return std::abs(std::abs(dot) - 1.0f) < 1e-4f;
}

// Runs the same death and re-pool cycle for both ways a zombie can come by its half components.
// The bool parameter reaches the test through MakeTemplate, and the expectations are identical in
// both cases.
class HalvesTest : public ArenaFixture, public ::testing::WithParamInterface<bool> {
protected:
    // Local, not world, pose: the zombie itself may stand anywhere, and the halves must return to
    // the same place relative to their parents.
    struct Pose {
        engine::Vec3 position;
        engine::Quat rotation;
    };
    /// A zombie template whose halves each carry a tilted bone with a body one level down, the
    /// halves' and bones' components authored (as in content) or left for the zombie to add.
    engine::SceneObject& MakeTemplate(bool authored) {
        // MakeZombie returns the object switched off, so the halves and the model can be attached
        // and the controller's fields filled before anything on the zombie wakes.
        engine::SceneObject& z = MakeZombie(engine.TemplateScene(), 100.0f);
        auto* c = z.GetComponent<CZombieController>();
        for (const char* name : {"UpperBody", "LowerBody"}) {
            engine::SceneObject& half = engine.TemplateScene().CreateObject(name);
            half.GetTransform().SetParent(&z, false);
            // The first letter tells the halves apart: "UpperBody" sits at height 1.2 and
            // "LowerBody" at 0.4. The same test further down picks the controller field to fill.
            half.GetTransform().SetLocalPosition({0, name[0] == 'U' ? 1.2f : 0.4f, 0});
            engine::SceneObject& bone = engine.TemplateScene().CreateObject(std::string(name) + "Part");
            bone.GetTransform().SetParent(&half, false);
            bone.GetTransform().SetLocalPosition({0.1f, 0.2f, 0.0f});
            // The tilt gives the rotation check something to detect. A bone put back with no
            // rotation would differ by 20 degrees, a dot of about 0.985, which Near rejects.
            bone.GetTransform().SetLocalRotation(engine::Quat::Euler({0, 0, 20}));
            auto& body = bone.AddComponent<engine::Rigidbody>();
            // Starts kinematic and without gravity, the resting state that the test expects to see
            // again after each return to the pool.
            body.is_kinematic = true;
            body.use_gravity = false;
            bone.AddComponent<engine::BoxCollider>().size = {0.5f, 0.6f, 0.4f};
            if (authored) {
                half.AddComponent<CBodyPart>();
                bone.AddComponent<CRagdollEntity>();
            }
            (name[0] == 'U' ? c->UpperBody : c->LowerBody) = &half;
        }
        engine::SceneObject& model = engine.TemplateScene().CreateObject("Model");
        model.GetTransform().SetParent(&z, false);
        c->MainModel = &model;
        return z;
    }
    // The result has a fixed order that the test indexes into: 0 upper half, 1 upper bone, 2 lower
    // half, 3 lower bone. It relies on the bone being the first child of its half, and on both
    // halves being set.
    static std::vector<Pose> PosesOf(CZombieController& z) {
        std::vector<Pose> poses;
        for (engine::SceneObject* half : {z.UpperBody.Get(), z.LowerBody.Get()})
            for (engine::SceneObject* o : {half, half->GetTransform().GetChild(0)})
                poses.push_back({o->GetTransform().GetLocalPosition(), o->GetTransform().GetLocalRotation()});
        return poses;
    }
};

TEST_P(HalvesTest, ARepooledZombieHasItsHalvesBackAtTheirFirstLocalPoseAndKinematic) {
    const bool authored = GetParam();
    {
        engine::SceneObject& tmpl = MakeTemplate(authored);
        MakePoolAndTable(&tmpl);
        Frames(1);
        engine::SceneObject* obj = pool->GetObjectFromPool(&tmpl);
        ASSERT_NE(obj, nullptr);
        obj->GetTransform().SetPosition({3, 0, 3});
        obj->SetActive(true);
        CZombieController& z = *obj->GetComponent<CZombieController>();
        // Taken once, after the copy woke and before its first death. Both lives are compared with
        // this same list, so a small drift in the second restore can't hide behind a fresh
        // baseline.
        const std::vector<Pose> first = PosesOf(z);
        // In the AddedByZombie case the template carries no CBodyPart, so a non-null part here
        // shows that the zombie supplied it.
        ASSERT_NE(z.GetUpperPart(), nullptr);
        ASSERT_NE(z.GetLowerPart(), nullptr);
        EXPECT_EQ(z.GetUpperPart()->PhysicsBodies.size(), 1u);
        EXPECT_EQ(z.GetUpperPart()->RagdollEntities.size(), 1u) << "the bone with the body is a ragdoll entity";
        EXPECT_FALSE(z.UpperBody->GetActiveSelf()) << "hidden until death";

        // The second pass proves that the restored halves can be freed and put back again, not
        // just that the first return looked right.
        for (int life = 0; life < 2; ++life) {
            z.SetState(EZombieStates::StartMoving);
            Frames(2);
            // Ten times the template's health of 100, so a single hit kills.
            z.GiveDamage(1000.0f, nullptr);
            ASSERT_TRUE(z.GetDied());
            Seconds(1.0f);
            // The halves fell free: their bones moved off their first pose.
            const std::vector<Pose> fallen = PosesOf(z);
            // Indices 1 and 3 are the bones. They carry the bodies, so they are what physics
            // moves; the halves at 0 and 2 have no body of their own in this layout.
            EXPECT_FALSE(Near(fallen[1].position, first[1].position)) << "upper bone fell";
            EXPECT_FALSE(Near(fallen[3].position, first[3].position)) << "lower bone fell";
            for (CBodyPart* part : {z.GetUpperPart(), z.GetLowerPart()}) {
                const engine::Rigidbody* body = part->PhysicsBodies[0].Get();
                EXPECT_FALSE(body->is_kinematic);
                EXPECT_TRUE(body->use_gravity);
            }

            // Together with the second above this makes 4.5 s, or 50 + 175 frames of 0.02 s, which
            // leaves half a second of slack after the return is due.
            Seconds(3.5f);  // four real seconds after the death it is back in the pool
            ASSERT_FALSE(obj->GetActiveSelf());
            const std::vector<Pose> back = PosesOf(z);
            for (size_t i = 0; i < back.size(); ++i) {
                EXPECT_TRUE(Near(back[i].position, first[i].position)) << "life " << life << " object " << i;
                EXPECT_TRUE(Near(back[i].rotation, first[i].rotation)) << "life " << life << " object " << i;
            }
            for (CBodyPart* part : {z.GetUpperPart(), z.GetLowerPart()}) {
                // Local poses alone would not show this: a half left under another parent could
                // still hold the right local numbers.
                EXPECT_EQ(part->GetTransform().GetParent(), obj) << "back under the zombie";
                EXPECT_FALSE(part->GetSceneObject().GetActiveSelf());
                const engine::Rigidbody* body = part->PhysicsBodies[0].Get();
                EXPECT_TRUE(body->is_kinematic) << "life " << life;
                EXPECT_FALSE(body->use_gravity);
                // A speed left on the body would carry over into the next death, so the reset has
                // to cover motion as well as pose.
                EXPECT_TRUE(Near(body->GetVelocity(), {})) << "no fall speed kept";
            }
            // Handed out again: the pool gives its oldest idle copy first, so take until it is this one.
            engine::SceneObject* again = nullptr;
            // MakePoolAndTable pools 20 copies per template, so 30 tries are enough to come round
            // to this one, and the bound ends the search if it was not returned.
            for (int i = 0; i < 30 && again != obj; ++i) again = pool->GetObjectFromPool(&tmpl);
            ASSERT_EQ(again, obj);
            obj->SetActive(true);
        }
    }
}

// Bool() yields false and true, and the lambda turns them into readable suffixes, so a failure
// names the layout rather than an index.
INSTANTIATE_TEST_SUITE_P(AuthoredOrAdded, HalvesTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return i.param ? "Authored" : "AddedByZombie";
});

// Covers the other layout, where the halves are a separate pooled object that a zombie holds just
// between its death and its return.
class BorrowedHalvesTest : public ArenaFixture {
protected:
    /// A zombie without halves of its own, and the template of the pair it borrows: two halves,
    /// each with its body on the half itself (the horde's light layout).
    engine::SceneObject& MakeTemplates() {
        engine::SceneObject& z = MakeZombie(engine.TemplateScene(), 100.0f);
        engine::SceneObject& model = engine.TemplateScene().CreateObject("Model");
        model.GetTransform().SetParent(&z, false);
        auto* c = z.GetComponent<CZombieController>();
        c->MainModel = &model;
        halves = &engine.TemplateScene().CreateObject("Halves");
        // Switched off before the halves go in, so their components are added under an inactive
        // parent, as with the zombie template.
        halves->SetActive(false);
        for (const char* name : {"UpperBody", "LowerBody"}) {
            engine::SceneObject& half = engine.TemplateScene().CreateObject(name);
            half.GetTransform().SetParent(halves, false);
            half.GetTransform().SetLocalPosition({0, name[0] == 'U' ? 1.2f : 0.4f, 0});
            half.AddComponent<CBodyPart>();
            auto& body = half.AddComponent<engine::Rigidbody>();
            body.is_kinematic = true;
            body.use_gravity = false;
            half.AddComponent<engine::BoxCollider>().size = {0.6f, 0.8f, 0.4f};
        }
        // UpperBody and LowerBody stay unset on this zombie; the template named here is its source
        // of halves.
        c->HalvesTemplate = halves;
        return z;
    }
    // Position comes before activation, so the zombie wakes where the test wants it. It is then
    // set moving, which makes it ready to be damaged.
    CZombieController& Take(engine::SceneObject& tmpl, engine::Vec3 at) {
        engine::SceneObject* obj = pool->GetObjectFromPool(&tmpl);
        obj->GetTransform().SetPosition(at);
        obj->SetActive(true);
        auto& z = *obj->GetComponent<CZombieController>();
        z.SetState(EZombieStates::StartMoving);
        return z;
    }
    // Null until MakeTemplates has run, so that call must come before the one that hands this
    // pointer to the pool.
    engine::SceneObject* halves = nullptr;
};

TEST_F(BorrowedHalvesTest, AZombieWithoutHalvesBorrowsAPairWhereItDiesAndGivesItBackAtRestWithItself) {
    engine::SceneObject& tmpl = MakeTemplates();
    // The pair goes in as the extra pooled template, which gives the pool copies of it to lend
    // beside the zombies.
    MakePoolAndTable(&tmpl, false, halves);
    Frames(1);
    // The two zombies stand well apart, so a pair placed at the wrong one would fail the position
    // check below.
    CZombieController& a = Take(tmpl, {3, 0, 3});
    CZombieController& b = Take(tmpl, {-4, 0, 2});
    Frames(2);
    EXPECT_EQ(a.GetUpperPart(), nullptr) << "a living zombie holds no halves";
    for (int life = 0; life < 2; ++life) {
        SCOPED_TRACE(life);
        // Both die with no frame between them, so two pairs are on loan at once and sharing one
        // would show.
        a.GiveDamage(1000.0f, nullptr);
        b.GiveDamage(1000.0f, nullptr);
        ASSERT_NE(a.GetUpperPart(), nullptr);
        ASSERT_NE(a.GetLowerPart(), nullptr);
        ASSERT_NE(b.GetUpperPart(), nullptr);
        EXPECT_NE(a.GetUpperPart(), b.GetUpperPart()) << "each death its own pair";
        // The half's parent is the root of the borrowed pair. It and the upper part are kept in
        // locals because the zombie's own getter returns null once the pair has gone back.
        engine::SceneObject* pair = a.GetUpperPart()->GetTransform().GetParent();
        ASSERT_NE(pair, nullptr);
        EXPECT_TRUE(pair->GetActiveInHierarchy());
        EXPECT_TRUE(Near(pair->GetTransform().GetPosition(), a.GetTransform().GetPosition())) << "where it died";
        CBodyPart* upper = a.GetUpperPart();
        const engine::Vec3 start = upper->GetTransform().GetPosition();
        for (CBodyPart* part : {a.GetUpperPart(), a.GetLowerPart()}) {
            ASSERT_EQ(part->PhysicsBodies.size(), 1u);
            EXPECT_FALSE(part->PhysicsBodies[0]->is_kinematic);
            EXPECT_TRUE(part->PhysicsBodies[0]->use_gravity);
        }
        Seconds(1.0f);
        EXPECT_FALSE(Near(upper->GetTransform().GetPosition(), start)) << "the upper half was thrown";
        Seconds(3.5f);  // four real seconds after the death: both back in the pool
        ASSERT_FALSE(a.GetSceneObject().GetActiveSelf());
        EXPECT_EQ(a.GetUpperPart(), nullptr) << "the pair went back with the zombie";
        EXPECT_FALSE(pair->GetActiveSelf());
        EXPECT_TRUE(upper->PhysicsBodies[0]->is_kinematic);
        EXPECT_TRUE(Near(upper->PhysicsBodies[0]->GetVelocity(), {})) << "no fall speed kept";
        // 1.2 is the upper half's height in the template, so the pair is ready for whichever
        // zombie borrows it next.
        EXPECT_TRUE(Near(upper->GetTransform().GetLocalPosition(), {0, 1.2f, 0})) << "at its first pose";
        // The next lives take the same zombies (the pool hands out its oldest idle copy first).
        std::vector<CZombieController*> next;
        // Other copies may come out first and simply stay in the arena, a unit apart along x.
        // Finding a and b in either order ends the loop. They now stand at new spots, so the
        // second life also checks that the pair follows the zombie.
        for (int i = 0; i < 40 && next.size() < 2; ++i) {
            CZombieController& z = Take(tmpl, {static_cast<float>(i), 0, 5});
            if (&z == &a || &z == &b) next.push_back(&z);
        }
        ASSERT_EQ(next.size(), 2u);
        Frames(2);
    }
}

class SawPiecesTest : public ArenaFixture {};

TEST_F(SawPiecesTest, TheExplosionFreesEveryPieceOfTheContainerAndThrowsItAwayFromTheCentre) {
    // Wired by hand because MakeSaw returns a saw that is already active, while here the pieces
    // container must be in place before the controller wakes.
    engine::SceneObject& root = Inactive("Saw");
    auto& controller = root.AddComponent<CSawController>();
    engine::SceneObject& blade_obj = Scene().CreateObject("Blade");
    blade_obj.GetTransform().SetParent(&root, false);
    auto& heat = blade_obj.AddComponent<CSawReddening>();
    controller.MainSaw = &blade_obj.AddComponent<CSaw>();
    engine::SceneObject& pieces = Scene().CreateObject("Pieces");
    pieces.GetTransform().SetParent(&root, false);
    pieces.AddComponent<CSawPiecesContainer>();
    // One piece directly under the container, one a level deeper behind a plain group object.
    engine::SceneObject& group = Scene().CreateObject("Group");
    group.GetTransform().SetParent(&pieces, false);
    struct Case {
        engine::SceneObject* parent;
        engine::Vec3 at;
    };
    std::vector<engine::Rigidbody*> bodies;
    // Both pieces start 0.6 m from the centre, one along x and one along negative z, so a throw in
    // one fixed direction would not satisfy the distance check for both as an outward throw does.
    for (Case c : {Case{&pieces, {0.6f, 0.0f, 0.0f}}, Case{&group, {0.0f, 0.0f, -0.6f}}}) {
        engine::SceneObject& piece = Scene().CreateObject("Piece");
        piece.GetTransform().SetParent(c.parent, false);
        piece.GetTransform().SetLocalPosition(c.at);
        bodies.push_back(&piece.AddComponent<engine::Rigidbody>());
        piece.AddComponent<engine::BoxCollider>().size = {0.3f, 0.05f, 0.3f};
    }
    controller.SawPiecesContainer = &pieces;
    root.SetActive(true);
    Frames(3);

    auto* container = pieces.GetComponent<CSawPiecesContainer>();
    ASSERT_EQ(container->Pieces.size(), 2u) << "bodies at and below the container";
    EXPECT_FALSE(pieces.GetActiveSelf()) << "hidden until the explosion";
    // Until the explosion the pieces must ride along with the saw rather than fall or be pushed by
    // physics.
    for (engine::Rigidbody* b : bodies) {
        EXPECT_TRUE(b->is_kinematic);
        EXPECT_FALSE(b->use_gravity);
    }

    // Sets the heat straight to full instead of heating the blade with zombies; the next frame is
    // enough for the controller to die of it.
    heat.CurrentLerpProgress = 1.0f;
    Frames(1);
    ASSERT_TRUE(controller.GetIsDied());
    EXPECT_EQ(pieces.GetTransform().GetParent(), nullptr) << "the container leaves the saw";
    Seconds(0.3f);
    const engine::Vec3 centre = root.GetTransform().GetPosition();
    for (engine::Rigidbody* b : bodies) {
        // Checked through the hierarchy, since a piece that is active itself would still be hidden
        // under an inactive parent.
        EXPECT_TRUE(b->GetSceneObject().GetActiveInHierarchy());
        EXPECT_EQ(b->GetTransform().GetParent(), nullptr) << "each piece falls free";
        EXPECT_FALSE(b->is_kinematic);
        EXPECT_TRUE(b->use_gravity);
        // Height is dropped below, so falling doesn't count as being thrown. From 0.6 m out,
        // passing 1.0 m takes at least 0.4 m of sideways travel in roughly 0.3 s.
        const engine::Vec3 away = b->GetTransform().GetPosition() - centre;
        EXPECT_GT((engine::Vec3{away.x, 0, away.z}).Length(), 1.0f) << "thrown out of the 0.6 m ring";
    }
}

class EffectDestroyerTest : public ArenaFixture {
protected:
    /// A pooled one-shot effect: a burst at 0 that plays for `duration` s, particles living `life` s.
    engine::SceneObject& MakeEffect(float duration, float life, bool looping) {
        engine::SceneObject& fx = engine.TemplateScene().CreateObject("Fx");
        auto& ps = fx.AddComponent<engine::ParticleSystem>();
        ps.duration = duration;
        ps.start_lifetime = life;
        ps.looping = looping;
        ps.play_on_awake = true;
        // With no steady emission the burst is the sole source of particles, so they share one
        // birth time.
        ps.rate_over_time = 0.0f;
        ps.bursts.push_back({0.0f, 5});
        fx.AddComponent<CEffectDestroyer>();
        engine::SceneObject& pool_obj = Inactive("Pool");
        auto& p = pool_obj.AddComponent<CObjectPoolingSystem>();
        CSourceObjectInfo info;
        info.Name = "Fx";
        info.SourceObject = &fx;
        // One copy makes the pointer comparison in the test meaningful: getting the same object a
        // second time shows that it was returned.
        info.PoolCount = 1;
        info.Repool = false;
        p.SourceObjectInfo.push_back(info);
        pool_obj.SetActive(true);
        // These tests don't call MakePoolAndTable, so the fixture's pool pointer is set here for
        // Take to use.
        pool = &p;
        return fx;
    }
    engine::SceneObject* Take(engine::SceneObject& tmpl) {
        engine::SceneObject* fx = CEngineUtil::Clone(&tmpl, *pool, true);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_NE(fx, nullptr);
        return fx;
    }
};

TEST_F(EffectDestroyerTest, AnEffectGoesBackToThePoolWhenItsLastParticleDiesNotWhenItStopsEmitting) {
    engine::SceneObject& tmpl = MakeEffect(0.3f, 0.5f, false);
    Frames(1);
    engine::SceneObject* first = nullptr;
    for (int use = 0; use < 2; ++use) {
        engine::SceneObject* fx = Take(tmpl);
        if (use == 0) first = fx;
        EXPECT_EQ(fx, first) << "the one copy came back to the pool";
        auto* ps = fx->GetComponent<engine::ParticleSystem>();
        // Between the two limits: past the 0.3 s of emission, yet the object must still be active.
        // This separates waiting for particles from waiting for emission to stop.
        Seconds(0.5f);
        EXPECT_FALSE(ps->IsPlaying()) << "emission ended at 0.3 s";
        EXPECT_TRUE(fx->GetActiveSelf()) << "its particles still live";
        Seconds(0.4f);
        EXPECT_FALSE(fx->GetActiveSelf()) << "use " << use << ": the burst died at about 0.8 s";
    }
}

TEST_F(EffectDestroyerTest, ALoopingEffectStaysAndOneWithoutParticlesIsNamedAndReturnedAtOnce) {
    engine::SceneObject& looping = MakeEffect(0.3f, 0.2f, true);
    Frames(1);
    engine::SceneObject* fx = Take(looping);
    // Ten times the 0.3 s duration, so an effect that was returned after its first cycle would be
    // caught.
    Seconds(3.0f);
    EXPECT_TRUE(fx->GetActiveSelf()) << "a looping system never dies by itself";

    engine::SceneObject& bare = Inactive("BareFx");
    bare.AddComponent<CEffectDestroyer>();
    // Activation wakes the component, and the error is expected in the captured log straight away,
    // before any frame has run. Switching the object off is checked after one frame.
    bare.SetActive(true);
    EXPECT_TRUE(log.ContainsError("BareFx")) << "the object is named";
    Frames(1);
    EXPECT_FALSE(bare.GetActiveSelf());
}

}  // namespace
