#pragma once
// The kit's trigger, contact and joint-break reports queued in the physics
// manager, and the records the collision messages carry to the scripts.
#include <vector>
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Collider;
class Rigidbody;

struct TriggerEvent
{
    int status; // 1 enter, 2 exit, otherwise stay
    Collider* trigger;
    Collider* other;
};

struct ContactPointEntry
{
    Collider* collider[2]; // the pair's first and second shape; null when deleted
    Vector3f point;
    Vector3f normal;
};

// The parameter of "OnCollisionEnter", "OnCollisionStay" and "OnCollisionExit".
struct ContactRecord
{
    NxU32 events; // 2 start, 4 end, 8 persisting touch
    bool side;    // the side being delivered to
    Rigidbody* rigidbody[2];
    Collider* collider[2];
    Vector3f relativeVelocity; // velocity 0 minus velocity 1
    std::vector<ContactPointEntry> points;
};

struct JointBreakEvent
{
    float force;
    int jointInstanceID;
};

class TriggerMessage : public NxUserTriggerReport
{
  public:
    explicit TriggerMessage(dynamic_array<TriggerEvent>* queue) : m_Queue(queue) {}
    void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxU32 status) override;

  private:
    dynamic_array<TriggerEvent>* m_Queue;
};

class ContactMessage : public NxUserContactReport
{
  public:
    explicit ContactMessage(std::vector<ContactRecord>* queue) : m_Queue(queue) {}
    void onContactNotify(NxContactPair& pair, NxU32 events) override;

  private:
    std::vector<ContactRecord>* m_Queue;
};

// The engine component that owns a kit joint: the joint's user data.
class JointOwner
{
  public:
    virtual ~JointOwner() = default;
    virtual void ForgetKitJoint() = 0;
    virtual int GetOwnerInstanceID() const = 0;
};

class BrokenJointMessage : public NxUserNotify
{
  public:
    explicit BrokenJointMessage(dynamic_array<JointBreakEvent>* queue) : m_Queue(queue) {}
    bool onJointBreak(NxReal breakingImpulse, NxJoint& brokenJoint) override;

  private:
    dynamic_array<JointBreakEvent>* m_Queue;
};
