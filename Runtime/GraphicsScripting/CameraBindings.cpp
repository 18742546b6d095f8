// Internal calls of Camera.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The layout of the managed Ray.
struct ManagedRay
{
    // Managed memory is written through these two fields, so their order and size must match the
    // managed struct's.
    Vector3f origin;
    Vector3f direction;
};

// Turns the managed receiver into the native camera. The callers use the reference without a null
// test, so they rely on ReceiverOrThrow not returning when there is no camera.
Camera& CameraOf(MonoObject* self) { return ReceiverOrThrow<Camera>(self, CLASS_Camera); }

float Camera_Get_Custom_PropNearClipPlane(MonoObject* self) { return CameraOf(self).GetNear(); }
void Camera_Set_Custom_PropNearClipPlane(MonoObject* self, float value) { CameraOf(self).SetNear(value); }
float Camera_Get_Custom_PropFarClipPlane(MonoObject* self) { return CameraOf(self).GetFar(); }
void Camera_Set_Custom_PropFarClipPlane(MonoObject* self, float value) { CameraOf(self).SetFar(value); }
void Camera_Set_Custom_PropOrthographicSize(MonoObject* self, float value) { CameraOf(self).SetOrthographicSize(value); }
// MonoBoolean is an integer type, so any nonzero value counts as true.
void Camera_Set_Custom_PropOrthographic(MonoObject* self, MonoBoolean value) { CameraOf(self).SetOrthographic(value != 0); }
void Camera_Set_Custom_PropAspect(MonoObject* self, float value) { CameraOf(self).SetAspect(value); }
// The mask crosses as a signed int with its 32 bits unchanged: a managed -1 reaches SetCullingMask
// as 0xFFFFFFFF, and that value reads back here as -1.
int Camera_Get_Custom_PropCullingMask(MonoObject* self) { return int(CameraOf(self).GetCullingMask()); }
void Camera_Set_Custom_PropCullingMask(MonoObject* self, int mask) { CameraOf(self).SetCullingMask(uint32_t(mask)); }
int Camera_Get_Custom_PropEventMask(MonoObject* self) { return int(CameraOf(self).GetEventMask()); }

// The colour goes back through a pointer to the caller's storage, so the managed declaration needs
// a matching by-reference parameter.
void Camera_CUSTOM_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf* out)
{
    *out = CameraOf(self).GetBackgroundColor();
}

void Camera_CUSTOM_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBAf* value)
{
    CameraOf(self).SetBackgroundColor(*value);
}

void Camera_CUSTOM_INTERNAL_get_pixelRect(MonoObject* self, Rectf* out) { *out = CameraOf(self).ComputePixelRect(false); }

MonoObject* Camera_Get_Custom_PropTargetTexture(MonoObject* self) { return ManagedWrapperOf(CameraOf(self).GetTargetTexture()); }

void Camera_Set_Custom_PropTargetTexture(MonoObject* self, MonoObject* texture)
{
    // The receiver is resolved before the texture, so a bad camera is reported before the texture
    // argument is looked at.
    Camera& camera = CameraOf(self);
    // The static_cast checks nothing by itself and rests on the class ID given to the conversion,
    // so the two must change together.
    camera.SetTargetTexture(static_cast<RenderTexture*>(ScriptingObjectToObjectOfClass(texture, CLASS_RenderTexture)));
}

void Camera_CUSTOM_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f* value)
{
    // The matrix is read in place from the caller's struct, so Matrix4x4f must have the same
    // element order and size as the managed type.
    CameraOf(self).SetProjectionMatrix(*value);
}

int Camera_Get_Custom_PropClearFlags(MonoObject* self) { return CameraOf(self).GetClearFlags(); }
void Camera_Set_Custom_PropClearFlags(MonoObject* self, int flags) { CameraOf(self).SetClearFlags(flags); }

// The result pointer comes before the receiver here, unlike in the getters above, and the managed
// declaration must list its parameters in the same order. Only x and y of the position are used; z
// has no effect on the ray.
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ManagedRay* out, MonoObject* self, const Vector3f* position)
{
    CameraOf(self).ScreenPointToRay(position->x, position->y, out->origin, out->direction);
}

MonoObject* Camera_Get_Custom_PropMain() { return ManagedWrapperOf(FindMainCameraObject()); }

// Builds a new array on each call, with the onscreen cameras first and the offscreen ones after
// them, each in the order of its list. With 2 onscreen and 1 offscreen the length is 3 and the
// offscreen camera sits at index 2.
MonoArray* Camera_Get_Custom_PropAllCameras()
{
    CameraManager& manager = CameraManagerInstance();
    // Both lists are held by reference, not copied. Neither may change between sizing the array
    // and filling it, or the index would run past the end or leave null slots.
    const CameraManager::CameraList& onscreen = manager.GetOnscreenCameras();
    const CameraManager::CameraList& offscreen = manager.GetOffscreenCameras();
    MonoArray* array = NewCommonArray(kCommonCamera, "Camera", onscreen.size() + offscreen.size());
    uintptr_t index = 0;
    // The index runs on across both lists. They hold instance IDs, so each is looked up as an
    // object before its wrapper is taken. mono_array_setref is used instead of a plain store so
    // that the garbage collector's write barrier sees the new reference.
    for (const CameraManager::CameraList* list : {&onscreen, &offscreen})
        for (int id : *list)
            mono_array_setref(array, index++, ManagedWrapperOf(FindObjectByInstanceID(id)));
    return array;
}

// The arguments of RenderNow are fixed here, so scripts have no say in them.
void Camera_CUSTOM_Render(MonoObject* self) { CameraOf(self).RenderNow(2, nullptr, ""); }
} // namespace

// Mono finds an internal call by its name, so each string must match the managed class and method
// exactly, including the INTERNAL_ prefixes; renaming either side alone breaks the call. Not every
// property is entered both ways: orthographicSize, orthographic, aspect and projectionMatrix have
// a setter only, while eventMask, pixelRect, main and allCameras have a getter only.
void RegisterCameraBindings()
{
    RegisterInternalCall("RarodEngine.Camera::get_nearClipPlane", &Camera_Get_Custom_PropNearClipPlane);
    RegisterInternalCall("RarodEngine.Camera::set_nearClipPlane", &Camera_Set_Custom_PropNearClipPlane);
    RegisterInternalCall("RarodEngine.Camera::get_farClipPlane", &Camera_Get_Custom_PropFarClipPlane);
    RegisterInternalCall("RarodEngine.Camera::set_farClipPlane", &Camera_Set_Custom_PropFarClipPlane);
    RegisterInternalCall("RarodEngine.Camera::set_orthographicSize", &Camera_Set_Custom_PropOrthographicSize);
    RegisterInternalCall("RarodEngine.Camera::set_orthographic", &Camera_Set_Custom_PropOrthographic);
    RegisterInternalCall("RarodEngine.Camera::set_aspect", &Camera_Set_Custom_PropAspect);
    RegisterInternalCall("RarodEngine.Camera::get_cullingMask", &Camera_Get_Custom_PropCullingMask);
    RegisterInternalCall("RarodEngine.Camera::set_cullingMask", &Camera_Set_Custom_PropCullingMask);
    RegisterInternalCall("RarodEngine.Camera::get_eventMask", &Camera_Get_Custom_PropEventMask);
    RegisterInternalCall("RarodEngine.Camera::INTERNAL_get_backgroundColor", &Camera_CUSTOM_INTERNAL_get_backgroundColor);
    RegisterInternalCall("RarodEngine.Camera::INTERNAL_set_backgroundColor", &Camera_CUSTOM_INTERNAL_set_backgroundColor);
    RegisterInternalCall("RarodEngine.Camera::INTERNAL_get_pixelRect", &Camera_CUSTOM_INTERNAL_get_pixelRect);
    RegisterInternalCall("RarodEngine.Camera::get_targetTexture", &Camera_Get_Custom_PropTargetTexture);
    RegisterInternalCall("RarodEngine.Camera::set_targetTexture", &Camera_Set_Custom_PropTargetTexture);
    RegisterInternalCall("RarodEngine.Camera::INTERNAL_set_projectionMatrix", &Camera_CUSTOM_INTERNAL_set_projectionMatrix);
    RegisterInternalCall("RarodEngine.Camera::get_clearFlags", &Camera_Get_Custom_PropClearFlags);
    RegisterInternalCall("RarodEngine.Camera::set_clearFlags", &Camera_Set_Custom_PropClearFlags);
    RegisterInternalCall("RarodEngine.Camera::INTERNAL_CALL_ScreenPointToRay", &Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay);
    RegisterInternalCall("RarodEngine.Camera::get_main", &Camera_Get_Custom_PropMain);
    RegisterInternalCall("RarodEngine.Camera::get_allCameras", &Camera_Get_Custom_PropAllCameras);
    RegisterInternalCall("RarodEngine.Camera::Render", &Camera_CUSTOM_Render);
}
