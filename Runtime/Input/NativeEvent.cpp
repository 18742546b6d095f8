/*
 * Implements the copying and freeing behind NativeEvent's constructors, assignment and destructor.
 * Plain fields are copied by value, while each event holds its own heap copy of the command name,
 * allocated and freed under one memory label.
 */
#include "Runtime/Input/NativeEvent.h"
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
char* DuplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = strlen(name);
    char* copy = static_cast<char*>(RAROD_MALLOC(kMemUtility, length + 1));
    memcpy(copy, name, length + 1);
    return copy;
}

// Leaves commandName alone, because its ownership differs between construction and assignment.
void CopyFields(NativeEvent& target, const NativeEvent& source)
{
    target.type = source.type;
    target.mousePosition[0] = source.mousePosition[0];
    target.mousePosition[1] = source.mousePosition[1];
    target.delta[0] = source.delta[0];
    target.delta[1] = source.delta[1];
    target.button = source.button;
    target.modifiers = source.modifiers;
    target.pressure = source.pressure;
    target.clickCount = source.clickCount;
    target.character = source.character;
    target.keyCode = source.keyCode;
}
} // namespace

void NativeEvent::Init(NativeEvent& event)
{
    event.type = kNativeEventIgnore;
    event.mousePosition[0] = event.mousePosition[1] = 0;
    event.delta[0] = event.delta[1] = 0;
    event.button = 0;
    event.modifiers = 0;
    event.pressure = 0;
    event.clickCount = 0;
    event.character = 0;
    event.keyCode = 0;
    event.commandName = nullptr;
}

void NativeEvent::Destroy(NativeEvent& event)
{
    if (event.commandName != nullptr)
        RAROD_FREE(kMemUtility, event.commandName);
    // Nulling the pointer makes a second Destroy harmless.
    event.commandName = nullptr;
}

// Treats the target as raw memory and frees nothing, so calling it on an event that owns a name
// would leak that name.
void NativeEvent::CopyConstruct(NativeEvent& event, const NativeEvent& source)
{
    CopyFields(event, source);
    event.commandName = DuplicateName(source.commandName);
}

void NativeEvent::Assign(NativeEvent& target, const NativeEvent& source)
{
    // Duplicated before the old name is freed, so a source that shares the target's name stays
    // readable.
    char* copy = DuplicateName(source.commandName);
    CopyFields(target, source);
    Destroy(target);
    target.commandName = copy;
}

void NativeEvent::SetCommandName(NativeEvent& event, const char* name)
{
    // The text may be the event's own current name, hence the copy before Destroy.
    char* copy = DuplicateName(name);
    Destroy(event);
    event.commandName = copy;
}
