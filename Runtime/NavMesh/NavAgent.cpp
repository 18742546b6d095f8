/*
 * Carries one agent from its settings into the crowd and back out to its Transform.
 * CreateCrowdAgent fills the parameters, picks a shared filter and stores the crowd index, without
 * which SetDestination and the updates do nothing useful. After a crowd step, UpdateFromCrowd
 * chooses between stopping and resuming, requests a path again if it went bad, and then writes
 * position and yaw. m_TargetPolygon remembers the polygon last requested, and -1 there forces a
 * full request; the bits of m_State steer stopping and writing.
 */
#include "Runtime/NavMesh/NavAgent.h"
#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const float kMinimumExtent = 1e-5f;
const float kPi = 3.14159265358979f;
// The class of the agent component, whose transform-change handling is off during the write-back.
const int kNavMeshAgentClassID = 195;

// Null when there is no manager and also when the manager has no mesh loaded, so callers check one
// pointer for both.
dtCrowd* Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}
} // namespace

// An infinite m_Yaw marks a heading not yet read from the Transform; UpdateRotation reads it on
// first use. A crowd index of -1 means the agent is not in the crowd.
NavAgent::NavAgent(Transform* transform)
    : m_Destination(0, 0, 0), m_Radius(0.5f), m_Height(2), m_BaseOffset(0), m_Speed(3.5f), m_AngularSpeed(120),
      m_Yaw(std::numeric_limits<float>::infinity()), m_Acceleration(8), m_StoppingDistance(0), m_CrowdIndex(-1),
      m_TargetPolygon(-1), m_ObstacleAvoidanceType(0), m_WalkableMask(-1), m_AvoidancePriority(50), m_OptionA(0),
      m_OptionB(0), m_AutoRepath(1), m_State(kWritePosition | kWriteRotation), m_Transform(transform)
{
}

const dtCrowdAgent* NavAgent::GetCrowdAgent() const
{
    dtCrowd* crowd = Crowd();
    return crowd != nullptr && m_CrowdIndex >= 0 ? crowd->getAgent(m_CrowdIndex) : nullptr;
}

void NavAgent::FillCrowdAgentParams(dtCrowdAgentParams& params) const
{
    memset(&params, 0, sizeof(params));
    const Vector3f scale = m_Transform != nullptr ? m_Transform->GetLossyScale() : Vector3f(1, 1, 1);
    // The radius follows the wider horizontal axis: a scale of (2, 1, 3) with radius 0.5 gives
    // 1.5. Absolute values keep mirrored scales from giving negative sizes, and kMinimumExtent
    // keeps a zero scale from giving a zero size.
    const float h = std::max(std::fabs(scale.x), std::fabs(scale.z));
    const float v = std::fabs(scale.y);
    params.radius = std::max(kMinimumExtent, h * m_Radius);
    params.height = std::max(kMinimumExtent, v * m_Height);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    // Both ranges grow with the scaled radius: 0.5 gives a neighbour range of 6 and a path
    // optimisation range of 15.
    params.collisionQueryRange = params.radius * 12.0f;
    params.pathOptimizationRange = params.radius * 30.0f;
    params.separationWeight = 2.0f;
    // Detour 1.5.1's crowd has no avoidance priority; the agent keeps its own.
    params.userData = const_cast<NavAgent*>(this);
    params.obstacleAvoidanceType = static_cast<unsigned char>(m_ObstacleAvoidanceType);
    // 28 is Detour's separation, visibility and topology optimisation flags (4 + 8 + 16); 30 adds
    // obstacle avoidance (2), which type 0 leaves off.
    unsigned flags = m_ObstacleAvoidanceType != 0 ? 30 : 28;
    if ((m_OptionA & 1) != 0)
        flags |= 0x20;
    if ((m_OptionB & 1) != 0)
        flags |= 0x40;
    params.updateFlags = static_cast<unsigned char>(flags);
}

void NavAgent::CreateCrowdAgent()
{
    if (!IsGameRunning())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || manager->GetNavMeshQuery() == nullptr)
    {
        RAROD_REPORT("Failed to create agent because there is no valid NavMesh", kLogModeWarning, 0);
        return;
    }
    dtCrowdAgentParams params;
    FillCrowdAgentParams(params);
    float costs[32];
    NavMeshLayers* layers = GetNavMeshLayersIfAny();
    // Without a layers manager each area costs the same, 1.
    for (int i = 0; i < 32; ++i)
        costs[i] = layers != nullptr ? layers->GetLayerCost(i) : 1.0f;
    // The filter is chosen before the agent is added because its index travels in the parameters.
    params.queryFilterType = static_cast<unsigned char>(
        manager->GetCrowdGlue().AcquireFilter(*manager->GetCrowd(), costs, uint32_t(m_WalkableMask)));
    // The crowd works with the point m_BaseOffset below the pivot in local space. WriteTransform
    // aligns this same local point with the crowd's position, so the two must stay in step.
    const Vector3f start =
        m_Transform != nullptr ? m_Transform->TransformPoint(Vector3f(0, -m_BaseOffset, 0)) : Vector3f(0, 0, 0);
    const int index = manager->AddCrowdAgent(start.GetPtr(), params);
    if (index == -1)
    {
        RAROD_REPORT("Failed to create agent because it is not close enough to the NavMesh", kLogModeWarning, 0);
        return;
    }
    m_CrowdIndex = index;
    manager->GetCrowdGlue().SetAgentSpeed(index, m_Speed);
    const dtCrowdAgent* agent = manager->GetCrowd()->getAgent(index);
    // The place the crowd gave the agent becomes its destination, so a repath before the first
    // SetDestination call leads to where it stands and not to the origin.
    m_TargetPolygon = int(agent->corridor.getFirstPoly());
    m_Destination = Vector3f(agent->npos[0], agent->npos[1], agent->npos[2]);
    m_Yaw = std::numeric_limits<float>::infinity();
}

void NavAgent::RemoveCrowdAgent()
{
    // A second call does nothing, because the first leaves the index at -1.
    if (m_CrowdIndex == -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        if (manager->GetCrowd() != nullptr)
            manager->GetCrowdGlue().RemoveAgent(*manager->GetCrowd(), m_CrowdIndex);
    m_CrowdIndex = -1;
    m_TargetPolygon = -1;
}

bool NavAgent::SetDestination(const Vector3f& target)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (m_CrowdIndex == -1 || manager == nullptr || manager->GetCrowd() == nullptr)
    {
        ErrorString("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.");
        return false;
    }
    dtCrowd& crowd = *manager->GetCrowd();
    const dtCrowdAgent* agent = crowd.getAgent(m_CrowdIndex);
    dtPolyRef polygon = 0;
    float nearest[3];
    const dtStatus status = manager->GetNavMeshQuery()->findNearestPoly(
        target.GetPtr(), crowd.getQueryHalfExtents(), crowd.getFilter(agent->params.queryFilterType), &polygon,
        nearest);
    // Reference 0 is no polygon, whatever the status says.
    if (dtStatusFailed(status) || polygon == 0)
        return false;
    // A new polygon needs a path request, while a point in the polygon already targeted only moves
    // the end of the path. m_TargetPolygon changes only once the crowd has accepted the request,
    // so a refusal leaves the remembered target as it was.
    if (m_TargetPolygon == -1 || dtPolyRef(m_TargetPolygon) != polygon)
    {
        if (!crowd.requestMoveTarget(m_CrowdIndex, polygon, nearest))
            return false;
        m_TargetPolygon = int(polygon);
    }
    else if (!manager->GetCrowdGlue().AdjustMoveTarget(crowd, m_CrowdIndex, polygon, nearest))
        return false;
    // The stored destination is the nearest point on the mesh, not the caller's point; the
    // automatic repath uses it again.
    m_Destination = Vector3f(nearest[0], nearest[1], nearest[2]);
    // Dropping kHeld lets the next UpdateFromCrowd resume the agent, unless it is within its
    // stopping distance.
    m_State &= ~kHeld;
    return true;
}

float NavAgent::GetRemainingDistance() const
{
    const dtCrowdAgent* agent = GetCrowdAgent();
    if (agent == nullptr)
    {
        ErrorString(
            "\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.");
        // Infinity can't pass as having arrived in a comparison with a stopping distance.
        return std::numeric_limits<float>::infinity();
    }
    return CrowdGlue::RemainingDistance(*agent);
}

bool NavAgent::HasPath(const dtCrowdAgent& agent) const
{
    // Either a steering corner or a corridor of more than one polygon counts as a path. Without
    // this test an agent with nowhere to go could count as having arrived.
    return m_CrowdIndex != -1 && m_TargetPolygon != -1 &&
           (agent.ncorners > 0 || agent.corridor.getPathCount() > 1);
}

void NavAgent::UpdateFromCrowd(float dt)
{
    NavMeshManager* manager = GetNavMeshManager();
    const dtCrowdAgent* agent = GetCrowdAgent();
    if (manager == nullptr || agent == nullptr)
        return;
    dtCrowd& crowd = *manager->GetCrowd();
    const float d = GetRemainingDistance();
    // The comparison is strict: 1.5 left with a stopping distance of 2 is within, but 0 left with
    // a stopping distance of 0 is not.
    const bool within = d < m_StoppingDistance && HasPath(*agent);
    m_State = uint8_t(within ? (m_State | kWithinStoppingDistance) : (m_State & ~kWithinStoppingDistance));
    // The frozen rotation must not outlast the hold it belongs to.
    if ((m_State & kHeld) == 0)
        m_State &= ~kHeldRotationFrozen;
    // This is decided afresh on each update, so an agent that finds itself outside the stopping
    // distance again moves on without a new call.
    if ((m_State & (kWithinStoppingDistance | kHeld)) != 0)
        manager->GetCrowdGlue().StopAgent(crowd, m_CrowdIndex);
    else
        manager->GetCrowdGlue().ResumeAgent(crowd, m_CrowdIndex);

    if ((m_AutoRepath & 1) != 0)
    {
        const uint32_t path = CrowdPathFlags(*agent);
        // A path is bad when its target failed, or when the agent has come within its radius of
        // the end of a path that stops short of the target. Agents on an off-mesh connection are
        // exempt from the second case, as they are in the middle of a crossing.
        const bool bad = (path & kCrowdPathValid) == 0 ||
                         (agent->state != DT_CROWDAGENT_STATE_OFFMESH && (path & kCrowdPathStale) != 0 &&
                          (agent->targetRef == 0 || agent->corridor.getLastPoly() != agent->targetRef) &&
                          d <= agent->params.radius);
        if (bad)
        {
            // With -1, SetDestination makes a full path request; the old value could match the
            // polygon found and merely adjust the end of the bad path.
            m_TargetPolygon = -1;
            SetDestination(m_Destination);
        }
    }
    WriteTransform(dt);
}

void NavAgent::WriteTransform(float dt)
{
    const dtCrowdAgent* agent = GetCrowdAgent();
    if (m_Transform == nullptr || agent == nullptr)
        return;
    MessageRegistry& registry = GetMessageRegistry();
    // The early return stands above this line, so the callback bit switched off here is switched
    // on again at the end. Keep any new return out of the stretch between.
    registry.SetMessageCallbackBit(kNavMeshAgentClassID, kTransformChanged.messageIndex, false);
    if ((m_State & kWritePosition) != 0)
        m_Transform->AlignLocalPointTo(Vector3f(agent->npos[0], agent->npos[1], agent->npos[2]),
                                       Vector3f(0, -m_BaseOffset, 0));
    if ((m_State & kWriteRotation) != 0 && (m_State & kHeldRotationFrozen) == 0)
        UpdateRotation(*m_Transform, dt);
    registry.SetMessageCallbackBit(kNavMeshAgentClassID, kTransformChanged.messageIndex, true);
}

void NavAgent::UpdateRotation(Transform& transform, float dt)
{
    const dtCrowdAgent* agent = GetCrowdAgent();
    // The Transform's heading is read once; from then on m_Yaw, in radians, is the source and the
    // Transform only receives it.
    if (m_Yaw == std::numeric_limits<float>::infinity())
    {
        Vector3f euler(0, 0, 0);
        QuaternionToEulerAngles(euler, transform.GetWorldRotation());
        m_Yaw = euler.y;
    }
    if (agent != nullptr)
    {
        const float vx = agent->vel[0], vz = agent->vel[2];
        const float s2 = vx * vx + vz * vz;
        // Below a speed of about 0.03 the direction of the velocity means little, so the heading
        // stays.
        if (s2 > 0.001f)
        {
            // With x first, a yaw of 0 faces +z and a quarter turn faces +x.
            const float target = std::atan2(vx, vz);
            float delta = target - m_Yaw;
            // The difference is wrapped into 0 to 2 pi and then shifted to the shorter way round:
            // target -3 and yaw 3 give -6, which becomes about 0.28, a small turn instead of
            // nearly a full circle.
            delta -= std::floor(delta / (2 * kPi)) * 2 * kPi;
            if (delta > kPi)
                delta -= 2 * kPi;
            // From degrees to radians per second: 120 becomes about 2.09.
            const float maxTurn = m_AngularSpeed / 360.0f * 2 * kPi;
            // The turn eases out as the difference shrinks: 0.1 radians at speed 3 turns at 0.1 *
            // (3 + 1) = 0.4 per second, below the limit. The clamp on the next line stops a long
            // frame from overshooting.
            const float step = dt * std::min(maxTurn, std::fabs(delta) * (std::sqrt(s2) + 1));
            m_Yaw += std::min(step, std::fabs(delta)) * (delta < 0 ? -1.0f : 1.0f);
        }
    }
    // A rotation about y alone, so any pitch or roll of the Transform is replaced.
    const float half = m_Yaw * 0.5f;
    transform.SetWorldRotationFromPhysics(Quaternionf(0, std::sin(half), 0, std::cos(half)));
}
