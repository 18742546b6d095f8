// Internal calls of Graphics.DrawTexture and Graphics.Blit, GUITexture and GUILayer.
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GUIElements/GUILayer.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The managed draw-texture record, in its sequential layout.
struct TextureDrawArguments
{
    // The caller's record is read in place through a pointer, so the fields must keep the managed
    // order and sizes, with the two object references standing between the plain values.
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    // The colour has one byte per channel here, unlike the float colour that the GUITexture getter
    // below returns.
    ColorRGBA32 color;
    MonoObject* material;
};

void Graphics_CUSTOM_DrawTexture(TextureDrawArguments* arguments)
{
    // dynamic_cast gives null for a null pointer and for an object of another type. A wrong
    // texture or material therefore reaches DrawGUITexture as null instead of raising an
    // exception.
    Texture* texture = dynamic_cast<Texture*>(ManagedObjectToNative(arguments->texture));
    Rarod::Material* material = dynamic_cast<Rarod::Material*>(ManagedObjectToNative(arguments->material));
    DrawGUITexture(arguments->screenRect, texture, arguments->sourceRect, arguments->leftBorder,
                   arguments->rightBorder, arguments->topBorder, arguments->bottomBorder, arguments->color, material);
}

// An image effect's blit: the material over the destination (null: the screen).
void Graphics_CUSTOM_Internal_BlitMaterial(MonoObject* source, MonoObject* dest, MonoObject* mat, int pass)
{
    // The material is the one argument that must be there: it goes through the raising conversion
    // before the source and destination are looked at.
    Rarod::Material& material = ReceiverOrThrow<Rarod::Material>(mat, CLASS_Material);
    // The destination has to be a RenderTexture. An object of any other type comes out of the cast
    // as null, which is the same value that selects the screen.
    BlitMaterial(dynamic_cast<Texture*>(ManagedObjectToNative(source)),
                 dynamic_cast<RenderTexture*>(ManagedObjectToNative(dest)), &material, pass, true);
}

GUITexture& GUITextureOf(MonoObject* self) { return ReceiverOrThrow<GUITexture>(self, CLASS_GUITexture); }

// The colour is written through a pointer supplied by the managed side, so the function itself
// returns nothing.
void GUITexture_CUSTOM_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out) { *out = GUITextureOf(self).GetColor(); }

MonoObject* GUITexture_Get_Custom_PropTexture(MonoObject* self)
{
    // Managed code gets the wrapper of the texture, not the native pointer; set_texture makes the
    // opposite conversion.
    return ManagedWrapperOf(GUITextureOf(self).GetTexture());
}

void GUITexture_Set_Custom_PropTexture(MonoObject* self, MonoObject* value)
{
    // A value that is not a Texture arrives at SetTexture as null, just as a null native object
    // does.
    GUITextureOf(self).SetTexture(dynamic_cast<Texture*>(ManagedObjectToNative(value)));
}

MonoObject* GUILayer_CUSTOM_INTERNAL_CALL_HitTest(MonoObject* self, const Vector3f* position)
{
    // Only the receiver is checked. The position is read through the pointer as passed, and the
    // hit, whatever it is, goes back as its managed wrapper.
    GUILayer& layer = ReceiverOrThrow<GUILayer>(self, CLASS_GUILayer);
    return ManagedWrapperOf(GUILayer::HitTest(layer, *position));
}
} // namespace

// The names must equal the managed declarations letter for letter, including the INTERNAL_
// prefixes on the calls that pass structs by pointer.
void RegisterGUIElementBindings()
{
    RegisterInternalCall("RarodEngine.Graphics::DrawTexture", &Graphics_CUSTOM_DrawTexture);
    RegisterInternalCall("RarodEngine.Graphics::Internal_BlitMaterial", &Graphics_CUSTOM_Internal_BlitMaterial);
    RegisterInternalCall("RarodEngine.GUITexture::INTERNAL_get_color", &GUITexture_CUSTOM_INTERNAL_get_color);
    RegisterInternalCall("RarodEngine.GUITexture::get_texture", &GUITexture_Get_Custom_PropTexture);
    RegisterInternalCall("RarodEngine.GUITexture::set_texture", &GUITexture_Set_Custom_PropTexture);
    RegisterInternalCall("RarodEngine.GUILayer::INTERNAL_CALL_HitTest", &GUILayer_CUSTOM_INTERNAL_CALL_HitTest);
}
