#pragma once
// The native content of a control: text, tooltip and image.
#include <cstdint>
#include "Runtime/Filters/Misc/UTF16String.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    int32_t image = 0; // instance ID of a texture, 0 for none

    // Converts a managed content (text, image, tooltip) into one shared
    // record that the next conversion overwrites. Null warns
    // "GUIContent is null. Use GUIContent.none." and gives empty content.
    static GUIContent& FromScript(MonoObject* content);
};
