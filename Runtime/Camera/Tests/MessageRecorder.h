#pragma once
// A component that records every message its game object receives ("<game
// object>.<message>" lines) and may act on one of them; registered with the
// camera tests' start, which builds the message tables once.
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"

// "<game object>.<message>" lines in the order they arrived.
inline std::vector<std::string>& RecordedMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// Records every message; an action may run on a message by name.
class MessageRecorder : public Component
{
public:
    static constexpr int kRecorderClassID = 1099;
    MessageRecorder() : Component(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDOfInstance() const override { return kRecorderClassID; }
    uint32_t GetSupportedMessages() override { return bits; }
    uint32_t bits = 0;
    std::string onMessage;
    std::function<void()> action;

    static bool CanHandle(Object*, int, MessageData&) { return true; }
    static void Receive(Object* receiver, int messageIndex, MessageData&)
    {
        MessageRecorder& self = *static_cast<MessageRecorder*>(receiver);
        const std::string name = GetMessageEntry(GetMessageRegistry(), messageIndex).name;
        GameObject* go = self.GetGameObjectPtr();
        RecordedMessages().push_back(std::string(go != nullptr ? go->GetName() : "?") + "." + name);
        if (self.action && name == self.onMessage)
            self.action();
    }
};

inline void RegisterMessageRecorderClass()
{
    if (FindClassRecord(MessageRecorder::kRecorderClassID) == nullptr)
        RegisterObjectClass(MessageRecorder::kRecorderClassID, CLASS_Component, "MessageRecorder",
                            int(sizeof(MessageRecorder)), &ProduceNothing, true);
    RegisterGenericMessageHandler(MessageRecorder::kRecorderClassID, &MessageRecorder::Receive,
                                  &MessageRecorder::CanHandle);
}
