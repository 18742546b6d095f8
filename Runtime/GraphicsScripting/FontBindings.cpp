// Internal calls of Font.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The managed CharacterInfo: the engine's record without its frame word.
struct ManagedCharacterInfo
{
    // Field order and sizes have to match the managed struct, because arrays of this record are
    // read and written in place through ManagedArrayData. A field added or moved on one side alone
    // would shift every value behind it.
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    // Kept as Mono's one-byte boolean for the sake of the layout; the setter turns it into a bool
    // by testing it against 0.
    MonoBoolean flipped;
};

// The class check happens before the cast, so the callers below can use the reference without
// testing for null.
Font& FontOf(MonoObject* self) { return ReceiverOrThrow<Font>(self, CLASS_Font); }

void Font_CUSTOM_Internal_CreateFont(MonoObject* self, MonoString* name)
{
    Font* font = RAROD_NEW(Font, kMemFont, kMemFont, kCreateObjectDefault);
    AssignNewInstanceID(font);
    font->SetDefaults();
    BindManagedWrapper(self, font);
    // A null name becomes an empty one without reaching the string conversion. The converted
    // temporary lives until the end of this statement, so its c_str() stays valid for the whole
    // SetName call.
    font->SetName(name != nullptr ? ManagedStringToEngineString(name).c_str() : "");
}

MonoObject* Font_Get_Custom_PropMaterial(MonoObject* self)
{
    return ManagedWrapperOf(FontOf(self).GetDefaultMaterialRef().Resolve());
}

// Assigns through the reference that the getter also reads. The material is stored by instance ID,
// and get_material resolves it anew at each read.
void Font_Set_Custom_PropMaterial(MonoObject* self, MonoObject* value)
{
    FontOf(self).GetDefaultMaterialRef() = PPtr<Rarod::Material>::FromInstanceID(ManagedObjectInstanceID(value));
}

// The argument is a single UTF-16 unit, so a character that needs a surrogate pair can't be asked
// for in one call.
MonoBoolean Font_CUSTOM_HasCharacter(MonoObject* self, uint16_t character)
{
    return FontOf(self).ContainsCharacter(character);
}

MonoArray* Font_Get_Custom_PropFontNames(MonoObject* self)
{
    const Font::FontNames& names = FontOf(self).GetFontNames();
    MonoArray* array = NewManagedArray(mono_get_string_class(), names.size());
    // Strings are references, so they go in one by one through mono_array_setref, which tells the
    // garbage collector of the store; a plain memory copy would not.
    for (size_t i = 0; i < names.size(); ++i)
        mono_array_setref(array, uintptr_t(i), CreateManagedStringFromEngineStringRef(names[i]));
    return array;
}

void Font_Set_Custom_PropFontNames(MonoObject* self, MonoArray* values)
{
    Font& font = FontOf(self);
    // The new list is built up completely before the font sees it, so the font takes all the names
    // in one call. A null array counts as length 0 and hands over an empty list.
    Font::FontNames names;
    for (size_t i = 0; i < ManagedArrayLength(values); ++i)
        names.push_back(ManagedStringToEngineString(mono_array_get(values, MonoString*, i)));
    font.SetFontNames(names);
}

MonoArray* Font_Get_Custom_PropCharacterInfo(MonoObject* self)
{
    const Font::CharacterInfos& infos = FontOf(self).GetCharacterInfos();
    MonoArray* array = NewCommonArray(kCommonCharacterInfo, "CharacterInfo", infos.size());
    // Null when there are no infos, which is harmless because the loop below then makes no pass.
    ManagedCharacterInfo* out = ManagedArrayData<ManagedCharacterInfo>(array);
    // The initialisers are matched to ManagedCharacterInfo by position, so their order must follow
    // the field order there. The frame word lastUsedInFrame is left out.
    for (size_t i = 0; i < infos.size(); ++i)
        out[i] = ManagedCharacterInfo{int32_t(infos[i].index), infos[i].uv, infos[i].vert, infos[i].width,
                                      infos[i].size, infos[i].style, infos[i].flipped};
    return array;
}

void Font_Set_Custom_PropCharacterInfo(MonoObject* self, MonoArray* values)
{
    Font& font = FontOf(self);
    // Points straight into the managed array and is null for a null or empty one. The list below
    // then has size 0, so the pointer is never read, and the font receives an empty list.
    const ManagedCharacterInfo* in = ManagedArrayData<ManagedCharacterInfo>(values);
    Font::CharacterInfos infos(ManagedArrayLength(values));
    for (size_t i = 0; i < infos.size(); ++i)
    {
        CharacterInfo& info = infos[i];
        info.index = uint32_t(in[i].index);
        info.uv = in[i].uv;
        info.vert = in[i].vert;
        info.width = in[i].width;
        info.size = in[i].size;
        info.style = in[i].style;
        // The managed record carries no frame word, so each record set by a script starts at 0.
        info.lastUsedInFrame = 0;
        info.flipped = in[i].flipped != 0;
    }
    font.SetCharacterInfos(infos);
}

void Font_CUSTOM_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int size, int style)
{
    // The receiver is checked before the string, so a bad receiver is raised even when the
    // characters are null.
    Font& font = FontOf(self);
    if (characters == nullptr)
        return;
    // Passes the string's own UTF-16 memory without copying it. The length counts 16-bit units, so
    // a surrogate pair counts as two.
    font.RequestCharacters(reinterpret_cast<const uint16_t*>(mono_string_chars(characters)),
                           mono_string_length(characters), size, style, nullptr);
}

MonoBoolean Font_CUSTOM_GetCharacterInfo(MonoObject* self, uint16_t character, ManagedCharacterInfo* out, int size,
                                         int style)
{
    Font& font = FontOf(self);
    *out = ManagedCharacterInfo{};
    // The record was zeroed first, so a character that isn't in the texture at this size and style
    // gives false and an all-zero record, never leftovers from the caller.
    if (!font.HasCharacterInTexture(character, size, style))
        return false;
    // A local bool is needed because the field in the record is a MonoBoolean, which can't be
    // bound to the engine's bool reference.
    bool flipped = false;
    out->index = character;
    out->size = size;
    out->style = style;
    // Fills the rectangles directly in the caller's record. The call takes vert before uv, the
    // reverse of the field order in the struct.
    font.GetCharacterRenderInfo(character, size, style, out->vert, out->uv, flipped);
    out->flipped = flipped;
    out->width = font.GetCharacterAdvance(character, size, style);
    return true;
}

// Deduces each function's own pointer type, so calls with different signatures can be registered
// in the same way.
template <class F> void Add(const char* name, F function) { RegisterInternalCall(name, function); }
} // namespace

// Each string must match the managed declaration exactly, and each function's parameters its
// signature, since nothing here compares the two.
void RegisterFontBindings()
{
    Add("RarodEngine.Font::Internal_CreateFont", &Font_CUSTOM_Internal_CreateFont);
    Add("RarodEngine.Font::get_material", &Font_Get_Custom_PropMaterial);
    Add("RarodEngine.Font::set_material", &Font_Set_Custom_PropMaterial);
    Add("RarodEngine.Font::HasCharacter", &Font_CUSTOM_HasCharacter);
    Add("RarodEngine.Font::get_fontNames", &Font_Get_Custom_PropFontNames);
    Add("RarodEngine.Font::set_fontNames", &Font_Set_Custom_PropFontNames);
    Add("RarodEngine.Font::get_characterInfo", &Font_Get_Custom_PropCharacterInfo);
    Add("RarodEngine.Font::set_characterInfo", &Font_Set_Custom_PropCharacterInfo);
    Add("RarodEngine.Font::RequestCharactersInTexture", &Font_CUSTOM_RequestCharactersInTexture);
    Add("RarodEngine.Font::GetCharacterInfo", &Font_CUSTOM_GetCharacterInfo);
}
