/*
 * Routes numbered engine messages to per-class handler functions. A registry is created first,
 * which numbers the messages; handlers are then registered into pending tables, and BuildTables
 * merges base-class handlers into derived classes, publishes the tables and computes one bit for
 * each class and message. Sending tests that bit and then calls the handler from the class's
 * table. The free functions at the end work on a single process-wide registry, and the order
 * create, register, build, send has to be kept.
 */
#include "Runtime/BaseClasses/MessageHandler.h"
#include <algorithm>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Utilities/LogAssert.h"

// ---------------------------------------------------------------------------
// MessageHandlerTable

MessageHandlerTable::MessageHandlerTable()
    : m_Handlers(kMemBaseObject), m_ParameterClassIDs(kMemBaseObject), m_GenericHandler(nullptr),
      m_GenericCanHandle(nullptr)
{
}

void MessageHandlerTable::Clear()
{
    m_Handlers.clear();
    m_ParameterClassIDs.clear();
    m_GenericHandler = nullptr;
    m_GenericCanHandle = nullptr;
}

// Handlers and parameter class IDs are parallel arrays and must grow together. Index 5 on an empty
// table makes six entries, with 0..4 holding a null handler and ID 0. A second handler for the
// same message replaces the first, and a negative index is ignored.
void MessageHandlerTable::SetHandler(int messageIndex, MessageHandlerFunction handler, int parameterClassID)
{
    if (messageIndex < 0)
        return;
    if (m_Handlers.size() < size_t(messageIndex) + 1)
    {
        m_Handlers.resize_initialized(size_t(messageIndex) + 1, nullptr);
        m_ParameterClassIDs.resize_initialized(size_t(messageIndex) + 1, 0);
    }
    m_Handlers[messageIndex] = handler;
    m_ParameterClassIDs[messageIndex] = parameterClassID;
}

// The canHandle function may be null; CanHandle then takes the generic handler to accept every
// message sent to scripts.
void MessageHandlerTable::SetGenericHandler(MessageHandlerFunction handler, MessageCanHandleFunction canHandle)
{
    m_GenericHandler = handler;
    m_GenericCanHandle = canHandle;
}

void MessageHandlerTable::InheritFrom(const MessageHandlerTable& base)
{
    // The larger of the two sizes is used so that the table never shrinks and every base index is
    // valid in it.
    size_t count = std::max(m_Handlers.size(), base.m_Handlers.size());
    m_Handlers.resize_initialized(count, nullptr);
    m_ParameterClassIDs.resize_initialized(count, 0);
    for (size_t i = 0; i < base.m_Handlers.size(); ++i)
    {
        if (m_Handlers[i] == nullptr)
        {
            // The parameter class ID moves along with its handler, because the matrix build checks
            // the pair against the message.
            m_Handlers[i] = base.m_Handlers[i];
            m_ParameterClassIDs[i] = base.m_ParameterClassIDs[i];
        }
    }
    // The generic handler and its query function are inherited as a pair, so a class with its own
    // generic handler never ends up with the base's query.
    if (m_GenericHandler == nullptr)
    {
        m_GenericHandler = base.m_GenericHandler;
        m_GenericCanHandle = base.m_GenericCanHandle;
    }
}

MessageHandlerFunction MessageHandlerTable::GetHandler(int messageIndex) const
{
    return (messageIndex >= 0 && size_t(messageIndex) < m_Handlers.size()) ? m_Handlers[messageIndex] : nullptr;
}

int MessageHandlerTable::GetParameterClassID(int messageIndex) const
{
    return (messageIndex >= 0 && size_t(messageIndex) < m_ParameterClassIDs.size()) ? m_ParameterClassIDs[messageIndex]
                                                                                     : 0;
}

// Answers for the class as a whole, without a receiver, which is what the matrix needs. A generic
// handler counts only for messages that carry kSendToScripts; a specific handler counts whatever
// the options are.
bool MessageHandlerTable::HasHandler(const EngineMessage& message) const
{
    if (GetHandler(message.messageIndex) != nullptr)
        return true;
    if (m_GenericHandler != nullptr)
        return (message.options & EngineMessage::kSendToScripts) != 0;
    return false;
}

bool MessageHandlerTable::CanHandle(Object* receiver, const EngineMessage& message) const
{
    if (GetHandler(message.messageIndex) != nullptr)
        return true;
    if (m_GenericHandler != nullptr && (message.options & EngineMessage::kSendToScripts) != 0)
    {
        if (m_GenericCanHandle == nullptr)
            return true;
        // The query function takes a MessageData like a handler does, but no message is being
        // sent, so it gets a default-constructed one.
        MessageData none;
        return m_GenericCanHandle(receiver, message.messageIndex, none);
    }
    return false;
}

void MessageHandlerTable::Dispatch(Object* receiver, int messageIndex, MessageData& data) const
{
    // A specific handler takes precedence over the generic one. The message options are not looked
    // at here, so a caller has to test the matrix bit first, as SendMessageToObject does.
    MessageHandlerFunction handler = GetHandler(messageIndex);
    if (handler == nullptr)
        handler = m_GenericHandler;
    if (handler != nullptr)
        handler(receiver, messageIndex, data);
}

// ---------------------------------------------------------------------------
// MessageRegistry

MessageRegistry::MessageRegistry()
    : m_ClassMessageMatrix(kMemBaseObject), m_Tables(kMemBaseObject), m_ClassCount(0), m_MessageCount(0),
      m_Messages(kMemBaseObject), m_PendingTables(kMemBaseObject), m_HighestComponentClassID(-1)
{
}

MessageRegistry::~MessageRegistry() {}

void MessageRegistry::CollectMessages()
{
    // The map is keyed by name, so several definitions of one message share a single index, and
    // the numbering does not depend on the order in which static initialisers ran.
    EngineMessageMap byName;
    CollectEngineMessagesByName(byName, 0);

    m_Messages.clear();
    m_NameToIndex.clear();
    m_Messages.reserve(byName.size());
    int index = 0;
    for (EngineMessageMap::iterator it = byName.begin(); it != byName.end(); ++it, ++index)
    {
        m_NameToIndex[it->first] = index;
        m_Messages.push_back(it->second);
        m_Messages.back().messageIndex = index;
    }
    m_MessageCount = index;

    // The static records that senders hold carry their index too.
    for (int i = 0; i < GetEngineMessageDefinitionCount(); ++i)
    {
        // Each definition of a repeated name gets the same index. Definitions marked kNotNumbered
        // are skipped even if a numbered message has the same name, and so keep -1.
        EngineMessage* definition = GetEngineMessageDefinition(i);
        if (definition->options & EngineMessage::kNotNumbered)
            continue;
        int found = GetMessageIndex(definition->name);
        if (found >= 0)
            definition->messageIndex = found;
    }
}

int MessageRegistry::GetMessageIndex(const char* name) const
{
    auto it = m_NameToIndex.find(EngineString(name));
    return it == m_NameToIndex.end() ? -1 : it->second;
}

MessageHandlerTable& MessageRegistry::PendingTable(int classID)
{
    // The first registration sizes the array for the highest component class ID at once, which
    // spares regrowing and copying the tables for each new class. Taking the last element as the
    // highest relies on the collected IDs being in ascending order.
    if (m_HighestComponentClassID < 0)
    {
        dynamic_array<int> components(kMemDynamicArray);
        CollectDerivedClassIDs(CLASS_Component, components, false);
        m_HighestComponentClassID = components.empty() ? 0 : components.back();
    }
    size_t needed = size_t(std::max(m_HighestComponentClassID, classID)) + 1;
    if (m_PendingTables.size() < needed)
        m_PendingTables.resize_initialized(needed, MessageHandlerTable());
    // The reference is valid only until the array grows again, so callers use it at once. They
    // also rule out negative class IDs beforehand.
    return m_PendingTables[classID];
}

void MessageRegistry::RegisterHandler(int classID, const EngineMessage& message, MessageHandlerFunction handler,
                                      int parameterClassID)
{
    if (classID < 0)
        return;
    // An index of -1 means that the message is marked not numbered or that CollectMessages has not
    // yet seen it.
    if (message.messageIndex < 0)
    {
        ErrorStringMsg("The message: %s has no index; handlers can only be registered for numbered messages.",
                       message.name);
        return;
    }
    PendingTable(classID).SetHandler(message.messageIndex, handler, parameterClassID);
}

void MessageRegistry::RegisterGenericHandler(int classID, MessageHandlerFunction handler,
                                             MessageCanHandleFunction canHandle)
{
    if (classID < 0)
        return;
    PendingTable(classID).SetGenericHandler(handler, canHandle);
}

void MessageRegistry::BuildTables()
{
    dynamic_array<int> classIDs(kMemDynamicArray);
    CollectAllClassIDs(classIDs);
    // Tables are indexed by class ID, so the count is the highest ID plus one: IDs 1, 2 and 4 give
    // five tables, with 0 and 3 left empty.
    int classCount = classIDs.empty() ? 1 : classIDs.back() + 1;
    if (m_PendingTables.size() < size_t(classCount))
        m_PendingTables.resize_initialized(size_t(classCount), MessageHandlerTable());
    // Registrations for IDs past the last registered class have no class to reach.
    m_PendingTables.resize_initialized(size_t(classCount));

    for (size_t i = 0; i < classIDs.size(); ++i)
    {
        int classID = classIDs[i];
        // Bases are visited from the nearest outwards and InheritFrom fills only empty entries, so
        // the nearest override wins. It makes no difference whether a base has already been merged
        // with its own bases. The walk stops before CLASS_Object, so handlers registered there are
        // not passed down.
        for (int base = GetBaseClassID(classID); base != CLASS_Object; base = GetBaseClassID(base))
            m_PendingTables[classID].InheritFrom(m_PendingTables[base]);
    }
    BuildClassMessageMatrix();
    // Handlers registered after this point start a new pending set, and the next build replaces
    // the published tables with that set alone. All registrations therefore belong before one
    // build.
    m_PendingTables.clear();
}

void MessageRegistry::BuildClassMessageMatrix()
{
    // The tables are copied from the pending ones, so this has to run while those are still
    // filled.
    m_Tables = m_PendingTables;
    m_ClassCount = int(m_Tables.size());
    m_ClassMessageMatrix.clear();
    // A message's bits for all classes lie side by side: with 10 classes, class 4 and message 3
    // use bit 4 + 10 * 3 = 34. HasMessageCallback and SetMessageCallbackBit use the same formula
    // and must change with it.
    BitSetResize(m_ClassMessageMatrix, size_t(m_ClassCount) * size_t(m_MessageCount), false);
    for (int c = 0; c < m_ClassCount; ++c)
    {
        const MessageHandlerTable& table = m_Tables[c];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const EngineMessage& message = m_Messages[m];
            bool answer = table.HasHandler(message);
            // Only a specific handler has a parameter type to compare; an answer that rests on the
            // generic handler skips the check. A registered ID of 0 skips it too.
            if (answer && size_t(m) < table.GetHandlerCount() && table.GetHandler(m) != nullptr)
            {
                int registered = table.GetParameterClassID(m);
                if (registered != 0 && registered != message.parameterClassID)
                {
                    ErrorStringMsg("The message: %s in the class with classID: %d uses a parameter type that is "
                                   "different from the message's parameter type: %d != %d.",
                                   message.name, c, registered, message.parameterClassID);
                    // The handler stays in the table; it is the cleared bit that keeps
                    // SendMessageToObject from calling it with data of another type.
                    answer = false;
                }
            }
            BitSetAssignBit(m_ClassMessageMatrix, size_t(c) + size_t(m_ClassCount) * size_t(m), answer);
        }
    }
}

// Asks the table and, for generic handlers, the receiver itself. The matrix is not consulted, so a
// bit turned off by SetMessageCallbackBit does not change this answer.
bool MessageRegistry::CanClassHandle(Object* receiver, int classID, int messageIndex) const
{
    if (classID < 0 || classID >= m_ClassCount || messageIndex < 0 || messageIndex >= m_MessageCount)
        return false;
    return m_Tables[classID].CanHandle(receiver, m_Messages[messageIndex]);
}

const char* MessageRegistry::GetMessageName(int messageIndex) const
{
    return (messageIndex >= 0 && messageIndex < m_MessageCount) ? m_Messages[messageIndex].name : "";
}

int MessageRegistry::GetMessageParameterClassID(int messageIndex) const
{
    return (messageIndex >= 0 && messageIndex < m_MessageCount) ? m_Messages[messageIndex].parameterClassID : 0;
}

// ---------------------------------------------------------------------------
// The process registry

namespace
{
MessageRegistry* g_MessageRegistry;
}

void CreateMessageRegistry()
{
    // Creating again drops the previous registry with all its handlers, which then have to be
    // registered and built anew.
    DestroyMessageRegistry();
    g_MessageRegistry = RAROD_NEW(MessageRegistry, kMemBaseObject);
    g_MessageRegistry->CollectMessages();
}

void DestroyMessageRegistry()
{
    RAROD_DELETE(g_MessageRegistry, kMemBaseObject);
    g_MessageRegistry = nullptr;
}

MessageRegistry& GetMessageRegistry()
{
    // The registry must exist; MessageRegistryExists tells whether it does.
    return *g_MessageRegistry;
}

bool MessageRegistryExists()
{
    return g_MessageRegistry != nullptr;
}

void RegisterMessageHandler(int classID, const EngineMessage& message, MessageHandlerFunction handler,
                            int parameterClassID)
{
    GetMessageRegistry().RegisterHandler(classID, message, handler, parameterClassID);
}

void RegisterGenericMessageHandler(int classID, MessageHandlerFunction handler, MessageCanHandleFunction canHandle)
{
    GetMessageRegistry().RegisterGenericHandler(classID, handler, canHandle);
}

void BuildMessageTables()
{
    GetMessageRegistry().BuildTables();
}

EngineMessage GetMessageEntry(MessageRegistry& registry, int messageIndex)
{
    return registry.GetMessageEntry(messageIndex);
}

void SendMessageToObject(Object* object, const EngineMessage& message, MessageData& data)
{
    if (object == nullptr || g_MessageRegistry == nullptr)
        return;
    // The bit test also does the range checks that Dispatch leaves out: an unnumbered message with
    // index -1, or a class ID beyond the tables, is dropped here.
    int classID = object->GetCachedClassID();
    if (g_MessageRegistry->HasMessageCallback(classID, message.messageIndex))
        g_MessageRegistry->Dispatch(object, classID, message.messageIndex, data);
}
