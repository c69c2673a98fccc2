// The nav world over Recast (building), Detour (queries, single paths, velocity-driven motion)
// and our own crowd step (a shared flow field and a hash-grid separation pass).
#include "engine/nav/NavWorld.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/nav/Heading.h"
#include "engine/nav/NavComponents.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define SA_NAV_WIDE_SEPARATION 1
#endif

namespace engine {

namespace {

constexpr int kMaxPathPolys = 256;
// Entries past the last agent in the crowd's sorted arrays: the widest loop reads 16 at a time.
constexpr size_t kSortedPad = 15;
constexpr int kMaxCorners = 16;
constexpr int kQueryNodes = 2048;
/// destinations within this many metres of the crowd's target share its flow field
constexpr float kShareRadius = 2.0f;
/// metres the crowd's target walks before its flow field is marched again
constexpr float kFieldSlack = 1.0f;
/// fewer agents than this on one destination follow their own Detour paths
constexpr int kMinCrowd = 8;
/// metres: how far from its object a re-enabled agent may land on the mesh
constexpr float kPlaceReach = 5.0f;
/// seconds between path re-plans of a path agent whose destination keeps its polygon
constexpr float kReplanPeriod = 1.0f;
/// grids larger than this many cells a side are refused (a typo in a size, most likely)
constexpr int kMaxGridSide = 4096;
/// The crowd's loops on the workers: a chunk is a few tens of microseconds of work; below a few
/// thousand agents waking the workers costs more than it saves (bench_arena, two cores).
constexpr ParallelGrain kCrowdGrain{256, 2048};

// Walks up the parents and puts each name in front, so build errors can point at one object among
// many of the same name, for example "Level/Room/Floor".
std::string ObjectPath(const SceneObject& o) {
    std::string path = o.GetName();
    for (const SceneObject* p = o.GetTransform().GetParent(); p; p = p->GetTransform().GetParent())
        path = p->GetName() + "/" + path;
    return path;
}

std::string VecText(Vec3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%g, %g, %g]", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return buf;
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Height is left out on purpose: arrival, sharing a target and steering are decided on the ground
// plane, so a step or slope between two points adds nothing.
float HorizontalDistance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Takes the running hash and returns the new one, so several blocks can be chained into one key.
// The order of the blocks matters to the result.
uint64_t Fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

/// Convex hull (x-z) of a few points, counter-clockwise; writes x, y, z triples for Recast.
int Hull(std::array<Vec3, 8> pts, float y, float* out) {
    // The hull is built as a monotone chain, which needs the points ordered by x and then by z.
    std::sort(pts.begin(), pts.end(), [](Vec3 a, Vec3 b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    // Positive when o, a, b turn counter-clockwise with x to the right and z up; zero when they
    // lie on a line or two of them coincide.
    auto cross = [](Vec3 o, Vec3 a, Vec3 b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); };
    Vec3 hull[16];
    int k = 0;
    // First pass, the lower chain. Popping on zero as well as on negative values removes
    // duplicates and points along an edge, so the eight corners of an unrotated box end as four
    // hull points.
    for (int i = 0; i < 8; ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // Second pass, the upper chain, walking back from the point before the last. The bound t stops
    // it from popping points that belong to the finished lower chain.
    for (int i = 6, t = k + 1; i >= 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The second pass ends on the starting point again, so the repeated last point is dropped.
    // Points that all lie on one line leave fewer than three, which the callers test for.
    --k;
    for (int i = 0; i < k; ++i) {
        out[i * 3 + 0] = hull[i].x;
        out[i * 3 + 1] = y;
        out[i * 3 + 2] = hull[i].z;
    }
    return k;
}

/// One built mesh: Detour's data, the crowd grid rasterised from it and the area names it used.
/// Immutable once built, so a reload of the same geometry takes it from the cache.
struct BuiltMesh {
    // Owned by this struct and freed in its destructor. Copying is deleted because two owners
    // would free the same mesh twice; share it through the shared_ptr instead.
    dtNavMesh* mesh = nullptr;
    WalkableGrid grid;
    std::vector<std::string> area_names;
    int polygons = 0;
    BuiltMesh() = default;
    BuiltMesh(const BuiltMesh&) = delete;
    BuiltMesh& operator=(const BuiltMesh&) = delete;
    ~BuiltMesh() { dtFreeNavMesh(mesh); }
};

struct ObstacleShape {
    // Chooses which fields count: a cylinder uses pos (the centre of its bottom), r and h, and a
    // polygon uses verts, nverts, hmin and hmax.
    bool cylinder;
    float verts[16 * 3];
    int nverts;
    float hmin, hmax;
    float pos[3];
    float r, h;
};

/// Recast's pipeline over the gathered geometry: voxelise, filter, carve the obstacles, erode,
/// partition, polygonise; then Detour's mesh and the crowd's grid.
Result<std::shared_ptr<BuiltMesh>> RunRecast(const NavBuildSettings& s, const std::vector<Vec3>& tris,
                                             const std::vector<unsigned char>& tri_area,
                                             const std::vector<ObstacleShape>& shapes,
                                             const std::vector<std::string>& names) {
    using Built = Result<std::shared_ptr<BuiltMesh>>;
    auto Fail = [](std::string message) { return Built::Error(std::move(message)); };
    // --- Recast: voxelise, filter, carve, erode, partition, polygonise ---
    float bmin[3] = {INFINITY, INFINITY, INFINITY}, bmax[3] = {-INFINITY, -INFINITY, -INFINITY};
    // The bounds come from the floor triangles alone. Obstacles do not widen them, since carving
    // can only take floor away.
    for (const Vec3& v : tris) {
        bmin[0] = std::min(bmin[0], v.x), bmin[1] = std::min(bmin[1], v.y), bmin[2] = std::min(bmin[2], v.z);
        bmax[0] = std::max(bmax[0], v.x), bmax[1] = std::max(bmax[1], v.y), bmax[2] = std::max(bmax[2], v.z);
    }
    // Headroom above the highest floor and one cell below the lowest. Without it a level floor
    // would have a box of zero height to voxelise.
    bmax[1] += s.agent_height;
    bmin[1] -= s.cell_height;
    rcConfig cfg{};
    cfg.cs = s.cell_size;
    cfg.ch = s.cell_height;
    cfg.walkableSlopeAngle = s.max_slope_deg;
    // Metres become whole cells, rounded to the cautious side: clearance and radius up, climb
    // down. With cells 0.2 high and 0.3 wide, a height of 1.9 gives 10, a climb of 0.5 gives 2 and
    // a radius of 0.5 gives 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agent_height / s.cell_height));
    cfg.walkableClimb = static_cast<int>(std::floor(s.max_climb / s.cell_height));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / s.cell_size));
    // Edge length and region areas are counted in cells, while the detail values below are in
    // metres. With 0.25 m cells, 12 m is 48 cells and the smallest region of 64 cells is 4 square
    // metres.
    cfg.maxEdgeLen = static_cast<int>(12.0f / s.cell_size);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = s.cell_size * 6.0f;
    cfg.detailSampleMaxError = s.cell_height;
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Tested before the height field is allocated, because its size grows with width times height.
    // The limit is 16384 cells a side, four times that of the crowd grid.
    if (cfg.width > kMaxGridSide * 4 || cfg.height > kMaxGridSide * 4 || cfg.width <= 0 || cfg.height <= 0)
        return Fail("the floor spans " + VecText({bmax[0] - bmin[0], 0, bmax[2] - bmin[2]}) +
                    " metres, too large for cells of " + std::to_string(s.cell_size) + " m");

    // False switches off the context's log and timers; failures are reported through the return
    // values below instead.
    rcContext ctx(false);
    // Holds the intermediate Recast objects so that each early return below frees them, whichever
    // stage failed.
    struct Owned {
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        ~Owned() {
            rcFreeHeightField(hf);
            rcFreeCompactHeightfield(chf);
            rcFreeContourSet(cset);
            rcFreePolyMesh(pmesh);
            rcFreePolyMeshDetail(dmesh);
        }
    } rc;
    if (!rcCreateHeightfield(&ctx, *rc.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return Fail("Recast could not allocate the height field");
    const int nt = static_cast<int>(tris.size() / 3);
    std::vector<int> idx(tris.size());
    // No vertices are shared between triangles, so the index list is simply 0, 1, 2 and so on,
    // three per triangle.
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    // Must start at zero: rcMarkWalkableTriangles writes only the triangles that are flat enough
    // and leaves the steep ones as they were.
    std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, &tris[0].x, static_cast<int>(tris.size()), idx.data(), nt,
                            areas.data());
    // Puts the authored area in place of Recast's generic walkable mark. A steep triangle keeps 0,
    // "Walkable" (index 0) becomes 1 and area 3 becomes 4.
    for (int t = 0; t < nt; ++t) {
        const unsigned char a = tri_area[static_cast<size_t>(t)];
        // Recast's area 0 is "not walkable": our area i is Recast's i + 1.
        areas[static_cast<size_t>(t)] =
            areas[static_cast<size_t>(t)] && a != kNavAreaNotWalkable ? static_cast<unsigned char>(a + 1) : 0;
    }
    if (!rcRasterizeTriangles(&ctx, &tris[0].x, static_cast<int>(tris.size()), idx.data(), areas.data(), nt, *rc.hf,
                              cfg.walkableClimb))
        return Fail("Recast could not rasterise the floor");
    // The three filters edit the solid height field in place: low bumps become steppable, then
    // ledges and spots with too little headroom are closed. They have to run before the compact
    // field is built from it.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *rc.hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *rc.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *rc.hf);
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *rc.hf, *rc.chf))
        return Fail("Recast could not build the compact height field");
    // Obstacles carve before erosion, so agents keep the radius away from them too.
    for (const ObstacleShape& sh : shapes) {
        if (sh.cylinder) rcMarkCylinderArea(&ctx, sh.pos, sh.r, sh.h, RC_NULL_AREA, *rc.chf);
        else rcMarkConvexPolyArea(&ctx, sh.verts, sh.nverts, sh.hmin, sh.hmax, RC_NULL_AREA, *rc.chf);
    }
    // From here on the mesh marks where an agent's centre may be, not its edge. That is why later
    // queries and steps can treat an agent as a point.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *rc.chf))
        return Fail("Recast could not erode the walkable area");
    // The region pass reads the distance field, so it must come second. The border is 0 because
    // the whole floor is one tile with no neighbours to match.
    if (!rcBuildDistanceField(&ctx, *rc.chf) ||
        !rcBuildRegions(&ctx, *rc.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return Fail("Recast could not partition the walkable area");
    if (!rcBuildContours(&ctx, *rc.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *rc.cset))
        return Fail("Recast could not trace the walkable area's outlines");
    if (!rcBuildPolyMesh(&ctx, *rc.cset, cfg.maxVertsPerPoly, *rc.pmesh))
        return Fail("Recast could not build polygons");
    // Recast succeeds even when nothing is left to walk on, so the empty result is caught here,
    // where the message can name the likely causes.
    if (rc.pmesh->npolys == 0)
        return Fail("no walkable area is left on the surfaces (obstacles or the agent radius of " +
                    std::to_string(s.agent_radius) + " m cover them, or they are too steep)");
    if (!rcBuildPolyMeshDetail(&ctx, *rc.pmesh, *rc.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *rc.dmesh))
        return Fail("Recast could not build the height detail");
    std::vector<unsigned short> flags(static_cast<size_t>(rc.pmesh->npolys));
    // The areas are shifted back to our indices and each polygon gets one flag bit for its area:
    // index 0 gives flag 1, index 2 gives flag 4. SetMask filters on these bits, so bit i of a
    // mask allows area i.
    for (int i = 0; i < rc.pmesh->npolys; ++i) {
        unsigned char& a = rc.pmesh->areas[i];
        a = static_cast<unsigned char>(a - 1);  // back to our area index
        flags[static_cast<size_t>(i)] = static_cast<unsigned short>(1u << a);
    }
    dtNavMeshCreateParams params{};
    params.verts = rc.pmesh->verts;
    params.vertCount = rc.pmesh->nverts;
    params.polys = rc.pmesh->polys;
    params.polyAreas = rc.pmesh->areas;
    params.polyFlags = flags.data();
    params.polyCount = rc.pmesh->npolys;
    params.nvp = rc.pmesh->nvp;
    params.detailMeshes = rc.dmesh->meshes;
    params.detailVerts = rc.dmesh->verts;
    params.detailVertsCount = rc.dmesh->nverts;
    params.detailTris = rc.dmesh->tris;
    params.detailTriCount = rc.dmesh->ntris;
    // These three are in metres, unlike the fields of the same names in cfg, which count cells.
    params.walkableHeight = s.agent_height;
    params.walkableRadius = s.agent_radius;
    params.walkableClimb = s.max_climb;
    rcVcopy(params.bmin, rc.pmesh->bmin);
    rcVcopy(params.bmax, rc.pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int data_size = 0;
    // On success data is a buffer that we own until a mesh takes it over.
    if (!dtCreateNavMeshData(&params, &data, &data_size))
        return Fail("Detour could not pack the mesh (" + std::to_string(rc.pmesh->npolys) + " polygons)");
    auto built = std::make_shared<BuiltMesh>();
    built->mesh = dtAllocNavMesh();
    // DT_TILE_FREE_DATA hands the buffer to the mesh, which frees it with itself. When the
    // hand-over fails the buffer is still ours, hence the dtFree.
    if (!built->mesh || dtStatusFailed(built->mesh->init(data, data_size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return Fail("Detour could not load the mesh");
    }
    built->polygons = rc.pmesh->npolys;
    built->area_names = names;

    // The crowd's grid: every cell whose centre lies on a polygon, with its area and height.
    dtNavMeshQuery* q = dtAllocNavMeshQuery();
    // This temporary query is used for height lookups, which search no path, so a small node pool
    // will do.
    q->init(built->mesh, 64);
    WalkableGrid& g = built->grid;
    g.cell = s.grid_cell;
    // Snapping down to a multiple of the cell size keeps the cell borders at fixed world
    // coordinates wherever the mesh begins. With 0.5 m cells, a minimum of -3.3 gives an origin of
    // -3.5.
    g.origin_x = std::floor(rc.pmesh->bmin[0] / g.cell) * g.cell;
    g.origin_z = std::floor(rc.pmesh->bmin[2] / g.cell) * g.cell;
    // The extra cell keeps a point exactly on the far edge inside the grid. From an origin of -3.5
    // to a maximum of 4.1 there are 15.2 cells of 0.5 m, rounded up to 16, plus 1 gives 17.
    g.width = static_cast<int>(std::ceil((rc.pmesh->bmax[0] - g.origin_x) / g.cell)) + 1;
    g.depth = static_cast<int>(std::ceil((rc.pmesh->bmax[2] - g.origin_z) / g.cell)) + 1;
    if (g.width > kMaxGridSide || g.depth > kMaxGridSide) {
        dtFreeNavMeshQuery(q);
        return Fail("the floor is too large for crowd cells of " + std::to_string(g.cell) + " m");
    }
    // Area 0 stands for a cell without floor; cells on a polygon get the area index plus 1 below.
    g.area.assign(static_cast<size_t>(g.CellCount()), 0);
    g.height.assign(static_cast<size_t>(g.CellCount()), 0.0f);
    const dtNavMesh& nm = *built->mesh;
    // The mesh was initialised from a single data block, so tile 0 holds all of its polygons.
    const dtMeshTile* tile = nm.getTile(0);
    const dtPolyRef base = nm.getPolyRefBase(tile);
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
        const dtPoly& poly = tile->polys[pi];
        float lo_x = INFINITY, lo_z = INFINITY, hi_x = -INFINITY, hi_z = -INFINITY;
        float pv[DT_VERTS_PER_POLYGON * 3];
        for (int k = 0; k < poly.vertCount; ++k) {
            const float* v = &tile->verts[poly.verts[k] * 3];
            dtVcopy(&pv[k * 3], v);
            lo_x = std::min(lo_x, v[0]), hi_x = std::max(hi_x, v[0]);
            lo_z = std::min(lo_z, v[2]), hi_z = std::max(hi_z, v[2]);
        }
        // Range of cells whose centres can lie inside the polygon's bounding box, a little
        // generous on both sides. A left edge at 3.2 cells gives 2.7, so the scan starts at cell
        // 2, and the exact test below rejects its centre at 2.5.
        const int x0 = std::max(0, static_cast<int>((lo_x - g.origin_x) / g.cell - 0.5f));
        const int x1 = std::min(g.width - 1, static_cast<int>((hi_x - g.origin_x) / g.cell));
        const int z0 = std::max(0, static_cast<int>((lo_z - g.origin_z) / g.cell - 0.5f));
        const int z1 = std::min(g.depth - 1, static_cast<int>((hi_z - g.origin_z) / g.cell));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                const int c = z * g.width + x;
                // The grid has a single layer. Where polygons lie above each other in x-z, the one
                // with the lowest index keeps the cell and the others are skipped.
                if (g.area[static_cast<size_t>(c)]) continue;
                float centre[3] = {g.origin_x + (static_cast<float>(x) + 0.5f) * g.cell, 0,
                                   g.origin_z + (static_cast<float>(z) + 0.5f) * g.cell};
                // The test looks at x and z alone, so the centre's y of 0 does no harm.
                if (!dtPointInPolygon(centre, pv, poly.vertCount)) continue;
                // The first vertex's height is the fallback if the detail lookup gives none.
                float h = pv[1];
                q->getPolyHeight(base | static_cast<dtPolyRef>(pi), centre, &h);
                g.area[static_cast<size_t>(c)] = static_cast<uint8_t>(poly.getArea() + 1);
                g.height[static_cast<size_t>(c)] = h;
            }
    }
    dtFreeNavMeshQuery(q);
    return built;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Agent state and the library objects
// ---------------------------------------------------------------------------------------------

struct NavWorld::Agent {
    // What the crowd step reads and writes each frame comes first, in as few cache lines as it
    // fits: thousands of agents are walked in slot order and the path's corners are cold.
    NavMeshAgent* owner = nullptr;  // null: a free slot
    Vec3 pos{}, vel{};
    float yaw_deg = 0;
    float speed = 3.5f, accel = 8.0f, angular = 120.0f, radius = 0.5f, stopping = 0.0f;
    uint32_t mask = 0xffffffffu;
    Vec3 dest{};
    int follow = -1;  // index in Impl::follows, or -1
    bool placed = false;
    bool update_rotation = true;
    bool velocity_set = false;
    bool has_dest = false;
    bool in_field = false;
    bool path_dirty = false;
    bool poly_stale = false;  // poly is stale while in the field
    bool write_pending = false;
    uint64_t dest_seq = 0;
    dtPolyRef dest_poly = 0;
    NavPathStatus status = NavPathStatus::Invalid;
    Vec3 set_velocity{};
    // the path (agents off the field, and corners asked of a crowd agent)
    dtPolyRef poly = 0;  // polygon under pos
    float replan_in = 0;
    int corner_count = 0, corner_index = 0;
    int path = -1;  // its corners in Impl::paths, or -1: a crowd agent walks without any
};

/// The corners of one agent's path, held apart from the agents: thousands of crowd agents walk
/// down the field and need none, so only the agents on paths of their own hold one.
struct NavPathCorners {
    Vec3 from{};         // where the leg to the current corner starts
    uint64_t frame = 0;  // crowd agents: the frame the corners were last computed
    std::array<Vec3, kMaxCorners> at{};
};

struct NavWorld::Impl {
    std::vector<std::pair<uint64_t, std::shared_ptr<BuiltMesh>>> cache;  // most recent last
    std::shared_ptr<BuiltMesh> built;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    dtPolyRef polys[kMaxPathPolys];
    float straight[kMaxCorners * 3];
    unsigned char straight_flags[kMaxCorners];
    dtPolyRef straight_refs[kMaxCorners];
    dtPolyRef visited[16];
    uint64_t dest_seq = 0;
    uint64_t frame = 0;
    // the last destination looked up on the mesh (valid until the mesh changes)
    bool last_dest_valid = false;
    Vec3 last_dest_in{};
    uint32_t last_dest_mask = 0;
    dtPolyRef last_dest_ref = 0;
    float last_dest_out[3] = {};
    // the crowd, in structure-of-arrays form, rebuilt each step (capacity kept)
    std::vector<int> slot;
    std::vector<float> px, pz, vx, vz, r, sx, sz, sr, pushx, pushz;
    std::vector<int> cell_of, order, cell_start;
    int hash_w = 0, hash_d = 0;
    float hash_cell = 1.0f, hash_x = 0, hash_z = 0;
    Vec3 crowd_target{};
    bool crowd_target_set = false;
    // objects agents follow (NavMeshAgent::SetFollowTarget): a handful, reused once unfollowed
    struct Follow {
        Ref<SceneObject> target;
        int users = 0;
        bool live = false;  // the target exists and stands somewhere finite this step
        Vec3 position{};
    };
    std::vector<Follow> follows;
    uint32_t crowd_mask = 0xffffffffu;
    // What each chunk of kCrowdGrain agents found, for the loops over all agents that run on
    // the workers: summed afterwards in chunk order, so the sums do not depend on the workers.
    struct ChunkTally {
        int sharing = 0;          // agents sharing the destination tried
        uint64_t newest_seq = 0;  // the freshest of their destinations
        Vec3 newest{};
        int in_field = 0;  // placed agents in the field
        int offset = 0;    // where the chunk's field agents start in the crowd's arrays
        float max_radius = 0.1f;
        bool drop_paths = false;  // an agent joined the crowd holding corners
    };
    std::vector<ChunkTally> tallies;
    // path corners of the agents that have them (Agent::path), reused once given back
    std::vector<NavPathCorners> paths;
    std::vector<int> free_paths;
    NavPathCorners& PathOf(Agent& a) {
        if (a.path < 0) {
            if (!free_paths.empty()) {
                a.path = free_paths.back();
                free_paths.pop_back();
            } else {
                a.path = static_cast<int>(paths.size());
                paths.emplace_back();
            }
        }
        return paths[static_cast<size_t>(a.path)];
    }
    void DropPath(Agent& a) {
        if (a.path < 0) return;
        free_paths.push_back(a.path);
        a.path = -1;
        a.corner_count = a.corner_index = 0;
    }

    Impl() {
        query = dtAllocNavMeshQuery();
        // agents leaving the crowd for paths of their own come and go: their corners are reused
        paths.reserve(64);
        free_paths.reserve(64);
        tallies.reserve(64);
    }
    ~Impl() { dtFreeNavMeshQuery(query); }
    void SetMask(uint32_t mask) {
        filter.setIncludeFlags(static_cast<unsigned short>(mask & 0xffffu));
        filter.setExcludeFlags(0);
    }
};

NavWorld::NavWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    area_names_ = {"Walkable", "Not Walkable", "Jump"};
    agents_.reserve(64);
}

NavWorld::~NavWorld() {
    // Agents still enabled outlive nothing: their objects go with the scenes the engine tears
    // down before it destroys us; forget them so a late OnDisable finds no slot.
    for (Agent& a : agents_)
        if (a.owner) a.owner->slot_ = -1;
}

void NavWorld::SetBuildSettings(const NavBuildSettings& settings) {
    settings_ = settings;
    dirty_ = true;
}

uint64_t NavWorld::CurrentFrame() const { return impl_->frame; }

bool NavWorld::HasMesh() const { return impl_->built != nullptr; }

int NavWorld::GetAreaFromName(std::string_view name) const {
    // The index found here is the bit number to use in an area mask; an unknown name gives -1,
    // which must not be used as a shift.
    for (size_t i = 0; i < area_names_.size(); ++i)
        if (area_names_[i] == name) return static_cast<int>(i);
    return -1;
}

std::string_view NavWorld::GetAreaName(int index) const {
    if (index < 0 || index >= static_cast<int>(area_names_.size())) return {};
    return area_names_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------

namespace {

/// What Recast is given: the floor's triangles with their area index, the footprints cut out of
/// it (holes and obstacles), and the area names by index.
struct NavInput {
    std::vector<Vec3> tris;
    std::vector<unsigned char> tri_area;  // area index per triangle
    std::vector<ObstacleShape> shapes;
    std::vector<std::string> names = {"Walkable", "Not Walkable", "Jump"};
};

/// Adds each surface's triangles (or, for a "Not Walkable" one, its footprint as a hole).
Status AddSurfaces(const std::vector<NavSurface*>& surfaces, const NavBuildSettings& settings, NavInput& in) {
    for (NavSurface* surf : surfaces) {
        const std::string who = "object '" + ObjectPath(surf->GetSceneObject()) + "': NavSurface";
        if (!Finite(surf->center) || !Finite(surf->size) || !(surf->size.x > 0) || !(surf->size.z > 0) ||
            (surf->shape == NavSurfaceShape::Box && !(surf->size.y > 0)))
            return Status::Error(who + " size must be > 0 (and finite), got " + VecText(surf->size));
        if (!Finite(surf->GetTransform().GetPosition()))
            return Status::Error(who + " stands at a position that is not a number");
        auto it = std::find(in.names.begin(), in.names.end(), surf->area);
        if (surf->area.empty()) return Status::Error(who + " area is empty");
        if (it == in.names.end()) {
            if (static_cast<int>(in.names.size()) >= kNavMaxAreas)
                return Status::Error(who + " area \"" + surf->area + "\" is one more than the " +
                                     std::to_string(kNavMaxAreas) + " areas a mesh can have");
            in.names.push_back(surf->area);
            it = in.names.end() - 1;
        }
        if (it - in.names.begin() == kNavAreaNotWalkable) {
            // Recast keeps the more walkable of two spans that merge, so a hole cannot be
            // rasterised over a floor: it is cut out of the floor like an obstacle's footprint.
            std::vector<Vec3> quad;
            surf->AppendTriangles(quad);
            std::array<Vec3, 8> pts{quad[0], quad[1], quad[2], quad[3], quad[4], quad[5], quad[0], quad[1]};
            float lo = INFINITY, hi = -INFINITY;
            for (const Vec3& q : quad) lo = std::min(lo, q.y), hi = std::max(hi, q.y);
            ObstacleShape cut{};
            cut.nverts = Hull(pts, lo, cut.verts);
            cut.hmin = lo - settings.max_climb;
            cut.hmax = hi + settings.max_climb;
            if (cut.nverts >= 3) in.shapes.push_back(cut);
            continue;
        }
        surf->AppendTriangles(in.tris);
        in.tri_area.resize(in.tris.size() / 3, static_cast<unsigned char>(it - in.names.begin()));
    }
    return Status::Ok();
}

/// The footprint an obstacle cuts: a hull of its box's corners, or its upright cylinder.
Result<ObstacleShape> ObstacleFootprint(const NavObstacle& obs, const NavBuildSettings& settings) {
    using R = Result<ObstacleShape>;
    const std::string who = "object '" + ObjectPath(obs.GetSceneObject()) + "': NavObstacle";
    const Transform& t = obs.GetTransform();
    const Vec3 scale = t.GetLossyScale();
    ObstacleShape shape{};
    if (obs.shape == NavObstacleShape::Box) {
        if (!Finite(obs.size) || !Finite(obs.center) || !(obs.size.x > 0 && obs.size.y > 0 && obs.size.z > 0))
            return R::Error(who + " size must be > 0 (and finite), got " + VecText(obs.size));
        const Mat4 m = t.LocalToWorld();
        std::array<Vec3, 8> corners;
        float lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < 8; ++i) {
            const Vec3 local =
                obs.center + Vec3{(i & 1 ? 0.5f : -0.5f) * obs.size.x, (i & 2 ? 0.5f : -0.5f) * obs.size.y,
                                  (i & 4 ? 0.5f : -0.5f) * obs.size.z};
            corners[static_cast<size_t>(i)] = m.MultiplyPoint3x4(local);
            lo = std::min(lo, corners[static_cast<size_t>(i)].y);
            hi = std::max(hi, corners[static_cast<size_t>(i)].y);
        }
        shape.cylinder = false;
        shape.nverts = Hull(corners, lo, shape.verts);
        shape.hmin = lo - settings.max_climb;
        shape.hmax = hi;
        if (shape.nverts < 3) return R::Error(who + " has no footprint");
    } else {
        const float r = obs.radius * std::fabs(scale.x), h = obs.height * std::fabs(scale.y);
        if (!std::isfinite(r) || !std::isfinite(h) || !(r > 0) || !(h > 0) || !Finite(obs.center))
            return R::Error(who + " radius and height must be > 0, got " + std::to_string(obs.radius) + " and " +
                            std::to_string(obs.height));
        const Vec3 c = t.TransformPoint(obs.center);
        shape.cylinder = true;
        shape.pos[0] = c.x;
        shape.pos[1] = c.y - h * 0.5f - settings.max_climb;
        shape.pos[2] = c.z;
        shape.r = r;
        shape.h = h + settings.max_climb;
    }
    if (!Finite(t.GetPosition())) return R::Error(who + " stands at a position that is not a number");
    return shape;
}

/// The same geometry and settings give the same key (FNV-1a over all of it).
uint64_t GeometryKey(const NavBuildSettings& settings, const NavInput& in) {
    uint64_t key = 1469598103934665603ull;
    key = Fnv(key, &settings, sizeof settings);
    key = Fnv(key, in.tris.data(), in.tris.size() * sizeof(Vec3));
    key = Fnv(key, in.tri_area.data(), in.tri_area.size());
    for (const std::string& n : in.names) key = Fnv(key, n.data(), n.size() + 1);
    for (const ObstacleShape& sh : in.shapes) key = Fnv(key, &sh, sizeof sh);
    return key;
}

}  // namespace

// The build in steps: the scene's surfaces and obstacles as Recast input, the mesh (from the cache
// when the same geometry was built before), then the world switched over to it.
Status NavWorld::Build() {
    if (!dirty_) return status_;
    dirty_ = false;
    const auto started = std::chrono::steady_clock::now();
    const std::string scene = "nav-mesh of scene '" + engine_.ActiveScene().GetName() + "'";
    auto fail = [&](std::string message) {
        impl_->built.reset();
        impl_->last_dest_valid = false;
        grid_ = WalkableGrid{};
        field_.Clear();
        for (Agent& a : agents_) a.placed = false;
        status_ = Status::Error(scene + ": " + message);
        return status_;
    };
    const NavBuildSettings& s = settings_;
    if (!(s.cell_size > 0 && s.cell_height > 0 && s.agent_height > 0 && s.agent_radius >= 0 && s.max_climb >= 0 &&
          s.max_slope_deg > 0 && s.max_slope_deg < 90 && s.grid_cell > 0))
        return fail("build settings out of range (sizes must be > 0, slope in (0, 90) degrees)");

    std::vector<NavSurface*> surfaces;
    std::vector<NavObstacle*> obstacles;
    GatherNavComponents(surfaces, obstacles);
    if (surfaces.empty()) return fail("no walkable floor: no enabled NavSurface in the scene");
    NavInput in;
    if (Status bad = AddSurfaces(surfaces, s, in); !bad) return fail(bad.Message());
    if (in.tris.empty()) return fail("no walkable floor: every NavSurface is \"Not Walkable\"");
    for (NavObstacle* obs : obstacles) {
        Result<ObstacleShape> shape = ObstacleFootprint(*obs, s);
        if (!shape) return fail(shape.Message());
        in.shapes.push_back(*shape);
    }

    // The same geometry and settings give the same mesh: a reload (a level restart) reuses it.
    const uint64_t key = GeometryKey(s, in);
    std::shared_ptr<BuiltMesh> built;
    for (auto& [k, mesh] : impl_->cache)
        if (k == key) built = mesh;
    if (built) {
        ++stats_.cache_hits;
    } else {
        Result<std::shared_ptr<BuiltMesh>> made = RunRecast(s, in.tris, in.tri_area, in.shapes, in.names);
        if (!made) return fail(made.Message());
        built = std::move(made).Value();
        ++stats_.builds;
        impl_->cache.emplace_back(key, built);
        if (impl_->cache.size() > 4) impl_->cache.erase(impl_->cache.begin());
    }
    impl_->built = std::move(built);
    AdoptBuiltMesh();
    stats_.last_build_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    status_ = Status::Ok();
    ReplaceAgents();
    return status_;
}

void NavWorld::GatherNavComponents(std::vector<NavSurface*>& surfaces, std::vector<NavObstacle*>& obstacles) const {
    // The enabled surfaces and obstacles of the active scene, in creation order.
    for (const auto& o : engine_.ActiveScene().Objects()) {
        if (!o->GetActiveInHierarchy() || o->IsDestroyPending()) continue;
        for (const auto& c : o->Components()) {
            if (!c->GetEnabled() || c->IsDestroyPending()) continue;
            if (auto* surf = dynamic_cast<NavSurface*>(c.get())) surfaces.push_back(surf);
            if (auto* obs = dynamic_cast<NavObstacle*>(c.get())) obstacles.push_back(obs);
        }
    }
}

void NavWorld::AdoptBuiltMesh() {
    const BuiltMesh* built = impl_->built.get();
    impl_->last_dest_valid = false;
    impl_->query->init(built->mesh, kQueryNodes);
    grid_ = built->grid;
    area_names_ = built->area_names;
    field_.Clear();
    stats_.polygons = built->polygons;
    stats_.walkable_cells =
        static_cast<int>(std::count_if(grid_.area.begin(), grid_.area.end(), [](uint8_t a) { return a != 0; }));
}

void NavWorld::ReplaceAgents() {
    // Polygon references of the old mesh mean nothing now: everyone lands again where they stand.
    for (Agent& a : agents_) {
        if (!a.owner) continue;
        const Vec3 at = a.placed ? a.pos : a.owner->GetTransform().GetPosition();
        a.placed = false;
        PlaceAgent(a, at);
        if (a.has_dest) {
            const Vec3 dest = a.dest;
            a.has_dest = false;  // the old path's polygons are gone
            if (!SetAgentDestination(a, dest)) ResetAgentPath(a);
        }
    }
}

bool NavWorld::EnsureMesh() {
    if (dirty_) {
        Status s = Build();
        // Build clears dirty_ even when it fails, so the error is logged once per change and not
        // each frame.
        if (!s) engine_.Context().log.Error(s.Message());
    }
    return impl_->built != nullptr;
}

void NavWorld::OnSceneUnloading(Scene& scene) {
    // The mesh is built from the active scene alone, so unloading another scene leaves it as it
    // is.
    if (&scene != &engine_.ActiveScene()) return;
    impl_->built.reset();
    impl_->last_dest_valid = false;
    grid_ = WalkableGrid{};
    field_.Clear();
    impl_->crowd_target_set = false;
    status_ = Status::Ok();
    // The next scene's first agent step or query then builds a mesh of its own. The build cache is
    // left alone, so a reload of the same level can reuse its mesh.
    dirty_ = true;
    for (Agent& a : agents_) a.placed = false;
}

// ---------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------

std::optional<NavHit> NavWorld::SamplePosition(Vec3 point, float max_distance, int32_t area_mask) {
    if (!EnsureMesh() || !Finite(point) || !(max_distance >= 0)) return std::nullopt;
    // The filter is shared, so it still holds the mask of whichever search ran last.
    impl_->SetMask(static_cast<uint32_t>(area_mask));
    const float p[3] = {point.x, point.y, point.z};
    const float ext[3] = {max_distance, max_distance, max_distance};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(impl_->query->findNearestPoly(p, ext, &impl_->filter, &ref, nearest)) || !ref)
        return std::nullopt;
    const Vec3 hit{nearest[0], nearest[1], nearest[2]};
    const float d = Distance(hit, point);
    // The search covers a box, whose corners lie farther out than max_distance. With a distance of
    // 1, a hit at x 0.9 and z 0.9 is inside the box but about 1.27 away, so it is refused.
    if (d > max_distance) return std::nullopt;
    unsigned char area = 0;
    impl_->built->mesh->getPolyArea(ref, &area);
    return NavHit{hit, d, area};
}

NavPathStatus NavWorld::CalculatePath(Vec3 from, Vec3 to, int32_t area_mask, std::vector<Vec3>& corners) {
    corners.clear();
    if (!EnsureMesh() || !Finite(from) || !Finite(to)) return NavPathStatus::Invalid;
    Impl& m = *impl_;
    m.SetMask(static_cast<uint32_t>(area_mask));
    // Both ends are snapped to the mesh within this reach along each axis; if either finds no
    // polygon the path is Invalid and corners stays empty.
    const float ext[3] = {kPlaceReach, kPlaceReach, kPlaceReach};
    float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z}, sa[3], sb[3];
    dtPolyRef ra = 0, rb = 0;
    m.query->findNearestPoly(a, ext, &m.filter, &ra, sa);
    m.query->findNearestPoly(b, ext, &m.filter, &rb, sb);
    if (!ra || !rb) return NavPathStatus::Invalid;
    int n = 0;
    // When the goal cannot be reached, findPath still returns the route that gets nearest to it.
    // Success alone therefore says nothing about arriving; the last polygon does.
    const dtStatus st = m.query->findPath(ra, rb, sa, sb, &m.filter, m.polys, &n, kMaxPathPolys);
    if (dtStatusFailed(st) || n == 0) return NavPathStatus::Invalid;
    float end[3];
    dtVcopy(end, sb);
    // On a partial route the end is pulled back onto the last polygon reached, so the straight
    // path does not aim outside its own corridor.
    if (m.polys[n - 1] != rb) m.query->closestPointOnPoly(m.polys[n - 1], sb, end, nullptr);
    int count = 0;
    m.query->findStraightPath(sa, end, m.polys, n, m.straight, m.straight_flags, m.straight_refs, &count, kMaxCorners);
    for (int i = 0; i < count; ++i)
        corners.push_back({m.straight[i * 3], m.straight[i * 3 + 1], m.straight[i * 3 + 2]});
    return m.polys[n - 1] == rb ? NavPathStatus::Complete : NavPathStatus::Partial;
}

// ---------------------------------------------------------------------------------------------
// Agents
// ---------------------------------------------------------------------------------------------

int NavWorld::AddAgent(NavMeshAgent& owner) {
    int slot;
    if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
    } else {
        slot = static_cast<int>(agents_.size());
        agents_.emplace_back();
    }
    Agent& a = agents_[static_cast<size_t>(slot)];
    a = Agent{};
    a.owner = &owner;
    a.speed = owner.speed_;
    a.accel = owner.acceleration_;
    a.angular = owner.angular_speed_;
    a.radius = owner.radius_;
    a.stopping = owner.stopping_distance_;
    a.mask = static_cast<uint32_t>(owner.area_mask_);
    a.update_rotation = owner.update_rotation_;
    const Transform& t = owner.GetTransform();
    a.pos = t.GetPosition();
    const Vec3 fwd = t.Forward();
    a.yaw_deg = std::atan2(fwd.x, fwd.z) * kRadToDeg;
    // Before the first build (objects still waking) the agent lands in the next step.
    if (!dirty_ && impl_->built) PlaceAgent(a, a.pos);
    if (SceneObject* target = owner.follow_.Get()) FollowTarget(a, target);
    return slot;
}

void NavWorld::RemoveAgent(int slot) {
    Agent& a = AgentAt(slot);
    FollowTarget(a, nullptr);
    impl_->DropPath(a);
    a.owner = nullptr;
    a.placed = false;
    free_slots_.push_back(slot);
}

void NavWorld::FollowTarget(Agent& a, SceneObject* target) {
    std::vector<Impl::Follow>& follows = impl_->follows;
    if (a.follow >= 0) --follows[static_cast<size_t>(a.follow)].users;
    a.follow = -1;
    if (!target) return;
    int free_entry = -1;
    for (size_t i = 0; i < follows.size(); ++i) {
        if (follows[i].users > 0 && follows[i].target == target) {
            a.follow = static_cast<int>(i);
            break;
        }
        if (follows[i].users == 0 && free_entry < 0) free_entry = static_cast<int>(i);
    }
    if (a.follow < 0) {
        if (free_entry < 0) {
            free_entry = static_cast<int>(follows.size());
            follows.emplace_back();
        }
        follows[static_cast<size_t>(free_entry)] = {Ref<SceneObject>(target), 0, false, {}};
        a.follow = free_entry;
    }
    ++follows[static_cast<size_t>(a.follow)].users;
}

void NavWorld::ApplyFollowTargets() {
    Impl& m = *impl_;
    bool any = false;
    for (Impl::Follow& f : m.follows) {
        const SceneObject* o = f.users > 0 ? f.target.Get() : nullptr;
        f.live = o != nullptr;
        if (o) f.position = o->GetTransform().GetPosition();
        f.live = f.live && Finite(f.position);
        any = any || f.live;
    }
    if (!any) return;
    // In slot order; the mesh lookup of the shared point is made once (SetAgentDestination keeps
    // the last one), so each follower costs a few stores.
    for (Agent& a : agents_) {
        if (a.follow < 0 || !a.owner || !a.placed) continue;
        const Impl::Follow& f = m.follows[static_cast<size_t>(a.follow)];
        if (f.live) SetAgentDestination(a, f.position);
    }
}

// at() checks the range, so a slot of -1, which turns into a huge index, throws instead of reading
// outside the array.
NavWorld::Agent& NavWorld::AgentAt(int slot) { return agents_.at(static_cast<size_t>(slot)); }
const NavWorld::Agent& NavWorld::AgentAt(int slot) const { return agents_.at(static_cast<size_t>(slot)); }

// Lands the agent on the nearest polygon its mask allows, at rest. On failure nothing changes and
// the caller decides what follows. The destination and corners are left alone, so callers that
// move an agent must reset or re-plan its path.
bool NavWorld::PlaceAgent(Agent& a, Vec3 near) {
    if (!impl_->built || !Finite(near)) return false;
    Impl& m = *impl_;
    m.SetMask(a.mask);
    const float p[3] = {near.x, near.y, near.z};
    const float ext[3] = {kPlaceReach, kPlaceReach, kPlaceReach};
    dtPolyRef ref = 0;
    float nearest[3];
    m.query->findNearestPoly(p, ext, &m.filter, &ref, nearest);
    if (!ref) return false;
    a.pos = {nearest[0], nearest[1], nearest[2]};
    a.poly = ref;
    a.poly_stale = false;
    a.placed = true;
    a.vel = {};
    // The snapped point usually differs a little from where the object stands, so the Transform
    // has to be written.
    a.write_pending = true;
    return true;
}

bool NavWorld::SetAgentDestination(Agent& a, Vec3 destination) {
    Impl& m = *impl_;
    dtPolyRef ref = 0;
    float nearest[3];
    // A horde gives everyone the same point each frame: look it up on the mesh once.
    if (m.last_dest_valid && destination == m.last_dest_in && a.mask == m.last_dest_mask) {
        ref = m.last_dest_ref;
        dtVcopy(nearest, m.last_dest_out);
    } else {
        m.SetMask(a.mask);
        const float p[3] = {destination.x, destination.y, destination.z};
        const float ext[3] = {kPlaceReach, kPlaceReach, kPlaceReach};
        m.query->findNearestPoly(p, ext, &m.filter, &ref, nearest);
        m.last_dest_valid = true;
        m.last_dest_in = destination;
        m.last_dest_mask = a.mask;
        m.last_dest_ref = ref;
        dtVcopy(m.last_dest_out, nearest);
    }
    if (!ref) return false;  // nowhere near the mesh: the agent keeps what it was doing
    const Vec3 snapped{nearest[0], nearest[1], nearest[2]};
    // A destination that stays on the polygon the path ends on only moves the last corner
    // (a target walking slowly); anything else re-plans at the next step.
    const bool same_end = !a.in_field && a.has_dest && ref == a.dest_poly && a.corner_count > 0;
    a.has_dest = true;
    a.dest = snapped;
    a.dest_poly = ref;
    a.dest_seq = ++m.dest_seq;
    if (same_end) m.PathOf(a).at[static_cast<size_t>(a.corner_count - 1)] = snapped;
    else a.path_dirty = true;
    if (a.status == NavPathStatus::Invalid) a.status = NavPathStatus::Complete;
    return true;
}

void NavWorld::ResetAgentPath(Agent& a) {
    a.has_dest = false;
    impl_->DropPath(a);
    a.corner_count = a.corner_index = 0;
    a.path_dirty = false;
    a.status = NavPathStatus::Invalid;
    a.in_field = false;
}

void NavWorld::RefreshAgentPath(Agent& a) {
    a.path_dirty = false;
    a.replan_in = kReplanPeriod;
    a.corner_count = a.corner_index = 0;
    if (!a.has_dest || !a.placed) return;
    Impl& m = *impl_;
    m.SetMask(a.mask);
    const float pos[3] = {a.pos.x, a.pos.y, a.pos.z};
    if (a.poly_stale || !m.built->mesh->isValidPolyRef(a.poly)) {
        const float ext[3] = {1.0f, 2.0f, 1.0f};
        float nearest[3];
        a.poly = 0;
        m.query->findNearestPoly(pos, ext, &m.filter, &a.poly, nearest);
        a.poly_stale = false;
        if (!a.poly) {
            a.status = NavPathStatus::Invalid;
            return;
        }
    }
    const float dest[3] = {a.dest.x, a.dest.y, a.dest.z};
    int n = 0;
    const dtStatus st = m.query->findPath(a.poly, a.dest_poly, pos, dest, &m.filter, m.polys, &n, kMaxPathPolys);
    if (dtStatusFailed(st) || n == 0) {
        a.status = NavPathStatus::Invalid;
        return;
    }
    float end[3];
    dtVcopy(end, dest);
    const bool complete = m.polys[n - 1] == a.dest_poly;
    if (!complete) m.query->closestPointOnPoly(m.polys[n - 1], dest, end, nullptr);
    int count = 0;
    m.query->findStraightPath(pos, end, m.polys, n, m.straight, m.straight_flags, m.straight_refs, &count, kMaxCorners);
    // The first straight-path point is the agent itself: keep the corners after it.
    NavPathCorners& path = m.PathOf(a);
    for (int i = 1; i < count; ++i)
        path.at[static_cast<size_t>(i - 1)] = {m.straight[i * 3], m.straight[i * 3 + 1], m.straight[i * 3 + 2]};
    a.corner_count = std::max(0, count - 1);
    path.from = a.pos;
    if (a.corner_count == 0) path.at[0] = {end[0], end[1], end[2]}, a.corner_count = 1;
    a.status = complete ? NavPathStatus::Complete : NavPathStatus::Partial;
    path.frame = m.frame;
}

float NavWorld::AgentRemainingDistance(Agent& a) {
    if (!a.has_dest || !a.placed) return 0.0f;
    if (a.in_field) {
        const int c = grid_.CellAt(a.pos.x, a.pos.z);
        const float d = c >= 0 && field_.IsBuilt() ? field_.Distance(c) : FlowField::kUnreachable;
        // Near the end (and off the field) the straight line is the better figure.
        if (d == FlowField::kUnreachable || d < 2.0f * grid_.cell) return HorizontalDistance(a.pos, a.dest);
        return d + HorizontalDistance(field_.Target(), a.dest);
    }
    if (a.path_dirty) RefreshAgentPath(a);
    if (a.corner_count == 0) return 0.0f;
    const auto& corners = impl_->PathOf(a).at;
    float total = Distance(a.pos, corners[static_cast<size_t>(a.corner_index)]);
    for (int i = a.corner_index + 1; i < a.corner_count; ++i)
        total += Distance(corners[static_cast<size_t>(i - 1)], corners[static_cast<size_t>(i)]);
    return total;
}

// ---------------------------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------------------------

void NavWorld::PostUpdate(float dt) {
    ++impl_->frame;
    // A scene without agents needs no mesh: menus and start-up scenes build nothing and report
    // nothing; the first agent (or query) builds it and reports a scene that cannot have one.
    bool any_agent = false;
    for (const Agent& a : agents_)
        if (a.owner) {
            any_agent = true;
            break;
        }
    if (!any_agent) return;
    if (!EnsureMesh()) return;
    for (Agent& a : agents_)
        if (a.owner && !a.placed) PlaceAgent(a, a.owner->GetTransform().GetPosition());
    ApplyFollowTargets();
    if (!(dt > 0.0f)) return;  // paused: nobody moves, set velocities wait for the next step
    ChooseFieldTarget();
    int path_agents = 0;
    for (Agent& a : agents_) {
        if (!a.owner || !a.placed || a.in_field) continue;
        StepPathAgent(a, dt);
        ++path_agents;
    }
    stats_.path_agents = path_agents;
    StepCrowd(dt);
    WriteTransforms();
}

void NavWorld::ChooseFieldTarget() {
    Impl& m = *impl_;
    // The crowd's target follows the freshest destination of the agents that share it; when too
    // few share it, the freshest destination of each area mask is tried, most recent first (a
    // lone companion on a mask of its own that re-aims after the horde every frame must not
    // keep the horde off its field).
    // Chunks of agents on the workers, each tallied apart, then summed in order (destination
    // numbers are unique, so the freshest is the same however the agents are cut).
    const int all = static_cast<int>(agents_.size());
    const size_t chunks = static_cast<size_t>((all + kCrowdGrain.chunk - 1) / kCrowdGrain.chunk);
    if (m.tallies.size() < chunks) m.tallies.resize(chunks);
    auto count_sharing = [&](Vec3 target, uint32_t mask, uint64_t& newest_seq, Vec3& newest) {
        engine_.Context().jobs.ParallelFor(all, kCrowdGrain, [&](int i0, int i1) {
            // Summed in locals, stored once: neighbouring chunks' tallies share cache lines.
            int sharing = 0;
            uint64_t seq = 0;
            Vec3 dest{};
            for (int i = i0; i < i1; ++i) {
                const Agent& a = agents_[static_cast<size_t>(i)];
                if (!a.owner || !a.placed || !a.has_dest || a.mask != mask) continue;
                if (HorizontalDistance(a.dest, target) > kShareRadius) continue;
                ++sharing;
                if (a.dest_seq > seq) seq = a.dest_seq, dest = a.dest;
            }
            Impl::ChunkTally& t = m.tallies[static_cast<size_t>(i0 / kCrowdGrain.chunk)];
            t.sharing = sharing;
            t.newest_seq = seq;
            t.newest = dest;
        });
        int count = 0;
        newest_seq = 0;
        for (size_t c = 0; c < chunks; ++c) {
            const Impl::ChunkTally& t = m.tallies[c];
            count += t.sharing;
            if (t.newest_seq > newest_seq) newest_seq = t.newest_seq, newest = t.newest;
        }
        return count;
    };
    uint64_t seq = 0;
    Vec3 newest{};
    int count = m.crowd_target_set ? count_sharing(m.crowd_target, m.crowd_mask, seq, newest) : 0;
    if (count < kMinCrowd) {
        // The freshest agent of each mask (a handful of masks at most; any beyond are not tried).
        constexpr int kMaxMasks = 8;
        std::array<const Agent*, kMaxMasks> freshest{};
        int masks = 0;
        for (const Agent& a : agents_) {
            if (!a.owner || !a.placed || !a.has_dest) continue;
            int k = 0;
            while (k < masks && freshest[static_cast<size_t>(k)]->mask != a.mask) ++k;
            if (k == masks) {
                if (masks == kMaxMasks) continue;
                freshest[static_cast<size_t>(masks++)] = &a;
            } else if (a.dest_seq > freshest[static_cast<size_t>(k)]->dest_seq) {
                freshest[static_cast<size_t>(k)] = &a;
            }
        }
        // Most recent first (an insertion sort: a handful of entries).
        for (int i = 1; i < masks; ++i)
            for (int j = i;
                 j > 0 && freshest[static_cast<size_t>(j)]->dest_seq > freshest[static_cast<size_t>(j - 1)]->dest_seq;
                 --j)
                std::swap(freshest[static_cast<size_t>(j)], freshest[static_cast<size_t>(j - 1)]);
        for (int k = 0; k < masks && count < kMinCrowd; ++k) {
            const Agent* f = freshest[static_cast<size_t>(k)];
            count = count_sharing(f->dest, f->mask, seq, newest);
            if (count >= kMinCrowd) m.crowd_mask = f->mask;
        }
    }
    const bool active = count >= kMinCrowd;
    if (active) {
        m.crowd_target = newest;
        m.crowd_target_set = true;
        // The march costs the whole floor: it is run again only once the target has walked
        // kFieldSlack from the field's own; until then the far agents' way down hardly differs,
        // and the near ones steer straight at the target (SteerDownField).
        const bool moved = HorizontalDistance(newest, field_.Target()) > kFieldSlack ||
                           grid_.CellAt(newest.x, newest.z) < 0 || field_.TargetCell() < 0;
        if (!field_.IsBuilt() || moved || field_.AreaMask() != m.crowd_mask) {
            field_.Build(grid_, newest, m.crowd_mask);
            ++stats_.field_rebuilds;
        }
    } else {
        m.crowd_target_set = false;
    }
    // Who is in the field, on the workers (each agent writes only itself; each chunk counts its
    // field agents for GatherCrowd).
    engine_.Context().jobs.ParallelFor(all, kCrowdGrain, [&](int i0, int i1) {
        int in_field = 0;
        float max_radius = 0.1f;
        bool drop_paths = false;
        for (int i = i0; i < i1; ++i) {
            Agent& a = agents_[static_cast<size_t>(i)];
            if (!a.owner) continue;
            const bool share = active && a.placed && a.has_dest && a.mask == m.crowd_mask &&
                               HorizontalDistance(a.dest, m.crowd_target) <= kShareRadius;
            if (a.in_field && !share) {
                a.path_dirty = true;  // back on its own: plan a path from where the crowd left it
                a.poly_stale = true;
            }
            drop_paths = drop_paths || (share && !a.in_field && a.path >= 0);
            a.in_field = share;
            if (share) {
                ++in_field;
                max_radius = std::max(max_radius, a.radius);
            }
        }
        Impl::ChunkTally& t = m.tallies[static_cast<size_t>(i0 / kCrowdGrain.chunk)];
        t.in_field = in_field;
        t.max_radius = max_radius;
        t.drop_paths = drop_paths;
    });
    // Agents of the crowd need no corners of their own (those asked of one are planned anew):
    // the few who joined it holding some give them back, here on one thread.
    for (size_t c = 0; c < chunks; ++c) {
        if (!m.tallies[c].drop_paths) continue;
        const size_t end = std::min(agents_.size(), (c + 1) * static_cast<size_t>(kCrowdGrain.chunk));
        for (size_t i = c * static_cast<size_t>(kCrowdGrain.chunk); i < end; ++i)
            if (agents_[i].owner && agents_[i].in_field) m.DropPath(agents_[i]);
    }
}

void NavWorld::StepPathAgent(Agent& a, float dt) {
    Impl& m = *impl_;
    Vec3 v = a.vel;
    v.y = 0;
    if (a.velocity_set) {
        v = {a.set_velocity.x, 0.0f, a.set_velocity.z};
        a.velocity_set = false;
    } else {
        Vec3 desired{};
        if (a.has_dest) {
            a.replan_in -= dt;
            if (a.path_dirty || a.replan_in <= 0.0f || a.poly_stale) RefreshAgentPath(a);
            if (a.corner_count > 0) {
                // Pass corners the agent has reached (the last one is the destination).
                // Passed means reached, or beyond the line through the corner across its leg
                // (momentum carries an agent wide of a corner it turns at).
                NavPathCorners& path = m.PathOf(a);
                while (a.corner_index < a.corner_count - 1) {
                    const Vec3 c = path.at[static_cast<size_t>(a.corner_index)];
                    const Vec3 leg = c - path.from, past = a.pos - c;
                    if (HorizontalDistance(a.pos, c) >= 0.1f && leg.x * past.x + leg.z * past.z <= 0.0f) break;
                    path.from = c;
                    ++a.corner_index;
                }
                const Vec3 corner = path.at[static_cast<size_t>(a.corner_index)];
                const float remaining = AgentRemainingDistance(a);
                const float free_run = std::max(0.0f, remaining - a.stopping);
                const float top = std::min(a.speed, std::sqrt(2.0f * a.accel * free_run));
                Vec3 dir{corner.x - a.pos.x, 0.0f, corner.z - a.pos.z};
                const float len = dir.Length();
                if (len > 1e-4f && free_run > 1e-3f) desired = dir / len * std::min(top, len / dt);
            }
        }
        v = MoveTowards(v, desired, a.accel * dt);
    }
    if (v.SqrLength() < 1e-12f) {
        a.vel = {};
        return;
    }
    m.SetMask(a.mask);
    if (a.poly_stale || !m.built->mesh->isValidPolyRef(a.poly)) {
        const float p[3] = {a.pos.x, a.pos.y, a.pos.z};
        const float ext[3] = {1.0f, 2.0f, 1.0f};
        float nearest[3];
        a.poly = 0;
        m.query->findNearestPoly(p, ext, &m.filter, &a.poly, nearest);
        a.poly_stale = false;
        if (!a.poly) return;
    }
    const float start[3] = {a.pos.x, a.pos.y, a.pos.z};
    const float end[3] = {a.pos.x + v.x * dt, a.pos.y, a.pos.z + v.z * dt};
    float result[3];
    int visited = 0;
    if (dtStatusFailed(m.query->moveAlongSurface(a.poly, start, end, &m.filter, result, m.visited, &visited, 16)) ||
        visited == 0)
        return;
    a.poly = m.visited[visited - 1];
    float h = result[1];
    if (dtStatusSucceed(m.query->getPolyHeight(a.poly, result, &h))) result[1] = h;
    const Vec3 moved{result[0], result[1], result[2]};
    a.vel = Vec3{moved.x - a.pos.x, 0.0f, moved.z - a.pos.z} / dt;
    a.pos = moved;
    a.write_pending = true;
    if (a.update_rotation && a.vel.SqrLength() > 0.01f) {
        const float want = HeadingDeg(a.vel.x, a.vel.z);
        float diff = WrapDeg180(want - a.yaw_deg);
        const float step = a.angular * dt;
        a.yaw_deg += std::clamp(diff, -step, step);
    }
}

// One crowd step, in stages: the agents in the field into flat arrays, those arrays sorted into
// a hash grid, the separation pushes from the grid, then each agent steered and moved.
void NavWorld::StepCrowd(float dt) {
    ReserveCrowdArrays();
    const int n = GatherCrowd();
    if (n == 0) return;
    SortCrowdIntoCells(n);
    ComputeSeparation(n);
    SteerAndMoveCrowd(n, dt);
}

void NavWorld::ReserveCrowdArrays() {
    Impl& m = *impl_;
    // Sized for every agent there is, not for those in the field now: agents walk into the field
    // one by one, and growing with them would reallocate now and then during steady play.
    // Grown by half again at least, as the pools grow wave by wave.
    if (m.px.capacity() < agents_.size()) {
        const size_t all = std::max(agents_.size(), m.px.capacity() * 3 / 2);
        for (auto* v : {&m.px, &m.pz, &m.vx, &m.vz, &m.r, &m.pushx, &m.pushz}) v->reserve(all);
        for (auto* v : {&m.sx, &m.sz, &m.sr}) v->reserve(all + kSortedPad);
        m.cell_of.reserve(all);
        m.order.reserve(all);
        m.slot.reserve(all);
    }
}

/// Copies the placed agents in the field into the flat arrays, in slot order; returns how many
/// there are. ChooseFieldTarget counted them chunk by chunk: each chunk copies its own on the
/// workers, from where the chunks before it end.
int NavWorld::GatherCrowd() {
    Impl& m = *impl_;
    const int all = static_cast<int>(agents_.size());
    const size_t chunks = static_cast<size_t>((all + kCrowdGrain.chunk - 1) / kCrowdGrain.chunk);
    assert(m.tallies.size() >= chunks && "ChooseFieldTarget tallies the field before the crowd steps");
    int n = 0;
    float max_radius = 0.1f;
    for (size_t c = 0; c < chunks; ++c) {
        m.tallies[c].offset = n;
        n += m.tallies[c].in_field;
        max_radius = std::max(max_radius, m.tallies[c].max_radius);
    }
    stats_.field_agents = n;
    if (n == 0) return 0;
    const size_t un = static_cast<size_t>(n);
    m.slot.resize(un);
    for (auto* v : {&m.px, &m.pz, &m.vx, &m.vz, &m.r, &m.pushx, &m.pushz}) v->resize(un);
    // Sorted copies are padded so the 4-, 8- or 16-wide loop may read past a range's end (masked).
    for (auto* v : {&m.sx, &m.sz, &m.sr}) v->resize(un + kSortedPad);
    m.cell_of.resize(un);
    m.order.resize(un);
    engine_.Context().jobs.ParallelFor(all, kCrowdGrain, [&](int i0, int i1) {
        size_t k = static_cast<size_t>(m.tallies[static_cast<size_t>(i0 / kCrowdGrain.chunk)].offset);
        for (int i = i0; i < i1; ++i) {
            const Agent& a = agents_[static_cast<size_t>(i)];
            if (!a.owner || !a.in_field) continue;
            m.slot[k] = i;
            m.px[k] = a.pos.x;
            m.pz[k] = a.pos.z;
            m.vx[k] = a.vel.x;
            m.vz[k] = a.vel.z;
            m.r[k] = a.radius;
            ++k;
        }
    });
    // Hash cells two radii wide: neighbours that can touch lie in the 3 x 3 cells around.
    m.hash_cell = 2.0f * max_radius;
    return n;
}

void NavWorld::SortCrowdIntoCells(int n) {
    Impl& m = *impl_;
    const size_t un = static_cast<size_t>(n);
    // Counting sort into a hash grid of cells two radii wide: neighbours that can touch lie in
    // the 3 x 3 cells around, and each row of three cells is one contiguous run.
    m.hash_x = grid_.origin_x;
    m.hash_z = grid_.origin_z;
    m.hash_w = std::max(1, static_cast<int>(std::ceil(static_cast<float>(grid_.width) * grid_.cell / m.hash_cell)) + 1);
    m.hash_d = std::max(1, static_cast<int>(std::ceil(static_cast<float>(grid_.depth) * grid_.cell / m.hash_cell)) + 1);
    const int cells = m.hash_w * m.hash_d;
    m.cell_start.assign(static_cast<size_t>(cells) + 1, 0);
    const float inv = 1.0f / m.hash_cell;
    // Each agent's cell on the workers; the counts, the sums and the scatter on one thread.
    engine_.Context().jobs.ParallelFor(n, kCrowdGrain, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            const size_t ui = static_cast<size_t>(i);
            const float fx = std::clamp((m.px[ui] - m.hash_x) * inv, 0.0f, static_cast<float>(m.hash_w - 1));
            const float fz = std::clamp((m.pz[ui] - m.hash_z) * inv, 0.0f, static_cast<float>(m.hash_d - 1));
            const int cx = static_cast<int>(fx), cz = static_cast<int>(fz);
            m.cell_of[ui] = cz * m.hash_w + cx;
        }
    });
    for (int i = 0; i < n; ++i) ++m.cell_start[static_cast<size_t>(m.cell_of[static_cast<size_t>(i)]) + 1];
    for (int c = 0; c < cells; ++c) m.cell_start[static_cast<size_t>(c) + 1] += m.cell_start[static_cast<size_t>(c)];
    // order[k] = the agent at sorted position k; cell_start is shifted back after the scatter.
    for (int i = 0; i < n; ++i) {
        const int k = m.cell_start[static_cast<size_t>(m.cell_of[static_cast<size_t>(i)])]++;
        m.order[static_cast<size_t>(k)] = i;
    }
    for (int c = cells; c > 0; --c) m.cell_start[static_cast<size_t>(c)] = m.cell_start[static_cast<size_t>(c) - 1];
    m.cell_start[0] = 0;
    engine_.Context().jobs.ParallelFor(n, kCrowdGrain, [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
            const size_t i = static_cast<size_t>(m.order[static_cast<size_t>(k)]);
            m.sx[static_cast<size_t>(k)] = m.px[i];
            m.sz[static_cast<size_t>(k)] = m.pz[i];
            m.sr[static_cast<size_t>(k)] = m.r[i];
        }
    });
    for (size_t k = un; k < un + kSortedPad; ++k) m.sx[k] = m.sz[k] = 1e9f, m.sr[k] = 0.0f;
}

namespace {

/// Adds to (push_x, push_z) the separation of the agent at sorted position k (at xi, zi with
/// radius ri) from the candidates [begin, end) of the sorted arrays, which are padded by 15 past
/// the last agent. Branch-free: whole runs are read and the agent itself and the far ones are
/// masked out; coincident pairs part along x by index order.
void AddRunPush(const float* sx, const float* sz, const float* sr, int k, int begin, int end, float xi, float zi,
                float ri, float& push_x, float& push_z) {
#if defined(__SSE2__)
    const __m128 vxi = _mm_set1_ps(xi), vzi = _mm_set1_ps(zi), vri = _mm_set1_ps(ri);
    const __m128 eps = _mm_set1_ps(1e-8f), half = _mm_set1_ps(0.5f);
    const __m128i vk = _mm_set1_epi32(k), vend = _mm_set1_epi32(end);
    __m128 accx = _mm_setzero_ps(), accz = _mm_setzero_ps();
    for (int j = begin; j < end; j += 4) {
        const __m128i vj = _mm_add_epi32(_mm_set1_epi32(j), _mm_set_epi32(3, 2, 1, 0));
        const __m128 dx = _mm_sub_ps(vxi, _mm_loadu_ps(&sx[j]));
        const __m128 dz = _mm_sub_ps(vzi, _mm_loadu_ps(&sz[j]));
        const __m128 rs = _mm_add_ps(vri, _mm_loadu_ps(&sr[j]));
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
        const __m128 d = _mm_sqrt_ps(_mm_max_ps(d2, eps));
        const __m128 live =
            _mm_and_ps(_mm_castsi128_ps(_mm_andnot_si128(_mm_cmpeq_epi32(vj, vk), _mm_cmplt_epi32(vj, vend))),
                       _mm_cmplt_ps(d2, _mm_mul_ps(rs, rs)));
        // weight = half the overlap over the distance; coincident pairs (d2 ~ 0) part
        // along x by index order.
        const __m128 w = _mm_and_ps(live, _mm_div_ps(_mm_mul_ps(half, _mm_sub_ps(rs, d)), d));
        const __m128 coincident = _mm_and_ps(live, _mm_cmple_ps(d2, eps));
        const __m128 side = _mm_castsi128_ps(_mm_cmplt_epi32(vk, vj));  // k before j: go -x
        const __m128 nudge = _mm_and_ps(coincident, _mm_mul_ps(half, rs));
        accx = _mm_add_ps(accx, _mm_mul_ps(dx, w));
        accx = _mm_sub_ps(accx, _mm_and_ps(side, nudge));
        accx = _mm_add_ps(accx, _mm_andnot_ps(side, nudge));
        accz = _mm_add_ps(accz, _mm_mul_ps(dz, w));
    }
    alignas(16) float lane_x[4], lane_z[4];
    _mm_store_ps(lane_x, accx);
    _mm_store_ps(lane_z, accz);
    push_x += (lane_x[0] + lane_x[1]) + (lane_x[2] + lane_x[3]);
    push_z += (lane_z[0] + lane_z[1]) + (lane_z[2] + lane_z[3]);
#else
    for (int j = begin; j < end; ++j) {
        const float dx = xi - sx[j], dz = zi - sz[j];
        const float rs = ri + sr[j];
        const float d2 = dx * dx + dz * dz;
        if (j == k || d2 >= rs * rs) continue;
        const float d = std::sqrt(std::max(d2, 1e-8f));
        const float w = 0.5f * (rs - d) / d;
        push_x += dx * w + (d2 <= 1e-8f ? (k < j ? -0.5f : 0.5f) * rs : 0.0f);
        push_z += dz * w;
    }
#endif
}

#if defined(SA_NAV_WIDE_SEPARATION)
/// AddRunPush eight candidates at a time where the processor has AVX2 (checked at run time).
/// The same sums bit for bit: each half of eight is added to the four lanes in the order the
/// four-wide loop adds its blocks, with the same operations (no fused multiply-add: an optimised
/// build would fuse them where the target has it, and only an optimised build shows it, through
/// the arena benchmark's fingerprint).
__attribute__((target("avx2"), optimize("fp-contract=off"))) void AddRunPushWide(const float* sx, const float* sz,
                                                                                 const float* sr, int k, int begin,
                                                                                 int end, float xi, float zi, float ri,
                                                                                 float& push_x, float& push_z) {
    const __m256 vxi = _mm256_set1_ps(xi), vzi = _mm256_set1_ps(zi), vri = _mm256_set1_ps(ri);
    const __m256 eps = _mm256_set1_ps(1e-8f), half = _mm256_set1_ps(0.5f);
    const __m256i vk = _mm256_set1_epi32(k), vend = _mm256_set1_epi32(end);
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    __m128 accx = _mm_setzero_ps(), accz = _mm_setzero_ps();
    int j = begin;
    for (; j < end; j += 8) {
        const __m256i vj = _mm256_add_epi32(_mm256_set1_epi32(j), lanes);
        const __m256 dx = _mm256_sub_ps(vxi, _mm256_loadu_ps(&sx[j]));
        const __m256 dz = _mm256_sub_ps(vzi, _mm256_loadu_ps(&sz[j]));
        const __m256 rs = _mm256_add_ps(vri, _mm256_loadu_ps(&sr[j]));
        const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dz, dz));
        const __m256 d = _mm256_sqrt_ps(_mm256_max_ps(d2, eps));
        const __m256 live = _mm256_and_ps(
            _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpeq_epi32(vj, vk), _mm256_cmpgt_epi32(vend, vj))),
            _mm256_cmp_ps(d2, _mm256_mul_ps(rs, rs), _CMP_LT_OS));
        const __m256 w = _mm256_and_ps(live, _mm256_div_ps(_mm256_mul_ps(half, _mm256_sub_ps(rs, d)), d));
        const __m256 coincident = _mm256_and_ps(live, _mm256_cmp_ps(d2, eps, _CMP_LE_OS));
        const __m256 side = _mm256_castsi256_ps(_mm256_cmpgt_epi32(vj, vk));  // k before j: go -x
        const __m256 nudge = _mm256_and_ps(coincident, _mm256_mul_ps(half, rs));
        const __m256 tx = _mm256_mul_ps(dx, w), tz = _mm256_mul_ps(dz, w);
        const __m256 minus = _mm256_and_ps(side, nudge), plus = _mm256_andnot_ps(side, nudge);
        accx = _mm_add_ps(_mm_sub_ps(_mm_add_ps(accx, _mm256_castps256_ps128(tx)), _mm256_castps256_ps128(minus)),
                          _mm256_castps256_ps128(plus));
        accz = _mm_add_ps(accz, _mm256_castps256_ps128(tz));
        if (j + 4 >= end) break;  // the four-wide loop would have stopped after the first half
        accx = _mm_add_ps(_mm_sub_ps(_mm_add_ps(accx, _mm256_extractf128_ps(tx, 1)), _mm256_extractf128_ps(minus, 1)),
                          _mm256_extractf128_ps(plus, 1));
        accz = _mm_add_ps(accz, _mm256_extractf128_ps(tz, 1));
    }
    alignas(16) float lane_x[4], lane_z[4];
    _mm_store_ps(lane_x, accx);
    _mm_store_ps(lane_z, accz);
    push_x += (lane_x[0] + lane_x[1]) + (lane_x[2] + lane_x[3]);
    push_z += (lane_z[0] + lane_z[1]) + (lane_z[2] + lane_z[3]);
}

/// Sixteen at a time where the processor has AVX-512: each quarter added to the four lanes in
/// the four-wide loop's order, as above.
// GCC 12's own AVX-512 headers start results from an "undefined" vector it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// AVX-512 brings fused multiply-add, which would round differently: products and sums stay apart.
__attribute__((target("avx512f"), optimize("fp-contract=off"))) void AddRunPushWidest(const float* sx, const float* sz,
                                                                                      const float* sr, int k, int begin,
                                                                                      int end, float xi, float zi,
                                                                                      float ri, float& push_x,
                                                                                      float& push_z) {
    const __m512 vxi = _mm512_set1_ps(xi), vzi = _mm512_set1_ps(zi), vri = _mm512_set1_ps(ri);
    const __m512 eps = _mm512_set1_ps(1e-8f), half = _mm512_set1_ps(0.5f);
    const __m512i vk = _mm512_set1_epi32(k), vend = _mm512_set1_epi32(end);
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m128 accx = _mm_setzero_ps(), accz = _mm_setzero_ps();
    alignas(64) float tx[16], tz[16], minus[16], plus[16];
    for (int j = begin; j < end; j += 16) {
        const __m512i vj = _mm512_add_epi32(_mm512_set1_epi32(j), lanes);
        const __m512 dx = _mm512_sub_ps(vxi, _mm512_loadu_ps(&sx[j]));
        const __m512 dz = _mm512_sub_ps(vzi, _mm512_loadu_ps(&sz[j]));
        const __m512 rs = _mm512_add_ps(vri, _mm512_loadu_ps(&sr[j]));
        const __m512 d2 = _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dz, dz));
        const __m512 d = _mm512_sqrt_ps(_mm512_max_ps(d2, eps));
        const __mmask16 live = _mm512_cmpneq_epi32_mask(vj, vk) & _mm512_cmplt_epi32_mask(vj, vend) &
                               _mm512_cmp_ps_mask(d2, _mm512_mul_ps(rs, rs), _CMP_LT_OS);
        // Masked-off lanes are +0, as the four-wide loop's and-masks give.
        const __m512 w = _mm512_maskz_div_ps(live, _mm512_mul_ps(half, _mm512_sub_ps(rs, d)), d);
        const __mmask16 coincident = live & _mm512_cmp_ps_mask(d2, eps, _CMP_LE_OS);
        const __mmask16 side = _mm512_cmpgt_epi32_mask(vj, vk);  // k before j: go -x
        const __m512 nudge = _mm512_maskz_mul_ps(coincident, half, rs);
        _mm512_store_ps(tx, _mm512_mul_ps(dx, w));
        _mm512_store_ps(tz, _mm512_mul_ps(dz, w));
        _mm512_store_ps(minus, _mm512_maskz_mov_ps(side, nudge));
        _mm512_store_ps(plus, _mm512_maskz_mov_ps(static_cast<__mmask16>(~side), nudge));
        for (int q = 0; q < 16 && j + q < end; q += 4) {
            accx = _mm_add_ps(_mm_sub_ps(_mm_add_ps(accx, _mm_load_ps(&tx[q])), _mm_load_ps(&minus[q])),
                              _mm_load_ps(&plus[q]));
            accz = _mm_add_ps(accz, _mm_load_ps(&tz[q]));
        }
    }
    alignas(16) float lane_x[4], lane_z[4];
    _mm_store_ps(lane_x, accx);
    _mm_store_ps(lane_z, accz);
    push_x += (lane_x[0] + lane_x[1]) + (lane_x[2] + lane_x[3]);
    push_z += (lane_z[0] + lane_z[1]) + (lane_z[2] + lane_z[3]);
}

#pragma GCC diagnostic pop

/// The widest separation this processor has: 16, 8 or 4 agents at a time.
int WidestSeparation() {
    static const int lanes = __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx2") ? 8 : 4;
    return lanes;
}
#endif

/// The separation pushes of every agent of the sorted crowd, with `push` summing one run.
/// The sorted positions [k0, k1) only: each writes the push of its own agent, so ranges run at once.
template <class Push>
void SeparationPass(int k0, int k1, const int* order, const int* cell_of, const int* cell_start, const float* sx,
                    const float* sz, const float* sr, int hash_w, int hash_d, float* out_x, float* out_z, Push push) {
    for (int k = k0; k < k1; ++k) {
        const float xi = sx[k], zi = sz[k];
        const float ri = sr[k];
        const int c = cell_of[order[k]];
        const int cx = c % hash_w, cz = c / hash_w;
        float push_x = 0, push_z = 0;
        for (int zz = std::max(0, cz - 1); zz <= std::min(hash_d - 1, cz + 1); ++zz) {
            const int row = zz * hash_w;
            const int begin = cell_start[row + std::max(0, cx - 1)];
            const int end = cell_start[row + std::min(hash_w - 1, cx + 1) + 1];
            push(sx, sz, sr, k, begin, end, xi, zi, ri, push_x, push_z);
        }
        const int i = order[k];
        // Several neighbours push at once: take part of it each step, and never more than a
        // radius, so packs settle instead of jittering.
        float px = push_x * 0.5f, pz = push_z * 0.5f;
        const float len = std::sqrt(px * px + pz * pz), cap = 0.5f * ri;
        if (len > cap) px *= cap / len, pz *= cap / len;
        out_x[i] = px;
        out_z[i] = pz;
    }
}

}  // namespace

int NavWorld::SeparationLanesAvailable() {
#if defined(SA_NAV_WIDE_SEPARATION)
    return WidestSeparation();
#else
    return 4;
#endif
}

void NavWorld::ComputeSeparation(int n) {
    Impl& m = *impl_;
    // Separation: each overlapping pair pushes both apart by part of the overlap. Branch-free:
    // the loop runs over whole runs of candidates and masks out itself and the far ones.
    auto pass = [&](auto push) {
        engine_.Context().jobs.ParallelFor(n, kCrowdGrain, [&](int k0, int k1) {
            SeparationPass(k0, k1, m.order.data(), m.cell_of.data(), m.cell_start.data(), m.sx.data(), m.sz.data(),
                           m.sr.data(), m.hash_w, m.hash_d, m.pushx.data(), m.pushz.data(), push);
        });
    };
#if defined(SA_NAV_WIDE_SEPARATION)
    const int lanes = std::min(separation_lanes_, SeparationLanesAvailable());
    if (lanes >= 16) return pass(AddRunPushWidest);
    if (lanes >= 8) return pass(AddRunPushWide);
#endif
    pass(AddRunPush);
}

void NavWorld::SteerAndMoveCrowd(int n, float dt) {
    Impl& m = *impl_;
    // Steer down the field, add the push, and slide along unwalkable cells: each agent reads the
    // grid, the field and its own push and writes only itself, so ranges run at once.
    engine_.Context().jobs.ParallelFor(n, kCrowdGrain, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            const size_t ui = static_cast<size_t>(i);
            Agent& a = agents_[static_cast<size_t>(m.slot[ui])];
            float vx = m.vx[ui], vz = m.vz[ui];
            if (a.velocity_set) {
                vx = a.set_velocity.x;
                vz = a.set_velocity.z;
                a.velocity_set = false;
            } else {
                SteerDownField(a, vx, vz, dt);
            }
            MoveCrowdAgent(a, vx, vz, m.pushx[ui], m.pushz[ui], dt);
        }
    });
}

/// The velocity (vx, vz) turned toward the field's way down (or straight at the agent's own
/// destination on the last stretch), within the agent's acceleration and the speed that still
/// lets it stop there.
void NavWorld::SteerDownField(const Agent& a, float& vx, float& vz, float dt) const {
    const int c = grid_.CellAt(a.pos.x, a.pos.z);
    const float to_dest = HorizontalDistance(a.pos, a.dest);
    const float free_run = std::max(0.0f, to_dest - a.stopping);
    float dir_x = 0, dir_z = 0;
    const float fd = c >= 0 ? field_.Distance(c) : FlowField::kUnreachable;
    // Near the target the field's may lie up to kFieldSlack away: within reach of both, where the
    // field's distance says the way is about straight (nothing in between), go straight.
    const bool straight_way =
        to_dest < kFieldSlack + 2.0f * grid_.cell && fd <= HorizontalDistance(a.pos, field_.Target()) + grid_.cell;
    if (to_dest < 2.0f * grid_.cell || fd == FlowField::kUnreachable || fd < 1.5f * grid_.cell || straight_way) {
        // The last stretch (or off the field): straight at its own destination.
        if (to_dest > 1e-4f) dir_x = (a.dest.x - a.pos.x) / to_dest, dir_z = (a.dest.z - a.pos.z) / to_dest;
    } else {
        dir_x = field_.DirX(c);
        dir_z = field_.DirZ(c);
    }
    const float top = std::min(a.speed, std::sqrt(2.0f * a.accel * free_run));
    const float want = free_run > 1e-3f ? std::min(top, free_run / dt) : 0.0f;
    float dvx = dir_x * want - vx, dvz = dir_z * want - vz;
    const float dl = std::sqrt(dvx * dvx + dvz * dvz), max_dv = a.accel * dt;
    if (dl > max_dv) dvx *= max_dv / dl, dvz *= max_dv / dl;
    vx += dvx;
    vz += dvz;
}

/// Moves the agent by its velocity plus the separation push, sliding along unwalkable cells,
/// and keeps what it really did as its velocity and heading.
void NavWorld::MoveCrowdAgent(Agent& a, float vx, float vz, float push_x, float push_z, float dt) {
    const uint32_t mask = impl_->crowd_mask;
    float nx = a.pos.x + vx * dt + push_x;
    float nz = a.pos.z + vz * dt + push_z;
    int nc = grid_.CellAt(nx, nz);
    const int here = grid_.CellAt(a.pos.x, a.pos.z);
    const bool here_ok = grid_.Walkable(here, mask);
    if (!grid_.Walkable(nc, mask) && here_ok) {
        if (grid_.Walkable(grid_.CellAt(nx, a.pos.z), mask)) {
            nz = a.pos.z;
            vz = 0;
        } else if (grid_.Walkable(grid_.CellAt(a.pos.x, nz), mask)) {
            nx = a.pos.x;
            vx = 0;
        } else {
            nx = a.pos.x;
            nz = a.pos.z;
            vx = vz = 0;
        }
        nc = grid_.CellAt(nx, nz);
    }
    const float moved_x = nx - a.pos.x, moved_z = nz - a.pos.z;
    a.pos.x = nx;
    a.pos.z = nz;
    if (nc >= 0 && grid_.area[static_cast<size_t>(nc)]) a.pos.y = grid_.height[static_cast<size_t>(nc)];
    // The velocity is what it really did: pushed back by the pack, it stops pressing on and
    // accelerates again from there, instead of piling into the agents ahead.
    vx = moved_x / dt;
    vz = moved_z / dt;
    const float v2 = vx * vx + vz * vz;
    if (v2 > a.speed * a.speed && v2 > 0) {
        const float k = a.speed / std::sqrt(v2);
        vx *= k;
        vz *= k;
    }
    a.vel = {vx, 0.0f, vz};
    a.poly_stale = true;
    if (moved_x != 0.0f || moved_z != 0.0f) a.write_pending = true;
    if (a.update_rotation && moved_x * moved_x + moved_z * moved_z > 1e-6f && vx * vx + vz * vz > 0.01f) {
        const float want = HeadingDeg(vx, vz);
        const float diff = WrapDeg180(want - a.yaw_deg);
        const float step = a.angular * dt;
        a.yaw_deg += std::clamp(diff, -step, step);
    }
}

void NavWorld::WriteTransforms() {
    // A Transform keeps its local pose only (nothing cached): writing a root object touches that
    // object alone, so roots are written at once; a child reads its parent's pose, which another
    // agent may be writing, so children are written after, in order.
    auto write = [](Agent& a) {
        a.write_pending = false;
        Transform& t = a.owner->GetTransform();
        t.SetPosition(a.pos);
        if (a.update_rotation) t.SetRotation(Quat::AngleAxis(a.yaw_deg, Vec3::Up()));
    };
    std::atomic<bool> children{false};
    engine_.Context().jobs.ParallelFor(static_cast<int>(agents_.size()), kCrowdGrain, [&](int i0, int i1) {
        bool child_here = false;
        for (int i = i0; i < i1; ++i) {
            Agent& a = agents_[static_cast<size_t>(i)];
            if (!a.owner || !a.placed || !a.write_pending) continue;
            if (a.owner->GetTransform().GetParent()) child_here = true;
            else write(a);
        }
        if (child_here) children.store(true, std::memory_order_relaxed);
    });
    if (!children.load(std::memory_order_relaxed)) return;
    for (Agent& a : agents_)
        if (a.owner && a.placed && a.write_pending) write(a);
}

// ---------------------------------------------------------------------------------------------
// NavMeshAgent: its calls into the world (here, where the agent state is defined)
// ---------------------------------------------------------------------------------------------

NavWorld& NavMeshAgent::World() const { return GetEngine().Get<NavWorld>(); }

void NavMeshAgent::OnEnable() {
    // The guard keeps a second call from taking another slot and losing track of the first.
    if (slot_ < 0) slot_ = World().AddAgent(*this);
}

void NavMeshAgent::OnDisable() {
    if (slot_ >= 0) World().RemoveAgent(slot_);
    // Must be cleared after the slot is returned: the world may give that number to another agent,
    // and a stale one would steer a stranger.
    slot_ = -1;
}

void NavMeshAgent::SetSpeed(float v) {
    // Infinite, NaN and negative values become 0, so they cannot spread into positions. The
    // component keeps the value for the next enable, and the slot gets it for the running step.
    speed_ = std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
    if (slot_ >= 0) World().AgentAt(slot_).speed = speed_;
}

void NavMeshAgent::SetAcceleration(float v) {
    acceleration_ = std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
    if (slot_ >= 0) World().AgentAt(slot_).accel = acceleration_;
}

void NavMeshAgent::SetAngularSpeed(float v) {
    angular_speed_ = std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
    if (slot_ >= 0) World().AgentAt(slot_).angular = angular_speed_;
}

void NavMeshAgent::SetRadius(float v) {
    radius_ = std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
    if (slot_ >= 0) World().AgentAt(slot_).radius = radius_;
}

void NavMeshAgent::SetStoppingDistance(float v) {
    stopping_distance_ = std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
    if (slot_ >= 0) World().AgentAt(slot_).stopping = stopping_distance_;
}

void NavMeshAgent::SetAreaMask(int32_t mask) {
    area_mask_ = mask;
    if (slot_ < 0) return;
    NavWorld::Agent& a = World().AgentAt(slot_);
    a.mask = static_cast<uint32_t>(mask);
    // The polygon underneath may not be allowed under the new mask, so it is searched for again.
    a.poly_stale = true;
    if (a.has_dest) {
        const Vec3 dest = a.dest;
        // Clearing the flag makes SetAgentDestination treat this as a new destination. Otherwise
        // an end on the same polygon would keep corners planned with the old mask.
        a.has_dest = false;
        if (!World().SetAgentDestination(a, dest)) World().ResetAgentPath(a);
    }
}

bool NavMeshAgent::SetDestination(Vec3 destination) {
    if (slot_ < 0) return false;
    NavWorld& w = World();
    // May build the mesh on the spot. It comes before the slot is read because a build also places
    // the agents again.
    if (!w.EnsureMesh()) return false;
    NavWorld::Agent& a = w.AgentAt(slot_);
    // Lets a script give a destination in the same frame in which the agent was enabled, before
    // the first step has landed it.
    if (!a.placed && !w.PlaceAgent(a, GetTransform().GetPosition())) return false;
    if (!std::isfinite(destination.x) || !std::isfinite(destination.y) || !std::isfinite(destination.z)) return false;
    return w.SetAgentDestination(a, destination);
}

Vec3 NavMeshAgent::GetDestination() const {
    if (slot_ < 0) return GetTransform().GetPosition();
    const NavWorld::Agent& a = World().AgentAt(slot_);
    return a.has_dest ? a.dest : a.pos;
}

void NavMeshAgent::SetFollowTarget(SceneObject* target) {
    follow_.Reset(target);
    if (slot_ >= 0) World().FollowTarget(World().AgentAt(slot_), target);
}

void NavMeshAgent::ResetPath() {
    if (slot_ >= 0) World().ResetAgentPath(World().AgentAt(slot_));
}

// True as soon as a destination is accepted, even if the path has yet to be planned or could not
// be found.
bool NavMeshAgent::HasPath() const { return slot_ >= 0 && World().AgentAt(slot_).has_dest; }

NavPathStatus NavMeshAgent::GetPathStatus() const {
    return slot_ >= 0 ? World().AgentAt(slot_).status : NavPathStatus::Invalid;
}

Vec3 NavMeshAgent::GetSteeringTarget() {
    Vec3 corner;
    // Asks for one corner, so it may plan the path just as GetCorners does; that is why it is not
    // const.
    return GetCorners(&corner, 1) == 1 ? corner : GetTransform().GetPosition();
}

int NavMeshAgent::GetCorners(Vec3* out, int max) {
    if (slot_ < 0 || max <= 0) return 0;
    NavWorld& w = World();
    NavWorld::Agent& a = w.AgentAt(slot_);
    if (!a.has_dest || !a.placed) return 0;
    // Crowd agents keep no path of their own: plan one when asked, at most once a frame.
    if (a.path_dirty || (a.in_field && (a.path < 0 || w.impl_->PathOf(a).frame != w.CurrentFrame())))
        w.RefreshAgentPath(a);
    int count = 0;
    if (a.corner_count == 0) return 0;
    const auto& corners = w.impl_->PathOf(a).at;
    for (int i = a.corner_index; i < a.corner_count && count < max; ++i) out[count++] = corners[static_cast<size_t>(i)];
    return count;
}

float NavMeshAgent::GetRemainingDistance() {
    return slot_ >= 0 ? World().AgentRemainingDistance(World().AgentAt(slot_)) : 0.0f;
}

Vec3 NavMeshAgent::GetVelocity() const {
    if (slot_ < 0) return {};
    const NavWorld::Agent& a = World().AgentAt(slot_);
    // A velocity just set is reported straight away, although the agent moves with it only in the
    // next step.
    return a.velocity_set ? a.set_velocity : a.vel;
}

void NavMeshAgent::SetVelocity(Vec3 velocity) {
    // A velocity that is not finite is ignored and the previous one stays. The y part is neither
    // checked nor used, since agents follow the height of the ground.
    if (slot_ < 0 || !std::isfinite(velocity.x) || !std::isfinite(velocity.z)) return;
    NavWorld::Agent& a = World().AgentAt(slot_);
    a.velocity_set = true;
    a.set_velocity = {velocity.x, 0.0f, velocity.z};
}

bool NavMeshAgent::Warp(Vec3 position) {
    if (slot_ < 0) return false;
    NavWorld& w = World();
    if (!w.EnsureMesh()) return false;
    NavWorld::Agent& a = w.AgentAt(slot_);
    // Found before anything is changed, so a failed warp leaves the agent with its position and
    // path.
    const auto hit = w.SamplePosition(position, 5.0f, static_cast<int32_t>(a.mask));
    if (!hit) return false;
    w.ResetAgentPath(a);
    w.PlaceAgent(a, hit->position);
    // Written at once, so that code reading the object's position right after the warp sees the
    // new place; the pending write is cleared because it has been done here.
    GetTransform().SetPosition(a.pos);
    a.write_pending = false;
    return true;
}

bool NavMeshAgent::IsOnNavMesh() const { return slot_ >= 0 && World().AgentAt(slot_).placed; }

std::optional<NavHit> NavMeshAgent::SamplePosition(Vec3 point, float max_distance) const {
    return World().SamplePosition(point, max_distance, area_mask_);
}

}  // namespace engine
