/*
 * Binds the scene's physics interface to a loaded physics module: worlds, one body per visual
 * object, gravity, collision reports and impulses. An object's body goes into one of two lazily
 * made worlds, chosen by the object's projection (screen or camera), each with its own bounds,
 * gravity and freeze thresholds. Each body carries a BodyInfo as user data, owned by m_bodies.
 * Destroying a body retires it into m_destroyQueue, and Update on an owned world empties that
 * queue, so a handle stays findable until then. During a world step the static s_stepping names
 * the stepping engine, which is how the force callback reaches it.
 */
#include "backends/ThvNewtonPhysics.h"

#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvVisualObject.h"

#include "platform/physics/PhysicsLoader.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Component.h"

#include <algorithm>
#include <cmath>
#include <utility>

RTL_IMPLEMENT_CLASS(ThvNewtonPhysics)

namespace {

// Per kind of world: the bounds given to WorldSetSize, the gravity applied as a force each step,
// and the thresholds passed to BodySetFreezeThreshold for dynamic bodies.
struct WorldSettings {
    float minimum[3];
    float maximum[3];
    float gravity[3];
    float freezeSpeedSquared;
    float freezeSpinSquared;
    int32_t freezeSteps;
};

// Camera world: a cube 2000 units wide centred on the origin, pulled down along Z.
constexpr WorldSettings kCameraWorld { { -1000, -1000, -1000 }, { 1000, 1000, 1000 }, { 0, 0, -8.9f }, 0.05f,
    0.05f, 5 };
// Pixel units, Y down: things fall towards the bottom of the window.
constexpr WorldSettings kScreenWorld { { -1000, -1000, -10 }, { 2000, 2000, 10 }, { 0, 49, 0 }, 1.0f, 1.0f,
    5 };

// Set on every world that CreateWorld makes.
constexpr int32_t kSolverIterations = 8;
// Used both as the mass and as the gravity's multiplier, so the gravity force gives every dynamic
// body the world's gravity as its acceleration.
constexpr float kDynamicMass = 1;
// A body exactly at an explosion's centre has no direction to be pushed in.
constexpr float kExplosionCentreTolerance = 1e-10f;

// Hands a matrix to the module as a flat float array starting at its first element; the module
// reads or writes it through this pointer.
const float* MatrixData(const ThvMatrix& matrix)
{
    return &matrix.M[0][0];
}

float* MatrixData(ThvMatrix& matrix)
{
    return &matrix.M[0][0];
}

const float* VectorData(const ThvVector& vector)
{
    return &vector.X;
}

// Callback for WorldForEachBodyInAabb; the context must be a std::vector<GfPhysicsBody*>, and each
// reported body is appended in the order the module reports them.
void CollectBody(GfPhysicsBody* body, void* context)
{
    static_cast<std::vector<GfPhysicsBody*>*>(context)->push_back(body);
}

// A body handle is an integer, as the physics interface has it; it holds the body's address.
GfPhysicsBody* BodyOf(ThvPhysicsBody handle)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is the body's address by design
    return reinterpret_cast<GfPhysicsBody*>(handle);
}

} // namespace

// User data of every body: its object, watched so that a body outliving its object never
// hands out a dangling pointer.
struct ThvNewtonPhysics::BodyInfo {
    // Reads as empty once the object is freed; callers check it before each use.
    rtl::Watch<ThvVisualObject> object;
};

// One touching body found by FindContacts, with the point and normal that BodyCollide wrote into
// the vectors' X, Y and Z.
struct ThvNewtonPhysics::Contact {
    GfPhysicsBody* body;
    ThvVector point;
    ThvVector normal;
};

ThvNewtonPhysics::ThvNewtonPhysics(ThvScene* scene)
    : Inherited(scene)
    , m_loader(&platform::physics::DefaultPhysicsLoader())
{
    // May be null when the module cannot be loaded; the methods check it before any call into the
    // module.
    m_api = m_loader->Acquire();
}

ThvNewtonPhysics::~ThvNewtonPhysics()
{
    // NOTE: the worlds go before the module may be unloaded; their bodies and shapes go with
    // them, so the queue needs no step of its own.
    if (m_api) {
        // Each world is destroyed while the module is still acquired, before Release.
        for (GfPhysicsWorld* world : m_worlds)
            m_api->WorldDestroy(world);
    }
    m_worlds.clear();
    m_bodies.clear();
    m_destroyQueue.clear();
    m_loader->Release();
}

// ---- worlds -------------------------------------------------------------------------------

ThvPhysicsWorld ThvNewtonPhysics::CreateWorld()
{
    if (!m_api)
        return nullptr;
    GfPhysicsWorld* world = m_api->WorldCreate();
    if (!world)
        return nullptr;
    m_api->WorldSetSolverIterations(world, kSolverIterations);
    m_worlds.push_back(world);
    return world;
}

void ThvNewtonPhysics::DestroyWorld(ThvPhysicsWorld world)
{
    if (!m_api || !IsOwnWorld(world))
        return;
    auto* target = static_cast<GfPhysicsWorld*>(world);
    // These filters ask the module for each body's world, so they must run while the target world
    // still exists, before WorldDestroy below; afterwards neither list holds a pointer into the
    // destroyed world.
    std::erase_if(m_destroyQueue, [&](GfPhysicsBody* body) { return m_api->BodyGetWorld(body) == target; });
    std::erase_if(m_bodies, [&](const auto& entry) { return m_api->BodyGetWorld(entry.first) == target; });
    std::erase(m_worlds, target);
    // Clearing the cached slot makes WorldFor create a fresh world for the next object of that
    // projection.
    if (m_cameraWorld == world)
        m_cameraWorld = nullptr;
    if (m_screenWorld == world)
        m_screenWorld = nullptr;
    m_api->WorldDestroy(target);
}

ThvPhysicsWorld ThvNewtonPhysics::WorldFor(const ThvVisualObject* object)
{
    if (!m_api || !object)
        return nullptr;
    const bool screen = object->GetProjection() == hvProjectionScreen;
    // A reference into the member, so a world created here is cached for later objects.
    ThvPhysicsWorld& world = screen ? m_screenWorld : m_cameraWorld;
    if (!world) {
        world = CreateWorld();
        if (world) {
            const WorldSettings& settings = screen ? kScreenWorld : kCameraWorld;
            // The size is set only when the world is made; a world made by CreateWorld directly
            // keeps the module's default size.
            m_api->WorldSetSize(static_cast<GfPhysicsWorld*>(world), settings.minimum, settings.maximum);
        }
    }
    return world;
}

bool ThvNewtonPhysics::IsOwnWorld(ThvPhysicsWorld world) const
{
    // Null is never an own world; otherwise this is a linear search of m_worlds.
    return world && std::find(m_worlds.begin(), m_worlds.end(), world) != m_worlds.end();
}

void ThvNewtonPhysics::Update(ThvPhysicsWorld world, double deltaTime)
{
    if (!m_api || !IsOwnWorld(world))
        return;
    // Nothing moves by itself before the first dynamic body, so the world is not stepped.
    if (m_hasDynamicBodies) {
        // The force callback runs inside the step and finds this engine here.
        ThvNewtonPhysics* outer = std::exchange(s_stepping, this);
        m_api->WorldUpdate(static_cast<GfPhysicsWorld*>(world), static_cast<float>(deltaTime));
        // The saved value is restored instead of null, so an outer step keeps its engine if
        // updates nest.
        s_stepping = outer;
    }
    // Queued bodies already left their worlds; deleting them costs nothing visible, and
    // doing it even without a step keeps a scene that only rebuilds colliders from growing.
    while (!m_destroyQueue.empty()) {
        GfPhysicsBody* body = m_destroyQueue.back();
        m_destroyQueue.pop_back();
        // Removing the map entry frees the BodyInfo that the body's user data points to.
        m_bodies.erase(body);
        m_api->BodyDestroy(body);
    }
}

// ---- bodies -------------------------------------------------------------------------------

ThvPhysicsBody ThvNewtonPhysics::CreateBox(ThvVisualObject* object, const ThvVector& size)
{
    return CreateBodyOf(ShapeKind::Box, object, size);
}

ThvPhysicsBody ThvNewtonPhysics::CreateSphere(ThvVisualObject* object, const ThvVector& size)
{
    return CreateBodyOf(ShapeKind::Sphere, object, size);
}

ThvPhysicsBody ThvNewtonPhysics::CreateCone(ThvVisualObject* object, const ThvVector& size)
{
    return CreateBodyOf(ShapeKind::Cone, object, size);
}

ThvPhysicsBody ThvNewtonPhysics::CreateCylinder(ThvVisualObject* object, const ThvVector& size)
{
    return CreateBodyOf(ShapeKind::Cylinder, object, size);
}

// Returns 0, and creates nothing, when the module is missing, the object is null or already has a
// body, or the world, shape or body cannot be made.
ThvPhysicsBody ThvNewtonPhysics::CreateBodyOf(ShapeKind kind, ThvVisualObject* object, const ThvVector& size)
{
    if (!m_api || !object || object->GetBody() != 0)
        return 0;
    auto* world = static_cast<GfPhysicsWorld*>(WorldFor(object));
    if (!world)
        return 0;

    // The meshes of cone and cylinder run along X over the object's Width; their round
    // cross-section spans Height and Depth.
    const float radius = std::max(std::fabs(size.Y), std::fabs(size.Z)) / 2;
    GfPhysicsShape* shape = nullptr;
    switch (kind) {
    case ShapeKind::Box:
        shape = m_api->ShapeCreateBox(world, size.X, size.Y, size.Z);
        break;
    case ShapeKind::Sphere:
        // Half of each extent on its own axis: a size of (2, 4, 6) gives radii 1, 2 and 3.
        shape = m_api->ShapeCreateSphere(world, size.X / 2, size.Y / 2, size.Z / 2);
        break;
    case ShapeKind::Cone:
        // For a size of (4, 2, 3) the radius is max(2, 3) / 2 = 1.5 and the length along X is 4.
        shape = m_api->ShapeCreateCone(world, radius, size.X);
        break;
    case ShapeKind::Cylinder:
        shape = m_api->ShapeCreateCylinder(world, radius, size.X);
        break;
    }
    if (!shape)
        return 0;
    GfPhysicsBody* body = m_api->BodyCreate(world, shape);
    m_api->ShapeRelease(shape); // the body holds its own reference
    if (!body)
        return 0;

    // The map owns the info and the body only points to it, so the info lives until the map entry
    // is erased.
    auto info = std::make_unique<BodyInfo>(BodyInfo { rtl::Watch<ThvVisualObject>(object) });
    m_api->BodySetUserData(body, info.get());
    m_bodies.emplace(body, std::move(info));
    // The body starts at the object's absolute matrix.
    m_api->BodySetMatrix(body, MatrixData(object->GetAbsoluteMatrix()));

    if (object->GetDynamic()) {
        // Mass kDynamicMass, with inertia values taken from size.Z, size.Y and 10, each scaled by
        // it: a size of (4, 2, 3) gives 3, 2 and 10.
        m_api->BodySetMassMatrix(
            body, kDynamicMass, size.Z * kDynamicMass, size.Y * kDynamicMass, 10 * kDynamicMass);
        // Never cleared again, so once any dynamic body has existed, Update steps every owned
        // world.
        m_hasDynamicBodies = true;
        m_api->BodySetForceAndTorqueCallback(body, &ThvNewtonPhysics::ApplyGravity);
        m_api->BodySetAutoFreeze(body, 1);
        const bool screen = world == m_screenWorld;
        const WorldSettings& settings = screen ? kScreenWorld : kCameraWorld;
        m_api->BodySetFreezeThreshold(
            body, settings.freezeSpeedSquared, settings.freezeSpinSquared, settings.freezeSteps);
        if (screen) {
            // The up vector is pinned to Z, the axis along which the screen world is only 20 units
            // deep.
            static constexpr float kPin[3] = { 0, 0, 1 };
            (void)m_api->BodyConstrainUpVector(body, kPin);
        }
    } else {
        // Zero mass and inertia make the body static: it collides but is not moved by the step.
        m_api->BodySetMassMatrix(body, 0, 0, 0, 0);
    }
    // The handle is the body's own address; BodyOf turns it back.
    return reinterpret_cast<ThvPhysicsBody>(body);
}

// The caller's handle is cleared first, even when the body is unknown. A known body is retired and
// queued for Update to delete, and a second call for the same body changes nothing.
void ThvNewtonPhysics::DestroyBody(ThvPhysicsBody& body)
{
    const ThvPhysicsBody handle = body;
    body = 0;
    if (!m_api || !Find(handle))
        return;
    auto* target = BodyOf(handle);
    if (IsQueued(target))
        return;
    m_api->BodyRetire(target);
    m_destroyQueue.push_back(target);
}

// Finds only bodies this engine created and has not yet deleted; queued bodies are still found.
ThvNewtonPhysics::BodyInfo* ThvNewtonPhysics::Find(ThvPhysicsBody body) const
{
    if (body == 0)
        return nullptr;
    auto found = m_bodies.find(BodyOf(body));
    return found == m_bodies.end() ? nullptr : found->second.get();
}

bool ThvNewtonPhysics::IsQueued(const GfPhysicsBody* body) const
{
    return std::find(m_destroyQueue.begin(), m_destroyQueue.end(), body) != m_destroyQueue.end();
}

// Gives the object's body only when the object is visible, its body is known, that body's info
// still watches this same object, and the body is not queued for deletion.
GfPhysicsBody* ThvNewtonPhysics::CollidingBodyOf(const ThvVisualObject* object) const
{
    if (!m_api || !object || !object->GetVisible())
        return nullptr;
    const BodyInfo* info = Find(object->GetBody());
    if (!info || info->object.Get() != object)
        return nullptr;
    auto* body = BodyOf(object->GetBody());
    return IsQueued(body) ? nullptr : body;
}

ThvVisualObject* ThvNewtonPhysics::GetBodyObject(ThvPhysicsBody body)
{
    const BodyInfo* info = Find(body);
    return info ? info->object.Get() : nullptr;
}

void ThvNewtonPhysics::SetBodyMatrix(ThvPhysicsBody body, const ThvMatrix& matrix)
{
    // A queued body stays out of its world until it is deleted.
    if (!m_api || !Find(body) || IsQueued(BodyOf(body)))
        return;
    m_api->BodySetMatrix(BodyOf(body), MatrixData(matrix));
}

ThvMatrix ThvNewtonPhysics::GetBodyMatrix(ThvPhysicsBody body)
{
    // An unknown handle, or a missing module, yields the identity matrix.
    ThvMatrix result = hvIdentityMatrix;
    if (m_api && Find(body))
        m_api->BodyGetMatrix(BodyOf(body), MatrixData(result));
    return result;
}

// Force callback of every dynamic body; outside a step, or for a body without info, it does
// nothing.
void ThvNewtonPhysics::ApplyGravity(GfPhysicsBody* body, float /*timeStep*/)
{
    ThvNewtonPhysics* engine = s_stepping;
    if (!engine)
        return;
    const auto* info = static_cast<const BodyInfo*>(engine->m_api->BodyGetUserData(body));
    if (!info)
        return;
    // By the object's projection as it is now; a body whose object is gone keeps the pull of
    // the world it is in.
    bool screen = engine->m_api->BodyGetWorld(body) == engine->m_screenWorld;
    if (const ThvVisualObject* object = info->object.Get())
        screen = object->GetProjection() == hvProjectionScreen;
    const WorldSettings& settings = screen ? kScreenWorld : kCameraWorld;
    // In the screen world this gives (0, 49, 0): a pull towards increasing Y, the bottom of the
    // window.
    const float force[3] = { settings.gravity[0] * kDynamicMass, settings.gravity[1] * kDynamicMass,
        settings.gravity[2] * kDynamicMass };
    engine->m_api->BodySetForce(body, force);
}

// ---- collisions ---------------------------------------------------------------------------

std::vector<ThvNewtonPhysics::Contact> ThvNewtonPhysics::FindContacts(GfPhysicsBody* own, size_t limit) const
{
    std::vector<Contact> contacts;
    float minimum[3];
    float maximum[3];
    m_api->BodyGetAabb(own, minimum, maximum);
    std::vector<GfPhysicsBody*> found;
    m_api->WorldForEachBodyInAabb(m_api->BodyGetWorld(own), minimum, maximum, &CollectBody, &found);
    // The cut comes before filtering, so the body itself and queued bodies also count towards the
    // limit.
    if (found.size() > limit)
        found.resize(limit);
    for (GfPhysicsBody* other : found) {
        if (other == own || IsQueued(other))
            continue;
        auto info = m_bodies.find(other);
        if (info == m_bodies.end())
            continue;
        const ThvVisualObject* otherObject = info->second->object.Get();
        if (!otherObject || !otherObject->GetVisible())
            continue;
        Contact contact { other, {}, {} };
        float penetration = 0;
        // BodyCollide returns a positive count when the two bodies touch; only then is a contact
        // kept.
        if (m_api->BodyCollide(own, other, &contact.point.X, &contact.normal.X, &penetration) > 0) {
            // W is set to 1 on both the point and the normal after the module fills X, Y and Z.
            contact.point.W = 1;
            contact.normal.W = 1;
            contacts.push_back(contact);
        }
    }
    return contacts;
}

void ThvNewtonPhysics::TrackCollisions(ThvVisualObject* object, std::vector<ThvVisualObject*>& list)
{
    // An object already in the list is skipped; this method does not add to the list itself.
    if (std::find(list.begin(), list.end(), object) != list.end())
        return;
    GfPhysicsBody* own = CollidingBodyOf(object);
    if (!own)
        return;
    const std::vector<Contact> contacts = FindContacts(own, kMaxTrackedBodies);

    // Handlers may destroy bodies, free objects or even the scene that owns this engine, whose
    // teardown waits; an object freed, alone or with its scene, has no colliding body any more.
    for (const Contact& contact : contacts) {
        // Handlers may have retired this body or the next one, or freed the object, so each
        // contact is checked again and the walk stops once either is gone.
        if (CollidingBodyOf(object) != own || IsQueued(contact.body))
            return;
        auto info = m_bodies.find(contact.body);
        if (info == m_bodies.end())
            continue;
        ThvVisualObject* other = info->second->object.Get();
        if (!other)
            continue;
        object->DoCollision(other, contact.point, contact.normal);
    }
}

void ThvNewtonPhysics::QueryCollisions(ThvVisualObject* object, std::vector<ThvVisualObject*>& list)
{
    if (std::find(list.begin(), list.end(), object) != list.end())
        return;
    GfPhysicsBody* own = CollidingBodyOf(object);
    if (!own)
        return;
    // The object is listed, and its contacts are computed in full without a limit but discarded.
    list.push_back(object);
    (void)FindContacts(own, SIZE_MAX);
}

// ---- impulses -----------------------------------------------------------------------------

void ThvNewtonPhysics::AddImpulse(ThvVisualObject* object, const ThvVector& impulse)
{
    GfPhysicsBody* body = CollidingBodyOf(object);
    if (!body)
        return;
    // The impulse is applied at the object's absolute position, not at the body's.
    const ThvVector position = object->GetAbsolutePosition();
    m_api->BodyAddImpulse(body, VectorData(impulse), VectorData(position));
}

void ThvNewtonPhysics::Explosion(ThvPhysicsWorld world, const ThvVector& centre, float radius, float force)
{
    if (!m_api || !IsOwnWorld(world))
        return;
    const float minimum[3] = { centre.X - radius, centre.Y - radius, centre.Z - radius };
    const float maximum[3] = { centre.X + radius, centre.Y + radius, centre.Z + radius };
    std::vector<GfPhysicsBody*> found;
    m_api->WorldForEachBodyInAabb(
        static_cast<GfPhysicsWorld*>(world), minimum, maximum, &CollectBody, &found);
    for (GfPhysicsBody* body : found) {
        ThvMatrix matrix;
        m_api->BodyGetMatrix(body, MatrixData(matrix));
        // The body's position is the translation row of its matrix.
        const ThvVector position { matrix[3][0], matrix[3][1], matrix[3][2], 1 };
        const ThvVector away = hvVectorSubtract(position, centre);
        if (std::fabs(away.X) <= kExplosionCentreTolerance && std::fabs(away.Y) <= kExplosionCentreTolerance
            && std::fabs(away.Z) <= kExplosionCentreTolerance)
            continue;
        // The impulse has magnitude force whatever the distance: a body at the centre plus (3, 4,
        // 0) with force 10 gets (6, 8, 0).
        const ThvVector change = hvVectorScale(hvVectorNormalize(away), force);
        m_api->BodyAddImpulse(body, VectorData(change), VectorData(position));
    }
}

// ---- module -------------------------------------------------------------------------------

void hvNewtonPhysicsInit()
{
    // Makes this engine the class used for default physics.
    hvDefaultPhysicsClass = &kPhysicsClassOf<ThvNewtonPhysics>;
}

void hvNewtonPhysicsDone()
{
    // Clears the default only while it is still this class, leaving any other registered class in
    // place.
    if (hvDefaultPhysicsClass == &kPhysicsClassOf<ThvNewtonPhysics>)
        hvDefaultPhysicsClass = nullptr;
}
