// Navigation through a real engine stepped at a fixed 0.02 s: building the mesh from surfaces and
// obstacles, sampling, paths around obstacles, velocity driving at an edge, disable / enable,
// area masks, a crowd closing on one target, determinism and the errors of a bad build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/nav/NavComponents.h"
#include "engine/nav/NavWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

// Each engine tick in this file uses this step, so frame counts convert at 50 to the second:
// Step(150) is 3 s and the 1500 frames of the crowd run are 30 s. Changing it shifts those
// durations, and with them limits such as the 400 frames an agent gets to walk round a wall.
constexpr float kDt = 0.02f;

struct Box {
    // The height is not used by InsideBox; AddBox and RunCrowd add 1 m to it so that a box 2 m
    // tall stands on the floor.
    Vec3 centre;  ///< footprint centre on the floor
    // Full widths, not half widths: {{0, 0, 0}, 2, 8} covers x from -1 to 1 and z from -4 to 4.
    float sx, sz;
};

bool InsideBox(const Box& b, Vec3 p, float margin = 0) {
    return std::fabs(p.x - b.centre.x) < b.sx * 0.5f + margin && std::fabs(p.z - b.centre.z) < b.sz * 0.5f + margin;
}

/// A floor of `half` metres either way around the origin (top at y = 0), with box obstacles.
class NavFixture : public ::testing::Test {
public:
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    // Points at the scene the Add helpers fill. A test that creates another active scene has to
    // assign it here, or the helpers keep adding to the earlier one.
    Scene* scene = nullptr;

    void SetUp() override { scene = &engine.CreateActiveScene("Arena"); }

    NavSurface& AddFloor(float half, Vec3 at = {}, std::string area = "Walkable", float half_z = -1) {
        SceneObject& o = scene->CreateObject("Floor" + std::to_string(floors_++));
        o.GetTransform().SetPosition(at + Vec3{0, -0.5f, 0});
        auto& s = o.AddComponent<NavSurface>();
        s.size = {2 * half, 1, 2 * (half_z > 0 ? half_z : half)};
        s.area = std::move(area);
        engine.Get<engine::NavWorld>().MarkDirty();
        return s;
    }
    NavObstacle& AddBox(const Box& b) {
        SceneObject& o = scene->CreateObject("Obstacle" + std::to_string(obstacles_++));
        o.GetTransform().SetPosition(b.centre + Vec3{0, 1, 0});
        auto& obs = o.AddComponent<NavObstacle>();
        obs.size = {b.sx, 2, b.sz};
        return obs;
    }
    NavMeshAgent& AddAgent(Vec3 at, std::string name = "Agent") {
        SceneObject& o = scene->CreateObject(std::move(name));
        o.GetTransform().SetPosition(at);
        return o.AddComponent<NavMeshAgent>();
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) engine.Tick(kDt);
    }
    static bool Inside(const Box& b, Vec3 p, float margin = 0) { return InsideBox(b, p, margin); }

private:
    // These keep counting when a test replaces the scene, so names do not start again at 0. The
    // bad-build test relies on this: its 'Floor0' is right only because no earlier case adds a
    // floor.
    int floors_ = 0, obstacles_ = 0;
};

// Distance on the ground plane. Heights are left out because an agent's y may differ a little from
// the floor's; the tests allow 0.15 m.
float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST_F(NavFixture, FloorWithObstaclesBuildsAndSamplesNearestPoints) {
    AddFloor(10);
    const Box wall{{0, 0, 0}, 2, 8};
    AddBox(wall);
    const Status built = engine.Get<engine::NavWorld>().Build();
    ASSERT_TRUE(built) << built.Message();
    EXPECT_GT(engine.Get<engine::NavWorld>().Stats().polygons, 0);

    NavWorld& nav = engine.Get<engine::NavWorld>();
    // On the floor, above it, inside the obstacle (pushed out by the agent radius), off the edge.
    auto open = nav.SamplePosition({5, 0.5f, 5}, 1.0f);
    ASSERT_TRUE(open);
    EXPECT_NEAR(open->position.x, 5, 0.05f);
    EXPECT_NEAR(open->position.y, 0, 0.15f);
    EXPECT_NEAR(open->position.z, 5, 0.05f);
    auto in_wall = nav.SamplePosition({0.3f, 0, 0}, 3.0f);
    ASSERT_TRUE(in_wall);
    EXPECT_FALSE(Inside(wall, in_wall->position, 0.4f)) << in_wall->position.x;
    EXPECT_FALSE(nav.SamplePosition({0.3f, 0, 0}, 0.5f)) << "the nearest point is 1.2 m away";
    EXPECT_FALSE(nav.SamplePosition({30, 0, 0}, 5.0f));
    auto edge = nav.SamplePosition({11, 0, 3}, 2.0f);
    ASSERT_TRUE(edge);
    EXPECT_LE(edge->position.x, 10 - 0.4f);
}

TEST_F(NavFixture, PathGoesRoundTheObstacleAndTheAgentArrives) {
    AddFloor(10);
    const Box wall{{0, 0, 0}, 1, 12};
    AddBox(wall);
    NavMeshAgent& agent = AddAgent({-6, 0, 0});
    agent.SetSpeed(4);
    agent.SetStoppingDistance(0.2f);
    // Nothing calls Build in this test: the first tick builds the mesh that AddFloor marked dirty
    // and puts the agent on it, which SetDestination needs.
    Step(1);
    ASSERT_TRUE(agent.IsOnNavMesh());
    ASSERT_TRUE(agent.SetDestination({6, 0, 0}));
    EXPECT_TRUE(agent.HasPath());
    EXPECT_FALSE(agent.SetDestination({60, 0, 0})) << "nowhere near the mesh";
    EXPECT_TRUE(agent.HasPath()) << "the old destination stands";
    EXPECT_NEAR(agent.GetDestination().x, 6, 0.05f);

    // The first corner is at an end of the wall, not straight through it.
    const Vec3 corner = agent.GetSteeringTarget();
    // The wall ends at z = -6 and z = 6. Either end is a correct way round, hence the absolute
    // value.
    EXPECT_GT(std::fabs(corner.z), 6.0f) << "corner " << corner.x << ", " << corner.z;
    EXPECT_NEAR(corner.x, 0, 1.5f);
    float remaining = agent.GetRemainingDistance();
    // Passing the wall's end at (0, 6) takes two legs of about 8.5 m, roughly 17 m in all. The
    // limit of 14 lies between that and the straight 12 m.
    EXPECT_GT(remaining, 14.0f) << "round the wall, longer than the straight 12 m";

    Vec3 last = agent.GetTransform().GetPosition();
    // 400 frames are 8 s, enough for 32 m at 4 m/s, while the route is about 17 m.
    for (int i = 0; i < 400; ++i) {
        Step(1);
        const Vec3 p = agent.GetTransform().GetPosition();
        ASSERT_FALSE(Inside(wall, p)) << "frame " << i;
        // Progress is compared twice a second, not each frame, so small corrections do not matter.
        // The last 0.5 m is left out because the agent slows and stops there and the distance need
        // not shrink any more.
        if (i % 25 == 24 && Flat(p, {6, 0, 0}) > 0.5f) {
            const float now = agent.GetRemainingDistance();
            EXPECT_LT(now, remaining) << "frame " << i;
            remaining = now;
        }
        last = p;
    }
    EXPECT_LT(Flat(last, {6, 0, 0}), 0.3f);
    EXPECT_LT(agent.GetRemainingDistance(), 0.3f);
    EXPECT_LT(agent.GetVelocity().Length(), 0.05f) << "stopped at the destination";
}

// Only agents on paths of their own hold corners; agents go from paths to the crowd and back,
// and slots of removed agents are taken by new ones: each agent's corners stay its own (round
// the wall, ending at its own destination) and a new agent starts with none.
TEST_F(NavFixture, CornersStayAnAgentsOwnAsItMovesBetweenTheCrowdAndItsOwnPath) {
    AddFloor(14);
    const Box wall{{0, 0, 0}, 12, 1};
    AddBox(wall);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 10; ++i) agents.push_back(&AddAgent({-9.0f + 2.0f * static_cast<float>(i), 0, -8}));
    Step(1);
    const Vec3 shared{0, 0, 8}, left{-8, 0, 8}, right{8, 0, 8};
    auto last_corner = [](NavMeshAgent& a) {
        Vec3 corners[16];
        const int n = a.GetCorners(corners, 16);
        return n > 0 ? corners[n - 1] : Vec3{1e9f, 0, 1e9f};
    };
    auto check_corners = [&](const char* phase) {
        for (size_t i = 0; i < agents.size(); ++i) {
            NavMeshAgent& a = *agents[i];
            Vec3 corners[16];
            const int n = a.GetCorners(corners, 16);
            ASSERT_GE(n, 1) << phase << " agent " << i;
            EXPECT_LT(Flat(corners[n - 1], a.GetDestination()), 0.05f) << phase << " agent " << i;
            const Vec3 p = a.GetTransform().GetPosition(), d = a.GetDestination();
            if (p.z < -1.0f && d.z > 1.0f && std::fabs(p.x) < 5.0f && std::fabs(d.x) < 5.0f) {
                // the wall straight between: the way goes round one of its ends
                EXPECT_GE(n, 2) << phase << " agent " << i;
                EXPECT_GT(std::fabs(corners[0].x), 5.5f) << phase << " agent " << i;
            }
        }
    };
    // one destination: the crowd (corners planned when asked)
    for (int f = 0; f < 5; ++f) {
        for (NavMeshAgent* a : agents) a->SetDestination(shared);
        Step(1);
    }
    EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().field_agents, 10);
    check_corners("crowd");
    // two groups of five, too few for a crowd: everyone on a path of its own
    for (size_t i = 0; i < agents.size(); ++i) agents[i]->SetDestination(i < 5 ? left : right);
    Step(1);
    EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().path_agents, 10);
    check_corners("paths");
    // a removed agent's slot goes to a new one, which has no path and no corners
    agents[3]->GetSceneObject().SetActive(false);
    NavMeshAgent& fresh = AddAgent({-9, 0, 10}, "Fresh");
    Step(1);
    Vec3 none[16];
    EXPECT_FALSE(fresh.HasPath());
    EXPECT_EQ(fresh.GetCorners(none, 16), 0);
    agents[3]->GetSceneObject().SetActive(true);
    for (int f = 0; f < 400; ++f) Step(1);
    for (size_t i = 0; i < agents.size(); ++i)
        if (i != 3) {
            EXPECT_LT(Flat(agents[i]->GetTransform().GetPosition(), i < 5 ? left : right), 1.5f) << i;
        }
    // back to one destination, then paths again: each plans from where it stands
    for (NavMeshAgent* a : agents) a->SetDestination({0, 0, -8});
    Step(2);
    check_corners("crowd again");
    for (size_t i = 0; i < agents.size(); ++i) agents[i]->SetDestination(i % 2 ? left : right);
    Step(1);
    for (size_t i = 0; i < agents.size(); ++i)
        EXPECT_LT(Flat(last_corner(*agents[i]), i % 2 ? left : right), 0.05f) << i;
}

TEST_F(NavFixture, VelocityDrivenAgentSlidesAlongTheEdgeAndStaysOnTheMesh) {
    AddFloor(5);
    NavMeshAgent& saw = AddAgent({0, 0, 0});
    saw.SetAcceleration(64);
    Step(1);
    // Drive diagonally into the +x edge for 3 s: it stops at the edge and slides along +z.
    for (int i = 0; i < 150; ++i) {
        // The velocity has to be given again before each tick, since an agent without a fresh one
        // starts to brake, as the end of this test shows. At 1 m/s along z the 3 s make about 3 m,
        // so the z limit of 4.55 is not reached and the check for more than 2.5 m holds.
        saw.SetVelocity({5, 0, 1});
        Step(1);
        const Vec3 p = saw.GetTransform().GetPosition();
        ASSERT_LE(p.x, 5 - 0.45f) << "frame " << i;
        ASSERT_LE(p.z, 5 - 0.45f) << "frame " << i;
    }
    const Vec3 p = saw.GetTransform().GetPosition();
    EXPECT_GT(p.x, 4.0f);
    EXPECT_GT(p.z, 2.5f) << "the along-edge part of the velocity still moved it";
    EXPECT_NEAR(p.y, 0, 0.15f);

    // Released, it brakes at its acceleration: 5 m/s to 0 at 64 m/s^2 takes under 0.1 s.
    saw.SetVelocity({-5, 0, 0});
    Step(1);
    // The tick right after SetVelocity runs at the full given speed; braking starts with the tick
    // after it.
    EXPECT_NEAR(saw.GetVelocity().x, -5, 0.01f);
    Step(2);
    // Each tick takes off 64 * 0.02 = 1.28 m/s, so two ticks bring -5 to -2.44. Two more would
    // finish the stop, and the ten that follow are ample.
    EXPECT_NEAR(saw.GetVelocity().x, -5 + 64 * 2 * kDt, 0.05f);
    Step(10);
    EXPECT_LT(saw.GetVelocity().Length(), 1e-3f);
}

TEST_F(NavFixture, DisabledAgentStartsWhereItsObjectStandsWhenEnabledAgain) {
    AddFloor(10);
    const Box block{{4, 0, 0}, 2, 2};
    AddBox(block);
    NavMeshAgent& agent = AddAgent({-5, 0, -5});
    Step(1);
    // The agent is disabled while it still has a velocity, so the checks below also cover motion
    // left over from before.
    agent.SetVelocity({2, 0, 0});
    Step(10);
    agent.SetEnabled(false);
    // Read with no tick in between: the slot is given up by the time SetEnabled returns.
    EXPECT_EQ(agent.Slot(), -1);
    // Moved while disabled: into an obstacle, and somewhere in the open.
    agent.GetTransform().SetPosition({4, 0, 0});
    agent.SetEnabled(true);
    Step(1);
    ASSERT_TRUE(agent.IsOnNavMesh());
    Vec3 p = agent.GetTransform().GetPosition();
    // The block covers x from 3 to 5, and the agent was put at its centre. It has to come out past
    // the face, yet stay within 2 m, so it was moved to a nearby edge and not back to where it was
    // disabled.
    EXPECT_FALSE(Inside(block, p, 0.4f)) << p.x << ", " << p.z;
    EXPECT_LT(Flat(p, {4, 0, 0}), 2.0f);

    agent.SetEnabled(false);
    // 3 m above the floor, so that the height has to be corrected while x and z stay as set.
    agent.GetTransform().SetPosition({-2, 3, 7});
    agent.SetEnabled(true);
    Step(1);
    p = agent.GetTransform().GetPosition();
    EXPECT_NEAR(p.x, -2, 0.05f);
    EXPECT_NEAR(p.z, 7, 0.05f);
    EXPECT_NEAR(p.y, 0, 0.15f) << "dropped onto the floor";
    EXPECT_FALSE(agent.HasPath());

    ASSERT_TRUE(agent.Warp({6, 0, 6}));
    EXPECT_NEAR(agent.GetTransform().GetPosition().x, 6, 0.05f);
    // A refused warp leaves the agent where it was, which the next line checks.
    EXPECT_FALSE(agent.Warp({60, 0, 60})) << "nowhere near the mesh";
    EXPECT_NEAR(agent.GetTransform().GetPosition().x, 6, 0.05f);
}

TEST_F(NavFixture, AreaMaskKeepsAnAgentOffABannedArea) {
    // Three strips along x: grass, mud in the middle (z from -2 to 2), grass.
    AddFloor(10, {0, 0, -6}, "Walkable", 4);
    AddFloor(10, {0, 0, 0}, "Mud", 2);
    AddFloor(10, {0, 0, 6}, "Walkable", 4);
    ASSERT_TRUE(engine.Get<engine::NavWorld>().Build()) << engine.Get<engine::NavWorld>().LastBuildStatus().Message();
    NavWorld& nav = engine.Get<engine::NavWorld>();
    const int mud = nav.GetAreaFromName("Mud");
    ASSERT_GE(mud, 3) << "after the built-in areas";
    EXPECT_EQ(nav.GetAreaName(mud), "Mud");
    EXPECT_EQ(nav.GetAreaFromName("Lava"), -1);
    EXPECT_EQ(nav.GetAreaFromName("Walkable"), kNavAreaWalkable);

    auto on_mud = nav.SamplePosition({0, 0, 0}, 0.5f);
    ASSERT_TRUE(on_mud);
    EXPECT_EQ(on_mud->area, mud);
    const int32_t no_mud = kNavAllAreas & ~(1 << mud);
    EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, 0.5f, no_mud)) << "banned areas are not sampled";

    std::vector<Vec3> corners;
    EXPECT_EQ(nav.CalculatePath({0, 0, -6}, {0, 0, 6}, kNavAllAreas, corners), NavPathStatus::Complete);
    EXPECT_EQ(nav.CalculatePath({0, 0, -6}, {0, 0, 6}, no_mud, corners), NavPathStatus::Partial);

    NavMeshAgent& agent = AddAgent({0, 0, -6});
    agent.SetAreaMask(no_mud);
    Step(1);
    ASSERT_TRUE(agent.SetDestination({0, 0, 6}));
    Step(300);
    const Vec3 p = agent.GetTransform().GetPosition();
    EXPECT_LT(p.z, -1.5f) << "it waits at the mud's edge";
    EXPECT_EQ(agent.GetPathStatus(), NavPathStatus::Partial);

    agent.SetAreaMask(kNavAllAreas);
    ASSERT_TRUE(agent.SetDestination({0, 0, 6}));
    Step(300);
    EXPECT_LT(Flat(agent.GetTransform().GetPosition(), {0, 0, 6}), 0.3f);
}

TEST_F(NavFixture, NotWalkableSurfaceCutsAHole) {
    AddFloor(10);
    SceneObject& hole = scene->CreateObject("Pit");
    hole.GetTransform().SetPosition({0, 0.05f, 0});
    auto& s = hole.AddComponent<NavSurface>();
    s.shape = NavSurfaceShape::Plane;
    s.size = {4, 0, 4};
    s.area = "Not Walkable";
    ASSERT_TRUE(engine.Get<engine::NavWorld>().Build());
    EXPECT_FALSE(engine.Get<engine::NavWorld>().SamplePosition({0, 0, 0}, 1.0f));
    EXPECT_TRUE(engine.Get<engine::NavWorld>().SamplePosition({5, 0, 5}, 1.0f));
}

/// The crowd: `n` agents from a ring of starting points chase a target circling the arena's
/// obstacles, then the target stops and they surround it.
struct CrowdRun {
    // In the order the agents were created, so two runs can be compared entry by entry.
    std::vector<Vec3> final_positions;
    // Counts failed checks, not agents: one agent stuck for 6 s can add several.
    int stuck = 0;
    // Summed over each agent, box and frame, so even one frame inside a box shows up.
    int inside_obstacles = 0;
    // Ground distance from the agents to the target's last position.
    float mean_distance = 0;
    int field_rebuilds = 0;
    int field_agents = 0;
    Vec3 target;
};

CrowdRun RunCrowd(int n, uint32_t seed) {
    EngineContext ctx;
    ScopedContext scope{ctx};
    ctx.random.Seed(seed);
    StandardEngine engine{ctx};
    Scene& scene = engine.CreateActiveScene("Crowd");
    SceneObject& floor = scene.CreateObject("Floor");
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<NavSurface>().size = {60, 1, 60};
    const Box boxes[] = {
        {{8, 0, 8}, 3, 3}, {{-8, 0, 8}, 2, 5}, {{8, 0, -8}, 5, 2}, {{-8, 0, -8}, 3, 3}, {{0, 0, 18}, 6, 1}};
    for (const Box& b : boxes) {
        SceneObject& o = scene.CreateObject("Box");
        o.GetTransform().SetPosition(b.centre + Vec3{0, 1, 0});
        o.AddComponent<NavObstacle>().size = {b.sx, 2, b.sz};
    }
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < n; ++i) {
        SceneObject& o = scene.CreateObject("Zombie");
        const float angle = ctx.random.Range(0.0f, 2 * kPi), dist = ctx.random.Range(18.0f, 28.0f);
        o.GetTransform().SetPosition({dist * std::cos(angle), 0, dist * std::sin(angle)});
        auto& a = o.AddComponent<NavMeshAgent>();
        a.SetRadius(0.4f);
        a.SetSpeed(ctx.random.Range(3.0f, 4.0f));
        agents.push_back(&a);
    }
    CrowdRun run;
    std::vector<Vec3> mark(static_cast<size_t>(n));
    std::vector<int> still(static_cast<size_t>(n), 0);
    const int frames = 1500;
    Vec3 target{};
    for (int f = 0; f < frames; ++f) {
        // 20 s circling at 3 m/s on r = 12 m, then 10 s standing still.
        const float t = static_cast<float>(std::min(f, 1000)) * kDt;
        target = {12 * std::cos(t * 0.25f), 0, 12 * std::sin(t * 0.25f)};
        for (NavMeshAgent* a : agents) a->SetDestination(target);
        engine.Tick(kDt);
        if (f % 100 == 0) {
            // Stuck: moved under 0.5 m in the last 2 s, nobody touching it, not at the target.
            for (int i = 0; i < n; ++i) {
                const Vec3 p = agents[static_cast<size_t>(i)]->GetTransform().GetPosition();
                bool touching = false;
                for (int j = 0; j < n && !touching; ++j)
                    touching = j != i && Flat(p, agents[static_cast<size_t>(j)]->GetTransform().GetPosition()) < 1.0f;
                if (f > 0 && Flat(p, mark[static_cast<size_t>(i)]) < 0.5f && !touching && Flat(p, target) > 2.0f)
                    ++run.stuck;
                mark[static_cast<size_t>(i)] = p;
            }
        }
        for (NavMeshAgent* a : agents)
            for (const Box& b : boxes)
                if (InsideBox(b, a->GetTransform().GetPosition())) ++run.inside_obstacles;
    }
    for (NavMeshAgent* a : agents) {
        run.final_positions.push_back(a->GetTransform().GetPosition());
        run.mean_distance += Flat(a->GetTransform().GetPosition(), target) / static_cast<float>(n);
    }
    run.target = target;
    run.field_rebuilds = engine.Get<engine::NavWorld>().Stats().field_rebuilds;
    run.field_agents = engine.Get<engine::NavWorld>().Stats().field_agents;
    return run;
}

TEST_F(NavFixture, ALonerOnAnotherAreaMaskWithAFresherDestinationDoesNotBreakUpTheCrowd) {
    // A companion (another mask) re-aims after the horde every frame: its destination is always
    // the freshest, but it walks alone; the horde still shares one flow field.
    AddFloor(20);
    std::vector<NavMeshAgent*> horde;
    for (int i = 0; i < 20; ++i)
        horde.push_back(&AddAgent({-15.0f + 1.5f * static_cast<float>(i % 10), 0, i < 10 ? -12.0f : 12.0f}));
    NavMeshAgent& loner = AddAgent({15, 0, 0}, "Companion");
    loner.SetAreaMask(1);
    for (int f = 0; f < 50; ++f) {
        for (NavMeshAgent* a : horde) a->SetDestination({0, 0, 0});
        loner.SetDestination({3, 0, -4});
        engine.Tick(kDt);
    }
    EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().field_agents, 20);
    EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().path_agents, 1) << "the companion keeps its own path";
}

TEST(NavCrowd, HundredsChaseOneTargetAndSurroundItWithNobodyStuck) {
    const int n = 300;
    const CrowdRun run = RunCrowd(n, 7);
    EXPECT_EQ(run.stuck, 0);
    EXPECT_EQ(run.inside_obstacles, 0);
    EXPECT_EQ(run.field_agents, n) << "one shared destination: everyone on the flow field";
    EXPECT_GT(run.field_rebuilds, 10) << "the target crossed many cells";
    // The target walks 60 m: the floor is marched again about once a metre, not once a cell.
    EXPECT_LE(run.field_rebuilds, 65);
    // 300 discs of 0.4 m packed round the target fill a disc of about 7.5 m.
    EXPECT_LT(run.mean_distance, 7.0f);
    int close = 0, overlapping = 0;
    for (size_t i = 0; i < run.final_positions.size(); ++i) {
        if (Flat(run.final_positions[i], run.target) < 3.0f) ++close;
        for (size_t j = i + 1; j < run.final_positions.size(); ++j)
            if (Flat(run.final_positions[i], run.final_positions[j]) < 0.4f) ++overlapping;
    }
    EXPECT_GT(close, 20) << "a ring closes round the target";
    EXPECT_LT(overlapping, n / 20) << "separation keeps them apart (overlap over half the radii)";
}

TEST(NavCrowd, SameSeedSameRun) {
    const CrowdRun a = RunCrowd(120, 3), b = RunCrowd(120, 3);
    ASSERT_EQ(a.final_positions.size(), b.final_positions.size());
    for (size_t i = 0; i < a.final_positions.size(); ++i) {
        // Compared exactly, without a tolerance: the simulation has to repeat bit for bit, and a
        // small difference in one frame would grow over the 1500.
        EXPECT_EQ(a.final_positions[i].x, b.final_positions[i].x) << i;
        EXPECT_EQ(a.final_positions[i].z, b.final_positions[i].z) << i;
    }
}

/// A crowd packed far past what fits (wide radii on a small square, all pressing on its centre),
/// so each agent has dozens of candidates in every row of cells: the positions after `frames`.
/// `workers`: the engine's job threads (-1: what SA_WORKERS says); `count` agents. With
/// `loners`, every fifth agent walks a path of its own to a corner for the first half of the
/// frames and then joins the crowd (the crowd's agents are not one run of slots, and the
/// joiners come holding corners).
std::vector<Vec3> RunPackedCrowd(int separation_lanes, int frames, int workers = -1, int count = 1500,
                                 bool loners = false) {
    EngineContext ctx;
    ScopedContext scope{ctx};
    if (workers >= 0) ctx.jobs.SetWorkers(workers);
    ctx.random.Seed(9);
    StandardEngine engine{ctx};
    engine.Get<engine::NavWorld>().SetSeparationLanes(separation_lanes);
    Scene& scene = engine.CreateActiveScene("Packed");
    SceneObject& floor = scene.CreateObject("Floor");
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<NavSurface>().size = {30, 1, 30};
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < count; ++i) {
        SceneObject& o = scene.CreateObject("Zombie");
        // a few exactly on top of each other: the coincident case parts them by index
        const float x = i % 50 == 0 ? 1.0f : ctx.random.Range(-10.0f, 10.0f);
        const float z = i % 50 == 0 ? 1.0f : ctx.random.Range(-10.0f, 10.0f);
        o.GetTransform().SetPosition({x, 0, z});
        auto& a = o.AddComponent<NavMeshAgent>();
        a.SetRadius(ctx.random.Range(0.6f, 1.0f));
        a.SetSpeed(ctx.random.Range(2.5f, 3.5f));
        agents.push_back(&a);
    }
    for (int f = 0; f < frames; ++f) {
        for (size_t i = 0; i < agents.size(); ++i)
            agents[i]->SetDestination(loners && i % 5 == 0 && f < frames / 2 ? Vec3{12, 0, 12} : Vec3{0, 0, 0});
        engine.Tick(kDt);
        if (loners && f == 0) {
            EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().path_agents, (count + 4) / 5);
        }
    }
    std::vector<Vec3> out;
    for (NavMeshAgent* a : agents) out.push_back(a->GetTransform().GetPosition());
    return out;
}

// The separation summed eight or sixteen agents at a time must move everyone exactly as the
// four-wide sum does, bit for bit, in a crowd packed so tight that every run of candidates is long.
TEST(NavCrowd, WideSeparationGivesTheSamePositionsBitForBit) {
    if (NavWorld::SeparationLanesAvailable() == 4) GTEST_SKIP() << "no AVX2 here: only one way to compare";
    const std::vector<Vec3> narrow = RunPackedCrowd(4, 40);
    for (int lanes = 8; lanes <= NavWorld::SeparationLanesAvailable(); lanes *= 2) {
        const std::vector<Vec3> wide = RunPackedCrowd(lanes, 40);
        ASSERT_EQ(narrow.size(), wide.size());
        int differ = 0;
        for (size_t i = 0; i < narrow.size(); ++i) differ += std::memcmp(&narrow[i], &wide[i], sizeof(Vec3)) != 0;
        EXPECT_EQ(differ, 0) << lanes << " at a time";
    }
}

// The crowd's loops cut into the same chunks whatever the worker count: a crowd above the
// threshold where the workers take part moves exactly as on the main thread alone.
TEST(NavCrowd, WorkersGiveTheSamePositionsBitForBit) {
    const std::vector<Vec3> alone = RunPackedCrowd(16, 30, 0, 3000);
    for (int workers : {1, 3}) {
        const std::vector<Vec3> shared = RunPackedCrowd(16, 30, workers, 3000);
        ASSERT_EQ(alone.size(), shared.size());
        int differ = 0;
        for (size_t i = 0; i < alone.size(); ++i) differ += std::memcmp(&alone[i], &shared[i], sizeof(Vec3)) != 0;
        EXPECT_EQ(differ, 0) << workers << " workers";
    }
}

// The same with agents on paths of their own among the crowd's, who join it halfway.
TEST(NavCrowd, WorkersGiveTheSamePositionsBitForBitWithLonersJoiningTheCrowd) {
    const std::vector<Vec3> alone = RunPackedCrowd(16, 30, 0, 3000, true);
    for (int workers : {1, 3}) {
        const std::vector<Vec3> shared = RunPackedCrowd(16, 30, workers, 3000, true);
        ASSERT_EQ(alone.size(), shared.size());
        int differ = 0;
        for (size_t i = 0; i < alone.size(); ++i) differ += std::memcmp(&alone[i], &shared[i], sizeof(Vec3)) != 0;
        EXPECT_EQ(differ, 0) << workers << " workers";
    }
}

/// 24 agents chasing an object that circles: each given its position every frame, or (with
/// `follow`) told once to follow it. Their positions after 200 frames.
std::vector<Vec3> RunChase(bool follow) {
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    Scene& scene = engine.CreateActiveScene("Chase");
    SceneObject& floor = scene.CreateObject("Floor");
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<NavSurface>().size = {40, 1, 40};
    SceneObject& target = scene.CreateObject("Target");
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 24; ++i) {
        SceneObject& o = scene.CreateObject("Agent");
        o.GetTransform().SetPosition({-15.0f + 1.3f * static_cast<float>(i % 12), 0, i < 12 ? -12.0f : 12.0f});
        agents.push_back(&o.AddComponent<NavMeshAgent>());
        if (follow) agents.back()->SetFollowTarget(&target);
    }
    for (int f = 0; f < 200; ++f) {
        const float t = static_cast<float>(f) * kDt;
        target.GetTransform().SetPosition({8 * std::cos(t * 0.4f), 0, 8 * std::sin(t * 0.4f)});
        if (!follow)
            for (NavMeshAgent* a : agents) a->SetDestination(target.GetTransform().GetPosition());
        engine.Tick(kDt);
    }
    EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().field_agents, 24) << "one crowd on the flow field";
    std::vector<Vec3> out;
    for (NavMeshAgent* a : agents) out.push_back(a->GetTransform().GetPosition());
    return out;
}

// A horde following one object (set once) walks exactly as one given that object's position as
// its destination every frame.
TEST(NavCrowd, FollowersWalkAsIfGivenTheTargetEveryFrame) {
    const std::vector<Vec3> called = RunChase(false), following = RunChase(true);
    ASSERT_EQ(called.size(), following.size());
    for (size_t i = 0; i < called.size(); ++i)
        EXPECT_EQ(std::memcmp(&called[i], &following[i], sizeof(Vec3)), 0) << "agent " << i;
}

// Unfollowing, or the followed object's end, leaves the last destination; a follower disabled
// and enabled again follows what it was told meanwhile.
TEST_F(NavFixture, FollowingStopsWhenToldOrWhenTheTargetGoes) {
    AddFloor(20);
    SceneObject& target = scene->CreateObject("Target");
    target.GetTransform().SetPosition({5, 0, 5});
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 3; ++i) {
        agents.push_back(&AddAgent({-10.0f + 2.0f * static_cast<float>(i), 0, -10}));
        agents.back()->SetFollowTarget(&target);
    }
    Step(2);
    for (NavMeshAgent* a : agents) EXPECT_LT(Flat(a->GetDestination(), {5, 0, 5}), 0.01f);
    agents[0]->SetFollowTarget(nullptr);
    EXPECT_EQ(agents[0]->GetFollowTarget(), nullptr);
    target.GetTransform().SetPosition({-5, 0, 5});
    Step(1);
    EXPECT_LT(Flat(agents[0]->GetDestination(), {5, 0, 5}), 0.01f) << "unfollowed: the last destination";
    EXPECT_LT(Flat(agents[1]->GetDestination(), {-5, 0, 5}), 0.01f) << "the others still follow";
    SceneObject& second = scene->CreateObject("Second");
    second.GetTransform().SetPosition({0, 0, 12});
    agents[2]->SetEnabled(false);
    agents[2]->SetFollowTarget(&second);
    agents[2]->SetEnabled(true);
    engine.Destroy(&target);
    Step(2);
    EXPECT_EQ(agents[1]->GetFollowTarget(), nullptr);
    EXPECT_LT(Flat(agents[1]->GetDestination(), {-5, 0, 5}), 0.01f) << "target gone: the last destination";
    EXPECT_LT(Flat(agents[2]->GetDestination(), {0, 0, 12}), 0.01f) << "re-enabled: follows its new target";
    Step(500);
    EXPECT_LT(Flat(agents[2]->GetTransform().GetPosition(), {0, 0, 12}), 0.5f);
}

TEST_F(NavFixture, BadBuildsAreErrorsNamingSceneAndObject) {
    struct Case {
        const char* what;
        void (*make)(NavFixture&);
        const char* message;
    };
    const Case cases[] = {
        {"no floor", [](NavFixture&) {}, "nav-mesh of scene 'Arena': no walkable floor"},
        {"zero size",
         [](NavFixture& f) {
             f.AddFloor(10).size = {0, 1, 20};
         },
         "nav-mesh of scene 'Arena': object 'Floor0': NavSurface size must be > 0"},
        {"obstacle covers everything",
         [](NavFixture& f) {
             f.AddFloor(5);
             f.AddBox({{0, 0, 0}, 12, 12});
         },
         "no walkable area is left"},
        {"cylinder without radius",
         [](NavFixture& f) {
             f.AddFloor(5);
             auto& c = f.AddBox({{0, 0, 0}, 1, 1});
             c.shape = NavObstacleShape::Cylinder;
             c.radius = 0;
         },
         "NavObstacle radius and height must be > 0"},
    };
    for (const Case& c : cases) {
        scene = &engine.CreateActiveScene("Arena");
        c.make(*this);
        engine.Get<engine::NavWorld>().MarkDirty();
        const Status s = engine.Get<engine::NavWorld>().Build();
        ASSERT_FALSE(s) << c.what;
        EXPECT_NE(s.Message().find(c.message), std::string::npos) << c.what << ": " << s.Message();
        EXPECT_FALSE(engine.Get<engine::NavWorld>().HasMesh()) << c.what;
        // Queries and agents on a failed build answer "nowhere" instead of crashing.
        EXPECT_FALSE(engine.Get<engine::NavWorld>().SamplePosition({0, 0, 0}, 5));
        NavMeshAgent& a = AddAgent({0, 0, 0});
        Step(2);
        EXPECT_FALSE(a.IsOnNavMesh()) << c.what;
        EXPECT_FALSE(a.SetDestination({1, 0, 1})) << c.what;
    }
}

TEST_F(NavFixture, ReloadingTheSameArenaReusesTheBuiltMesh) {
    AddFloor(10);
    AddBox({{2, 0, 2}, 2, 2});
    ASSERT_TRUE(engine.Get<engine::NavWorld>().Build());
    const int builds = engine.Get<engine::NavWorld>().Stats().builds;
    scene = &engine.CreateActiveScene("Arena");
    AddFloor(10);
    AddBox({{2, 0, 2}, 2, 2});
    ASSERT_TRUE(engine.Get<engine::NavWorld>().Build());
    EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().builds, builds);
    EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().cache_hits, 1);
    // A moved obstacle is another arena.
    scene = &engine.CreateActiveScene("Arena");
    AddFloor(10);
    AddBox({{-2, 0, 2}, 2, 2});
    ASSERT_TRUE(engine.Get<engine::NavWorld>().Build());
    EXPECT_EQ(engine.Get<engine::NavWorld>().Stats().builds, builds + 1);
    EXPECT_FALSE(engine.Get<engine::NavWorld>().SamplePosition({-2, 0, 2}, 0.5f));
}

TEST(NavContent, ArenaFromAContentFileBuildsWhenTheSceneLoadsAndANoFloorSceneLogsItsError) {
    const std::string dir = ::testing::TempDir() + "nav_content";
    std::filesystem::create_directories(dir + "/scenes");
    std::ofstream(dir + "/build.json") << R"({"scenes": [{"name": "Arena", "file": "scenes/arena.json"},
                                                        {"name": "Bare", "file": "scenes/bare.json"}]})";
    std::ofstream(dir + "/scenes/arena.json") << R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0],
         "components": [{"type": "NavSurface", "fields": {"shape": "Box", "size": [20, 1, 20]}}]},
        {"name": "Pillar", "position": [0, 1, 0],
         "components": [{"type": "NavObstacle", "fields": {"shape": "Cylinder", "radius": 2, "height": 2}}]},
        {"name": "Zombie", "position": [0.5, 0, 0.5],
         "components": [{"type": "NavMeshAgent", "fields": {"speed": 2, "radius": 0.8, "area_mask": -1}}]}
    ]})";
    std::ofstream(dir + "/scenes/bare.json") << R"({"objects": [
        {"name": "Zombie", "components": [{"type": "NavMeshAgent"}]}
    ]})";
    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink log;
    ctx.log.AddSink(&log);
    StandardEngine engine{ctx};
    TypeRegistry registry;
    RegisterNavComponents(registry);
    auto list = LoadBuildList(dir);
    ASSERT_TRUE(list.IsOk()) << list.Message();
    engine.SetBuildList(*list);
    engine.SetSceneLoader(MakeContentSceneLoader(dir, registry));
    const Status loaded = engine.LoadSceneNow(0);
    ASSERT_TRUE(loaded.IsOk()) << loaded.Message();
    engine.Tick(kDt);
    ASSERT_TRUE(engine.Get<engine::NavWorld>().HasMesh());
    auto* agent = engine.Find("Zombie")->GetComponent<NavMeshAgent>();
    ASSERT_TRUE(agent->IsOnNavMesh()) << "placed out of the pillar it was authored in";
    EXPECT_FLOAT_EQ(agent->GetSpeed(), 2.0f);
    EXPECT_GT(Flat(agent->GetTransform().GetPosition(), {0, 0, 0}), 2.0f);

    ASSERT_TRUE(engine.LoadScene("Bare"));
    engine.Tick(kDt);
    engine.Tick(kDt);
    EXPECT_FALSE(engine.Get<engine::NavWorld>().HasMesh());
    EXPECT_TRUE(log.ContainsError("nav-mesh of scene 'Bare': no walkable floor")) << "logged once, naming the scene";
    EXPECT_EQ(log.Count("nav-mesh of scene 'Bare'"), 1);
    EXPECT_FALSE(engine.Find("Zombie")->GetComponent<NavMeshAgent>()->IsOnNavMesh());
    ctx.log.RemoveSink(&log);
}

TEST(NavRegistration, ComponentsAreRegisteredByName) {
    TypeRegistry registry;
    RegisterNavComponents(registry);
    // The same names appear as "type" in content files, so renaming one breaks scenes that use it.
    for (const char* name : {"NavSurface", "NavObstacle", "NavMeshAgent"}) EXPECT_TRUE(registry.Has(name)) << name;
}

}  // namespace
