/*
 * Carries script calls on styles, style states and rectangle offsets over to their native records,
 * and finds the built-in skins. Property calls arrive with the managed wrapper and go through
 * RecordOf, while drawing and measuring calls arrive with the style's native pointer and go
 * through StyleAt; both raise on null before anything else happens. Content is converted by
 * GUIContent::FromScript and handed, with the current IMGUIState, to the GUIStyle method that does
 * the work. Textures and fonts are kept as instance IDs and turned into wrappers again when read.
 * RegisterGUIStyleBindings ties each function to its managed name.
 */
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include <mutex>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ManagedRecords.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The native record of a wrapper; raises for a missing wrapper or record.
template <class T> T& RecordOf(MonoObject* self)
{
    // Two things can be missing here: the slot itself, and the record pointer stored in it once
    // the slot is found.
    void** slot = ManagedNativeSlot(self);
    if (slot == nullptr || *slot == nullptr)
        RaiseNullReferenceExceptionEmpty();
    // The cast is unchecked, so T must be the type that was attached to this kind of wrapper.
    return *static_cast<T*>(*slot);
}

// Checks a style passed as a bare native pointer instead of a wrapper. Only null can be detected,
// so the caller must keep the style alive for the length of the call.
const GUIStyle& StyleAt(void* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *static_cast<const GUIStyle*>(pointer);
}

// The deleter is chosen here, where T is known; the Cleanup functions can therefore free a record
// without naming its type.
template <class T> void InitRecord(MonoObject* self, T* record)
{
    if (!AttachManagedRecord(self, record, &DeleteManagedRecord<T>))
        RaiseNullReferenceExceptionEmpty();
}

// Asked for anew in each call that draws or measures, so no reference to the state is held between
// calls.
IMGUIState& State() { return IMGUIState::Create(); }

// Gives the form in which a style stores a reference. With no native object behind the wrapper the
// result is 0, which means "none" throughout the style's fields.
int32_t InstanceIDOfManaged(MonoObject* object, int classID)
{
    Object* native = ScriptingObjectToObjectOfClass(object, classID);
    return native != nullptr ? native->GetInstanceID() : 0;
}

// The way back from a stored reference to a script object. An ID of 0 is answered with null at
// once, without a lookup.
MonoObject* ManagedOfInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return ManagedWrapperOf(PPtr<Object>::FromInstanceID(instanceID).Resolve());
}

// GUIStyleState
void GUIStyleState_Init(MonoObject* self) { InitRecord(self, new GUIStyleState()); }
// Does not go through RecordOf, because that would raise for a wrapper that has no record.
void GUIStyleState_Cleanup(MonoObject* self) { FreeManagedRecord(self); }
// Only the ID is stored, so the state neither owns the texture nor holds a pointer to it; the
// texture is looked up again whenever it is needed.
void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* texture)
{
    RecordOf<GUIStyleState>(self).background = InstanceIDOfManaged(texture, CLASS_Texture2D);
}
MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self)
{
    return ManagedOfInstanceID(RecordOf<GUIStyleState>(self).background);
}
// The colour is written through a pointer supplied by the caller instead of being returned; the
// other struct values in these bindings travel the same way.
void GUIStyleState_GetTextColor(MonoObject* self, ColorRGBAf* out) { *out = RecordOf<GUIStyleState>(self).textColor; }
void GUIStyleState_SetTextColor(MonoObject* self, const ColorRGBAf* value)
{
    RecordOf<GUIStyleState>(self).textColor = *value;
}

// RectOffset
void RectOffset_Init(MonoObject* self) { InitRecord(self, new RectOffset()); }
void RectOffset_Cleanup(MonoObject* self) { FreeManagedRecord(self); }
int32_t RectOffset_GetLeft(MonoObject* self) { return RecordOf<RectOffset>(self).left; }
void RectOffset_SetLeft(MonoObject* self, int32_t v) { RecordOf<RectOffset>(self).left = v; }
int32_t RectOffset_GetRight(MonoObject* self) { return RecordOf<RectOffset>(self).right; }
void RectOffset_SetRight(MonoObject* self, int32_t v) { RecordOf<RectOffset>(self).right = v; }
int32_t RectOffset_GetTop(MonoObject* self) { return RecordOf<RectOffset>(self).top; }
void RectOffset_SetTop(MonoObject* self, int32_t v) { RecordOf<RectOffset>(self).top = v; }
int32_t RectOffset_GetBottom(MonoObject* self) { return RecordOf<RectOffset>(self).bottom; }
void RectOffset_SetBottom(MonoObject* self, int32_t v) { RecordOf<RectOffset>(self).bottom = v; }
int32_t RectOffset_GetHorizontal(MonoObject* self)
{
    const RectOffset& o = RecordOf<RectOffset>(self);
    return o.left + o.right;
}
int32_t RectOffset_GetVertical(MonoObject* self)
{
    const RectOffset& o = RecordOf<RectOffset>(self);
    return o.top + o.bottom;
}
// Grows the rectangle outward. With left 2, right 3, top 4 and bottom 5, the rectangle (10, 10,
// 100, 20) becomes (8, 6, 105, 29). The result is complete before it is stored, so out may point
// to the same rectangle as rect.
void RectOffset_Add(MonoObject* self, const Rectf* rect, Rectf* out)
{
    const RectOffset& o = RecordOf<RectOffset>(self);
    *out = Rectf(rect->x - float(o.left), rect->y - float(o.top), rect->width + float(o.left + o.right),
                 rect->height + float(o.top + o.bottom));
}
// The reverse of RectOffset_Add. Sizes are not held at zero: a width of 4 with left 3 and right 3
// comes out as -2.
void RectOffset_Remove(MonoObject* self, const Rectf* rect, Rectf* out)
{
    const RectOffset& o = RecordOf<RectOffset>(self);
    *out = Rectf(rect->x + float(o.left), rect->y + float(o.top), rect->width - float(o.left + o.right),
                 rect->height - float(o.top + o.bottom));
}

// GUIStyle
void GUIStyle_Init(MonoObject* self) { InitRecord(self, new GUIStyle()); }
void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    // The source is resolved before the new style is allocated, so a missing source raises without
    // leaving a style behind.
    const GUIStyle& source = RecordOf<GUIStyle>(other);
    // The copy has its own states and offsets; changing it later does not touch the source.
    InitRecord(self, new GUIStyle(source));
}
void GUIStyle_Cleanup(MonoObject* self) { FreeManagedRecord(self); }
MonoString* GUIStyle_GetName(MonoObject* self)
{
    return CreateManagedStringFromEngineStringRef(RecordOf<GUIStyle>(self).m_Name);
}
void GUIStyle_SetName(MonoObject* self, MonoString* name)
{
    // The wrapper is checked before the string is converted.
    GUIStyle& style = RecordOf<GUIStyle>(self);
    style.m_Name = EngineStringFromManagedString(name);
}
// Returns the address of a state inside the style, numbered as in StateIndex: 0 is normal and 7 is
// the focused "on" state. The style still owns it, so the pointer is good only while the style
// lives and must not be deleted by itself.
void* GUIStyle_GetStyleStatePtr(MonoObject* self, int32_t index)
{
    GUIStyle& style = RecordOf<GUIStyle>(self);
    // Nothing after this test guards the array, so the raise has to leave the function.
    if (index < 0 || index >= GUIStyle::kStateCount)
        RaiseIndexOutOfRangeException("%s", "");
    return &style.m_States[index];
}
// Like GetStyleStatePtr, this gives out a pointer into the style that lives no longer than the
// style does.
void* GUIStyle_GetRectOffsetPtr(MonoObject* self, int32_t index)
{
    GUIStyle& style = RecordOf<GUIStyle>(self);
    // The order is a contract with the managed caller: 0 border, 1 margin, 2 padding, 3 overflow.
    // Reordering the entries would silently swap the offsets.
    RectOffset* offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    if (index < 0 || index >= 4)
        RaiseIndexOutOfRangeException("%s", "");
    return offsets[index];
}
int32_t GUIStyle_GetImagePosition(MonoObject* self) { return RecordOf<GUIStyle>(self).m_ImagePosition; }
MonoBoolean GUIStyle_GetWordWrap(MonoObject* self) { return RecordOf<GUIStyle>(self).m_WordWrap != 0; }
void GUIStyle_GetContentOffset(MonoObject* self, Vector2f* out) { *out = RecordOf<GUIStyle>(self).m_ContentOffset; }
void GUIStyle_SetContentOffset(MonoObject* self, const Vector2f* value)
{
    RecordOf<GUIStyle>(self).m_ContentOffset = *value;
}
void GUIStyle_SetClipOffset(MonoObject* self, const Vector2f* value) { RecordOf<GUIStyle>(self).clipOffset = *value; }
float GUIStyle_GetFixedWidth(MonoObject* self) { return RecordOf<GUIStyle>(self).m_FixedWidth; }
float GUIStyle_GetFixedHeight(MonoObject* self) { return RecordOf<GUIStyle>(self).m_FixedHeight; }
MonoBoolean GUIStyle_GetStretchWidth(MonoObject* self) { return RecordOf<GUIStyle>(self).m_StretchWidth != 0; }
// Stores exactly 0 or 1. Copying a style keeps just the lowest bit of such a field, so a raw 2
// would count as true here and turn false in a copy.
void GUIStyle_SetStretchWidth(MonoObject* self, MonoBoolean value)
{
    RecordOf<GUIStyle>(self).m_StretchWidth = value != 0;
}
MonoBoolean GUIStyle_GetStretchHeight(MonoObject* self) { return RecordOf<GUIStyle>(self).m_StretchHeight != 0; }
void GUIStyle_SetStretchHeight(MonoObject* self, MonoBoolean value)
{
    RecordOf<GUIStyle>(self).m_StretchHeight = value != 0;
}
float GUIStyle_GetLineHeight(void* target) { return StyleAt(target).GetLineHeight(); }
// Storing 0 leaves the style without a font of its own, and GetCurrentFont then goes on to the
// default font.
void GUIStyle_SetFontInternal(MonoObject* self, MonoObject* font)
{
    GUIStyle& style = RecordOf<GUIStyle>(self);
    style.m_Font = InstanceIDOfManaged(font, CLASS_Font);
}
// Reports the style's own font only; the fallback font it may really draw with is not shown.
MonoObject* GUIStyle_GetFontInternal(MonoObject* self) { return ManagedOfInstanceID(RecordOf<GUIStyle>(self).m_Font); }
int32_t GUIStyle_GetFontSize(MonoObject* self) { return RecordOf<GUIStyle>(self).m_FontSize; }
void GUIStyle_SetFontSize(MonoObject* self, int32_t size) { RecordOf<GUIStyle>(self).m_FontSize = size; }

// Here the script has already decided hover, active and focus, and the flags arrive as 32-bit
// integers in the argument record.
void GUIStyle_Draw(MonoObject* content, const InternalDrawArguments* args)
{
    const GUIStyle& style = StyleAt(args->target);
    const GUIContent& converted = GUIContent::FromScript(content);
    style.Draw(State(), args->position, converted, args->isHover != 0, args->isActive != 0, args->on != 0,
               args->hasKeyboardFocus != 0);
}
// Unlike GUIStyle_Draw, this passes a control ID and leaves DrawContent to work out hover, active
// and focus from the event and the hot and keyboard controls.
void GUIStyle_Draw2(void* target, const Rectf* position, MonoObject* content, int32_t controlID, MonoBoolean on)
{
    const GUIStyle& style = StyleAt(target);
    style.DrawContent(State(), *position, GUIContent::FromScript(content), controlID, on != 0);
}
// Without a manager the offset is 0.
float GUIStyle_GetCursorFlashOffset()
{
    IMGUIManager* manager = IMGUIManager::Instance();
    return manager != nullptr ? manager->GetLastInputTime() : 0.0f;
}
void GUIStyle_DrawCursor(void* target, const Rectf* position, MonoObject* content, int32_t index,
                         const ColorRGBAf* color)
{
    const GUIStyle& style = StyleAt(target);
    style.DrawCursor(State(), *position, GUIContent::FromScript(content), index, *color);
}
// The composition flag becomes the underline argument of the native call. The flags come last in
// the record but before the positions and colours in the call, so keep the two orders apart when
// adding a field.
void GUIStyle_DrawWithTextSelection(MonoObject* content, const InternalDrawWithTextSelectionArguments* args)
{
    const GUIStyle& style = StyleAt(args->target);
    const GUIContent& converted = GUIContent::FromScript(content);
    style.DrawWithTextSelection(State(), args->position, converted, args->isHover != 0, args->isActive != 0,
                                args->on != 0, args->hasKeyboardFocus != 0, args->drawSelectionAsComposition != 0,
                                args->firstPos, args->lastPos, args->cursorColor, args->selectionColor);
}
// A null font is passed on as it is; GUIStyle::SetDefaultFont then picks the built-in one.
void GUIStyle_SetDefaultFont(MonoObject* font)
{
    GUIStyle::SetDefaultFont(static_cast<Font*>(ScriptingObjectToObjectOfClass(font, CLASS_Font)));
}
// Maps a character index to a point; GUIStyle_GetCursorStringIndex goes from a point to an index.
void GUIStyle_GetCursorPixelPosition(void* target, const Rectf* position, MonoObject* content, int32_t index,
                                     Vector2f* out)
{
    const GUIStyle& style = StyleAt(target);
    *out = style.GetCursorPixelPosition(State(), *position, GUIContent::FromScript(content), index);
}
int32_t GUIStyle_GetCursorStringIndex(void* target, const Rectf* position, MonoObject* content,
                                      const Vector2f* point)
{
    const GUIStyle& style = StyleAt(target);
    return style.GetCursorStringIndex(State(), *position, GUIContent::FromScript(content), *point);
}
void GUIStyle_CalcSize(void* target, MonoObject* content, Vector2f* out)
{
    const GUIStyle& style = StyleAt(target);
    *out = style.CalcSize(State(), GUIContent::FromScript(content));
}
float GUIStyle_CalcHeight(void* target, MonoObject* content, float width)
{
    const GUIStyle& style = StyleAt(target);
    return style.CalcHeight(State(), GUIContent::FromScript(content), width);
}
// Both results are written straight into the caller's floats through references, so neither
// pointer may be null.
void GUIStyle_CalcMinMaxWidth(void* target, MonoObject* content, float* minWidth, float* maxWidth)
{
    const GUIStyle& style = StyleAt(target);
    style.CalcMinMaxWidth(State(), GUIContent::FromScript(content), *minWidth, *maxWidth);
}

// The platform's cursor blink period in seconds.
float GUISettings_GetCursorFlashSpeed() { return 2.0f; }

// The built-in skin slots; slot 0 is looked up again whenever its object has gone.
const int kBuiltinSkinSlots = 3;
int32_t g_BuiltinSkins[kBuiltinSkinSlots];
std::once_flag g_BuiltinSkinsCleared;

MonoObject* GUIUtility_LoadSkin(int32_t slot, MonoObject* /*skinType*/)
{
    // Clears the table on the first load only; later calls must keep the IDs already found.
    std::call_once(g_BuiltinSkinsCleared, [] {
        for (int32_t& id : g_BuiltinSkins)
            id = 0;
    });
    // Runs whichever slot was asked for, so a request for slot 1 also fills slot 0. Testing the
    // resolved object instead of the ID catches a skin that has been destroyed since.
    if (PPtr<Object>::FromInstanceID(g_BuiltinSkins[0]).Resolve() == nullptr)
    {
        Object* skin = ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_MonoBehaviour,
                                                            "GameSkin/GameSkin.guiskin");
        // A failed search stores 0, so the next call tries again.
        g_BuiltinSkins[0] = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    // A script's slot outside the table names no skin.
    if (slot < 0 || slot >= kBuiltinSkinSlots)
        return nullptr;
    return ManagedOfInstanceID(g_BuiltinSkins[slot]);
}

// One line of the registration table, with the function's type erased so that different signatures
// fit in one array.
struct Row
{
    const char* name;
    const void* function;
};
// Accepts a function of any signature. The cast drops its type, so the compiler cannot check it
// against the managed declaration; parameters must be kept in step by hand.
template <class F> Row R(const char* name, F* function) { return Row{name, reinterpret_cast<const void*>(function)}; }
} // namespace

void RegisterGUIStyleBindings()
{
    // Names must match the managed class and method exactly. The entries with an INTERNAL_ prefix
    // take at least one struct by pointer.
    const Row rows[] = {
        R("RarodEngine.GUIStyleState::Init", &GUIStyleState_Init),
        R("RarodEngine.GUIStyleState::Cleanup", &GUIStyleState_Cleanup),
        R("RarodEngine.GUIStyleState::SetBackgroundInternal", &GUIStyleState_SetBackgroundInternal),
        R("RarodEngine.GUIStyleState::GetBackgroundInternal", &GUIStyleState_GetBackgroundInternal),
        R("RarodEngine.GUIStyleState::INTERNAL_get_textColor", &GUIStyleState_GetTextColor),
        R("RarodEngine.GUIStyleState::INTERNAL_set_textColor", &GUIStyleState_SetTextColor),

        R("RarodEngine.RectOffset::Init", &RectOffset_Init),
        R("RarodEngine.RectOffset::Cleanup", &RectOffset_Cleanup),
        R("RarodEngine.RectOffset::get_left", &RectOffset_GetLeft),
        R("RarodEngine.RectOffset::set_left", &RectOffset_SetLeft),
        R("RarodEngine.RectOffset::get_right", &RectOffset_GetRight),
        R("RarodEngine.RectOffset::set_right", &RectOffset_SetRight),
        R("RarodEngine.RectOffset::get_top", &RectOffset_GetTop),
        R("RarodEngine.RectOffset::set_top", &RectOffset_SetTop),
        R("RarodEngine.RectOffset::get_bottom", &RectOffset_GetBottom),
        R("RarodEngine.RectOffset::set_bottom", &RectOffset_SetBottom),
        R("RarodEngine.RectOffset::get_horizontal", &RectOffset_GetHorizontal),
        R("RarodEngine.RectOffset::get_vertical", &RectOffset_GetVertical),
        R("RarodEngine.RectOffset::INTERNAL_CALL_Add", &RectOffset_Add),
        R("RarodEngine.RectOffset::INTERNAL_CALL_Remove", &RectOffset_Remove),

        R("RarodEngine.GUIStyle::Init", &GUIStyle_Init),
        R("RarodEngine.GUIStyle::InitCopy", &GUIStyle_InitCopy),
        R("RarodEngine.GUIStyle::Cleanup", &GUIStyle_Cleanup),
        R("RarodEngine.GUIStyle::get_name", &GUIStyle_GetName),
        R("RarodEngine.GUIStyle::set_name", &GUIStyle_SetName),
        R("RarodEngine.GUIStyle::GetStyleStatePtr", &GUIStyle_GetStyleStatePtr),
        R("RarodEngine.GUIStyle::GetRectOffsetPtr", &GUIStyle_GetRectOffsetPtr),
        R("RarodEngine.GUIStyle::get_imagePosition", &GUIStyle_GetImagePosition),
        R("RarodEngine.GUIStyle::get_wordWrap", &GUIStyle_GetWordWrap),
        R("RarodEngine.GUIStyle::INTERNAL_get_contentOffset", &GUIStyle_GetContentOffset),
        R("RarodEngine.GUIStyle::INTERNAL_set_contentOffset", &GUIStyle_SetContentOffset),
        R("RarodEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", &GUIStyle_SetClipOffset),
        R("RarodEngine.GUIStyle::get_fixedWidth", &GUIStyle_GetFixedWidth),
        R("RarodEngine.GUIStyle::get_fixedHeight", &GUIStyle_GetFixedHeight),
        R("RarodEngine.GUIStyle::get_stretchWidth", &GUIStyle_GetStretchWidth),
        R("RarodEngine.GUIStyle::set_stretchWidth", &GUIStyle_SetStretchWidth),
        R("RarodEngine.GUIStyle::get_stretchHeight", &GUIStyle_GetStretchHeight),
        R("RarodEngine.GUIStyle::set_stretchHeight", &GUIStyle_SetStretchHeight),
        R("RarodEngine.GUIStyle::Internal_GetLineHeight", &GUIStyle_GetLineHeight),
        R("RarodEngine.GUIStyle::SetFontInternal", &GUIStyle_SetFontInternal),
        R("RarodEngine.GUIStyle::GetFontInternal", &GUIStyle_GetFontInternal),
        R("RarodEngine.GUIStyle::get_fontSize", &GUIStyle_GetFontSize),
        R("RarodEngine.GUIStyle::set_fontSize", &GUIStyle_SetFontSize),
        R("RarodEngine.GUIStyle::Internal_Draw", &GUIStyle_Draw),
        R("RarodEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", &GUIStyle_Draw2),
        R("RarodEngine.GUIStyle::Internal_GetCursorFlashOffset", &GUIStyle_GetCursorFlashOffset),
        R("RarodEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", &GUIStyle_DrawCursor),
        R("RarodEngine.GUIStyle::Internal_DrawWithTextSelection", &GUIStyle_DrawWithTextSelection),
        R("RarodEngine.GUIStyle::SetDefaultFont", &GUIStyle_SetDefaultFont),
        R("RarodEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", &GUIStyle_GetCursorPixelPosition),
        R("RarodEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", &GUIStyle_GetCursorStringIndex),
        R("RarodEngine.GUIStyle::Internal_CalcSize", &GUIStyle_CalcSize),
        R("RarodEngine.GUIStyle::Internal_CalcHeight", &GUIStyle_CalcHeight),
        R("RarodEngine.GUIStyle::Internal_CalcMinMaxWidth", &GUIStyle_CalcMinMaxWidth),

        R("RarodEngine.GUISettings::Internal_GetCursorFlashSpeed", &GUISettings_GetCursorFlashSpeed),
        R("RarodEngine.GUIUtility::Internal_LoadSkin", &GUIUtility_LoadSkin),
    };
    // The table is gone when this function returns, but the names are string literals and stay
    // valid.
    for (const Row& row : rows)
        RegisterInternalCall(row.name, row.function);
}
