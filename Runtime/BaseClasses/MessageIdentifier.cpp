/*
 * Holds the definitions of the engine's messages and the list through which they are found.
 * Constructing an EngineMessage with a name adds its address to a process-wide list, while copies
 * stay out of it. The registry later collects the definitions by name, numbers them and writes the
 * indices back into the listed objects. Senders can thus pass a global message object and have its
 * index at hand. Since the list holds plain pointers, a definition takes itself out again when it
 * is destroyed.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include <list>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
typedef std::list<EngineMessage*, stl_allocator<EngineMessage*, kMemPermanentId>> MessageDefinitionList;

// Made on first use: definitions in other units may run before this unit's
// static initialisers.
MessageDefinitionList*& DefinitionList()
{
    // A static pointer without an initialiser is null before any constructor runs, so definitions
    // in other units can rely on it. It is returned by reference so that AppendDefinition can
    // create the list and FreeEngineMessageList can reset it.
    static MessageDefinitionList* list;
    return list;
}

void AppendDefinition(EngineMessage* message)
{
    MessageDefinitionList*& list = DefinitionList();
    if (list == nullptr)
        list = RAROD_NEW(MessageDefinitionList, kMemPermanent);
    list->push_back(message);
}
} // namespace

// The object's own address goes into the list, so a definition must stay where it was built. The
// index remains -1 until the registry's CollectMessages runs.
EngineMessage::EngineMessage(const char* n, int o, int p, const char* s)
    : name(n), scriptParameterClassName(s), messageIndex(-1), parameterClassID(p), options(o), m_IsDefinition(true)
{
    AppendDefinition(this);
}

// A copy takes over the index but is not a definition. The registry's message array and the
// by-name map can therefore hold and destroy copies without touching the list.
EngineMessage::EngineMessage(const EngineMessage& other)
    : name(other.name), scriptParameterClassName(other.scriptParameterClassName), messageIndex(other.messageIndex),
      parameterClassID(other.parameterClassID), options(other.options), m_IsDefinition(false)
{
}

// m_IsDefinition is deliberately not assigned, because it tells whether this object's address is
// in the list, and assignment does not change that.
EngineMessage& EngineMessage::operator=(const EngineMessage& other)
{
    name = other.name;
    scriptParameterClassName = other.scriptParameterClassName;
    messageIndex = other.messageIndex;
    parameterClassID = other.parameterClassID;
    options = other.options;
    return *this;
}

EngineMessage::~EngineMessage()
{
    // The list may already have been released by FreeEngineMessageList when global messages are
    // destroyed at exit; the null test covers that order.
    MessageDefinitionList* list = DefinitionList();
    if (m_IsDefinition && list != nullptr)
        list->remove(this);
}

// Makes an empty record that is not listed; its name stays null until a real message is assigned
// to it.
EngineMessage::EngineMessage()
    : name(nullptr), scriptParameterClassName(nullptr), messageIndex(-1), parameterClassID(0), options(0),
      m_IsDefinition(false)
{
}

int GetEngineMessageDefinitionCount()
{
    MessageDefinitionList* list = DefinitionList();
    return list ? int(list->size()) : 0;
}

EngineMessage* GetEngineMessageDefinition(int i)
{
    MessageDefinitionList* list = DefinitionList();
    if (list == nullptr || i < 0 || i >= int(list->size()))
        return nullptr;
    // A linked list has no random access, so this steps through i nodes. Looping over all
    // definitions by index is quadratic, which matters little for some fifty entries.
    MessageDefinitionList::iterator it = list->begin();
    std::advance(it, i);
    return *it;
}

// Only the list goes, not the messages, which it does not own. Afterwards the definition count is
// 0, and a definition built later would start a new list.
void FreeEngineMessageList()
{
    MessageDefinitionList*& list = DefinitionList();
    RAROD_DELETE(list, kMemPermanent);
    list = nullptr;
}

// Pass 0 to collect the numbered messages and 1 to collect those marked kNotNumbered. Entries
// already in the output map are kept and take part in the duplicate check.
void CollectEngineMessagesByName(EngineMessageMap& out, int notNumberedValue)
{
    MessageDefinitionList* list = DefinitionList();
    if (list == nullptr)
        return;
    for (MessageDefinitionList::iterator it = list->begin(); it != list->end(); ++it)
    {
        const EngineMessage& message = **it;
        // The masked bit is reduced to 0 or 1 so that it can be compared with the argument
        // whatever the flag's value is.
        int notNumbered = (message.options & EngineMessage::kNotNumbered) ? 1 : 0;
        if (notNumbered != notNumberedValue)
            continue;
        EngineString name(message.name);
        EngineMessageMap::iterator found = out.find(name);
        if (found == out.end())
        {
            // The first definition of a name is the one kept. Later ones are only compared with
            // it, and a mismatch is reported without changing the stored record.
            out.insert(std::make_pair(name, message));
            continue;
        }
        const EngineMessage& first = found->second;
        const std::string conflict = std::string("There are conflicting definitions of the message: ") + message.name +
                                     ". The parameter of one message has to be the same across all definitions of "
                                     "that message.";
        if (first.parameterClassID != message.parameterClassID)
            ErrorString(conflict.c_str());
        if (first.scriptParameterClassName != message.scriptParameterClassName)
            ErrorString(conflict.c_str());
        if (first.options != message.options)
            ErrorString((std::string("There are conflicting options of the message: ") + message.name).c_str());
    }
}

// The 51 engine messages, in definition order (the index does not depend on it).
EngineMessage kTriggerEnter("OnTriggerEnter", EngineMessage::kSendToScripts, 56);
EngineMessage kTriggerExit("OnTriggerExit", EngineMessage::kSendToScripts, 56);
EngineMessage kTriggerStay("OnTriggerStay", EngineMessage::kSendToScripts, 56);
// The parameter type given here is what the matrix build compares with a handler's registered
// type; a handler registered with a different nonzero type is reported and its class does not
// answer the message.
EngineMessage kCollisionEnter("OnCollisionEnter", EngineMessage::kSendToScripts, kMessageParameterCollision);
EngineMessage kCollisionExit("OnCollisionExit", EngineMessage::kSendToScripts, kMessageParameterCollision);
EngineMessage kCollisionStay("OnCollisionStay", EngineMessage::kSendToScripts, kMessageParameterCollision);
EngineMessage kCollision2DEnter("OnCollision2DEnter", EngineMessage::kSendToScripts, kMessageParameterCollision2D);
EngineMessage kCollision2DExit("OnCollision2DExit", EngineMessage::kSendToScripts, kMessageParameterCollision2D);
EngineMessage kCollision2DStay("OnCollision2DStay", EngineMessage::kSendToScripts, kMessageParameterCollision2D);
EngineMessage kJointBreak("OnJointBreak", EngineMessage::kSendToScripts, kMessageParameterFloat);
// Without kSendToScripts a generic handler does not count, so a message with options 0 reaches
// only classes that have, or inherit, a specific handler for it.
EngineMessage kTransformChanged("OnTransformChanged", 0, kMessageParameterInt);
EngineMessage kParticleCollision("OnParticleCollision", EngineMessage::kSendToScripts, 1);
EngineMessage kDidModifyMeshValidity("OnDidModifyMeshValidity", 0, 0);
// The index goes by the string, not the variable: this one sorts as OnDidModifyMeshDelete, right
// after OnDidModifyMeshBounds.
EngineMessage kDidDeleteMesh("OnDidModifyMeshDelete", 0, 0);
EngineMessage kDidModifyBounds("OnDidModifyMeshBounds", 0, 0);
EngineMessage kDidModifyMesh("OnDidModifyMesh", 0, 0);
EngineMessage kDidModifyMeshBlendShapeCount("OnDidModifyMeshBlendShapeCount", 0, 0);
EngineMessage kLayersChanged("OnLayersChanged", 0, 0);
// Being not numbered, this message keeps index -1: RegisterHandler refuses it with an error and
// SendMessageToObject delivers nothing for it.
EngineMessage kDestroyedComponentNotification("OnDestroyedComponent", EngineMessage::kNotNumbered, 0);
EngineMessage kDidAddComponent("OnDidAddComponent", 0, 2);
EngineMessage kBecameVisible("OnBecameVisible", EngineMessage::kSendToScripts, 0);
EngineMessage kBecameInvisible("OnBecameInvisible", EngineMessage::kSendToScripts, 0);
EngineMessage kOnWillRenderObject("OnWillRenderObject", 5, 0);
EngineMessage kPreCull("OnPreCull", 5, 0);
EngineMessage kPostRender("OnPostRender", 5, 0);
EngineMessage kPreRender("OnPreRender", 5, 0);
EngineMessage kControllerColliderHit("OnControllerColliderHit", EngineMessage::kSendToScripts,
                                     kMessageParameterManagedObject);
EngineMessage kAnimatorMove("OnAnimatorMove", 5, 0);
// Its own name gives it an index separate from OnAnimatorMove, so the two can have different
// handlers and parameter types.
EngineMessage kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 0, kMessageParameterRootMotion);
EngineMessage kAnimatorIK("OnAnimatorIK", 5, kMessageParameterInt);
// With these definitions alone this message gets index 0, since F sorts before the O and S that
// begin the other names.
EngineMessage kForceRecreateCollider("ForceRecreateCollider", 0, 0);
EngineMessage kShiftLightmapIndex("ShiftLightmapIndex", EngineMessage::kSendToScripts, kMessageParameterInt);
// The last argument names the parameter's class on the script side, while the message data itself
// is declared as an int. All definitions of one name have to agree on both.
EngineMessage kPlayerConnected("OnPlayerConnected", EngineMessage::kSendToScripts, kMessageParameterInt,
                               "NetworkPlayer");
EngineMessage kServerInitialized("OnServerInitialized", EngineMessage::kSendToScripts, kMessageParameterInt,
                                 "NetworkPlayer");
EngineMessage kConnectedToServer("OnConnectedToServer", EngineMessage::kSendToScripts, 0);
EngineMessage kPlayerDisconnected("OnPlayerDisconnected", EngineMessage::kSendToScripts, kMessageParameterInt,
                                  "NetworkPlayer");
EngineMessage kDisconnectedFromServer("OnDisconnectedFromServer", EngineMessage::kSendToScripts, kMessageParameterInt,
                                      "NetworkDisconnection");
EngineMessage kFailedToConnect("OnFailedToConnect", EngineMessage::kSendToScripts, kMessageParameterInt,
                               "NetworkConnectionError");
EngineMessage kFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", EngineMessage::kSendToScripts,
                                             kMessageParameterInt, "NetworkConnectionError");
EngineMessage kMasterServerEvent("OnMasterServerEvent", EngineMessage::kSendToScripts, kMessageParameterInt,
                                 "MasterServerEvent");
EngineMessage kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", EngineMessage::kSendToScripts,
                                            kMessageParameterInt, "NetworkDisconnection");
EngineMessage kLevelWasLoaded("OnLevelWasLoaded", EngineMessage::kSendToScripts, kMessageParameterInt);
EngineMessage kApplicationPause("OnApplicationPause", EngineMessage::kSendToScripts, kMessageParameterBool);
EngineMessage kApplicationFocus("OnApplicationFocus", EngineMessage::kSendToScripts, kMessageParameterBool);
EngineMessage kApplicationQuit("OnApplicationQuit", EngineMessage::kSendToScripts, 0);
EngineMessage kTerrainChanged("OnTerrainChanged", EngineMessage::kSendToScripts, kMessageParameterInt,
                              "TerrainChangedFlags");
EngineMessage kSetLightmapIndex("SetLightmapIndex", EngineMessage::kSendToScripts, kMessageParameterInt);
EngineMessage kDidModifyAnimatorController("OnDidModifyAnimatorController", 0, 0);
EngineMessage kDidModifyMotion("OnDidModifyMotion", 0, 0);
// The handler tables, the matrix and SendMessageToObject do not look at kDontSendToDisabled; it is
// merely carried along in the record's options.
EngineMessage kDidVelocityChange("OnDidVelocityChange", EngineMessage::kDontSendToDisabled,
                                 kMessageParameterVelocityChange);
EngineMessage kDidModifyAvatar("OnDidModifyAvatar", 0, 0);
