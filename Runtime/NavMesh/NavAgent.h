#pragma once
// One agent of the navigation crowd, as the navigation manager drives it: it
// joins and leaves the crowd, takes destinations, and after each crowd update
// copies the crowd's position into its Transform, turns it towards its walking
// direction, decides whether it has arrived and asks for a new path when its
// path went bad. The component that would own these records is not part of
// this system; whoever makes one registers it with the manager.
#include <cstdint>
#include <recastnavigation/DetourCrowd.h>
#include "Runtime/Math/Vector3.h"

class Transform;

class NavAgent
{
  public:
    enum StateBits
    {
        kWritePosition = 1,
        kWriteRotation = 2,
        kWithinStoppingDistance = 4,
        kHeld = 8,
        kHeldRotationFrozen = 16
    };

    explicit NavAgent(Transform* transform);

    void FillCrowdAgentParams(dtCrowdAgentParams& params) const;
    void CreateCrowdAgent();
    void RemoveCrowdAgent();
    bool SetDestination(const Vector3f& target);
    float GetRemainingDistance() const;
    void UpdateFromCrowd(float dt);
    void WriteTransform(float dt);
    void UpdateRotation(Transform& transform, float dt);
    // The crowd went away with the manager.
    void ForgetCrowd() { m_CrowdIndex = -1, m_TargetPolygon = -1; }

    Transform* GetTransform() const { return m_Transform; }
    int GetCrowdIndex() const { return m_CrowdIndex; }
    int GetTargetPolygon() const { return m_TargetPolygon; }
    const Vector3f& GetDestination() const { return m_Destination; }
    float GetYaw() const { return m_Yaw; }
    const dtCrowdAgent* GetCrowdAgent() const;

    Vector3f m_Destination;
    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_Yaw;
    float m_Acceleration;
    float m_StoppingDistance;
    int m_CrowdIndex;
    int m_TargetPolygon;
    int m_ObstacleAvoidanceType;
    int m_WalkableMask;
    int m_AvoidancePriority;
    uint8_t m_OptionA;
    uint8_t m_OptionB;
    uint8_t m_AutoRepath;
    uint8_t m_State;

  private:
    bool HasPath(const dtCrowdAgent& agent) const;
    Transform* m_Transform;
};
