// The physics world: Bullet for bodies, solid colliders and rays; a uniform grid for triggers;
// buffered contact events delivered after the step.
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Shapes.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

// What a library object stands for (its user index); the user pointer is the component.
/// The colliders' world shapes on the workers: chunks of a few tens of microseconds, and none
/// below a few thousand colliders (waking the workers would cost more).
constexpr ParallelGrain kShapeGrain{512, 4096};
/// The probing colliders' cell look-ups (a horde's), on the workers past this many.
constexpr ParallelGrain kProbeGrain{512, 4096};
// What a library object stands for (its user index); the user pointer is the component.
constexpr int kStaticCollider = 1;  // a solid collider without a body: Collider*
constexpr int kBody = 2;            // a body with solid colliders: Rigidbody*
constexpr int kShapelessBody = 3;   // a dynamic body without solid colliders: touches nothing

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

// The comparison is exact: recomputing from unchanged values gives the same floats, and any
// difference only costs RefreshRole a new library shape. Boxes are compared by center and half
// size, capsules by segment ends and radius.
bool SameLocalShape(const WorldShape& s, const WorldShape& t) {
    if (s.kind != t.kind) return false;
    if (s.kind == WorldShape::Kind::Capsule) return s.a == t.a && s.b == t.b && s.radius == t.radius;
    return s.center == t.center && s.half == t.half;
}

/// The library's shape for a collider's local shape, and where it sits in the object's frame.
std::unique_ptr<btCollisionShape> MakeBulletShape(const WorldShape& local, Vec3& offset) {
    if (local.kind == WorldShape::Kind::Box) {
        // Bullet shapes are centred on their own origin, so the collider's center is handed back
        // as an offset for the caller to apply.
        offset = local.center;
        return std::make_unique<btBoxShape>(ToBt(local.half));
    }
    // The middle of the segment becomes the offset. For a = (0,0,0), b = (0,2,0) and radius 0.5
    // the offset is (0,1,0) and the length 2; Bullet counts the length without the round ends, so
    // the capsule is 3 tall.
    offset = (local.a + local.b) * 0.5f;
    Vec3 d = local.b - local.a;
    float len = d.Length();
    // A segment with practically no length is a sphere; returning here also keeps the axis choice
    // below from working on a zero vector.
    if (len <= 1e-6f) return std::make_unique<btSphereShape>(local.radius);
    // Bullet has one capsule class per axis, so the class follows the largest component of the
    // segment. On a tie X wins over both others, and Z wins over Y.
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az) return std::make_unique<btCapsuleShapeX>(local.radius, len);
    if (az >= ay) return std::make_unique<btCapsuleShapeZ>(local.radius, len);
    return std::make_unique<btCapsuleShape>(local.radius, len);
}

// The clamp keeps the layer usable as an index into the 32 masks and as a shift count: layer 40
// counts as 31, and -1 as 0.
int LayerOf(const Component& c) { return std::clamp(c.GetSceneObject().GetLayer(), 0, 31); }

// Positions differ beyond 1e-5 units, since the limit is on the squared length. For unit
// quaternions the dot product is the cosine of half the angle between them, and its absolute value
// is taken because q and -q are the same rotation. The tolerances keep rounding from looking like
// a move.
bool PosesDiffer(Vec3 p, Quat q, Vec3 p2, Quat q2) {
    if ((p - p2).SqrLength() > 1e-10f) return true;
    float dot = std::fabs(q.x * q2.x + q.y * q2.y + q.z * q2.z + q.w * q2.w);
    return dot < 1.0f - 1e-7f;
}

// Bullet asks this callback instead of comparing collision groups, so the layer masks alone decide
// which layers meet. Looking up only the first object's mask is enough because SetLayerCollision
// writes both directions.
struct LayerFilter final : btOverlapFilterCallback {
    const uint32_t* masks = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (a->getUserIndex() == kShapelessBody || b->getUserIndex() == kShapelessBody) return false;
        // Neither of the two could be pushed by the contact, so the pair is dropped before any
        // shape test.
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
        return (masks[a->getUserIndex2()] >> b->getUserIndex2()) & 1u;
    }
};

bool RayWants(const btBroadphaseProxy* proxy, uint32_t mask) {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == kShapelessBody) return false;
    return (mask >> o->getUserIndex2()) & 1u;
}

// Bullet reports a hit here only when it is not farther than the closest so far, so the child
// stored last belongs to the hit that is finally kept.
struct ClosestHit final : btCollisionWorld::ClosestRayResultCallback {
    uint32_t mask;
    int child = 0;
    ClosestHit(const btVector3& from, const btVector3& to, uint32_t m) : ClosestRayResultCallback(from, to), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return RayWants(proxy, mask); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        // For a compound shape Bullet passes the child's index in m_triangleIndex; without shape
        // info the object has a single shape and 0 will do.
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    // The library's world. Declared first, so it is destroyed last (after ~Impl emptied it).
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Keeps pointers to the four members above, so it has to be declared after them: built last,
    // destroyed before them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    LayerFilter filter;
    Vec3 gravity{0, -9.81f, 0};
    // Bit b of layer_masks[a] is set when layers a and b meet. The table is kept symmetric, and
    // the filter reads it through a pointer, so changes need no copying.
    uint32_t layer_masks[32];
    float cell_size = 2.0f;

    enum class Role { None, Static, Body };
    struct ColliderSlot {
        Collider* collider = nullptr;
        uint32_t serial = 0;
        Rigidbody* body = nullptr;  // the registered body on the same object, if any
        Role role = Role::None;
        int layer = 0;
        bool trigger = false;
        // A solid collider without a body: its own static object in the library. Held apart,
        // made only for such colliders: the thousands of zombie triggers need none of it.
        struct Static {
            std::unique_ptr<btCollisionObject> object;
            std::unique_ptr<btCollisionShape> bt_shape;
            WorldShape bt_local;  // the local shape bt_shape was made from
            Vec3 bt_offset;
            Vec3 last_pos;
            Quat last_rot;
        };
        std::unique_ptr<Static> fixed;  // while its role is Static
    };
    std::vector<ColliderSlot> colliders;
    // What the pair search reads, packed apart from the slots and indexed like them.
    struct Hot {
        Aabb box;
        int layer;
        bool trigger;
    };
    std::vector<Hot> hot;
    std::vector<WorldShape> shapes;  // world, as of the last step

    struct BodySlot {
        Rigidbody* body = nullptr;
        bool dirty = true;  // the library body must be (re)made
        std::unique_ptr<btRigidBody> rb;
        std::unique_ptr<btCompoundShape> compound;
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<Collider*> parts;  // compound child index -> collider
        // kinematic and mass are the values the library body was built with. SyncBodies compares
        // them with the component to notice a change, and DropBody needs them to correct
        // dynamic_count.
        bool kinematic = false;
        float mass = 0;
        Vec3 last_pos;  // the pose last written to or read from the Transform
        Quat last_rot;
    };
    std::vector<BodySlot> bodies;
    /// Slots of bodies that left the world, library objects dropped but their part lists' storage
    /// kept: a pooled object's body coming back (a zombie's halves at each death) takes one
    /// instead of allocating those lists again.
    std::vector<BodySlot> spare_bodies;
    // Number of library bodies that are not kinematic: raised in BuildBody, lowered in DropBody.
    // At zero the library step and the write-back are skipped.
    int dynamic_count = 0;

    struct JointSlot {
        Joint* joint = nullptr;
        std::unique_ptr<btTypedConstraint> constraint;
        // Both ends are filled in when the constraint is made, so that DropConstraintsOf can find
        // it from either body.
        Rigidbody* a = nullptr;
        Rigidbody* b = nullptr;
    };
    std::vector<JointSlot> joints;

    // Starts at 1 because 0 is the serial of a collider that is not in the world.
    uint32_t next_serial = 1;

    // --- trigger pairs and events ---
    struct Pair {
        // The lower serial in the high 32 bits, the higher one in the low 32: serials 7 and 3 give
        // (3 << 32) | 7, whichever was found first.
        uint64_t key;
        Collider* a;  // lower serial
        Collider* b;
        bool reported;  // its enter was delivered
        bool alive;     // false once one side left the world
    };
    std::vector<Pair> pairs;  // touching now, sorted by key
    std::vector<Pair> found;
    std::vector<Pair> merged;
    struct Event {
        int32_t pair;  // index into pairs (enters and stays)
        Collider* a;
        Collider* b;
        // Serials of both sides when the event was queued. If a callback takes a collider out and
        // puts it back, the serial no longer matches and the stale event is skipped.
        uint32_t sa, sb;
    };
    std::vector<Event> exits, enters, stays;
    struct PendingExit {
        // References instead of raw pointers, because an exit can wait until the next step and a
        // side may be gone by then; both are checked when it is delivered.
        Ref<Collider> a, b;
    };
    std::vector<PendingExit> pending_exits;

    // --- the trigger grid ---
    // Colliders fall into classes by layer and trigger flag (layer * 2 + trigger): whether two
    // colliders can touch depends on their classes alone. Each bucket lists its items by class,
    // so the search skips whole runs of classes that never meet (a horde of zombies on a layer
    // that does not meet itself, thousands of pairs per frame that would all fail the mask).
    static constexpr int kClasses = 64;
    struct GridItem {
        uint32_t bucket;
        uint32_t collider;
        int32_t x, y, z;  // the cell
        uint32_t cls;
    };
    std::vector<GridItem> items;
    std::vector<GridItem> sorted;  // items grouped by bucket, each bucket by class
    std::vector<uint32_t> bucket_start;
    std::vector<uint32_t> large;
    std::vector<uint32_t> by_class;  // collider indices in the grid, ordered by class, then index
    // Probing classes stay out of the grid: a class that meets neither itself nor another
    // probing class (zombies meeting only the blades) finds its pairs by looking its cells up
    // in the grid of the others, instead of thousands of items being sorted into it.
    struct Probe {
        uint32_t collider;
        int x0, y0, z0, x1, y1, z1;  // its cells
    };
    std::vector<Probe> probes;
    std::vector<std::vector<Pair>> probe_found;  // the pairs each chunk of probes found
    uint64_t class_meets[kClasses] = {};
    uint64_t probing = 0;  // the probing classes, a bit each
    uint32_t bucket_mask = 0;

    Impl() {
        std::fill(std::begin(layer_masks), std::end(layer_masks), kAllLayers);
        filter.masks = layer_masks;
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(ToBt(gravity));
        // Only moved objects get new bounds: the world moves static ones itself when they move.
        world.setForceUpdateAllAabbs(false);
        items.reserve(4096);
        sorted.reserve(4096);
        large.reserve(64);
        by_class.reserve(256);
        probes.reserve(256);
        pairs.reserve(1024);
        found.reserve(1024);
        merged.reserve(1024);
        exits.reserve(256);
        enters.reserve(256);
        stays.reserve(1024);
        pending_exits.reserve(256);
        colliders.reserve(256);
        hot.reserve(256);
        shapes.reserve(256);
        bodies.reserve(64);
    }

    ~Impl() {
        for (JointSlot& j : joints) DropConstraint(j);
        for (BodySlot& b : bodies) DropBody(b);
        for (ColliderSlot& c : colliders)
            if (c.fixed) world.removeCollisionObject(c.fixed->object.get());
    }

    // --- library objects ---

    void DropConstraint(JointSlot& j) {
        if (!j.constraint) return;
        world.removeConstraint(j.constraint.get());
        j.constraint.reset();
    }

    // A constraint refers to both of its bodies, so it must go before either of them is freed. The
    // joint slot stays, and SyncJoints makes a new constraint once both bodies exist again.
    void DropConstraintsOf(const Rigidbody* body) {
        for (JointSlot& j : joints)
            if (j.constraint && (j.a == body || j.b == body)) DropConstraint(j);
    }

    void DropBody(BodySlot& b) {
        if (!b.rb) return;
        DropConstraintsOf(b.body);
        world.removeRigidBody(b.rb.get());
        // Reads the values the body was built with, so they must not be overwritten before this
        // call.
        if (!b.kinematic && b.mass > 0) --dynamic_count;
        // Freed from user to used: the body points at the compound, and the compound points at the
        // child shapes.
        b.rb.reset();
        b.compound.reset();
        b.shapes.clear();
        b.parts.clear();
    }

    void SetStatic(ColliderSlot& s, bool on) {
        if (!on) {
            if (s.fixed) world.removeCollisionObject(s.fixed->object.get());
            s.fixed.reset();
            return;
        }
        const Transform& t = s.collider->GetTransform();
        s.fixed = std::make_unique<ColliderSlot::Static>();
        ColliderSlot::Static& f = *s.fixed;
        f.bt_local = s.collider->LocalShape(t.GetLossyScale());
        f.bt_shape = MakeBulletShape(f.bt_local, f.bt_offset);
        f.object = std::make_unique<btCollisionObject>();
        f.object->setCollisionShape(f.bt_shape.get());
        f.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        f.object->setUserIndex(kStaticCollider);
        f.object->setUserPointer(s.collider);
        f.object->setUserIndex2(s.layer);
        f.last_pos = t.GetPosition();
        f.last_rot = t.GetRotation();
        f.object->setWorldTransform(ToBt(f.last_pos + f.last_rot * f.bt_offset, f.last_rot));
        world.addCollisionObject(f.object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }

    // Gives null for a null body and for one outside the world. The pointer goes into the bodies
    // list, so it is good only until a body is added or removed.
    BodySlot* SlotOf(const Rigidbody* b) {
        return b && b->world_index_ >= 0 ? &bodies[static_cast<size_t>(b->world_index_)] : nullptr;
    }

    /// The collider a ray hit: a static collider, or the part `child` of a body's compound.
    Collider* ColliderOfHit(const btCollisionObject* o, int child) {
        if (o->getUserIndex() == kStaticCollider) return static_cast<Collider*>(o->getUserPointer());
        BodySlot* slot = SlotOf(static_cast<Rigidbody*>(o->getUserPointer()));
        if (!slot || slot->parts.empty()) return nullptr;
        // The clamp turns a child of -1 into the first part and an index past the end into the
        // last.
        return slot->parts[std::min(static_cast<size_t>(std::max(child, 0)), slot->parts.size() - 1)];
    }

    void BuildBody(BodySlot& b) {
        // Must come before kinematic and mass are overwritten, because DropBody uses the old ones
        // to correct dynamic_count. It also drops the body's constraints, which SyncJoints makes
        // again later in the same step.
        DropBody(b);
        b.dirty = false;
        Rigidbody& body = *b.body;
        const Transform& t = body.GetTransform();
        const Vec3 scale = t.GetLossyScale();
        b.kinematic = body.is_kinematic;
        // Bullet treats zero mass as immovable, so a dynamic body gets at least 0.0001. SyncBodies
        // computes mass by the same formula; if the two differed, the body would be rebuilt on
        // every step.
        b.mass = b.kinematic ? 0.0f : std::max(body.mass, 0.0001f);
        // Every solid collider on the object is a part of the body's compound shape.
        b.compound = std::make_unique<btCompoundShape>();
        const auto& comps = body.GetSceneObject().Components();
        for (const auto& comp : comps) {
            auto* c = dynamic_cast<Collider*>(comp.get());
            if (!c || !c->IsInWorld()) continue;
            ColliderSlot& cs = colliders[static_cast<size_t>(c->world_index_)];
            // Trigger colliders have the role None and stay out of the compound.
            if (cs.role != Role::Body) continue;
            Vec3 offset;
            // The shape, the compound child and the part are added together, so child index i of a
            // ray hit is parts[i]. The compound only points at its children; b.shapes owns them.
            b.shapes.push_back(MakeBulletShape(c->LocalShape(scale), offset));
            b.compound->addChildShape(ToBt(offset, Quat::Identity()), b.shapes.back().get());
            b.parts.push_back(c);
        }
        const bool shapeless = b.parts.empty();
        // A kinematic body without solid parts needs nothing from the library.
        if (shapeless && b.kinematic) {
            b.compound.reset();
            return;
        }
        btCollisionShape* shape = b.compound.get();
        if (shapeless) {
            // Bullet needs some shape for a body and its inertia. This small sphere fills that
            // place; parts stays empty, and the user index kShapelessBody keeps contacts and rays
            // away from it.
            b.shapes.push_back(std::make_unique<btSphereShape>(0.05f));
            shape = b.shapes.back().get();
        }
        btVector3 inertia(0, 0, 0);
        if (b.mass > 0) shape->calculateLocalInertia(b.mass, inertia);
        // Bullet reads zero inertia as a body that cannot turn, so a shape that yields none gets a
        // plain value equal to the mass on each axis.
        if (b.mass > 0 && inertia.isZero()) inertia.setValue(b.mass, b.mass, b.mass);
        // There is no motion state: poses go in through SyncBodies and come out through WriteBack.
        btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, shape, inertia);
        b.last_pos = t.GetPosition();
        b.last_rot = t.GetRotation();
        // The body's frame is the object's own frame, so the center of mass lies at the object's
        // origin wherever the parts sit.
        info.m_startWorldTransform = ToBt(b.last_pos, b.last_rot);
        b.rb = std::make_unique<btRigidBody>(info);
        b.rb->setUserIndex(shapeless ? kShapelessBody : kBody);
        b.rb->setUserPointer(&body);
        b.rb->setUserIndex2(LayerOf(body));
        // Without this flag, adding the body to the world would give it the world's gravity.
        // SyncBodies sets gravity per body instead, according to use_gravity.
        b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (b.kinematic) {
            b.rb->setCollisionFlags(b.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // A kinematic body is moved from outside, so it is never allowed to fall asleep.
            b.rb->setActivationState(DISABLE_DEACTIVATION);
        } else {
            // WriteBack stores the velocities in the component, so a body rebuilt in mid-flight,
            // for example after gaining a collider, keeps its motion. The component's angular
            // velocity is in degrees per second, Bullet's in radians.
            b.rb->setLinearVelocity(ToBt(body.velocity_));
            b.rb->setAngularVelocity(ToBt(body.angular_velocity_ * kDegToRad));
            ++dynamic_count;
        }
        // Added last, because Bullet looks at the flags on insertion and the layer filter needs
        // the user indices.
        world.addRigidBody(b.rb.get());
    }

    // --- the step ---

    void RefreshRole(ColliderSlot& s) {
        Role want = s.trigger ? Role::None : (s.body ? Role::Body : Role::Static);
        if (want == s.role) {
            if (want == Role::Static) {
                // Follow the Transform; a changed size makes a new library shape.
                const Transform& t = s.collider->GetTransform();
                WorldShape local = s.collider->LocalShape(t.GetLossyScale());
                if (!SameLocalShape(local, s.fixed->bt_local)) {
                    SetStatic(s, false);
                    SetStatic(s, true);
                    return;
                }
                Vec3 p = t.GetPosition();
                Quat q = t.GetRotation();
                ColliderSlot::Static& f = *s.fixed;
                f.object->setUserIndex2(s.layer);
                if (PosesDiffer(p, q, f.last_pos, f.last_rot)) {
                    f.last_pos = p;
                    f.last_rot = q;
                    f.object->setWorldTransform(ToBt(p + q * f.bt_offset, q));
                    world.updateSingleAabb(f.object.get());
                }
            }
            return;
        }
        if (s.role == Role::Static) SetStatic(s, false);
        if (s.role == Role::Body || want == Role::Body)
            if (BodySlot* b = SlotOf(s.body)) b->dirty = true;
        s.role = want;
        if (want == Role::Static) SetStatic(s, true);
    }

    void SyncBodies(float dt) {
        for (BodySlot& b : bodies) {
            Rigidbody& body = *b.body;
            const bool kinematic = body.is_kinematic;
            const float mass = kinematic ? 0.0f : std::max(body.mass, 0.0001f);
            // A change of mass or of the kinematic flag is handled by a full rebuild, not by
            // patching the library body. A body without any library object comes through here too
            // and may still have none afterwards.
            if (b.dirty || kinematic != b.kinematic || mass != b.mass) BuildBody(b);
            const Transform& t = body.GetTransform();
            if (!b.rb) {
                // Kinematic without solid parts: only the readings are kept.
                if (body.velocity_set_) body.velocity_set_ = false;
                body.pending_force_ = body.pending_torque_ = body.pending_impulse_ = body.pending_angular_impulse_ = {};
                continue;
            }
            btRigidBody& rb = *b.rb;
            rb.setUserIndex2(LayerOf(body));
            Vec3 p = t.GetPosition();
            Quat q = t.GetRotation();
            // WriteBack records the pose it wrote, so a difference here means that something else
            // moved the Transform since then.
            if (PosesDiffer(p, q, b.last_pos, b.last_rot)) {
                // Kinematic bodies follow their Transform; a dynamic one was moved by hand.
                b.last_pos = p;
                b.last_rot = q;
                rb.setWorldTransform(ToBt(p, q));
                // Bullet derives a kinematic body's velocity from the distance between this
                // transform and the new pose, which lets it push others. For a dynamic body the
                // move is a teleport, so both are made equal.
                if (!b.kinematic) rb.setInterpolationWorldTransform(rb.getWorldTransform());
                world.updateSingleAabb(&rb);
                rb.activate(true);
            }
            if (b.kinematic) {
                // Requests made to a kinematic body are thrown away, so they do not pile up and
                // act all at once when it turns dynamic.
                body.pending_force_ = body.pending_torque_ = body.pending_impulse_ = body.pending_angular_impulse_ = {};
                body.velocity_set_ = body.angular_velocity_set_ = false;
                continue;
            }
            rb.setGravity(body.use_gravity ? ToBt(gravity) : btVector3(0, 0, 0));
            // Bullet keeps (1 - d)^dt of the velocity per step: pick d so that it keeps 1 / (1 + drag dt).
            auto damping = [dt](float drag) {
                // No drag needs no damping, and the test on dt guards the division below.
                if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
                // With drag 1 and dt 0.02 the step should keep 1 / 1.02 = 0.980 of the velocity.
                // The power of 50 gives about 0.372, so d is about 0.628, and Bullet's 0.372^0.02
                // is 0.980 again.
                return std::clamp(1.0f - std::pow(1.0f / (1.0f + drag * dt), 1.0f / dt), 0.0f, 1.0f);
            };
            rb.setDamping(damping(body.drag), damping(body.angular_drag));
            bool touched = false;
            // Set velocities come before impulses, so an impulse adds to them: velocity 3 with an
            // impulse of 4 on mass 2 starts the step at 5.
            if (body.velocity_set_) {
                rb.setLinearVelocity(ToBt(body.velocity_));
                body.velocity_set_ = false;
                touched = true;
            }
            if (body.angular_velocity_set_) {
                rb.setAngularVelocity(ToBt(body.angular_velocity_ * kDegToRad));
                body.angular_velocity_set_ = false;
                touched = true;
            }
            if (body.pending_impulse_ != Vec3{}) rb.applyCentralImpulse(ToBt(body.pending_impulse_)), touched = true;
            if (body.pending_angular_impulse_ != Vec3{})
                rb.applyTorqueImpulse(ToBt(body.pending_angular_impulse_)), touched = true;
            if (body.pending_force_ != Vec3{}) rb.applyCentralForce(ToBt(body.pending_force_)), touched = true;
            if (body.pending_torque_ != Vec3{}) rb.applyTorque(ToBt(body.pending_torque_)), touched = true;
            // Cleared after being handed over, so a force acts for one step and has to be asked
            // for again to continue.
            body.pending_force_ = body.pending_torque_ = body.pending_impulse_ = body.pending_angular_impulse_ = {};
            // A sleeping body would not be moved by the step, so any request wakes it.
            if (touched) rb.activate(true);
        }
    }

    void SyncJoints(float dt) {
        for (JointSlot& j : joints) {
            Joint& joint = *j.joint;
            // A broken joint is not made again here; an existing constraint is left as it is until
            // one of its bodies is dropped.
            if (j.constraint || joint.broken_) continue;
            Rigidbody* own = joint.GetSceneObject().GetComponent<Rigidbody>();
            Rigidbody* other = joint.connected_body.Get();
            BodySlot* sa = SlotOf(own);
            BodySlot* sb = SlotOf(other);
            // Both ends need a library body, and they must be two different ones. Otherwise the
            // joint is left alone and tried again on the next step, so the order in which joints
            // and bodies enter the world does not matter.
            if (!sa || !sb || !sa->rb || !sb->rb || sa == sb) continue;
            btRigidBody& ra = *sa->rb;
            btRigidBody& rb = *sb->rb;
            const btTransform& ta = ra.getWorldTransform();
            const btTransform& tb = rb.getWorldTransform();
            if (auto* hinge = dynamic_cast<HingeJoint*>(&joint)) {
                // The library body carries no scale, so the anchor is scaled first: (0,0.5,0) on
                // an object of scale 2 becomes (0,1,0).
                btVector3 pivot_a = ToBt(Scale(hinge->anchor, own->GetTransform().GetLossyScale()));
                btVector3 axis_a = ToBt(hinge->axis.Normalized() == Vec3{} ? Vec3::Right() : hinge->axis.Normalized());
                // The pivot goes from the first body to world space and from there into the
                // second, so the present pose is the joint's rest pose. With unrotated bodies at
                // (0,0,0) and (2,0,0), pivot (1,0,0) becomes (-1,0,0) in the second.
                btVector3 pivot_b = tb.inverse() * (ta * pivot_a);
                // The axis is a direction, so only the rotations apply; the transpose of a
                // rotation matrix is its inverse.
                btVector3 axis_b = tb.getBasis().transpose() * (ta.getBasis() * axis_a);
                j.constraint = std::make_unique<btHingeConstraint>(ra, rb, pivot_a, pivot_b, axis_a, axis_b);
            } else {
                btTransform frame_a;
                frame_a.setIdentity();
                // The first body's pose as seen from the second, which freezes their present
                // relative placement.
                btTransform frame_b = tb.inverse() * ta;
                j.constraint = std::make_unique<btFixedConstraint>(ra, rb, frame_a, frame_b);
            }
            // Bullet compares the impulse of one step, so the force is multiplied by the step's
            // length: 100 at dt 0.02 gives a limit of 2. Zero or less leaves the joint
            // unbreakable.
            if (joint.break_force > 0.0f) j.constraint->setBreakingImpulseThreshold(joint.break_force * dt);
            j.a = own;
            j.b = other;
            // The second argument turns off collisions between the two joined bodies.
            world.addConstraint(j.constraint.get(), true);
            ra.activate(true);
            rb.activate(true);
        }
    }

    void WriteBack() {
        for (BodySlot& b : bodies) {
            // For a kinematic body the Transform is the source of the pose, so nothing is written
            // back to it.
            if (!b.rb || b.kinematic) continue;
            Rigidbody& body = *b.body;
            const btTransform& tr = b.rb->getWorldTransform();
            Vec3 p = FromBt(tr.getOrigin());
            Quat q = FromBt(tr.getRotation()).Normalized();
            Transform& t = body.GetTransform();
            t.SetPosition(p);
            t.SetRotation(q);
            // Read back what the Transform now holds, so a parent's rounding is not a teleport.
            b.last_pos = t.GetPosition();
            b.last_rot = t.GetRotation();
            body.velocity_ = FromBt(b.rb->getLinearVelocity());
            body.angular_velocity_ = FromBt(b.rb->getAngularVelocity()) * kRadToDeg;
        }
        for (JointSlot& j : joints)
            if (j.constraint && !j.constraint->isEnabled()) {
                DropConstraint(j);
                // Bullet disables a constraint that went over its limit. The mark keeps SyncJoints
                // from making it again on the next step.
                j.joint->broken_ = true;
            }
    }

    /// After the library's step: layers and trigger flags are as read before it (no game code
    /// ran in between), only the poses moved.
    void UpdateShapes() {
        // Each slot reads its collider's Transforms (nothing there is cached or written) and
        // writes its own entries: the slots run on the workers when there are many.
        auto update = [this](int i0, int i1) {
            for (size_t i = static_cast<size_t>(i0); i < static_cast<size_t>(i1); ++i) {
                const ColliderSlot& s = colliders[i];
                shapes[i] = s.collider->ComputeWorldShape();
                hot[i] = {BoundsOf(shapes[i]), s.layer, s.trigger};
            }
        };
        const int n = static_cast<int>(colliders.size());
        if (HasContext()) Ctx().jobs.ParallelFor(n, kShapeGrain, update);
        else update(0, n);
    }

    // --- triggers ---

    uint32_t Bucket(int x, int y, int z) const {
        // The unsigned casts make negative cells and overflow wrap in a defined way. Different
        // cells may share a bucket, so FindPairs compares the cell itself as well.
        uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                     static_cast<uint32_t>(z) * 83492791u;
        return h & bucket_mask;
    }

    struct CellRange {
        int x0, y0, z0, x1, y1, z1;
    };
    CellRange CellsOf(const Aabb& box) const {
        const float inv = 1.0f / cell_size;
        // Floor, not truncation, keeps cells equally wide across zero: with cell size 2, -0.5
        // falls in cell -1 and 0.5 in cell 0. The clamp keeps huge or infinite bounds within the
        // range of int.
        auto cell = [inv](float v) { return static_cast<int>(std::floor(std::clamp(v * inv, -1e8f, 1e8f))); };
        return {cell(box.min.x), cell(box.min.y), cell(box.min.z), cell(box.max.x), cell(box.max.y), cell(box.max.z)};
    }

    static uint32_t ClassOf(const Hot& h) { return static_cast<uint32_t>(h.layer) * 2u + (h.trigger ? 1u : 0u); }

    /// Which classes each class meets (at least one trigger, layers that collide), and the
    /// colliders ordered by class; a class that meets none of the classes present is left out.
    void ClassifyColliders() {
        for (uint32_t a = 0; a < kClasses; ++a) {
            uint64_t m = 0;
            for (uint32_t b = 0; b < kClasses; ++b) {
                const bool trigger = (a & 1u) || (b & 1u);
                if (trigger && ((layer_masks[a >> 1] >> (b >> 1)) & 1u)) m |= uint64_t{1} << b;
            }
            class_meets[a] = m;
        }
        uint32_t count[kClasses + 1] = {};
        uint64_t present = 0;
        for (const Hot& h : hot) {
            ++count[ClassOf(h) + 1];
            present |= uint64_t{1} << ClassOf(h);
        }
        // The probing classes, most populous first: each meets neither itself nor one taken before.
        probing = 0;
        uint64_t left = present;
        while (left) {
            uint32_t best = 0, best_count = 0;
            for (uint32_t c = 0; c < kClasses; ++c)
                if (((left >> c) & 1u) && count[c + 1] > best_count) best = c, best_count = count[c + 1];
            left &= ~(uint64_t{1} << best);
            if (((class_meets[best] >> best) & 1u) || (class_meets[best] & probing)) continue;
            probing |= uint64_t{1} << best;
        }
        for (int c = 0; c < kClasses; ++c) count[c + 1] += count[c];
        by_class.resize(hot.size());
        for (uint32_t i = 0; i < hot.size(); ++i) by_class[count[ClassOf(hot[i])]++] = i;
        // Left out: the colliders of classes meeting nothing present (the list stays ordered);
        // the probing ones go to their own list.
        probes.clear();
        size_t kept = 0;
        for (uint32_t i : by_class) {
            const uint32_t c = ClassOf(hot[i]);
            if (!(class_meets[c] & present)) continue;
            if ((probing >> c) & 1u) probes.push_back({i, 0, 0, 0, 0, 0, 0});
            else by_class[kept++] = i;
        }
        by_class.resize(kept);
    }

    void BuildGrid() {
        items.clear();
        large.clear();
        ClassifyColliders();
        constexpr int kMaxSpan = 4;  // cells per axis; bigger shapes are tested against all
        for (const uint32_t i : by_class) {
            CellRange r = CellsOf(hot[i].box);
            if (r.x1 - r.x0 >= kMaxSpan || r.y1 - r.y0 >= kMaxSpan || r.z1 - r.z0 >= kMaxSpan) {
                large.push_back(i);
                continue;
            }
            const uint32_t cls = ClassOf(hot[i]);
            for (int x = r.x0; x <= r.x1; ++x)
                for (int y = r.y0; y <= r.y1; ++y)
                    for (int z = r.z0; z <= r.z1; ++z) items.push_back({0, i, x, y, z, cls});
        }
        size_t kept = 0;
        for (const Probe& p : probes) {
            const CellRange r = CellsOf(hot[p.collider].box);
            if (r.x1 - r.x0 >= kMaxSpan || r.y1 - r.y0 >= kMaxSpan || r.z1 - r.z0 >= kMaxSpan) {
                large.push_back(p.collider);
                continue;
            }
            probes[kept++] = {p.collider, r.x0, r.y0, r.z0, r.x1, r.y1, r.z1};
        }
        probes.resize(kept);
        std::sort(large.begin(), large.end());
        uint32_t buckets = 1024;
        while (buckets < items.size()) buckets *= 2;
        bucket_mask = buckets - 1;
        bucket_start.assign(buckets + 1, 0);
        for (GridItem& it : items) {
            it.bucket = Bucket(it.x, it.y, it.z);
            ++bucket_start[it.bucket + 1];
        }
        for (uint32_t b = 0; b < buckets; ++b) bucket_start[b + 1] += bucket_start[b];
        sorted.resize(items.size());
        // bucket_start[b] serves as the fill cursor, then is restored.
        for (const GridItem& it : items) sorted[bucket_start[it.bucket]++] = it;
        for (uint32_t b = buckets; b > 0; --b) bucket_start[b] = bucket_start[b - 1];
        bucket_start[0] = 0;
    }

    /// Tests one candidate pair: at least one trigger, layers that meet, bounds, then shapes;
    /// a touching pair goes to `out` (found, or a worker's own list).
    void TryPair(uint32_t i, uint32_t j) { TryPair(i, j, found); }
    void TryPair(uint32_t i, uint32_t j, std::vector<Pair>& out) const {
        const Hot& ha = hot[i];
        const Hot& hb = hot[j];
        if (!ha.trigger && !hb.trigger) return;
        if (!((layer_masks[ha.layer] >> hb.layer) & 1u)) return;
        if (!ha.box.Overlaps(hb.box)) return;
        if (!ShapesOverlap(shapes[i], shapes[j])) return;
        const ColliderSlot& a = colliders[i];
        const ColliderSlot& b = colliders[j];
        // An object does not touch itself (a body's own trigger and solid parts).
        if (&a.collider->GetSceneObject() == &b.collider->GetSceneObject()) return;
        const bool a_low = a.serial < b.serial;
        const ColliderSlot& lo = a_low ? a : b;
        const ColliderSlot& hi = a_low ? b : a;
        out.push_back({(static_cast<uint64_t>(lo.serial) << 32) | hi.serial, lo.collider, hi.collider, false, true});
    }

    /// Whether collider `i`, in the cell (x, y, z), tests its pair with the item `iq` there: the
    /// item is in that very cell (not another of the same bucket), the bounds overlap, and the
    /// cell holds the low corner of their overlap (so each pair is tested once).
    bool PairTestedHere(int x, int y, int z, uint32_t i, const GridItem& iq) const {
        if (x != iq.x || y != iq.y || z != iq.z) return false;
        const float inv = 1.0f / cell_size;
        auto cell = [inv](float v) { return static_cast<int>(std::floor(std::clamp(v * inv, -1e8f, 1e8f))); };
        const Hot& a = hot[i];
        const Hot& b = hot[iq.collider];
        if (!a.box.Overlaps(b.box)) return false;
        return cell(std::max(a.box.min.x, b.box.min.x)) == x && cell(std::max(a.box.min.y, b.box.min.y)) == y &&
               cell(std::max(a.box.min.z, b.box.min.z)) == z;
    }

    void FindPairs() {
        found.clear();
        BuildGrid();
        // Pairs sharing a cell, each tested once: in the cell holding the low corner of the
        // overlap of their bounds.
        auto test = [&](const GridItem& ip, const GridItem& iq) {
            if (PairTestedHere(ip.x, ip.y, ip.z, ip.collider, iq)) TryPair(ip.collider, iq.collider);
        };
        // Each bucket in runs of one class: a pair of runs whose classes meet is tested item by
        // item, any other pair of runs (a run with itself included) is skipped whole.
        uint32_t run_start[kClasses + 1];
        const uint32_t buckets = bucket_mask + 1;
        for (uint32_t bucket = 0; bucket < buckets; ++bucket) {
            const uint32_t begin = bucket_start[bucket], end = bucket_start[bucket + 1];
            if (end - begin < 2) continue;
            int runs = 0;
            for (uint32_t p = begin; p < end; ++p)
                if (p == begin || sorted[p].cls != sorted[p - 1].cls) run_start[runs++] = p;
            run_start[runs] = end;
            for (int ri = 0; ri < runs; ++ri) {
                const uint64_t meets = class_meets[sorted[run_start[ri]].cls];
                if ((meets >> sorted[run_start[ri]].cls) & 1u)
                    for (uint32_t p = run_start[ri]; p + 1 < run_start[ri + 1]; ++p)
                        for (uint32_t q = p + 1; q < run_start[ri + 1]; ++q) test(sorted[p], sorted[q]);
                for (int rj = ri + 1; rj < runs; ++rj) {
                    if (!((meets >> sorted[run_start[rj]].cls) & 1u)) continue;
                    for (uint32_t p = run_start[ri]; p < run_start[ri + 1]; ++p)
                        for (uint32_t q = run_start[rj]; q < run_start[rj + 1]; ++q) test(sorted[p], sorted[q]);
                }
            }
        }
        // The probing colliders, each looking its cells up (the same rule: a pair is tested in
        // the cell holding the low corner of the overlap of the bounds). Thousands of them run on
        // the workers, each chunk into a list of its own: the lists are joined in chunk order
        // and sorted with the rest, so the pairs and their order do not depend on the workers.
        const int probe_count = static_cast<int>(probes.size());
        const size_t chunks = static_cast<size_t>((probe_count + kProbeGrain.chunk - 1) / kProbeGrain.chunk);
        // Lists are kept with their storage; a new one starts with room for a chunk's usual
        // few contacts.
        while (probe_found.size() < chunks) probe_found.emplace_back().reserve(64);
        auto probe = [&](int p0, int p1) {
            std::vector<Pair>& out = probe_found[static_cast<size_t>(p0 / kProbeGrain.chunk)];
            out.clear();
            for (int p = p0; p < p1; ++p) {
                const Probe& pr = probes[static_cast<size_t>(p)];
                const uint64_t meets = class_meets[ClassOf(hot[pr.collider])];
                for (int x = pr.x0; x <= pr.x1; ++x)
                    for (int y = pr.y0; y <= pr.y1; ++y)
                        for (int z = pr.z0; z <= pr.z1; ++z) {
                            const uint32_t b = Bucket(x, y, z);
                            for (uint32_t q = bucket_start[b]; q < bucket_start[b + 1]; ++q) {
                                const GridItem& iq = sorted[q];
                                if (!((meets >> iq.cls) & 1u)) continue;
                                if (PairTestedHere(x, y, z, pr.collider, iq)) TryPair(pr.collider, iq.collider, out);
                            }
                        }
            }
        };
        if (HasContext()) {
            Ctx().jobs.ParallelFor(probe_count, kProbeGrain, probe);
        } else {
            for (int p = 0; p < probe_count; p += kProbeGrain.chunk)
                probe(p, std::min(probe_count, p + kProbeGrain.chunk));
        }
        for (size_t c = 0; c < chunks; ++c) found.insert(found.end(), probe_found[c].begin(), probe_found[c].end());
        // Shapes too big for the grid meet everything.
        for (size_t li = 0; li < large.size(); ++li) {
            const uint32_t i = large[li];
            for (uint32_t j = 0; j < colliders.size(); ++j) {
                if (j == i) continue;
                // another large one: tested once, from the first of the two
                const bool j_large = std::binary_search(large.begin(), large.end(), j);
                if (j_large && j < i) continue;
                TryPair(i, j);
            }
        }
        std::sort(found.begin(), found.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
    }

    void DiffPairs() {
        exits.clear();
        enters.clear();
        stays.clear();
        merged.clear();
        // Pairs a removal ended since the last step already owe their exit (pending_exits).
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair& p) { return !p.alive; }), pairs.end());
        // Both lists are merged by key: old keys 5 and 9 against found keys 9 and 12 give an exit
        // for 5, a stay for 9 and an enter for 12. The merged list comes out sorted, ready for the
        // next step.
        size_t i = 0, k = 0;
        while (i < pairs.size() || k < found.size()) {
            if (k == found.size() || (i < pairs.size() && pairs[i].key < found[k].key)) {
                const Pair& p = pairs[i++];
                // An ended pair is not carried over, so it has no index, and DeliverEvents does
                // not look at its serials.
                exits.push_back({-1, p.a, p.b, 0, 0});
            } else if (i == pairs.size() || found[k].key < pairs[i].key) {
                Pair p = found[k++];
                // The index is taken before the push, so it names the place the pair is about to
                // get; it is valid in pairs after the swap below.
                enters.push_back(
                    {static_cast<int32_t>(merged.size()), p.a, p.b, p.a->world_serial_, p.b->world_serial_});
                merged.push_back(p);
            } else {
                // The old entry is kept, not the found one, because it remembers whether its enter
                // was delivered.
                Pair p = pairs[i++];
                ++k;
                auto& list = p.reported ? stays : enters;
                list.push_back({static_cast<int32_t>(merged.size()), p.a, p.b, p.a->world_serial_, p.b->world_serial_});
                merged.push_back(p);
            }
        }
        pairs.swap(merged);
    }

    enum class Kind { Enter, Stay, Exit };

    // Every active component on the collider's object is told, not only the collider. The check is
    // made per component, since an earlier callback may have switched a later one off.
    static void DeliverSide(Kind kind, Collider& self, Collider& other) {
        SceneObject& o = self.GetSceneObject();
        // Indexed: a callback may add components to the object.
        for (size_t i = 0; i < o.Components().size(); ++i) {
            Component* c = o.Components()[i].get();
            if (!c->IsActiveAndEnabled()) continue;
            switch (kind) {
                case Kind::Enter: c->OnTriggerEnter(other); break;
                case Kind::Stay: c->OnTriggerStay(other); break;
                case Kind::Exit: c->OnTriggerExit(other); break;
            }
        }
    }

    static void Deliver(Kind kind, Collider& a, Collider& b) {
        DeliverSide(kind, a, b);
        DeliverSide(kind, b, a);
    }

    void DeliverPending() {
        // The count is fixed first: exits queued by these callbacks wait for a later call. Each
        // entry is copied because the list may grow and move while a callback runs.
        const size_t n = pending_exits.size();
        for (size_t i = 0; i < n; ++i) {
            PendingExit e = pending_exits[i];
            Collider* a = e.a.Get();
            Collider* b = e.b.Get();
            if (a && b) Deliver(Kind::Exit, *a, *b);
        }
        pending_exits.erase(pending_exits.begin(), pending_exits.begin() + static_cast<std::ptrdiff_t>(n));
    }

    void DeliverEvents() {
        // Indexed throughout: callbacks may end contacts (disable, deactivate), which marks
        // pairs dead and queues exits for the next step, but never reorders these lists.
        for (size_t i = 0; i < exits.size(); ++i) Deliver(Kind::Exit, *exits[i].a, *exits[i].b);
        for (size_t i = 0; i < enters.size(); ++i) {
            const Event e = enters[i];
            Pair& p = pairs[static_cast<size_t>(e.pair)];
            if (!p.alive || e.a->world_serial_ != e.sa || e.b->world_serial_ != e.sb) continue;
            // Set before the callbacks, so that if one of them ends the contact, EndContactsOf
            // sees a reported pair and queues the matching exit.
            p.reported = true;
            Deliver(Kind::Enter, *e.a, *e.b);
        }
        for (size_t i = 0; i < stays.size(); ++i) {
            const Event e = stays[i];
            const Pair& p = pairs[static_cast<size_t>(e.pair)];
            if (!p.alive || e.a->world_serial_ != e.sa || e.b->world_serial_ != e.sb) continue;
            Deliver(Kind::Stay, *e.a, *e.b);
        }
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair& p) { return !p.alive; }), pairs.end());
    }

    void EndContactsOf(const Collider& c) {
        for (Pair& p : pairs) {
            if (!p.alive || (p.a != &c && p.b != &c)) continue;
            // Only marked, not erased, because this may run inside a callback while DeliverEvents
            // walks the list by index.
            p.alive = false;
            // An exit is owed only where an enter was delivered; a pair that ends before that
            // vanishes silently.
            if (p.reported) pending_exits.push_back({p.a, p.b});
        }
    }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(Vec3 g) {
    impl_->gravity = g;
    // Bodies opt out of the world's gravity, so the stored copy above is the one that acts on
    // them, from the next SyncBodies on.
    impl_->world.setGravity(ToBt(g));
}

Vec3 PhysicsWorld::GetGravity() const { return impl_->gravity; }

// Both directions are written because the readers look up only one of the two layers. With equal
// layers both lines touch the same bit.
void PhysicsWorld::SetLayerCollision(int layer_a, int layer_b, bool collide) {
    assert(layer_a >= 0 && layer_a < 32 && layer_b >= 0 && layer_b < 32);
    uint32_t* m = impl_->layer_masks;
    if (collide) {
        m[layer_a] |= 1u << layer_b;
        m[layer_b] |= 1u << layer_a;
    } else {
        m[layer_a] &= ~(1u << layer_b);
        m[layer_b] &= ~(1u << layer_a);
    }
}

bool PhysicsWorld::GetLayerCollision(int layer_a, int layer_b) const {
    assert(layer_a >= 0 && layer_a < 32 && layer_b >= 0 && layer_b < 32);
    return (impl_->layer_masks[layer_a] >> layer_b) & 1u;
}

void PhysicsWorld::SetTriggerCellSize(float metres) {
    assert(metres > 0.0f && "the trigger grid needs a positive cell size");
    // The grid is rebuilt on each step, so a new size needs nothing more than being stored.
    impl_->cell_size = metres;
}

PhysicsStats PhysicsWorld::Stats() const {
    PhysicsStats s;
    s.colliders = static_cast<int>(impl_->colliders.size());
    s.bodies = static_cast<int>(impl_->bodies.size());
    s.library_objects = impl_->world.getNumCollisionObjects();
    s.trigger_pairs = static_cast<int>(impl_->pairs.size());
    return s;
}

// --- membership ---

void PhysicsWorld::Add(Collider& c) {
    if (c.IsInWorld()) return;
    Impl& w = *impl_;
    c.world_index_ = static_cast<int32_t>(w.colliders.size());
    // A fresh serial for each entry, so events queued for an earlier stay in the world cannot
    // match this one.
    c.world_serial_ = w.next_serial++;
    Impl::ColliderSlot& s = w.colliders.emplace_back();
    s.collider = &c;
    s.serial = c.world_serial_;
    Rigidbody* body = c.GetSceneObject().GetComponent<Rigidbody>();
    // Only a body already in the world counts. If it enters later, Add(Rigidbody&) links the
    // collider then, so either order works.
    s.body = body && body->IsInWorld() ? body : nullptr;
    s.layer = LayerOf(c);
    s.trigger = c.is_trigger;
    // Until the next step, queries see it where it is now.
    w.shapes.push_back(c.ComputeWorldShape());
    w.hot.push_back({BoundsOf(w.shapes.back()), s.layer, s.trigger});
    // Last, because the role depends on the fields set above. A static collider gets its library
    // object at once; a body part waits for the rebuild in the next SyncBodies.
    w.RefreshRole(s);
}

void PhysicsWorld::Remove(Collider& c) {
    if (!c.IsInWorld()) return;
    Impl& w = *impl_;
    const size_t index = static_cast<size_t>(c.world_index_);
    Impl::ColliderSlot& s = w.colliders[index];
    // Contacts end while the collider is still registered; the exits they owe are queued, not
    // delivered here.
    w.EndContactsOf(c);
    if (s.role == Impl::Role::Static) w.SetStatic(s, false);
    if (s.role == Impl::Role::Body)
        if (Impl::BodySlot* b = w.SlotOf(s.body)) b->dirty = true;
    // The last slot fills the gap in all three parallel lists, and the moved collider learns its
    // new index. Its serial stays, so its pair keys remain valid.
    if (index + 1 != w.colliders.size()) {
        s = std::move(w.colliders.back());
        s.collider->world_index_ = static_cast<int32_t>(index);
        w.shapes[index] = w.shapes.back();
        w.hot[index] = w.hot.back();
    }
    w.colliders.pop_back();
    w.shapes.pop_back();
    w.hot.pop_back();
    c.world_index_ = -1;
    c.world_serial_ = 0;
}

void PhysicsWorld::Forget(Collider& c) {
    Remove(c);
    // Its last moment: the exits it is still owed are delivered now, while it exists.
    auto& pending = impl_->pending_exits;
    for (size_t i = 0; i < pending.size(); ++i) {
        Impl::PendingExit e = pending[i];
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (a != &c && b != &c) continue;
        // Emptied before the callbacks run, so the exit cannot be delivered twice, and not erased,
        // so the positions in the list stay put for any loop walking it.
        pending[i] = {};
        if (a && b) Impl::Deliver(Impl::Kind::Exit, *a, *b);
    }
}

void PhysicsWorld::Add(Rigidbody& b) {
    if (b.IsInWorld()) return;
    Impl& w = *impl_;
    b.world_index_ = static_cast<int32_t>(w.bodies.size());
    if (w.spare_bodies.empty()) {
        w.bodies.emplace_back();
    } else {
        // The slot is in the list and world_index_ is set before any collider is refreshed below,
        // since RefreshRole looks the body up through them.
        w.bodies.push_back(std::move(w.spare_bodies.back()));
        w.spare_bodies.pop_back();
    }
    Impl::BodySlot& s = w.bodies.back();
    s.body = &b;
    s.kinematic = false;
    s.mass = 0;
    s.last_pos = {};
    s.last_rot = {};
    s.shapes.clear();
    s.parts.clear();
    // The object's solid colliders become parts of the body.
    for (const auto& comp : b.GetSceneObject().Components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->IsInWorld()) {
            Impl::ColliderSlot& cs = w.colliders[static_cast<size_t>(c->world_index_)];
            cs.body = &b;
            // A solid collider that was static gives up its own library object here and becomes a
            // part of the body.
            w.RefreshRole(cs);
        }
    // Set without condition: an object without solid colliders has nobody to mark it, and a reused
    // slot may carry an old value.
    s.dirty = true;
}

void PhysicsWorld::Remove(Rigidbody& b) {
    if (!b.IsInWorld()) return;
    Impl& w = *impl_;
    const size_t index = static_cast<size_t>(b.world_index_);
    // Library objects and constraints are dropped before the slot moves to the spares, so a spare
    // slot holds nothing Bullet still refers to.
    w.DropBody(w.bodies[index]);
    w.spare_bodies.push_back(std::move(w.bodies[index]));
    if (index + 1 != w.bodies.size()) {
        w.bodies[index] = std::move(w.bodies.back());
        w.bodies[index].body->world_index_ = static_cast<int32_t>(index);
    }
    w.bodies.pop_back();
    b.world_index_ = -1;
    for (const auto& comp : b.GetSceneObject().Components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->IsInWorld()) {
            Impl::ColliderSlot& cs = w.colliders[static_cast<size_t>(c->world_index_)];
            cs.body = nullptr;
            // With the body gone, each solid collider gets its own static library object again, at
            // once.
            w.RefreshRole(cs);
        }
}

void PhysicsWorld::Add(Joint& j) {
    if (j.world_index_ >= 0) return;
    j.world_index_ = static_cast<int32_t>(impl_->joints.size());
    // Only registered here; SyncJoints makes the constraint during a step, when both bodies have
    // library objects.
    impl_->joints.push_back({&j, nullptr, nullptr, nullptr});
}

void PhysicsWorld::Remove(Joint& j) {
    if (j.world_index_ < 0) return;
    Impl& w = *impl_;
    const size_t index = static_cast<size_t>(j.world_index_);
    w.DropConstraint(w.joints[index]);
    if (index + 1 != w.joints.size()) {
        w.joints[index] = std::move(w.joints.back());
        w.joints[index].joint->world_index_ = static_cast<int32_t>(index);
    }
    w.joints.pop_back();
    j.world_index_ = -1;
}

// --- the step ---

void PhysicsWorld::FixedStep(float fixed_dt) {
    Impl& w = *impl_;
    // 1. exits owed since the last step (colliders disabled, objects deactivated or pooled)
    w.DeliverPending();
    if (w.colliders.empty() && w.bodies.empty() && w.pairs.empty()) return;  // nothing to step
    // 2. solid colliders follow their Transforms; trigger flags and layers are read
    //    (the flags and layers on the workers when there are many: each slot writes only itself;
    //    then, in order, the slots whose place in the library may change)
    auto read = [&w](int i0, int i1) {
        for (size_t i = static_cast<size_t>(i0); i < static_cast<size_t>(i1); ++i) {
            Impl::ColliderSlot& s = w.colliders[i];
            s.trigger = s.collider->is_trigger;
            s.layer = LayerOf(*s.collider);
        }
    };
    const int n = static_cast<int>(w.colliders.size());
    if (HasContext()) Ctx().jobs.ParallelFor(n, kShapeGrain, read);
    else read(0, n);
    for (Impl::ColliderSlot& s : w.colliders)
        if (!s.trigger || s.role != Impl::Role::None) w.RefreshRole(s);
    // 3. bodies: settings, kinematic poses, velocities and forces asked for; then joints
    w.SyncBodies(fixed_dt);
    w.SyncJoints(fixed_dt);
    // 4. the library steps the dynamic bodies; they write their poses back
    if (w.dynamic_count > 0) {
        w.world.stepSimulation(fixed_dt, 0, fixed_dt);
        w.WriteBack();
    }
    // 5. triggers: every collider's world shape, the touching pairs, then their events
    w.UpdateShapes();
    w.FindPairs();
    w.DiffPairs();
    w.DeliverEvents();
}

// --- queries ---

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance,
                           uint32_t layer_mask) const {
    Vec3 dir = direction.Normalized();
    // A direction without length has no ray, and the negated comparison also turns away a NaN
    // distance. The hit is left untouched whenever false is returned.
    if (dir == Vec3{} || !(max_distance > 0.0f)) return false;
    float len = std::min(max_distance, kMaxRayDistance);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * len);
    ClosestHit cb(from, to, layer_mask);
    // Triggers have no library object, so a ray passes through them.
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    Collider* c = impl_->ColliderOfHit(cb.m_collisionObject, cb.child);
    if (!c) return false;
    hit.collider = c;
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = FromBt(cb.m_hitNormalWorld).Normalized();
    // The fraction runs from 0 to 1 along the ray, and the direction has unit length: a fraction
    // of 0.25 on a ray of 40 is a distance of 10.
    hit.distance = static_cast<float>(cb.m_closestHitFraction) * len;
    return true;
}

void PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& out, float max_distance,
                              uint32_t layer_mask) const {
    out.clear();
    Vec3 dir = direction.Normalized();
    if (dir == Vec3{} || !(max_distance > 0.0f)) return;
    float len = std::min(max_distance, kMaxRayDistance);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * len);
    // Every hit is kept: the closest fraction is never lowered.
    struct AllHits final : btCollisionWorld::RayResultCallback {
        Impl* impl;
        std::vector<RaycastHit>* out;
        Vec3 origin, dir;
        float len;
        uint32_t mask;
        bool needsCollision(btBroadphaseProxy* proxy) const override { return RayWants(proxy, mask); }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
            int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
            m_collisionObject = r.m_collisionObject;
            Collider* col = impl->ColliderOfHit(r.m_collisionObject, child);
            // Returning the unchanged fraction tells Bullet to go on searching the whole ray, here
            // and after a kept hit.
            if (!col) return m_closestHitFraction;
            // Depending on the shape, Bullet gives the normal in world space or in the object's
            // frame; the latter is turned by the object's rotation.
            btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            float d = static_cast<float>(r.m_hitFraction) * len;
            out->push_back({col, origin + dir * d, FromBt(n).Normalized(), d});
            return m_closestHitFraction;
        }
    } cb;
    cb.impl = impl_.get();
    cb.out = &out;
    cb.origin = origin;
    cb.dir = dir;
    cb.len = len;
    cb.mask = layer_mask;
    impl_->world.rayTest(from, to, cb);
    // Bullet visits objects in no particular order along the ray, so the hits are put nearest
    // first here.
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
}

void PhysicsWorld::OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layer_mask,
                                 bool include_triggers) const {
    out.clear();
    // A negative radius counts as zero, which makes the probe a single point.
    WorldShape probe = WorldShape::Sphere(center, std::max(radius, 0.0f));
    Aabb box = BoundsOf(probe);
    // Enable order is the slot order only until a removal swaps slots: sort by serial.
    const Impl& w = *impl_;
    // A plain scan over all colliders, with the cheap tests on the packed data before the exact
    // one. Shapes are those of the last step, or of the moment a collider was added since.
    for (size_t i = 0; i < w.colliders.size(); ++i) {
        const Impl::Hot& h = w.hot[i];
        if (!include_triggers && h.trigger) continue;
        if (!((layer_mask >> h.layer) & 1u)) continue;
        if (!h.box.Overlaps(box) || !ShapesOverlap(w.shapes[i], probe)) continue;
        out.push_back(w.colliders[i].collider);
    }
    std::sort(out.begin(), out.end(),
              [](const Collider* a, const Collider* b) { return a->world_serial_ < b->world_serial_; });
}

}  // namespace engine
