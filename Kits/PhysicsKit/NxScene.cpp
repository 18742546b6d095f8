// A scene: its Bullet world, group flags, materials, actors, the step and
// the touch reports.
#include <algorithm>
#include <cmath>
#include "Kits/PhysicsKit/NxKitInternal.h"

NxScene::NxScene(NxPhysicsSDK* sdk, const NxSceneDesc& desc)
    : m_SDK(sdk), m_World(new NxSceneWorld), m_Gravity(desc.gravity), m_MaxTimestep(desc.maxTimestep),
      m_MaxIter(desc.maxIter), m_TimeStepMethod(desc.timeStepMethod), m_ContactReport(desc.userContactReport),
      m_TriggerReport(desc.userTriggerReport), m_Notify(desc.userNotify), m_StepCount(0), m_NextActorNumber(0)
{
    for (NxU32& row : m_GroupCollision)
        row = 0xFFFFFFFFu;
    m_World->world.setGravity(ToBt(m_Gravity));
    // Material 0: the default material.
    NxMaterialDesc defaults;
    defaults.dynamicFriction = 0.5f;
    defaults.staticFriction = 0.5f;
    m_Materials.push_back(new (KitAllocate<NxMaterial>(m_SDK->allocator())) NxMaterial(this, 0, defaults));
}

NxScene::~NxScene()
{
    while (!m_Actors.empty())
        releaseActor(*m_Actors.back());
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
    if (group1 >= 32 || group2 >= 32)
    {
        KitReportError(NXE_INVALID_PARAMETER, "setGroupCollisionFlag: groups are 0 to 31");
        return;
    }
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
    if (before1 == m_GroupCollision[group1] && before2 == m_GroupCollision[group2])
        return;
    // Contacts found under the old flags must not act under the new ones.
    btCollisionDispatcher& dispatcher = m_World->dispatcher;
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
    m_PairFlags[std::make_pair(std::min(group1, group2), std::max(group1, group2))] = flags;
}

NxU32 NxScene::getActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2) const
{
    auto it = m_PairFlags.find(std::make_pair(std::min(group1, group2), std::max(group1, group2)));
    return it != m_PairFlags.end() ? it->second : 0;
}

// ---------------------------------------------------------------------------
// Materials

NxMaterial* NxScene::createMaterial(const NxMaterialDesc& desc)
{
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
    if (index == 0 || index >= m_Materials.size() || m_Materials[index] != &material)
    {
        KitReportError(NXE_INVALID_OPERATION, "releaseMaterial: the default material stays");
        return;
    }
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
    if (desc.body != nullptr && !(desc.body->mass > 0) && !(desc.density > 0 && !desc.shapes.empty()))
    {
        KitReportError(NXE_INVALID_PARAMETER, "createActor: a body needs a positive mass, or a density and shapes");
        return nullptr;
    }
    if (desc.body != nullptr && !std::isfinite(desc.body->mass))
    {
        KitReportError(NXE_INVALID_PARAMETER, "createActor: the body's mass is not a number");
        return nullptr;
    }
    NxActor* actor = new (KitAllocate<NxActor>(m_SDK->allocator())) NxActor(this, desc);
    actor->m_Number = m_NextActorNumber++;
    m_Actors.push_back(actor);
    for (const NxShapeDesc* shape : desc.shapes)
        if (shape != nullptr)
            actor->createShape(*shape);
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
    for (auto t = m_Touching.begin(); t != m_Touching.end();)
        if (t->second.first == &actor || t->second.second == &actor)
            t = m_Touching.erase(t);
        else
            ++t;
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
    info.m_restitutionVelocityThreshold = -m_SDK->getParameter(NX_BOUNCE_THRESHOLD);
    int iterations = 4;
    for (NxActor* actor : m_Actors)
        if (actor->isDynamic())
            iterations = std::max(iterations, int(actor->getSolverIterationCount()));
    info.m_numIterations = iterations;

    const bool step = elapsedTime > 0;
    if (step)
        for (NxActor* actor : m_Actors)
            actor->beforeStep(elapsedTime);
    if (m_TimeStepMethod == NX_TIMESTEP_VARIABLE || !step)
        m_World->world.stepSimulation(elapsedTime, 0);
    else
        m_World->world.stepSimulation(elapsedTime, int(m_MaxIter), m_MaxTimestep);
    if (step)
        for (NxActor* actor : m_Actors)
            actor->afterStep();
    collectTouches();
    ++m_StepCount;
}

void NxScene::collectTouches()
{
    const NxReal skin = m_SDK->getParameter(NX_SKIN_WIDTH);
    std::map<std::pair<NxU32, NxU32>, NxContactPair> now;
    btCollisionDispatcher& dispatcher = m_World->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
    {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        NxActor* a0 = static_cast<NxActor*>(manifold->getBody0()->getUserPointer());
        NxActor* a1 = static_cast<NxActor*>(manifold->getBody1()->getUserPointer());
        if (a0 == nullptr || a1 == nullptr || a0 == a1)
            continue;
        const bool swap = a1->m_Number < a0->m_Number;
        NxContactPair* pair = nullptr;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            if (point.getDistance() > skin)
                continue;
            if (pair == nullptr)
            {
                pair = &now[swap ? std::make_pair(a1->m_Number, a0->m_Number)
                                 : std::make_pair(a0->m_Number, a1->m_Number)];
                pair->actors[0] = swap ? a1 : a0;
                pair->actors[1] = swap ? a0 : a1;
            }
            NxContactPoint contact;
            auto shapeOf = [](NxActor* actor, int index) -> NxShape*
            { return index >= 0 && NxU32(index) < actor->getNbShapes() ? actor->getShapes()[index] : nullptr; };
            NxShape* s0 = shapeOf(a0, point.m_index0);
            NxShape* s1 = shapeOf(a1, point.m_index1);
            contact.shapes[0] = swap ? s1 : s0;
            contact.shapes[1] = swap ? s0 : s1;
            contact.point = FromBt(point.getPositionWorldOnB());
            const NxVec3 normal = FromBt(point.m_normalWorldOnB);
            contact.normal = swap ? -normal : normal;
            contact.separation = point.getDistance();
            const NxVec3 impulse = contact.normal * point.getAppliedImpulse();
            pair->sumNormalForce = pair->sumNormalForce + impulse;
            pair->points.push_back(contact);
        }
    }

    auto report = [&](NxContactPair& pair, NxU32 event)
    {
        const NxU32 events = event & getActorGroupPairFlags(pair.actors[0]->getGroup(), pair.actors[1]->getGroup());
        if (events != 0)
            m_PendingReports.emplace_back(pair, events);
    };
    for (auto& [key, pair] : now)
        report(pair, m_Touching.count(key) ? NX_NOTIFY_ON_TOUCH : NX_NOTIFY_ON_START_TOUCH);
    for (auto& [key, actors] : m_Touching)
        if (now.count(key) == 0)
        {
            NxContactPair ended;
            ended.actors[0] = actors.first;
            ended.actors[1] = actors.second;
            report(ended, NX_NOTIFY_ON_END_TOUCH);
        }
    m_Touching.clear();
    for (auto& [key, pair] : now)
        m_Touching[key] = std::make_pair(pair.actors[0], pair.actors[1]);
}

bool NxScene::fetchResults(NxU32, bool, NxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    std::vector<std::pair<NxContactPair, NxU32>> reports;
    reports.swap(m_PendingReports);
    if (m_ContactReport != nullptr)
        for (auto& [pair, events] : reports)
            m_ContactReport->onContactNotify(pair, events);
    return true;
}
