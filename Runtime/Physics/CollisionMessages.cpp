/*
 * Turns the kit's reports into messages to game objects, in two stages. The report objects that
 * InstallSceneReports sets on the scene only append to the manager's three queues, finding
 * colliders, bodies and joint owners through the kit's user data. DispatchQueuedMessages then
 * sends the triggers, the contacts and the joint breaks, in that order, and empties each queue
 * after its loop.
 */
#include "Runtime/Physics/CollisionMessages.h"
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
Vector3f FromNx(const NxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Collider* ColliderOf(NxShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

// The first shape stands for the whole actor, even when the actor has several; the exact shapes
// are kept per contact point.
Collider* FirstColliderOf(NxActor* actor)
{
    return actor != nullptr && actor->getNbShapes() > 0 ? ColliderOf(actor->getShapes()[0]) : nullptr;
}

// The body's object comes first, so colliders on its children report to the body. A static actor
// has no body, and its collider's own object is used.
GameObject* GameObjectOf(Rigidbody* body, Collider* collider)
{
    if (body != nullptr)
        return body->GetGameObjectPtr();
    return collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
}

void Send(GameObject* go, const EngineMessage& message, MessageData& data)
{
    if (go != nullptr)
        go->SendMessage(message, data);
}

void SendTrigger(GameObject* go, const EngineMessage& message, Collider* parameter)
{
    MessageData data(CLASS_Collider, intptr_t(parameter));
    Send(go, message, data);
}
} // namespace

void TriggerMessage::onTrigger(NxShape& triggerShape, NxShape& otherShape, NxU32 status)
{
    m_Queue->push_back(TriggerEvent{int(status), ColliderOf(&triggerShape), ColliderOf(&otherShape)});
}

void ContactMessage::onContactNotify(NxContactPair& pair, NxU32 events)
{
    ContactRecord record;
    record.events = events;
    record.side = false;
    for (int i = 0; i < 2; ++i)
    {
        NxActor* actor = pair.actors[i];
        // Stays null for a static actor, whose user data is null.
        record.rigidbody[i] = actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
        record.collider[i] = FirstColliderOf(actor);
    }
    // A static actor counts as standing still: a body falling at (0, -5, 0) onto a static floor
    // gives (0, -5, 0) as the pair's first actor and (0, 5, 0) as its second.
    auto velocity = [](NxActor* actor)
    { return actor != nullptr && actor->isDynamic() ? FromNx(actor->getLinearVelocity()) : Vector3f(0, 0, 0); };
    record.relativeVelocity = velocity(pair.actors[0]) - velocity(pair.actors[1]);
    for (const NxContactPoint& point : pair.points)
    {
        ContactPointEntry entry;
        entry.collider[0] = ColliderOf(point.shapes[0]);
        entry.collider[1] = ColliderOf(point.shapes[1]);
        entry.point = FromNx(point.point);
        entry.normal = FromNx(point.normal);
        record.points.push_back(entry);
    }
    m_Queue->push_back(std::move(record));
}

bool BrokenJointMessage::onJointBreak(NxReal breakingImpulse, NxJoint& brokenJoint)
{
    int owner = 0;
    // The owner drops its pointer before the kit disposes of the joint. The queue keeps an
    // instance ID instead of a pointer, so the component can be looked up afresh at dispatch; a
    // joint without user data is queued with 0.
    if (JointOwner* joint = static_cast<JointOwner*>(brokenJoint.userData))
    {
        joint->ForgetKitJoint();
        owner = joint->GetOwnerInstanceID();
    }
    m_Queue->push_back(JointBreakEvent{breakingImpulse, owner});
    return true;
}

void PhysicsManager::InstallSceneReports()
{
    // New report objects are allocated below, so those of an earlier call are removed first. They
    // point into this manager's queues.
    RemoveSceneReports();
    NxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    scene->setUserTriggerReport(new TriggerMessage(&m_TriggerQueue));
    scene->setUserContactReport(new ContactMessage(&m_ContactQueue));
    scene->setUserNotify(new BrokenJointMessage(&m_JointBreakQueue));
}

void PhysicsManager::DispatchQueuedMessages()
{
    // The trigger and contact queues hold raw pointers. A handler that destroyed an object at once
    // would leave later entries pointing at freed memory.
    const bool forbidden = IsDestroyImmediateForbidden();
    SetDestroyImmediateForbidden(true);

    for (const TriggerEvent& event : m_TriggerQueue)
    {
        const EngineMessage& message =
            event.status == NX_TRIGGER_ON_ENTER ? kTriggerEnter
                                                : (event.status == NX_TRIGGER_ON_LEAVE ? kTriggerExit : kTriggerStay);
        Collider* trigger = event.trigger;
        Collider* other = event.other;
        if (trigger == nullptr || other == nullptr)
            continue;
        // Both bodies are looked up before the first message, because a handler may change the
        // hierarchy. For a trigger T under body B touching collider C under body D, the order is
        // T, D, then C if it is a trigger too, then B. The comparisons keep an object that carries
        // both collider and body from being told twice.
        Rigidbody* triggerBody = trigger->FindAttachedRigidbody();
        Rigidbody* otherBody = other->FindAttachedRigidbody();
        GameObject* triggerObject = trigger->GetGameObjectPtr();
        SendTrigger(triggerObject, message, other);
        GameObject* otherTarget = GameObjectOf(otherBody, other);
        SendTrigger(otherTarget, message, trigger);
        if (other->GetGameObjectPtr() != otherTarget && other->GetIsTrigger())
            SendTrigger(other->GetGameObjectPtr(), message, trigger);
        if (triggerBody != nullptr && triggerBody->GetGameObjectPtr() != triggerObject)
            SendTrigger(triggerBody->GetGameObjectPtr(), message, other);
    }
    m_TriggerQueue.clear();

    const struct
    {
        NxU32 bit;
        const EngineMessage* message;
    } collisions[] = {{NX_NOTIFY_ON_START_TOUCH, &kCollisionEnter},
                      {NX_NOTIFY_ON_END_TOUCH, &kCollisionExit},
                      {NX_NOTIFY_ON_TOUCH, &kCollisionStay}};
    // One record may carry several bits: events of 10 sends the enter message to both sides, then
    // the stay message to both sides.
    for (ContactRecord& record : m_ContactQueue)
        for (const auto& c : collisions)
        {
            if ((record.events & c.bit) == 0)
                continue;
            for (int side = 0; side < 2; ++side)
            {
                // Both sides receive the same record, with only this flag changed. The message
                // carries its address, which is good only until the queue is cleared below.
                record.side = side != 0;
                MessageData data(kMessageParameterCollision, intptr_t(&record));
                Send(GameObjectOf(record.rigidbody[side], record.collider[side]), *c.message, data);
            }
        }
    m_ContactQueue.clear();

    for (const JointBreakEvent& event : m_JointBreakQueue)
    {
        Component* joint = dynamic_cast<Component*>(ResolveInstanceID(event.jointInstanceID));
        GameObject* go = joint != nullptr ? joint->GetGameObjectPtr() : nullptr;
        // An inactive object gets no message, but its broken joint is still destroyed below.
        if (go != nullptr && go->IsActiveInHierarchy())
        {
            uint32_t bits;
            // The message data is an integer, so the float travels as its bit pattern; a plain
            // conversion would turn 2.5 into 2.
            std::memcpy(&bits, &event.force, sizeof(bits));
            MessageData data(kMessageParameterFloat, intptr_t(bits));
            go->SendMessage(kJointBreak, data);
        }
        // Looked up again, since the handler that just ran may have affected the joint.
        joint = dynamic_cast<Component*>(ResolveInstanceID(event.jointInstanceID));
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // The ban is lifted for this one destruction and is back before the next handler runs.
            SetDestroyImmediateForbidden(false);
            DestroyObjectChecked(joint, true);
            SetDestroyImmediateForbidden(true);
        }
    }
    m_JointBreakQueue.clear();

    // Puts back the caller's setting, which may already have been a ban.
    SetDestroyImmediateForbidden(forbidden);
}
