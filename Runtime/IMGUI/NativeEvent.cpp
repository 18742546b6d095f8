/*
 * Gives each event its own heap copy of the command-name text, so one event can be changed or
 * destroyed without touching another's. Copying and SetCommandName both duplicate the text through
 * CopyText, and the destructor frees the one the event still holds.
 */
#include "Runtime/IMGUI/NativeEvent.h"
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    // The extra byte holds the terminator: a 4-character name takes 5 bytes.
    char* copy = static_cast<char*>(RAROD_MALLOC(kMemUtility, length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

void NativeEvent::Init()
{
    type = kEventIgnored;
    mousePosition = Vector2f(0.0f, 0.0f);
    mouseDelta = Vector2f(0.0f, 0.0f);
    button = 0;
    modifiers = 0;
    pressure = 0.0f;
    clickCount = 0;
    character = 0;
    keyCode = 0;
    commandName = nullptr;
}

NativeEvent::NativeEvent(const NativeEvent& other)
{
    // Assignment frees the old commandName, so that pointer must be null here, not indeterminate.
    Init();
    *this = other;
}

NativeEvent& NativeEvent::operator=(const NativeEvent& other)
{
    if (this == &other)
        return *this;
    char* name = CopyText(other.commandName);
    RAROD_FREE(kMemUtility, commandName);
    type = other.type;
    mousePosition = other.mousePosition;
    mouseDelta = other.mouseDelta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    commandName = name;
    return *this;
}

NativeEvent::~NativeEvent()
{
    RAROD_FREE(kMemUtility, commandName);
}

void NativeEvent::SetCommandName(const char* name)
{
    // Copied before the free, since name may point into this event's own current text.
    char* copy = CopyText(name);
    RAROD_FREE(kMemUtility, commandName);
    commandName = copy;
}
