// A scene: its Bullet world, group flags, materials, actors, the step and
// the touch reports.
#include <algorithm>
#include <cmath>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include "Kits/PhysicsKit/NxKitInternal.h"

// Wraps one Bullet world and turns its contacts into the touch and trigger events of the kit's
// interface. A call to simulate prepares the actors, steps Bullet, lets the actors follow up, then
// compares the touches and trigger overlaps found with those of the previous call. The differences
// wait in pending lists until fetchResults hands them to the user's callbacks. Those lists and the
// remembered pairs hold raw pointers, so releaseActor clears an actor and its shapes out of them
// before destroying it. Ray and box queries do not use Bullet's broad phase but walk the actors'
// shapes one by one.
NxScene::NxScene(NxPhysicsSDK* sdk, const NxSceneDesc& desc)
    : m_SDK(sdk), m_World(new NxSceneWorld(this)), m_Gravity(desc.gravity), m_MaxTimestep(desc.maxTimestep),
      m_MaxIter(desc.maxIter), m_TimeStepMethod(desc.timeStepMethod), m_ContactReport(desc.userContactReport),
      m_TriggerReport(desc.userTriggerReport), m_Notify(desc.userNotify), m_StepCount(0), m_NextActorNumber(0)
{
    // One row per group, one bit per partner; with all bits set, all 32 groups collide with each
    // other.
    for (NxU32& row : m_GroupCollision)
        row = 0xFFFFFFFFu;
    m_World->world.setGravity(ToBt(m_Gravity));
    // Material 0: the default material.
    NxMaterialDesc defaults;
    defaults.dynamicFriction = 0.5f;
    defaults.staticFriction = 0.5f;
    // It must be the first entry, since createMaterial searches from index 1 and shapes with a
    // released material fall back to index 0.
    m_Materials.push_back(new (KitAllocate<NxMaterial>(m_SDK->allocator())) NxMaterial(this, 0, defaults));
}

NxScene::~NxScene()
{
    // Actors go before the materials their shapes name by index. releaseActor shortens m_Actors,
    // which ends the loop.
    while (!m_Actors.empty())
        releaseActor(*m_Actors.back());
    // Released materials leave null slots behind. The default material is freed only here.
    for (NxMaterial* material : m_Materials)
        if (material != nullptr)
        {
            material->~NxMaterial();
            m_SDK->allocator().free(material);
        }
}

void NxScene::setGravity(const NxVec3& gravity)
{
    m_Gravity = gravity;
    m_World->world.setGravity(ToBt(gravity));
}

void NxScene::setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method)
{
    m_MaxTimestep = maxTimestep;
    m_MaxIter = maxIter;
    m_TimeStepMethod = method;
}

void NxScene::setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable)
{
    // A shift by 32 or more on a 32-bit value is undefined, and the table has no such rows.
    if (group1 >= 32 || group2 >= 32)
    {
        KitReportError(NXE_INVALID_PARAMETER, "setGroupCollisionFlag: groups are 0 to 31");
        return;
    }
    // The table is kept symmetric, so getGroupCollisionFlag can read a single row. Switching off 0
    // and 5 clears bit 5 in row 0 and bit 0 in row 5.
    const NxU32 before1 = m_GroupCollision[group1], before2 = m_GroupCollision[group2];
    if (enable)
    {
        m_GroupCollision[group1] |= 1u << group2;
        m_GroupCollision[group2] |= 1u << group1;
    }
    else
    {
        m_GroupCollision[group1] &= ~(1u << group2);
        m_GroupCollision[group2] &= ~(1u << group1);
    }
    // A call that changes nothing must not throw away live contacts and the solver impulses stored
    // with them.
    if (before1 == m_GroupCollision[group1] && before2 == m_GroupCollision[group2])
        return;
    // Contacts found under the old flags must not act under the new ones.
    btCollisionDispatcher& dispatcher = m_World->dispatcher;
    // Only the points are dropped; the manifolds stay, and the next step fills them again for
    // pairs that still collide.
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
        dispatcher.getManifoldByIndexInternal(i)->clearManifold();
}

bool NxScene::getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const
{
    if (group1 >= 32 || group2 >= 32)
        return false;
    return (m_GroupCollision[group1] & (1u << group2)) != 0;
}

void NxScene::setActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2, NxU32 flags)
{
    // The smaller group comes first in the key, so (2, 0) and (0, 2) share one entry. The new
    // flags replace the old ones instead of adding to them.
    m_PairFlags[std::make_pair(std::min(group1, group2), std::max(group1, group2))] = flags;
}

NxU32 NxScene::getActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2) const
{
    auto it = m_PairFlags.find(std::make_pair(std::min(group1, group2), std::max(group1, group2)));
    // A pair that was not set up yields 0, which makes collectTouches report nothing for it.
    return it != m_PairFlags.end() ? it->second : 0;
}

// ---------------------------------------------------------------------------
// Materials

NxMaterial* NxScene::createMaterial(const NxMaterialDesc& desc)
{
    // Takes the lowest free slot: with slots 0, 1 and 3 in use the new material gets 2, with 0 to
    // 2 in use it is appended as 3. A shape still holding the index of a released material
    // therefore picks up the material that reuses it.
    size_t index = 1;
    while (index < m_Materials.size() && m_Materials[index] != nullptr)
        ++index;
    if (index > 0xFFFF)
    {
        KitReportError(NXE_OUT_OF_MEMORY, "createMaterial: no material index is free");
        return nullptr;
    }
    NxMaterial* material =
        new (KitAllocate<NxMaterial>(m_SDK->allocator())) NxMaterial(this, NxMaterialIndex(index), desc);
    if (index == m_Materials.size())
        m_Materials.push_back(material);
    else
        m_Materials[index] = material;
    return material;
}

void NxScene::releaseMaterial(NxMaterial& material)
{
    const NxMaterialIndex index = material.getMaterialIndex();
    // The pointer comparison also turns away a material that belongs to another scene.
    if (index == 0 || index >= m_Materials.size() || m_Materials[index] != &material)
    {
        KitReportError(NXE_INVALID_OPERATION, "releaseMaterial: the default material stays");
        return;
    }
    // The slot is emptied rather than erased, because erasing would shift the indices of the later
    // materials that shapes refer to.
    m_Materials[index] = nullptr;
    material.~NxMaterial();
    m_SDK->allocator().free(&material);
}

NxMaterial* NxScene::getMaterialFromIndex(NxMaterialIndex index) const
{
    return index < m_Materials.size() ? m_Materials[index] : nullptr;
}

NxU32 NxScene::getNbMaterials() const
{
    return NxU32(std::count_if(m_Materials.begin(), m_Materials.end(), [](NxMaterial* m) { return m != nullptr; }));
}

// ---------------------------------------------------------------------------
// Actors

NxActor* NxScene::createActor(const NxActorDesc& desc)
{
    // Written as a negated comparison so that a NaN mass counts as missing. Such a body passes
    // only if a density and at least one shape entry can supply the mass instead.
    if (desc.body != nullptr && !(desc.body->mass > 0) && !(desc.density > 0 && !desc.shapes.empty()))
    {
        KitReportError(NXE_INVALID_PARAMETER, "createActor: a body needs a positive mass, or a density and shapes");
        return nullptr;
    }
    // Stops infinity, which the test above lets through as positive, and NaN that came in along
    // with a density and shapes.
    if (desc.body != nullptr && !std::isfinite(desc.body->mass))
    {
        KitReportError(NXE_INVALID_PARAMETER, "createActor: the body's mass is not a number");
        return nullptr;
    }
    NxActor* actor = new (KitAllocate<NxActor>(m_SDK->allocator())) NxActor(this, desc);
    // Numbers follow the order of creation and are not handed back on release. collectTouches keys
    // its pairs by them.
    actor->m_Number = m_NextActorNumber++;
    m_Actors.push_back(actor);
    for (const NxShapeDesc* shape : desc.shapes)
        if (shape != nullptr)
            actor->createShape(*shape);
    // This has to wait until the shapes exist, since the mass comes from their volume. The 0 is
    // the total mass, left open so that the density decides.
    if (desc.body != nullptr && !(desc.body->mass > 0))
        actor->updateMassFromShapes(desc.density, 0);
    return actor;
}

void NxScene::releaseActor(NxActor& actor)
{
    auto it = std::find(m_Actors.begin(), m_Actors.end(), &actor);
    if (it == m_Actors.end())
    {
        KitReportError(NXE_INVALID_OPERATION, "releaseActor: the actor is not in this scene");
        return;
    }
    m_Actors.erase(it);
    // The shapes are still alive here, so their pointers can be matched against the trigger lists.
    // No leave event follows for them.
    for (NxU32 i = 0; i < actor.getNbShapes(); ++i)
        forgetShape(actor.getShapes()[i]);
    // Taking the pair out also means no end-of-touch report for a released actor.
    for (auto t = m_Touching.begin(); t != m_Touching.end();)
        if (t->second.first == &actor || t->second.second == &actor)
            t = m_Touching.erase(t);
        else
            ++t;
    // Reports already queued would otherwise hand the freed actor to the user's callback at the
    // next fetchResults.
    m_PendingReports.erase(std::remove_if(m_PendingReports.begin(), m_PendingReports.end(),
                                          [&](const std::pair<NxContactPair, NxU32>& r)
                                          { return r.first.actors[0] == &actor || r.first.actors[1] == &actor; }),
                           m_PendingReports.end());
    actor.~NxActor();
    m_SDK->allocator().free(&actor);
}

NxU32 NxScene::getNbActors() const
{
    return NxU32(m_Actors.size());
}

NxU32 NxScene::getNbStaticShapes() const
{
    NxU32 count = 0;
    for (NxActor* actor : m_Actors)
        if (!actor->isDynamic())
            count += actor->getNbShapes();
    return count;
}

// ---------------------------------------------------------------------------
// Stepping

void NxScene::simulate(NxReal elapsedTime)
{
    btContactSolverInfo& info = m_World->world.getSolverInfo();
    // The parameter is negative and Bullet wants a positive speed: -2 becomes 2. Reading it here
    // makes a setParameter call count from the next step on.
    info.m_restitutionVelocityThreshold = -m_SDK->getParameter(NX_BOUNCE_THRESHOLD);
    // Bullet has one iteration count for the whole world, so the most demanding dynamic actor sets
    // it for all, with 4 as the lowest value.
    int iterations = 4;
    for (NxActor* actor : m_Actors)
        if (actor->isDynamic())
            iterations = std::max(iterations, int(actor->getSolverIterationCount()));
    info.m_numIterations = iterations;

    // A zero time must not reach the actors' step hooks; the touch and trigger comparison below
    // still runs.
    const bool step = elapsedTime > 0;
    if (step)
        for (NxActor* actor : m_Actors)
            actor->beforeStep(elapsedTime);
    // With 0 substeps allowed Bullet takes the elapsed time as one step, or no step if it is zero.
    // The other branch cuts it into pieces of m_MaxTimestep and runs at most m_MaxIter of them:
    // 0.11 s at 0.02 with a limit of 3 has five whole pieces, of which three run and two are lost,
    // while the remaining 0.01 carries over.
    if (m_TimeStepMethod == NX_TIMESTEP_VARIABLE || !step)
        m_World->world.stepSimulation(elapsedTime, 0);
    else
        m_World->world.stepSimulation(elapsedTime, int(m_MaxIter), m_MaxTimestep);
    if (step)
        for (NxActor* actor : m_Actors)
            actor->afterStep();
    collectTouches();
    collectTriggers();
    ++m_StepCount;
}

void NxScene::collectTouches()
{
    const NxReal skin = m_SDK->getParameter(NX_SKIN_WIDTH);
    // Keyed by actor numbers with the smaller first, so several manifolds between two actors
    // gather in one entry, and reports go out in creation order instead of Bullet's manifold
    // order.
    std::map<std::pair<NxU32, NxU32>, NxContactPair> now;
    btCollisionDispatcher& dispatcher = m_World->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
    {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        NxActor* a0 = static_cast<NxActor*>(manifold->getBody0()->getUserPointer());
        NxActor* a1 = static_cast<NxActor*>(manifold->getBody1()->getUserPointer());
        // Objects without an actor behind them cannot be reported.
        if (a0 == nullptr || a1 == nullptr || a0 == a1)
            continue;
        const bool swap = a1->m_Number < a0->m_Number;
        NxContactPair* pair = nullptr;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // Bullet keeps points whose surfaces are still apart; only those within the skin width
            // count as touching.
            if (point.getDistance() > skin)
                continue;
            // The entry is made at the first point that counts. Made any earlier, a manifold with
            // only distant points would pass for a touch.
            if (pair == nullptr)
            {
                pair = &now[swap ? std::make_pair(a1->m_Number, a0->m_Number)
                                 : std::make_pair(a0->m_Number, a1->m_Number)];
                pair->actors[0] = swap ? a1 : a0;
                pair->actors[1] = swap ? a0 : a1;
            }
            NxContactPoint contact;
            // For a compound the point's index is that of the child, which relies on the actor's
            // shape list having the same order. Anything out of range, such as Bullet's -1, gives
            // a null shape.
            auto shapeOf = [](NxActor* actor, int index) -> NxShape*
            { return index >= 0 && NxU32(index) < actor->getNbShapes() ? actor->getShapes()[index] : nullptr; };
            NxShape* s0 = shapeOf(a0, point.m_index0);
            NxShape* s1 = shapeOf(a1, point.m_index1);
            contact.shapes[0] = swap ? s1 : s0;
            contact.shapes[1] = swap ? s0 : s1;
            contact.point = FromBt(point.getPositionWorldOnB());
            // Bullet's normal points from body 1 to body 0. Turning it round along with the actors
            // keeps it pointing at actors[0] in both cases.
            const NxVec3 normal = FromBt(point.m_normalWorldOnB);
            contact.normal = swap ? -normal : normal;
            contact.separation = point.getDistance();
            // The impulse is the one the solver applied at this point; the sum over all points of
            // the pair collects in sumNormalForce.
            const NxVec3 impulse = contact.normal * point.getAppliedImpulse();
            pair->sumNormalForce = pair->sumNormalForce + impulse;
            pair->points.push_back(contact);
        }
    }

    auto report = [&](NxContactPair& pair, NxU32 event)
    {
        // Only events the two actor groups asked for survive. With start and end set, a lasting
        // touch masks to 0 and is not queued.
        const NxU32 events = event & getActorGroupPairFlags(pair.actors[0]->getGroup(), pair.actors[1]->getGroup());
        if (events != 0)
            m_PendingReports.emplace_back(pair, events);
    };
    // m_Touching still holds the pairs of the previous call at this point: a known key means the
    // touch goes on, a new one that it starts.
    for (auto& [key, pair] : now)
        report(pair, m_Touching.count(key) ? NX_NOTIFY_ON_TOUCH : NX_NOTIFY_ON_START_TOUCH);
    for (auto& [key, actors] : m_Touching)
        if (now.count(key) == 0)
        {
            // An ended touch carries the two actors but no points and no force.
            NxContactPair ended;
            ended.actors[0] = actors.first;
            ended.actors[1] = actors.second;
            report(ended, NX_NOTIFY_ON_END_TOUCH);
        }
    // Replaced only after both comparisons above have used the old contents.
    m_Touching.clear();
    for (auto& [key, pair] : now)
        m_Touching[key] = std::make_pair(pair.actors[0], pair.actors[1]);
}

bool NxScene::fetchResults(NxU32, bool, NxU32* errorState)
{
    // simulate has finished its work on the calling thread before it returns, so there is nothing
    // to wait for and the group and blocking arguments are ignored.
    if (errorState != nullptr)
        *errorState = 0;
    // The queue is moved out before the callbacks run, so events queued from within one wait for
    // the next fetch and cannot disturb this loop. Without a receiver the queued events are
    // discarded.
    std::vector<TriggerReport> triggers;
    triggers.swap(m_PendingTriggers);
    if (m_TriggerReport != nullptr)
        for (const TriggerReport& t : triggers)
            m_TriggerReport->onTrigger(*t.trigger, *t.other, t.status);
    std::vector<std::pair<NxContactPair, NxU32>> reports;
    reports.swap(m_PendingReports);
    if (m_ContactReport != nullptr)
        for (auto& [pair, events] : reports)
            m_ContactReport->onContactNotify(pair, events);
    return true;
}

// ---------------------------------------------------------------------------
// Queries

namespace
{
// activeGroups has one bit per collision group: 5 selects groups 0 and 2. Groups from 32 up have
// no bit and do not match.
bool ShapeWanted(const NxShape& shape, NxShapesType type, NxU32 activeGroups)
{
    const bool dynamic = shape.getActor().isDynamic();
    if ((type & (dynamic ? NX_DYNAMIC_SHAPES : NX_STATIC_SHAPES)) == 0)
        return false;
    return shape.getGroup() < 32 && (activeGroups & (1u << shape.getGroup())) != 0;
}
} // namespace

NxShape* NxScene::raycastClosestShape(const NxRay& ray, NxShapesType type, NxRaycastHit& hit, NxU32 activeGroups,
                                      NxReal maxDistance, NxU32 hintFlags, const void*, NxShape**) const
{
    // The negated form also refuses NaN.
    if (!(maxDistance > 0))
    {
        KitReportError(NXE_INVALID_PARAMETER, "Scene::raycastClosestShape: The maximum distance must be greater than zero!");
        return nullptr;
    }
    NxShape* best = nullptr;
    for (NxActor* actor : m_Actors)
        for (NxU32 i = 0; i < actor->getNbShapes(); ++i)
        {
            NxShape* shape = actor->getShapes()[i];
            if (shape->getFlag(NX_SF_DISABLE_RAYCASTING) || !ShapeWanted(*shape, type, activeGroups))
                continue;
            NxRaycastHit candidate;
            // Each hit shortens the reach for the shapes that follow: after one at 4 the next ray
            // ends at 4. The strict comparison below keeps the earlier shape on a tie, and hit
            // stays untouched if nothing is struck.
            const NxReal reach = best != nullptr ? hit.distance : maxDistance;
            if (shape->raycast(ray, reach, hintFlags, candidate, false) && (best == nullptr || candidate.distance < hit.distance))
            {
                best = shape;
                hit = candidate;
            }
        }
    return best;
}

bool NxScene::raycastAnyShape(const NxRay& ray, NxShapesType type, NxU32 activeGroups, NxReal maxDistance,
                              const void*, NxShape**) const
{
    if (!(maxDistance > 0))
    {
        KitReportError(NXE_INVALID_PARAMETER, "Scene::raycastAnyShape: The maximum distance must be greater than zero!");
        return false;
    }
    for (NxActor* actor : m_Actors)
        for (NxU32 i = 0; i < actor->getNbShapes(); ++i)
        {
            NxShape* shape = actor->getShapes()[i];
            // Filled by the cast but thrown away: the first shape struck settles the answer,
            // however far along the ray it lies.
            NxRaycastHit hit;
            if (!shape->getFlag(NX_SF_DISABLE_RAYCASTING) && ShapeWanted(*shape, type, activeGroups) &&
                shape->raycast(ray, maxDistance, 0, hit, true))
                return true;
        }
    return false;
}

NxU32 NxScene::overlapAABBShapes(const NxBounds3& box, NxShapesType type, NxU32 maxShapes, NxShape** shapes,
                                 NxU32 activeGroups) const
{
    NxU32 count = 0;
    // Compares world bounds only, so a shape can be listed whose surface misses the box. The
    // search ends when the buffer is full; a result equal to maxShapes may mean that more shapes
    // overlap.
    for (NxActor* actor : m_Actors)
        for (NxU32 i = 0; i < actor->getNbShapes() && count < maxShapes; ++i)
        {
            NxShape* shape = actor->getShapes()[i];
            if (!ShapeWanted(*shape, type, activeGroups))
                continue;
            NxBounds3 bounds;
            shape->getWorldBounds(bounds);
            if (bounds.intersects(box))
                shapes[count++] = shape;
        }
    return count;
}

// ---------------------------------------------------------------------------
// Triggers

namespace
{
// GJK measures the gap between separate shapes, and the penetration solver takes over where they
// overlap and gives a negative distance. Exact contact, distance 0, counts as an overlap.
bool ShapesOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector detector(a, b, &simplex, &penetration);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    return output.m_hasResult && output.m_distance <= 0;
}
} // namespace

void NxScene::collectTriggers()
{
    // Each pair is stored as trigger first, other second, and the set keeps it once.
    std::set<std::pair<NxShape*, NxShape*>> now;
    for (NxActor* actor : m_Actors)
        for (NxU32 i = 0; i < actor->getNbShapes(); ++i)
        {
            NxShape* trigger = actor->getShapes()[i];
            if ((trigger->getFlags() & NX_TRIGGER_ENABLE) == 0)
                continue;
            NxBounds3 tb;
            trigger->getWorldBounds(tb);
            const btTransform tpose = ToBt(trigger->getGlobalPose());
            for (NxActor* otherActor : m_Actors)
            {
                // Two static actors do not move against each other, so their pairs are left out,
                // as are shapes of the trigger's own actor.
                if (otherActor == actor || (!actor->isDynamic() && !otherActor->isDynamic()))
                    continue;
                for (NxU32 j = 0; j < otherActor->getNbShapes(); ++j)
                {
                    NxShape* other = otherActor->getShapes()[j];
                    // Triggers do not set each other off, and the group flags apply to them as
                    // they do to contacts.
                    if ((other->getFlags() & NX_TRIGGER_ENABLE) != 0 ||
                        !getGroupCollisionFlag(trigger->getGroup(), other->getGroup()))
                        continue;
                    NxBounds3 ob;
                    other->getWorldBounds(ob);
                    // The cheap box test spares most distant pairs the exact one.
                    if (!ob.intersects(tb))
                        continue;
                    if (ShapesOverlap(static_cast<btConvexShape*>(trigger->m_Bullet), tpose,
                                      static_cast<btConvexShape*>(other->m_Bullet), ToBt(other->getGlobalPose())))
                        now.insert(std::make_pair(trigger, other));
                }
            }
        }
    auto report = [&](NxShape* trigger, NxShape* other, NxU32 status)
    {
        // The trigger's flags double as its event mask: a status is queued only if the same bit is
        // set on the shape.
        if ((trigger->getFlags() & status) != 0)
            m_PendingTriggers.push_back(TriggerReport{trigger, other, status});
    };
    // As with touches, m_TriggerPairs still holds the previous result until the swap at the end.
    for (const auto& pair : now)
        report(pair.first, pair.second, m_TriggerPairs.count(pair) ? NX_TRIGGER_ON_STAY : NX_TRIGGER_ON_ENTER);
    for (const auto& pair : m_TriggerPairs)
        if (now.count(pair) == 0)
            report(pair.first, pair.second, NX_TRIGGER_ON_LEAVE);
    m_TriggerPairs.swap(now);
}

// Must run while the shape's address is still its own, since both lists hold bare pointers that a
// later comparison or callback would use.
void NxScene::forgetShape(NxShape* shape)
{
    for (auto it = m_TriggerPairs.begin(); it != m_TriggerPairs.end();)
        if (it->first == shape || it->second == shape)
            it = m_TriggerPairs.erase(it);
        else
            ++it;
    m_PendingTriggers.erase(std::remove_if(m_PendingTriggers.begin(), m_PendingTriggers.end(),
                                           [&](const TriggerReport& r) { return r.trigger == shape || r.other == shape; }),
                            m_PendingTriggers.end());
}
