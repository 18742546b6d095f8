#pragma once
// Per-class message handler tables with inheritance along the class
// hierarchy, and the registry that numbers the messages and answers "does
// class c handle message m" with one bit of a class-by-message matrix.
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/BitSet.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

typedef void (*MessageHandlerFunction)(Object* receiver, int messageIndex, MessageData& data);
typedef bool (*MessageCanHandleFunction)(Object* receiver, int messageIndex, MessageData& data);

class MessageHandlerTable
{
public:
    MessageHandlerTable();

    void Clear();
    void SetHandler(int messageIndex, MessageHandlerFunction handler, int parameterClassID);
    void SetGenericHandler(MessageHandlerFunction handler, MessageCanHandleFunction canHandle);
    // Fills the entries this table has no handler for from the base's table.
    void InheritFrom(const MessageHandlerTable& base);

    bool HasHandler(const EngineMessage& message) const;
    bool CanHandle(Object* receiver, const EngineMessage& message) const;
    void Dispatch(Object* receiver, int messageIndex, MessageData& data) const;

    size_t GetHandlerCount() const { return m_Handlers.size(); }
    MessageHandlerFunction GetHandler(int messageIndex) const;
    int GetParameterClassID(int messageIndex) const;
    MessageHandlerFunction GetGenericHandler() const { return m_GenericHandler; }

private:
    dynamic_array<MessageHandlerFunction> m_Handlers;
    dynamic_array<int> m_ParameterClassIDs;
    MessageHandlerFunction m_GenericHandler;
    MessageCanHandleFunction m_GenericCanHandle;
};

class MessageRegistry
{
public:
    MessageRegistry();
    ~MessageRegistry();

    // Numbers the definitions that are not marked "not numbered", by byte-wise
    // order of their names.
    void CollectMessages();

    void RegisterHandler(int classID, const EngineMessage& message, MessageHandlerFunction handler,
                         int parameterClassID);
    void RegisterGenericHandler(int classID, MessageHandlerFunction handler, MessageCanHandleFunction canHandle);
    void BuildTables();
    void BuildClassMessageMatrix();

    // The matrix bit: does the class answer the message.
    bool HasMessageCallback(int classID, int messageIndex) const
    {
        if (classID < 0 || classID >= m_ClassCount || messageIndex < 0 || messageIndex >= m_MessageCount)
            return false;
        return m_ClassMessageMatrix.test(size_t(classID) + size_t(m_ClassCount) * size_t(messageIndex));
    }
    // Makes a class ignore a message it handles, or answer it again; a class
    // without a handler for the message is left as it is.
    void SetMessageCallbackBit(int classID, int messageIndex, bool value)
    {
        if (classID < 0 || classID >= m_ClassCount || messageIndex < 0 || messageIndex >= m_MessageCount)
            return;
        if (value && !m_Tables[classID].HasHandler(m_Messages[messageIndex]))
            return;
        BitSetAssignBit(m_ClassMessageMatrix, size_t(classID) + size_t(m_ClassCount) * size_t(messageIndex), value);
    }
    bool CanClassHandle(Object* receiver, int classID, int messageIndex) const;
    void Dispatch(Object* receiver, int classID, int messageIndex, MessageData& data) const
    {
        m_Tables[classID].Dispatch(receiver, messageIndex, data);
    }

    const char* GetMessageName(int messageIndex) const;
    int GetMessageParameterClassID(int messageIndex) const;
    const EngineMessage& GetMessageEntry(int messageIndex) const { return m_Messages[messageIndex]; }
    // -1 for a name that is not numbered.
    int GetMessageIndex(const char* name) const;

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return m_MessageCount; }
    const MessageHandlerTable& GetTable(int classID) const { return m_Tables[classID]; }

private:
    MessageHandlerTable& PendingTable(int classID);

    dynamic_bitset m_ClassMessageMatrix;
    dynamic_array<MessageHandlerTable> m_Tables;
    int m_ClassCount;
    int m_MessageCount;
    dynamic_array<EngineMessage> m_Messages;
    std::map<EngineString, int, std::less<EngineString>, stl_allocator<std::pair<const EngineString, int>, kMemBaseObjectId>>
        m_NameToIndex;
    dynamic_array<MessageHandlerTable> m_PendingTables;
    int m_HighestComponentClassID; // -1 until the first registration
};

void CreateMessageRegistry();
void DestroyMessageRegistry();
MessageRegistry& GetMessageRegistry();
bool MessageRegistryExists();

void RegisterMessageHandler(int classID, const EngineMessage& message, MessageHandlerFunction handler,
                            int parameterClassID);
void RegisterGenericMessageHandler(int classID, MessageHandlerFunction handler, MessageCanHandleFunction canHandle);
void BuildMessageTables();
EngineMessage GetMessageEntry(MessageRegistry& registry, int messageIndex);

// Delivers the message when the object's class answers it; otherwise nothing.
void SendMessageToObject(Object* object, const EngineMessage& message, MessageData& data);
