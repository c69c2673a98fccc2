// NavWorld: the engine's navigation. It builds the walkable mesh of the active scene from its
// NavSurface and NavObstacle components (Recast), answers queries on it (Detour), and moves the
// NavMeshAgents once a frame, after Update, routines and tweens.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Status.h"
#include "engine/math/Math.h"
#include "engine/nav/FlowField.h"
#include "engine/scene/Engine.h"

namespace engine {

class NavMeshAgent;
class NavObstacle;
class NavSurface;

/// An area mask with every area allowed.
inline constexpr int32_t kNavAllAreas = -1;
/// Areas are indices 0..kNavMaxAreas-1; an area mask has bit i set for area i.
inline constexpr int kNavMaxAreas = 16;
/// Built-in area indices; content may name more areas, which take the next free indices.
inline constexpr int kNavAreaWalkable = 0;
inline constexpr int kNavAreaNotWalkable = 1;  ///< a surface in this area is a hole, never walked
inline constexpr int kNavAreaJump = 2;

/// How the mesh is voxelised. Defaults suit a flat arena of up to a few hundred metres.
struct NavBuildSettings {
    float cell_size = 0.2f;       ///< metres, horizontal voxel size, > 0
    float cell_height = 0.1f;     ///< metres, vertical voxel size, > 0
    float agent_height = 2.0f;    ///< metres of clearance an agent needs
    float agent_radius = 0.5f;    ///< metres kept free next to walls and obstacles (mesh erosion)
    float max_climb = 0.4f;       ///< metres, steps up to this count as walkable
    float max_slope_deg = 45.0f;  ///< steeper triangles are not walkable
    float grid_cell = 0.5f;       ///< metres, cell of the crowd's walkable grid and flow field
};

/// A point on the mesh.
struct NavHit {
    Vec3 position;
    float distance = 0;  ///< metres from the sampled point
    int area = 0;        ///< area index of the polygon
};

enum class NavPathStatus { Complete, Partial, Invalid };

/// Build and crowd figures (tests, benchmarks, diagnostics).
struct NavStats {
    int polygons = 0;
    int walkable_cells = 0;
    double last_build_ms = 0;
    int builds = 0;          ///< Recast builds run
    int cache_hits = 0;      ///< loads served from the per-engine cache
    int field_rebuilds = 0;  ///< flow-field marches run
    int field_agents = 0;    ///< agents steered by the flow field in the last step
    int path_agents = 0;     ///< agents following their own Detour path in the last step
};

/// One per engine (`engine.Get<NavWorld>()`). It holds the mesh of the active scene only: one
/// gameplay scene runs at a time, and agents kept across loads walk the new scene's mesh.
class NavWorld final : public IEngineSystem {
public:
    explicit NavWorld(Engine& engine);
    ~NavWorld() override;
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    // --- the mesh ---
    /// Settings of the next build (a change marks the mesh for rebuilding).
    void SetBuildSettings(const NavBuildSettings& settings);
    const NavBuildSettings& BuildSettings() const { return settings_; }
    /// Builds the mesh from the enabled NavSurface / NavObstacle components of the active scene
    /// if they changed since the last build (else returns the last result). The step builds on
    /// its own when needed; call this to get the error at a point of your choosing (a level
    /// start). The message names the scene and, where one is to blame, the object.
    [[nodiscard]] Status Build();
    /// The outcome of the last build (Ok before any).
    const Status& LastBuildStatus() const { return status_; }
    bool HasMesh() const;
    /// Surfaces or obstacles changed: rebuild before the next query or step.
    void MarkDirty() { dirty_ = true; }
    const NavStats& Stats() const { return stats_; }
    const WalkableGrid& Grid() const { return grid_; }

    // --- areas ---
    /// Index of a named area (built-in or named by a surface of the last build), or -1.
    int GetAreaFromName(std::string_view name) const;
    /// Name of an area index, or empty.
    std::string_view GetAreaName(int index) const;

    // --- queries (each builds first if the mesh is stale) ---
    /// The nearest mesh point within `max_distance` metres of `point` (3D), or nothing.
    std::optional<NavHit> SamplePosition(Vec3 point, float max_distance, int32_t area_mask = kNavAllAreas);
    /// The straightened path (corners, start and end included) from `from` to `to`; Partial
    /// when `to` cannot be reached and the path ends at the nearest reachable point.
    NavPathStatus CalculatePath(Vec3 from, Vec3 to, int32_t area_mask, std::vector<Vec3>& corners);

    // --- the crowd's separation ---
    /// How many agents at a time this processor sums the separation: 16 (AVX-512), 8 (AVX2) or
    /// 4. Every width gives the same positions bit for bit; tests compare them.
    static int SeparationLanesAvailable();
    /// At most this many at a time (16 by default: the widest there is); 4 takes the four-wide
    /// loop everywhere (tests, benchmarks).
    void SetSeparationLanes(int lanes) { separation_lanes_ = lanes; }

    // --- the frame ---
    void PostUpdate(float dt) override;
    void OnSceneUnloading(Scene& scene) override;

private:
    friend class NavMeshAgent;
    struct Impl;
    struct Agent;

    // agents (called by NavMeshAgent)
    int AddAgent(NavMeshAgent& owner);
    void RemoveAgent(int slot);
    void FollowTarget(Agent& a, SceneObject* target);  // its entry in the table of followed objects
    void ApplyFollowTargets();  // each followed object's position read once, given to its followers
    Agent& AgentAt(int slot);
    const Agent& AgentAt(int slot) const;
    bool EnsureMesh();
    bool PlaceAgent(Agent& a, Vec3 near);
    bool SetAgentDestination(Agent& a, Vec3 destination);  // false: nowhere near the mesh
    void ResetAgentPath(Agent& a);
    void RefreshAgentPath(Agent& a);  // corners of a crowd agent, on demand
    float AgentRemainingDistance(Agent& a);
    uint64_t CurrentFrame() const;

    // the stages of Build, after the input is gathered
    void GatherNavComponents(std::vector<NavSurface*>& surfaces, std::vector<NavObstacle*>& obstacles) const;
    void AdoptBuiltMesh();  // the grid, names and stats of impl_->built
    void ReplaceAgents();   // every agent placed again on the new mesh

    // the step
    void StepPathAgent(Agent& a, float dt);
    void StepCrowd(float dt);
    // The stages of StepCrowd, in order.
    void ReserveCrowdArrays();
    int GatherCrowd();
    void SortCrowdIntoCells(int n);
    void ComputeSeparation(int n);
    void SteerAndMoveCrowd(int n, float dt);
    void SteerDownField(const Agent& a, float& vx, float& vz, float dt) const;
    void MoveCrowdAgent(Agent& a, float vx, float vz, float push_x, float push_z, float dt);
    void ChooseFieldTarget();
    void WriteTransforms();

    Engine& engine_;
    NavBuildSettings settings_;
    Status status_ = Status::Ok();
    bool dirty_ = true;
    NavStats stats_;
    std::vector<std::string> area_names_;
    WalkableGrid grid_;
    FlowField field_;
    std::unique_ptr<Impl> impl_;
    std::vector<Agent> agents_;
    std::vector<int> free_slots_;
    int separation_lanes_ = 16;
};

}  // namespace engine
