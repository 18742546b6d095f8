/*
 * Builds static strings from raw character pointers, stopping null input before the standard
 * string sees it. StaticStringFromRange goes through StaticStringAssign, so both report a bad
 * range in the same way.
 */
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kNullRangeError = "basic_string::_S_construct NULL not valid";
}

StaticString StaticStringFromCString(const char* text)
{
    if (text == nullptr)
    {
        ErrorString(kNullRangeError);
        return StaticString();
    }
    return StaticString(text);
}

StaticString StaticStringFromRange(const char* first, const char* last)
{
    StaticString result;
    StaticStringAssign(result, first, last);
    return result;
}

void StaticStringAssign(StaticString& target, const char* first, const char* last)
{
    // Equal ends are tested before null, so two null pointers make an empty string and no error.
    if (first == last)
    {
        target.clear();
        return;
    }
    if (first == nullptr || last == nullptr)
    {
        ErrorString(kNullRangeError);
        return;
    }
    if (last < first)
    {
        ErrorString("Static string range ends before it starts");
        return;
    }
    target.assign(first, last);
}
