// Internal calls of the managed RectOffset and GUIStyle wrappers: each
// wrapper owns one native record, made by its constructor and freed by its
// finalizer.
#include <atomic>
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
void** NativeSlot(MonoObject* self)
{
    MonoClass* klass = mono_object_get_class(self);
    void* iter = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iter))
        if ((mono_field_get_flags(field) & 0x10) == 0)
            return reinterpret_cast<void**>(reinterpret_cast<char*>(self) + mono_field_get_offset(field));
    return nullptr;
}

template <class T>
void InitNative(MonoObject* self)
{
    void** slot = NativeSlot(self);
    if (slot != nullptr && *slot == nullptr)
        *slot = RAROD_NEW(T, kMemMono);
}

template <class T>
void CleanupNative(MonoObject* self)
{
    void** slot = NativeSlot(self);
    if (slot != nullptr && *slot != nullptr)
    {
        RAROD_DELETE(static_cast<T*>(*slot), kMemMono);
        *slot = nullptr;
    }
}

RectOffset& Offset(MonoObject* self)
{
    static RectOffset empty;
    RectOffset* native = NativeRectOffsetOf(self);
    return native ? *native : empty;
}

void RectOffset_Init(MonoObject* self) { InitNative<RectOffset>(self); }
void RectOffset_Cleanup(MonoObject* self) { CleanupNative<RectOffset>(self); }
int RectOffset_GetLeft(MonoObject* self) { return Offset(self).left; }
void RectOffset_SetLeft(MonoObject* self, int v) { Offset(self).left = v; }
int RectOffset_GetRight(MonoObject* self) { return Offset(self).right; }
void RectOffset_SetRight(MonoObject* self, int v) { Offset(self).right = v; }
int RectOffset_GetTop(MonoObject* self) { return Offset(self).top; }
void RectOffset_SetTop(MonoObject* self, int v) { Offset(self).top = v; }
int RectOffset_GetBottom(MonoObject* self) { return Offset(self).bottom; }
void RectOffset_SetBottom(MonoObject* self, int v) { Offset(self).bottom = v; }

void GUIStyle_Init(MonoObject* self) { InitNative<GUIStyle>(self); }
void GUIStyle_Cleanup(MonoObject* self) { CleanupNative<GUIStyle>(self); }
MonoString* GUIStyle_GetName(MonoObject* self)
{
    GUIStyle* style = NativeGUIStyleOf(self);
    return CreateManagedStringFromEngineStringRef(style ? style->m_Name : EngineString());
}
void GUIStyle_SetName(MonoObject* self, MonoString* name)
{
    if (GUIStyle* style = NativeGUIStyleOf(self))
        style->m_Name = EngineStringFromManagedString(name);
}
int GUIStyle_GetFontSize(MonoObject* self)
{
    GUIStyle* style = NativeGUIStyleOf(self);
    return style ? style->m_FontSize : 0;
}
void GUIStyle_SetFontSize(MonoObject* self, int size)
{
    if (GUIStyle* style = NativeGUIStyleOf(self))
        style->m_FontSize = size;
}
} // namespace

void RegisterScriptFieldWrapperInternalCalls()
{
    // Registration needs a running runtime.
    static std::atomic<bool> done{false};
    if (mono_get_root_domain() == nullptr || done.exchange(true))
        return;
    struct Row
    {
        const char* name;
        const void* function;
    };
    const Row rows[] = {
        {"RarodEngine.RectOffset::Init", reinterpret_cast<const void*>(&RectOffset_Init)},
        {"RarodEngine.RectOffset::Cleanup", reinterpret_cast<const void*>(&RectOffset_Cleanup)},
        {"RarodEngine.RectOffset::get_left", reinterpret_cast<const void*>(&RectOffset_GetLeft)},
        {"RarodEngine.RectOffset::set_left", reinterpret_cast<const void*>(&RectOffset_SetLeft)},
        {"RarodEngine.RectOffset::get_right", reinterpret_cast<const void*>(&RectOffset_GetRight)},
        {"RarodEngine.RectOffset::set_right", reinterpret_cast<const void*>(&RectOffset_SetRight)},
        {"RarodEngine.RectOffset::get_top", reinterpret_cast<const void*>(&RectOffset_GetTop)},
        {"RarodEngine.RectOffset::set_top", reinterpret_cast<const void*>(&RectOffset_SetTop)},
        {"RarodEngine.RectOffset::get_bottom", reinterpret_cast<const void*>(&RectOffset_GetBottom)},
        {"RarodEngine.RectOffset::set_bottom", reinterpret_cast<const void*>(&RectOffset_SetBottom)},
        {"RarodEngine.GUIStyle::Init", reinterpret_cast<const void*>(&GUIStyle_Init)},
        {"RarodEngine.GUIStyle::Cleanup", reinterpret_cast<const void*>(&GUIStyle_Cleanup)},
        {"RarodEngine.GUIStyle::get_name", reinterpret_cast<const void*>(&GUIStyle_GetName)},
        {"RarodEngine.GUIStyle::set_name", reinterpret_cast<const void*>(&GUIStyle_SetName)},
        {"RarodEngine.GUIStyle::get_fontSize", reinterpret_cast<const void*>(&GUIStyle_GetFontSize)},
        {"RarodEngine.GUIStyle::set_fontSize", reinterpret_cast<const void*>(&GUIStyle_SetFontSize)},
    };
    for (const Row& row : rows)
        mono_add_internal_call(row.name, row.function);
}
