/*
 * Turns a managed GUI content object into a native record by looking up its fields by name through
 * Mono. FromScript clears the one shared record, copies both strings and reduces the image to an
 * instance ID, so a caller must be done with one result before it converts the next.
 */
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The managed collector moves objects: the characters are copied, never borrowed.
void CopyManagedString(MonoObject* content, MonoClassField* field, UTF16String& out)
{
    out.CopyString(nullptr, 0);
    if (field == nullptr)
        return;
    MonoString* text = nullptr;
    mono_field_get_value(content, field, &text);
    if (text != nullptr)
        out.CopyString(reinterpret_cast<const UTF16Unit*>(mono_string_chars(text)), int(mono_string_length(text)));
}
} // namespace

GUIContent& GUIContent::FromScript(MonoObject* content)
{
    // Allocated once and not deleted here, so the returned reference outlives the call.
    static GUIContent* shared = new GUIContent();
    GUIContent& result = *shared;
    result.text.CopyString(nullptr, 0);
    result.tooltip.CopyString(nullptr, 0);
    result.image = 0;
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return result;
    }
    MonoClass* klass = mono_object_get_class(content);
    CopyManagedString(content, mono_class_get_field_from_name(klass, "m_Text"), result.text);
    CopyManagedString(content, mono_class_get_field_from_name(klass, "m_Tooltip"), result.tooltip);
    if (MonoClassField* imageField = mono_class_get_field_from_name(klass, "m_Image"))
    {
        MonoObject* image = nullptr;
        mono_field_get_value(content, imageField, &image);
        // When the conversion yields no texture, the ID keeps the 0 set above.
        if (Object* texture = ScriptingObjectToObjectOfClass(image, CLASS_Texture))
            result.image = texture->GetInstanceID();
    }
    return result;
}
