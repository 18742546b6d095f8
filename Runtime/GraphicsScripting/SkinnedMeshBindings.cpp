// Internal calls of SkinnedMeshRenderer.
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
// Resolves the receiver for the calls below. An object that can't be resolved raises into the
// script, so callers use the returned reference without a check.
SkinnedMeshRenderer& SkinOf(MonoObject* self)
{
    return ReceiverOrThrow<SkinnedMeshRenderer>(self, CLASS_SkinnedMeshRenderer);
}

// Gives the element class for the bones array. The lookup by name steps in when there is no
// scripting manager yet or when it has no class for Transform.
MonoClass* TransformClass()
{
    ScriptingManager* manager = CurrentScriptingManager();
    MonoClass* klass = manager != nullptr ? manager->ManagedClassForClassID(CLASS_Transform) : nullptr;
    return klass != nullptr ? klass : GetEngineClass("Transform", true);
}

// Resolves each stored reference anew and returns a fresh array of the same length, so positions
// match the renderer's bone indices. A null bone stays as a null element, and a renderer without
// bones gives an array of length 0.
MonoArray* SkinnedMeshRenderer_Get_Custom_PropBones(MonoObject* self)
{
    const SkinnedMeshRenderer::Bones& bones = SkinOf(self).GetBones();
    MonoArray* array = NewManagedArray(TransformClass(), bones.size());
    // Elements go in through mono_array_setref because the garbage collector has to be told of
    // references written into a managed array; a plain store could hide them from it.
    for (size_t i = 0; i < bones.size(); ++i)
        mono_array_setref(array, uintptr_t(i), ManagedWrapperOf(bones[i].Resolve()));
    return array;
}

// Collects the whole list in a local first and hands it over in one call, so the renderer doesn't
// see a half-filled list. Null elements are kept as null bones, since dropping them would shift
// the indices of the bones after them. A null array empties the list.
void SkinnedMeshRenderer_Set_Custom_PropBones(MonoObject* self, MonoArray* values)
{
    SkinnedMeshRenderer& renderer = SkinOf(self);
    SkinnedMeshRenderer::Bones bones;
    const size_t count = ManagedArrayLength(values);
    // The list gets its full size before the loop, which assigns by index and doesn't append.
    bones.resize_initialized(count);
    for (size_t i = 0; i < count; ++i)
        bones[i] = PPtr<Transform>::FromInstanceID(ManagedObjectInstanceID(mono_array_get(values, MonoObject*, i)));
    renderer.SetBones(bones);
}

MonoObject* SkinnedMeshRenderer_Get_Custom_PropRootBone(MonoObject* self)
{
    return ManagedWrapperOf(SkinOf(self).GetRootBone().Resolve());
}

// Stores the bone by instance ID and not by pointer. Null clears the root bone, and the getter
// then answers null.
void SkinnedMeshRenderer_Set_Custom_PropRootBone(MonoObject* self, MonoObject* value)
{
    SkinOf(self).SetRootBone(PPtr<Transform>::FromInstanceID(ManagedObjectInstanceID(value)));
}

int SkinnedMeshRenderer_Get_Custom_PropQuality(MonoObject* self) { return SkinOf(self).GetQuality(); }
void SkinnedMeshRenderer_Set_Custom_PropQuality(MonoObject* self, int value) { SkinOf(self).SetQuality(value); }

MonoObject* SkinnedMeshRenderer_Get_Custom_PropSharedMesh(MonoObject* self)
{
    return ManagedWrapperOf(SkinOf(self).GetMesh());
}

void SkinnedMeshRenderer_Set_Custom_PropSharedMesh(MonoObject* self, MonoObject* value)
{
    // The cast is unchecked, so it relies on the conversion having been asked for CLASS_Mesh; the
    // two types must change together. Unlike the argument of BakeMesh, a null value is allowed
    // here and takes the mesh away.
    SkinOf(self).SetSharedMesh(static_cast<Mesh*>(ScriptingObjectToObjectOfClass(value, CLASS_Mesh)));
}

MonoBoolean SkinnedMeshRenderer_Get_Custom_PropUpdateWhenOffscreen(MonoObject* self)
{
    return SkinOf(self).GetUpdateWhenOffscreen();
}

void SkinnedMeshRenderer_Set_Custom_PropUpdateWhenOffscreen(MonoObject* self, MonoBoolean value)
{
    SkinOf(self).SetUpdateWhenOffscreen(value != 0);
}

// The bounds travel through a pointer to the caller's storage and not as a return value, which is
// why the managed name carries the INTERNAL_ prefix of a helper and not that of a property.
void SkinnedMeshRenderer_CUSTOM_INTERNAL_get_localBounds(MonoObject* self, AABB* out)
{
    *out = SkinOf(self).GetLocalBounds();
}

void SkinnedMeshRenderer_CUSTOM_INTERNAL_set_localBounds(MonoObject* self, const AABB* value)
{
    SkinOf(self).SetLocalBounds(*value);
}

void SkinnedMeshRenderer_CUSTOM_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    SkinnedMeshRenderer& renderer = SkinOf(self);
    // The target mesh is resolved with the same raising helper as the receiver, so baking into
    // null gives the script a NullReferenceException.
    renderer.BakeIntoMesh(ReceiverOrThrow<Mesh>(mesh, CLASS_Mesh));
}

// Deduces the function's type so that calls of different signatures can be registered through one
// short name.
template <class F> void Add(const char* name, F function) { RegisterInternalCall(name, function); }
} // namespace

void RegisterSkinnedMeshBindings()
{
    Add("RarodEngine.SkinnedMeshRenderer::get_bones", &SkinnedMeshRenderer_Get_Custom_PropBones);
    Add("RarodEngine.SkinnedMeshRenderer::set_bones", &SkinnedMeshRenderer_Set_Custom_PropBones);
    Add("RarodEngine.SkinnedMeshRenderer::get_rootBone", &SkinnedMeshRenderer_Get_Custom_PropRootBone);
    Add("RarodEngine.SkinnedMeshRenderer::set_rootBone", &SkinnedMeshRenderer_Set_Custom_PropRootBone);
    Add("RarodEngine.SkinnedMeshRenderer::get_quality", &SkinnedMeshRenderer_Get_Custom_PropQuality);
    Add("RarodEngine.SkinnedMeshRenderer::set_quality", &SkinnedMeshRenderer_Set_Custom_PropQuality);
    Add("RarodEngine.SkinnedMeshRenderer::get_sharedMesh", &SkinnedMeshRenderer_Get_Custom_PropSharedMesh);
    Add("RarodEngine.SkinnedMeshRenderer::set_sharedMesh", &SkinnedMeshRenderer_Set_Custom_PropSharedMesh);
    Add("RarodEngine.SkinnedMeshRenderer::get_updateWhenOffscreen",
        &SkinnedMeshRenderer_Get_Custom_PropUpdateWhenOffscreen);
    Add("RarodEngine.SkinnedMeshRenderer::set_updateWhenOffscreen",
        &SkinnedMeshRenderer_Set_Custom_PropUpdateWhenOffscreen);
    Add("RarodEngine.SkinnedMeshRenderer::INTERNAL_get_localBounds",
        &SkinnedMeshRenderer_CUSTOM_INTERNAL_get_localBounds);
    Add("RarodEngine.SkinnedMeshRenderer::INTERNAL_set_localBounds",
        &SkinnedMeshRenderer_CUSTOM_INTERNAL_set_localBounds);
    Add("RarodEngine.SkinnedMeshRenderer::BakeMesh", &SkinnedMeshRenderer_CUSTOM_BakeMesh);
}
