// The walkable grid (the nav-mesh rasterised onto square cells of one floor level) and the flow
// field over it: the distance to one target from every cell, by a bucket-queue fast march, and
// the downhill direction the crowd follows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

/// Square cells on the x-z plane. A cell is walkable when its centre lies on a mesh polygon;
/// `area` then holds that polygon's area index + 1 (0 = not walkable) and `height` its y there.
struct WalkableGrid {
    float origin_x = 0, origin_z = 0;  ///< world x, z of the corner of cell (0, 0)
    float cell = 0.5f;                 ///< metres per cell side
    int width = 0, depth = 0;          ///< cells along x and z
    std::vector<uint8_t> area;
    std::vector<float> height;

    int CellCount() const { return width * depth; }
    /// cell index of a world point, or -1 outside the grid
    int CellAt(float x, float z) const {
        const float fx = (x - origin_x) / cell, fz = (z - origin_z) / cell;
        // Compared as floats before the conversion: also rejects NaN and points far away.
        if (!(fx >= 0.0f && fz >= 0.0f && fx < static_cast<float>(width) && fz < static_cast<float>(depth))) return -1;
        const int cx = std::min(static_cast<int>(fx), width - 1), cz = std::min(static_cast<int>(fz), depth - 1);
        return cz * width + cx;
    }
    Vec3 CellCentre(int index) const {
        const int cx = index % width, cz = index / width;
        return {origin_x + (static_cast<float>(cx) + 0.5f) * cell, height[static_cast<size_t>(index)],
                origin_z + (static_cast<float>(cz) + 0.5f) * cell};
    }
    /// walkable for an agent allowed the areas of `area_mask` (bit i = area index i)
    bool Walkable(int index, uint32_t area_mask) const {
        if (index < 0) return false;
        const uint8_t a = area[static_cast<size_t>(index)];
        return a != 0 && ((area_mask >> (a - 1)) & 1u) != 0;
    }
};

/// Distances (metres along walkable cells) to a target and the direction down them. Buffers are
/// sized on the first build over a grid and reused: later builds allocate nothing.
class FlowField {
public:
    static constexpr float kUnreachable = std::numeric_limits<float>::infinity();

    /// Marches out from the walkable cells within 1.5 cells of `target` (or the nearest walkable
    /// ones within 8 cells when none is that close). Leaves every cell unreachable when the target
    /// is off the grid or walled in.
    void Build(const WalkableGrid& grid, Vec3 target, uint32_t area_mask);

    bool IsBuilt() const { return built_; }
    int TargetCell() const { return target_cell_; }
    Vec3 Target() const { return target_; }
    uint32_t AreaMask() const { return area_mask_; }
    /// metres from the cell to the target, or kUnreachable
    float Distance(int cell) const { return dist_[static_cast<size_t>(cell)]; }
    /// unit x-z direction towards the target (0, 0 at the target and where unreachable)
    float DirX(int cell) const { return dir_x_[static_cast<size_t>(cell)]; }
    float DirZ(int cell) const { return dir_z_[static_cast<size_t>(cell)]; }
    void Clear() {
        built_ = false;
        target_cell_ = -1;
    }

private:
    void Seed(const WalkableGrid& grid, int cell, float distance);
    void Push(int cell, float distance);

    std::vector<float> dist_, dir_x_, dir_z_;
    std::vector<uint8_t> known_;
    // A ring of buckets of width half a cell: a fast-march update raises a distance by at most
    // one cell, so four buckets hold every trial cell.
    static constexpr int kRing = 4;
    std::vector<int> buckets_[kRing];
    float bucket_width_ = 0.25f;
    bool built_ = false;
    int target_cell_ = -1;
    Vec3 target_{};
    uint32_t area_mask_ = 0;
};

}  // namespace engine
