// The fast march behind the crowd's flow field: a bucket queue instead of a binary heap (twice
// as fast here, and it never allocates once the buckets have grown).
#include "engine/nav/FlowField.h"

#include <cmath>

namespace engine {

void FlowField::Push(int cell, float distance) {
    dist_[static_cast<size_t>(cell)] = distance;
    const int b = static_cast<int>(distance / bucket_width_);
    buckets_[b % kRing].push_back(cell);
}

void FlowField::Seed(const WalkableGrid& grid, int cell, float distance) {
    if (!grid.Walkable(cell, area_mask_)) return;
    if (distance < dist_[static_cast<size_t>(cell)]) Push(cell, distance);
}

void FlowField::Build(const WalkableGrid& grid, Vec3 target, uint32_t area_mask) {
    const size_t n = static_cast<size_t>(grid.CellCount());
    dist_.assign(n, kUnreachable);
    dir_x_.assign(n, 0.0f);
    dir_z_.assign(n, 0.0f);
    known_.assign(n, 0);
    for (auto& b : buckets_) b.clear();
    built_ = true;
    target_ = target;
    area_mask_ = area_mask;
    target_cell_ = grid.CellAt(target.x, target.z);
    if (target_cell_ < 0) return;
    const float h = grid.cell;
    bucket_width_ = h * 0.5f;

    // Seeds: the walkable cells nearest the target start at their straight-line distance, so
    // the field is smooth where the crowd closes in. Search wider when the target stands off the
    // grid's walkable cells (at a wall, the grid is coarser than the mesh). Seeds span at most
    // 1.5 cells of distance, so they fit in the ring of buckets.
    const int tx = target_cell_ % grid.width, tz = target_cell_ / grid.width;
    float nearest = kUnreachable;
    int reach = 1;
    auto seed_distance = [&](int c) {
        const Vec3 centre = grid.CellCentre(c);
        return std::sqrt((centre.x - target.x) * (centre.x - target.x) + (centre.z - target.z) * (centre.z - target.z));
    };
    for (; reach <= 8 && nearest == kUnreachable; reach *= 2)
        for (int z = tz - reach; z <= tz + reach; ++z)
            for (int x = tx - reach; x <= tx + reach; ++x) {
                if (x < 0 || z < 0 || x >= grid.width || z >= grid.depth) continue;
                const int c = z * grid.width + x;
                if (grid.Walkable(c, area_mask_)) nearest = std::min(nearest, seed_distance(c));
            }
    if (nearest == kUnreachable) return;
    reach /= 2;
    for (int z = tz - reach; z <= tz + reach; ++z)
        for (int x = tx - reach; x <= tx + reach; ++x) {
            if (x < 0 || z < 0 || x >= grid.width || z >= grid.depth) continue;
            const int c = z * grid.width + x;
            if (!grid.Walkable(c, area_mask_)) continue;
            const float dc = seed_distance(c);
            if (dc <= nearest + 1.5f * h) Seed(grid, c, dc);
        }
    const int first_bucket = static_cast<int>(nearest / bucket_width_);

    // March, bucket by bucket. A cell found again with a lower distance is pushed again; the
    // older entry is skipped as stale (known, or no longer in this bucket).
    const int w = grid.width, d = grid.depth;
    auto known_or_inf = [&](int x, int z) {
        if (x < 0 || z < 0 || x >= w || z >= d) return kUnreachable;
        const size_t c = static_cast<size_t>(z * w + x);
        return known_[c] ? dist_[c] : kUnreachable;
    };
    for (int bucket = first_bucket, empty_run = 0; empty_run < kRing; ++bucket) {
        std::vector<int>& list = buckets_[bucket % kRing];
        if (list.empty()) {
            ++empty_run;
            continue;
        }
        empty_run = 0;
        for (size_t i = 0; i < list.size(); ++i) {  // grows while we walk it: index loop
            const int c = list[i];
            const size_t cu = static_cast<size_t>(c);
            if (known_[cu] || static_cast<int>(dist_[cu] / bucket_width_) != bucket) continue;
            known_[cu] = 1;
            const int cx = c % w, cz = c / w;
            const int nx[4] = {cx - 1, cx + 1, cx, cx};
            const int nz[4] = {cz, cz, cz - 1, cz + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nz[k] < 0 || nx[k] >= w || nz[k] >= d) continue;
                const int nc = nz[k] * w + nx[k];
                const size_t ncu = static_cast<size_t>(nc);
                if (known_[ncu] || !grid.Walkable(nc, area_mask_)) continue;
                // Eikonal update from the smallest known neighbour along each axis.
                const float a = std::min(known_or_inf(nx[k] - 1, nz[k]), known_or_inf(nx[k] + 1, nz[k]));
                const float b = std::min(known_or_inf(nx[k], nz[k] - 1), known_or_inf(nx[k], nz[k] + 1));
                float value;
                if (std::fabs(a - b) >= h || a == kUnreachable || b == kUnreachable) {
                    value = std::min(a, b) + h;
                } else {
                    const float diff = a - b;
                    value = 0.5f * (a + b + std::sqrt(2.0f * h * h - diff * diff));
                }
                if (value < dist_[ncu]) Push(nc, value);
            }
        }
        list.clear();
    }

    // Directions: minus the distance gradient, one-sided next to walls; where that vanishes
    // (a ridge between two ways round an obstacle) step towards the lowest neighbour instead.
    for (int z = 0; z < d; ++z)
        for (int x = 0; x < w; ++x) {
            const size_t c = static_cast<size_t>(z * w + x);
            const float here = dist_[c];
            if (here == kUnreachable) continue;
            auto at = [&](int xx, int zz) {
                if (xx < 0 || zz < 0 || xx >= w || zz >= d) return kUnreachable;
                return dist_[static_cast<size_t>(zz * w + xx)];
            };
            auto slope = [&](float lo, float hi) {
                if (lo != kUnreachable && hi != kUnreachable) return (hi - lo) * 0.5f;
                if (hi != kUnreachable) return hi - here;
                if (lo != kUnreachable) return here - lo;
                return 0.0f;
            };
            float gx = slope(at(x - 1, z), at(x + 1, z));
            float gz = slope(at(x, z - 1), at(x, z + 1));
            float len = std::sqrt(gx * gx + gz * gz);
            if (len < 1e-4f) {
                float best = here;
                gx = gz = 0.0f;
                for (int dz = -1; dz <= 1; ++dz)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const float v = at(x + dx, z + dz);
                        if (v < best) {
                            best = v;
                            gx = -static_cast<float>(dx);
                            gz = -static_cast<float>(dz);
                        }
                    }
                len = std::sqrt(gx * gx + gz * gz);
                if (len < 1e-4f) continue;
            }
            dir_x_[c] = -gx / len;
            dir_z_[c] = -gz / len;
        }
}

}  // namespace engine
