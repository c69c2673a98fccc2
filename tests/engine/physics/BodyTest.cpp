// Rigid bodies stepped by the engine: gravity, kinematic bodies, force modes, the explosion
// falloff, detaching from a parent, joints holding two halves, and repeatable runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

// Steps rigid bodies in ticks of 0.02 s and compares their motion with values worked out by hand.
// Most tests place bodies with Ball, set fields on the components, call Run and read the pose back
// from the transform or the speed from the body. Changes made to a transform, a flag or a force
// between runs show in the ticks that follow, so the order of the set-up lines and the Run calls
// is part of each test. Ray casts serve as a second witness, since they ask the physics world
// where a collider is rather than the transform. The repeatability test builds its own engines
// instead of using the fixture's.
class Bodies : public ::testing::Test {
protected:
    void SetUp() override { engine.CreateActiveScene("test"); }

    // Takes pos in world space even under a parent, since it goes through SetPosition. The scene
    // owns the object; the returned body stays usable only until that object is destroyed.
    Rigidbody& Ball(const std::string& name, Vec3 pos, SceneObject* parent = nullptr) {
        auto& o = engine.ActiveScene().CreateObject(name, parent);
        o.GetTransform().SetPosition(pos);
        o.AddComponent<SphereCollider>().radius = 0.5f;
        return o.AddComponent<Rigidbody>();
    }
    SceneObject& Floor() {
        auto& o = engine.ActiveScene().CreateObject("floor");
        // The box is 1 m thick and centred at -0.5, which puts its top at y = 0; a resting Ball of
        // radius 0.5 then has its centre at 0.5.
        o.GetTransform().SetPosition({0, -0.5f, 0});
        o.AddComponent<BoxCollider>().size = {40, 1, 40};
        return o;
    }
    // Fifty steps make one second.
    void Run(int steps) {
        for (int i = 0; i < steps; ++i) engine.Tick(0.02f);
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
};

TEST_F(Bodies, FallsWithGravityOnlyWhenAskedAndRestsOnTheFloor) {
    Rigidbody& falling = Ball("falling", {0, 20, 0});
    Rigidbody& floating = Ball("floating", {5, 20, 0});
    floating.use_gravity = false;
    Run(50);  // one second
    // semi-implicit Euler: 9.81 * 0.02^2 * 50 * 51 / 2 = 5.0 m
    EXPECT_NEAR(falling.GetTransform().GetPosition().y, 15.0f, 0.05f);
    // 50 steps of 9.81 * 0.02 add up to 9.81 m/s, so the tolerance leaves no room for noticeable
    // drag on a default body.
    EXPECT_NEAR(falling.GetVelocity().y, -9.81f, 0.01f);
    EXPECT_FLOAT_EQ(floating.GetTransform().GetPosition().y, 20.0f);

    Floor();
    falling.GetTransform().SetPosition({0, 2, 0});  // moved by hand: a teleport
    // Drops the speed gained in the first fall, so that the second one starts from rest.
    falling.SetVelocity({});
    // The 1.5 m drop takes about 0.55 s; the rest of the 3 s lets the ball settle.
    Run(150);
    EXPECT_NEAR(falling.GetTransform().GetPosition().y, 0.5f, 0.05f) << "resting on the floor's top";
}

TEST_F(Bodies, KinematicBodyFollowsItsTransformAndBecomesDynamicOnRequest) {
    Rigidbody& body = Ball("piece", {0, 3, 0});
    body.is_kinematic = true;
    Run(10);
    EXPECT_FLOAT_EQ(body.GetTransform().GetPosition().y, 3.0f);
    body.GetTransform().SetPosition({2, 3, 0});
    // One step is enough for the collider to follow a transform moved by hand, which the ray then
    // confirms in the world itself.
    Run(1);
    RaycastHit hit;
    ASSERT_TRUE(engine.Get<engine::PhysicsWorld>().Raycast({2, 10, 0}, Vec3::Down(), hit));
    EXPECT_EQ(&hit.collider->GetSceneObject(), &body.GetSceneObject());
    // The ray comes from above and meets the top of the ball: centre 3 plus radius 0.5.
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
    body.is_kinematic = false;
    // 25 steps from rest fall 9.81 * 0.02^2 * 25 * 26 / 2 = 1.28 m, from 3 to about 1.72, which is
    // below the limit of 2.
    Run(25);
    EXPECT_LT(body.GetTransform().GetPosition().y, 2.0f);
}

// The round trip of a zombie's half: thrown at its death, kinematic again in the pool, thrown
// again at the next death. Each switch keeps the body working as a new one would.
TEST_F(Bodies, ABodySwitchedBetweenKinematicAndDynamicAgainAndAgainBehavesAsNewEachTime) {
    Rigidbody& body = Ball("half", {0, 3, 0});
    for (int round = 0; round < 3; ++round) {
        body.is_kinematic = true;
        // A new x each round, so that the ray below can only hit if the collider moved along with
        // the transform.
        body.GetTransform().SetPosition({static_cast<float>(round), 3, 0});
        Run(10);
        // From the second round on the body comes out of a fall at nearly 5 m/s; none of that
        // speed may move it while it is kinematic.
        EXPECT_NEAR(body.GetTransform().GetPosition().y, 3.0f, 1e-4f) << "round " << round << ": kinematic holds";
        RaycastHit hit;
        ASSERT_TRUE(engine.Get<engine::PhysicsWorld>().Raycast({static_cast<float>(round), 10, 0}, Vec3::Down(), hit))
            << round;
        EXPECT_EQ(&hit.collider->GetSceneObject(), &body.GetSceneObject());
        body.is_kinematic = false;
        Run(25);
        EXPECT_LT(body.GetTransform().GetPosition().y, 2.0f) << "round " << round << ": dynamic falls";
        EXPECT_LT(body.GetVelocity().y, -1.0f) << "round " << round;
    }
}

// Bodies leave the world with their objects (pooling) and others come in: each comes back as
// it is now, nothing of a body that was there before carries over.
TEST_F(Bodies, BodiesThatLeaveAndComeBackWithTheirObjectsStartAfresh) {
    Rigidbody& falling = Ball("falling", {0, 20, 0});
    Rigidbody& held = Ball("held", {5, 20, 0});
    held.is_kinematic = true;
    // Both bodies take part in a few steps first, one dynamic and one kinematic, so that there is
    // earlier state which could carry over.
    Run(5);
    falling.GetSceneObject().SetActive(false);
    held.GetSceneObject().SetActive(false);
    // Comes in while the other two are out. If it took over anything from the dynamic body that
    // left, it would fall during the ten steps.
    Rigidbody& newcomer = Ball("newcomer", {10, 20, 0});
    newcomer.is_kinematic = true;
    Run(10);
    EXPECT_FLOAT_EQ(newcomer.GetTransform().GetPosition().y, 20.0f) << "kinematic, whatever came before";

    // The two flags are swapped while the objects are inactive, so the bodies have to take them up
    // on their return.
    held.is_kinematic = false;  // back from the pool as a dynamic body
    falling.is_kinematic = true;
    held.GetSceneObject().SetActive(true);
    falling.GetSceneObject().SetActive(true);
    // Read after the return and not assumed to be 20, because the body already fell a little in
    // the first five steps.
    const float falling_y = falling.GetTransform().GetPosition().y;
    Run(25);
    // Half a second of falling takes it from 20 to about 18.7.
    EXPECT_LT(held.GetTransform().GetPosition().y, 19.0f) << "dynamic now: it falls";
    EXPECT_FLOAT_EQ(falling.GetTransform().GetPosition().y, falling_y) << "kinematic now: it holds";
    RaycastHit hit;
    ASSERT_TRUE(engine.Get<engine::PhysicsWorld>().Raycast({0, 40, 0}, Vec3::Down(), hit));
    EXPECT_EQ(&hit.collider->GetSceneObject(), &falling.GetSceneObject()) << "its collider is part of it again";
}

struct ForceCase {
    ForceMode mode;
    float expected_dv;  // after one 0.02 s step, for 10 along x on 2 kg
};

TEST_F(Bodies, ForceModesChangeVelocityByMassAndStep) {
    // Force and Impulse are divided by the mass, Force and Acceleration are multiplied by the
    // step. For 10 on 2 kg over 0.02 s this gives 0.1, 0.2, 5 and 10 m/s.
    const ForceCase cases[] = {{ForceMode::Force, 10 * 0.02f / 2},
                               {ForceMode::Acceleration, 10 * 0.02f},
                               {ForceMode::Impulse, 10.0f / 2},
                               {ForceMode::VelocityChange, 10.0f}};
    for (const ForceCase& c : cases) {
        Rigidbody& b = Ball("b", {0, 50, 0});
        b.mass = 2;
        b.use_gravity = false;
        Run(1);
        b.AddForce({10, 0, 0}, c.mode);
        Run(1);
        EXPECT_NEAR(b.GetVelocity().x, c.expected_dv, 1e-4f) << EnumToName(c.mode);
        // A second step without a new call: a force that stayed on would double the first case
        // from 0.1 to 0.2.
        Run(1);
        EXPECT_NEAR(b.GetVelocity().x, c.expected_dv, 1e-4f) << "a force lasts one step: " << EnumToName(c.mode);
        // Each case puts its ball at the same point, so the old one is removed before the next is
        // made and the two can't collide.
        engine.Destroy(&b.GetSceneObject());
        Run(1);
    }
}

TEST_F(Bodies, DragKeepsOneOverOnePlusDragTimesStepOfTheVelocity) {
    Rigidbody& b = Ball("b", {0, 50, 0});
    b.use_gravity = false;
    b.drag = 1.0f;
    b.SetVelocity({10, 0, 0});
    Run(1);
    // Each step divides the speed by 1 + drag * dt, here 1.02, so the first one leaves 9.80 m/s.
    EXPECT_NEAR(b.GetVelocity().x, 10.0f / 1.02f, 1e-3f);
    Run(49);
    // With the step above this makes 50, and 10 / 1.02^50 is about 3.72. The wider tolerance
    // allows for rounding that builds up over the steps.
    EXPECT_NEAR(b.GetVelocity().x, 10.0f / std::pow(1.02f, 50.0f), 1e-2f);
}

TEST_F(Bodies, ExplosionForceFallsOffLinearlyToTheRadius) {
    // 1200 over one step on 1 kg: 24 m/s at the centre, (1 - d / 3) of it at distance d.
    const float distances[] = {0.5f, 1.5f, 2.5f, 3.0f, 3.5f};
    std::vector<Rigidbody*> bodies;
    for (float d : distances) {
        // Each ball gets its own lane along z, at least 5 m from the next, so that they never
        // touch. Its blast goes off in the same lane at x = 0, which makes the push run purely
        // along x.
        Rigidbody& b = Ball("p", {d, 0, 100 + d * 10});
        b.use_gravity = false;
        bodies.push_back(&b);
    }
    Run(1);
    for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->AddExplosionForce(1200, {0, 0, 100 + distances[i] * 10}, 3);
    Run(1);
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The five distances give 20, 12, 4, 0 and 0 m/s. At 3.5 the formula alone would yield -4,
        // a pull towards the blast, hence the clamp.
        float expected = std::max(0.0f, 24.0f * (1 - distances[i] / 3));
        EXPECT_NEAR(bodies[i]->GetVelocity().x, expected, 1e-3f) << "distance " << distances[i];
        EXPECT_NEAR(bodies[i]->GetVelocity().y, 0, 1e-4f);
    }
    // The upwards modifier lifts: the push comes from a point below the centre.
    Rigidbody& lifted = Ball("lifted", {1, 0, -50});
    lifted.use_gravity = false;
    Run(1);
    // A modifier of 1 moves the origin of the push from y = 0 to y = -1. The ball at x = 1 is then
    // one unit across and one up from it, so both speeds are equal.
    lifted.AddExplosionForce(1200, {0, 0, -50}, 3, 1.0f);
    Run(1);
    EXPECT_NEAR(lifted.GetVelocity().x, lifted.GetVelocity().y, 1e-3f) << "45 degrees up";
    EXPECT_GT(lifted.GetVelocity().y, 0);
}

TEST_F(Bodies, DetachedPieceFallsFreeOfItsParent) {
    auto& saw = engine.ActiveScene().CreateObject("saw");
    saw.GetTransform().SetPosition({0, 5, 0});
    Rigidbody& piece = Ball("piece", {1, 5, 0}, &saw);
    piece.is_kinematic = true;
    Run(5);
    saw.GetTransform().SetPosition({0, 6, 0});
    Run(1);
    EXPECT_NEAR(piece.GetTransform().GetPosition().y, 6.0f, 1e-4f) << "kinematic: carried by the parent";
    // Detached first and made dynamic second: the piece is out of the parent's reach before
    // gravity takes over.
    piece.DetachFromParent();
    piece.is_kinematic = false;
    EXPECT_EQ(piece.GetTransform().GetParent(), nullptr);
    EXPECT_NEAR(piece.GetTransform().GetPosition().y, 6.0f, 1e-4f) << "world pose kept";
    // A piece still tied to the saw would be carried 30 m along x, so an x that stays at 1 proves
    // the link is gone.
    saw.GetTransform().SetPosition({30, 6, 0});
    // The 1.28 m fall of half a second ends near y = 4.7.
    Run(25);
    Vec3 p = piece.GetTransform().GetPosition();
    EXPECT_NEAR(p.x, 1.0f, 1e-3f);
    EXPECT_LT(p.y, 5.0f);
}

TEST_F(Bodies, FixedJointHoldsTwoHalvesUntilItBreaks) {
    // Builds two balls whose centres are 1 m apart, so that they just touch, and ties the lower
    // one to the upper. Gravity is off, which leaves the push as the only outside force. The z
    // offset keeps the two pairs 20 m apart.
    auto make = [&](float break_force, float z) {
        Rigidbody& upper = Ball("upper", {0, 10.5f, z});
        Rigidbody& lower = Ball("lower", {0, 9.5f, z});
        upper.use_gravity = lower.use_gravity = false;
        auto& joint = upper.GetSceneObject().AddComponent<FixedJoint>();
        joint.connected_body = &lower;
        joint.break_force = break_force;
        return std::tuple<Rigidbody*, Rigidbody*, FixedJoint*>{&upper, &lower, &joint};
    };
    auto [u1, l1, j1] = make(0, 0);    // unbreakable
    auto [u2, l2, j2] = make(50, 20);  // breaks under a strong push
    Run(2);
    // Only the upper halves are pushed, so any travel of a lower half along z has to come through
    // its joint.
    for (Rigidbody* u : {u1, u2}) u->AddForce({0, 0, 20}, ForceMode::Impulse);
    Run(25);
    float held = Distance(u1->GetTransform().GetPosition(), l1->GetTransform().GetPosition());
    EXPECT_NEAR(held, 1.0f, 0.1f);
    EXPECT_GT(l1->GetTransform().GetPosition().z, 2.0f) << "the lower half was pulled along";
    EXPECT_FALSE(j1->IsBroken());
    EXPECT_TRUE(j2->IsBroken());
    // Well beyond the starting distance of 1 m: once the joint has broken, the pushed half leaves
    // the other behind.
    EXPECT_GT(Distance(u2->GetTransform().GetPosition(), l2->GetTransform().GetPosition()), 3.0f);
}

TEST_F(Bodies, HingeJointLetsTheConnectedBodySwingAboutItsAxis) {
    auto& pivot_obj = engine.ActiveScene().CreateObject("pivot");
    pivot_obj.GetTransform().SetPosition({0, 10, 0});
    auto& pivot = pivot_obj.AddComponent<Rigidbody>();
    // Kinematic, so the pivot stays put and the weight of the bob can't drag it down.
    pivot.is_kinematic = true;
    pivot_obj.AddComponent<SphereCollider>().radius = 0.1f;
    // Starts level with the pivot and 2 m to the side; that distance is the arm the hinge has to
    // keep.
    Rigidbody& bob = Ball("bob", {2, 10, 0});
    auto& hinge = pivot_obj.AddComponent<HingeJoint>();
    hinge.connected_body = &bob;
    // An axis along z leaves the bob free to move in x and y only, which the check on p.z relies
    // on.
    hinge.axis = {0, 0, 1};
    Run(40);
    Vec3 p = bob.GetTransform().GetPosition();
    EXPECT_NEAR(Distance(p, {0, 10, 0}), 2.0f, 0.05f) << "swings on a 2 m arm";
    EXPECT_LT(p.y, 9.5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f) << "in the plane normal to the axis";
}

/// Counts the trigger calls its object receives.
class ZoneCounter : public Component {
    SA_COMPONENT(ZoneCounter)
public:
    int enters = 0, stays = 0, exits = 0;
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider&) override { ++exits; }
};

TEST_F(Bodies, FallingBodyPassesThroughATriggerZoneWithOneEnterAndOneExit) {
    auto& zone = engine.ActiveScene().CreateObject("zone");
    zone.GetTransform().SetPosition({0, 5, 0});
    auto& box = zone.AddComponent<BoxCollider>();
    // The zone reaches from 4.5 to 5.5, so a ball of radius 0.5 overlaps it while its centre is
    // between 6 and 4. At 9 to 11 m/s it moves about 0.2 m per step and spends some ten steps
    // inside, enough for at least one stay call.
    box.size = {4, 1, 4};
    box.is_trigger = true;
    auto& counter = zone.AddComponent<ZoneCounter>();
    Ball("falling", {0, 10, 0});
    Run(100);  // two seconds: falls about 20 m, through the zone at 5 m
    EXPECT_EQ(counter.enters, 1);
    EXPECT_EQ(counter.exits, 1);
    EXPECT_GE(counter.stays, 1);
}

TEST_F(Bodies, TwoRunsGiveTheSamePoses) {
    // Everything is built and torn down within the call, so the second run can't inherit anything
    // from the first.
    auto run = []() {
        EngineContext c;
        ScopedContext s(c);
        StandardEngine e(c);
        e.CreateActiveScene("det");
        auto& floor = e.ActiveScene().CreateObject("floor");
        floor.AddComponent<BoxCollider>().size = {20, 1, 20};
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 30; ++i) {
            auto& o = e.ActiveScene().CreateObject("b");
            const float f = static_cast<float>(i);
            // Five columns along x and three rows along z, each box 1 m above the last; box 7, for
            // example, starts at (0.6, 8, 0.2). The columns are closer together than the 0.8 m
            // boxes are wide, so the boxes land on each other and make many contacts, where a
            // change in the order of solving would show.
            o.GetTransform().SetPosition({0.3f * std::fmod(f, 5.0f), 1.0f + f, 0.2f * std::fmod(f, 3.0f)});
            o.AddComponent<BoxCollider>().size = {0.8f, 0.8f, 0.8f};
            bodies.push_back(&o.AddComponent<Rigidbody>());
        }
        for (int f = 0; f < 200; ++f) e.Tick(0.02f);
        std::vector<float> out;
        for (Rigidbody* b : bodies) {
            Vec3 p = b->GetTransform().GetPosition();
            Quat q = b->GetTransform().GetRotation();
            // Seven numbers per body, position and rotation, so 210 floats for the 30 boxes.
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    };
    std::vector<float> a = run(), b = run();
    // Compared exactly, with no tolerance: the simulation has to repeat its arithmetic, not just
    // come close.
    EXPECT_EQ(a, b);
}

}  // namespace
