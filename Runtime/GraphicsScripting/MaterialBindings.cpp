// Internal calls of QualitySettings, Shader, Material and Renderer.
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/LogAssert.h"

using Rarod::Material;

namespace
{
// Raises for a receiver that isn't a material, so the calls below work with a reference and need
// no null test.
Material& MaterialOf(MonoObject* self) { return ReceiverOrThrow<Material>(self, CLASS_Material); }
Renderer& RendererOf(MonoObject* self) { return ReceiverOrThrow<Renderer>(self, CLASS_Renderer); }

// A static property on the managed side, hence no receiver to check.
void QualitySettings_Set_Custom_PropAntiAliasing(int value) { QualitySettingsInstance().SetCurrentAntiAliasing(value); }

MonoObject* Shader_CUSTOM_Find(MonoString* name)
{
    // The mapper may not exist. Find then returns null to the script, and the name is not even
    // converted.
    ScriptMapper* mapper = ScriptMapperInstanceIfAny();
    return mapper != nullptr ? ManagedWrapperOf(mapper->FindShader(ManagedStringToEngineString(name))) : nullptr;
}

// Reads through ShaderOrDefault, so the script sees the shader that this call settles on, not the
// bare stored field.
MonoObject* Material_Get_Custom_PropShader(MonoObject* self) { return ManagedWrapperOf(MaterialOf(self).ShaderOrDefault()); }

void Material_Set_Custom_PropShader(MonoObject* self, MonoObject* shader)
{
    // The receiver uses the raising conversion and the shader the plain one, whose result is
    // passed to SetShader as it comes.
    MaterialOf(self).SetShader(static_cast<Shader*>(ScriptingObjectToObjectOfClass(shader, CLASS_Shader)));
}

void Material_CUSTOM_INTERNAL_CALL_SetColor(MonoObject* self, MonoString* name, const ColorRGBAf* color)
{
    // Resolved in a statement of its own, so that a bad receiver is raised before the name is
    // turned into an ID and interned.
    Material& material = MaterialOf(self);
    // A null name doesn't raise here: ManagedStringToPropertyID turns it into kShaderPropNone, and
    // the material gets that ID.
    material.SetColor(ManagedStringToPropertyID(name), *color);
}

// Returns the colour by value, whereas SetColor takes it by pointer. Both shapes must agree with
// their managed declarations.
ColorRGBAf Material_CUSTOM_GetColor(MonoObject* self, MonoString* name)
{
    Material& material = MaterialOf(self);
    return material.GetColor(ManagedStringToPropertyID(name));
}

void Material_CUSTOM_SetTexture(MonoObject* self, MonoString* name, MonoObject* texture)
{
    // As in SetColor, the receiver comes first; the texture is then converted without the raising
    // form, so it isn't treated as a required argument.
    Material& material = MaterialOf(self);
    material.SetTexture(ManagedStringToPropertyID(name),
                        static_cast<Texture*>(ScriptingObjectToObjectOfClass(texture, CLASS_Texture)));
}

MonoBoolean Material_CUSTOM_SetPass(MonoObject* self, int pass)
{
    Material& material = MaterialOf(self);
    const int count = material.PassCount();
    // Valid passes run from 0 to count - 1. With two passes, 0 and 1 go on, while 2 and -1 are
    // logged against the material and give false.
    if (pass < 0 || pass >= count)
    {
        ErrorStringObject(FormatToString("Trying to access pass %d, but material '%s' subshader (0) has only %d valid "
                                         "passes.",
                                         pass, material.GetName(), count)
                              .c_str(),
                          &material);
        return false;
    }
    // A pass that the quality level rules out also gives false, but without a log entry. This test
    // must follow the range check, which makes sure that the index names an existing pass.
    if (!PassAllowedAtQualityLevel(pass, material))
        return false;
    // True means that the pass was really set: a null result from SetPass is reported to the
    // script as false.
    return material.SetPass(pass, 0) != nullptr;
}

void Material_CUSTOM_Internal_CreateWithShader(MonoObject* self, MonoObject* shaderObject)
{
    // The shader is required here, unlike in set_shader. Raising before the material is created
    // means that a bad shader leaves no unbound material behind.
    Shader* shader = static_cast<Shader*>(ScriptingObjectToObjectOfClassOrThrow(shaderObject, CLASS_Shader));
    Material* material = Material::CreateWithShader(shader, 0);
    BindManagedWrapper(self, material);
}

MonoBoolean Renderer_Get_Custom_PropEnabled(MonoObject* self) { return RendererOf(self).GetEnabled(); }
// Any nonzero byte counts as true, so the engine sees a proper bool.
void Renderer_Set_Custom_PropEnabled(MonoObject* self, MonoBoolean value) { RendererOf(self).SetEnabled(value != 0); }

MonoObject* Renderer_Get_Custom_PropMaterial(MonoObject* self)
{
    // Not a plain lookup: slot 0 goes through InstantiateMaterial, so don't treat this getter as
    // free of side effects or replace it with a simple read.
    return ManagedWrapperOf(RendererOf(self).InstantiateMaterial(0).Resolve());
}

// Serves both set_material and set_sharedMaterial, so a change here affects the two properties
// alike.
void Renderer_Set_Custom_PropMaterial(MonoObject* self, MonoObject* value)
{
    Renderer& renderer = RendererOf(self);
    Material* material = static_cast<Material*>(ScriptingObjectToObjectOfClass(value, CLASS_Material));
    // Makes sure that slot 0 exists before it is written. A renderer with no materials or one ends
    // up with exactly one; a renderer with three keeps all three slots, and only the first is
    // replaced.
    if (renderer.GetMaterialCount() < 2)
        renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(MaterialReference(material), 0);
}
} // namespace

// Two names may lead to one function, as the last two lines show; each name still has to match its
// managed declaration exactly.
void RegisterMaterialBindings()
{
    RegisterInternalCall("RarodEngine.QualitySettings::set_antiAliasing", &QualitySettings_Set_Custom_PropAntiAliasing);
    RegisterInternalCall("RarodEngine.Shader::Find", &Shader_CUSTOM_Find);
    RegisterInternalCall("RarodEngine.Material::get_shader", &Material_Get_Custom_PropShader);
    RegisterInternalCall("RarodEngine.Material::set_shader", &Material_Set_Custom_PropShader);
    RegisterInternalCall("RarodEngine.Material::INTERNAL_CALL_SetColor", &Material_CUSTOM_INTERNAL_CALL_SetColor);
    RegisterInternalCall("RarodEngine.Material::GetColor", &Material_CUSTOM_GetColor);
    RegisterInternalCall("RarodEngine.Material::SetTexture", &Material_CUSTOM_SetTexture);
    RegisterInternalCall("RarodEngine.Material::SetPass", &Material_CUSTOM_SetPass);
    RegisterInternalCall("RarodEngine.Material::Internal_CreateWithShader", &Material_CUSTOM_Internal_CreateWithShader);
    RegisterInternalCall("RarodEngine.Renderer::get_enabled", &Renderer_Get_Custom_PropEnabled);
    RegisterInternalCall("RarodEngine.Renderer::set_enabled", &Renderer_Set_Custom_PropEnabled);
    RegisterInternalCall("RarodEngine.Renderer::get_material", &Renderer_Get_Custom_PropMaterial);
    RegisterInternalCall("RarodEngine.Renderer::set_material", &Renderer_Set_Custom_PropMaterial);
    RegisterInternalCall("RarodEngine.Renderer::set_sharedMaterial", &Renderer_Set_Custom_PropMaterial);
}
