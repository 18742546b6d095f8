#pragma once
// Engine messages: named notifications with a parameter type, numbered at
// start-up by the message registry. A record's address is its identity.
#include <cstdint>
#include <map>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Utilities/EngineString.h"

typedef void* ScriptingObjectPtr;

// Parameter class IDs: real class IDs below 100000, pseudo IDs for plain data.
enum MessageParameterClassID
{
    kMessageParameterNone = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterManagedObject = 100003,
    kMessageParameterCollision = 100004,
    kMessageParameterVelocityChange = 100005,
    kMessageParameterRootMotion = 100006,
    kMessageParameterCollision2D = 100007
};

// The data that travels with a message; senders build it on the stack.
struct MessageData
{
    int type;                         // parameter class ID
    intptr_t data;                    // the integer, 0/1, a float's bits, or a pointer
    ScriptingObjectPtr managedObject; // with kMessageParameterManagedObject
    MessageData() : type(0), data(0), managedObject(nullptr) {}
    MessageData(int t, intptr_t d) : type(t), data(d), managedObject(nullptr) {}
};

class EngineMessage;
typedef std::map<EngineString, EngineMessage, std::less<EngineString>,
                 stl_allocator<std::pair<const EngineString, EngineMessage>, kMemBaseObjectId>>
    EngineMessageMap;

class EngineMessage
{
public:
    enum Options
    {
        kSendToScripts = 1,
        kDontSendToScripts = 0,
        kNotNumbered = 2,
        kDontSendToDisabled = 4
    };

    EngineMessage(const char* name, int options, int parameterClassID, const char* scriptParameterClassName = nullptr);
    // A copy that is not entered in the list of definitions.
    EngineMessage(const EngineMessage& other);
    EngineMessage& operator=(const EngineMessage& other);
    // A definition leaves the list of definitions when it goes away.
    ~EngineMessage();

    const char* name;
    const char* scriptParameterClassName;
    int messageIndex;
    int parameterClassID;
    int options;

private:
    bool m_IsDefinition;
    friend class MessageRegistry;
    friend void CollectEngineMessagesByName(EngineMessageMap& out, int notNumberedValue);
    EngineMessage();
};

// The 51 engine messages.
extern EngineMessage kTriggerEnter, kTriggerExit, kTriggerStay;
extern EngineMessage kCollisionEnter, kCollisionExit, kCollisionStay;
extern EngineMessage kCollision2DEnter, kCollision2DExit, kCollision2DStay;
extern EngineMessage kJointBreak, kTransformChanged, kParticleCollision;
extern EngineMessage kDidModifyMeshValidity, kDidDeleteMesh, kDidModifyBounds, kDidModifyMesh,
    kDidModifyMeshBlendShapeCount;
extern EngineMessage kLayersChanged, kDestroyedComponentNotification, kDidAddComponent;
extern EngineMessage kBecameVisible, kBecameInvisible;
extern EngineMessage kOnWillRenderObject, kPreCull, kPostRender, kPreRender;
extern EngineMessage kControllerColliderHit;
extern EngineMessage kAnimatorMove, kAnimatorMoveBuiltin, kAnimatorIK;
extern EngineMessage kForceRecreateCollider, kShiftLightmapIndex;
extern EngineMessage kPlayerConnected, kServerInitialized, kConnectedToServer, kPlayerDisconnected,
    kDisconnectedFromServer, kFailedToConnect, kFailedToConnectToMasterServer, kMasterServerEvent,
    kDisconnectedFromMasterServer;
extern EngineMessage kLevelWasLoaded;
extern EngineMessage kApplicationPause, kApplicationFocus, kApplicationQuit;
extern EngineMessage kTerrainChanged, kSetLightmapIndex;
extern EngineMessage kDidModifyAnimatorController, kDidModifyMotion, kDidVelocityChange, kDidModifyAvatar;

// Every definition made so far, in definition order.
int GetEngineMessageDefinitionCount();
EngineMessage* GetEngineMessageDefinition(int i);
void FreeEngineMessageList();

// Puts every definition whose "not numbered" option bit equals the value (0 or
// 1) into the map, keeping the first of a name; reports conflicting definitions.
void CollectEngineMessagesByName(EngineMessageMap& out, int notNumberedValue);
