// Native side of the internal calls of Transform: poses, scale, hierarchy and
// the space conversions. Value types travel by pointer; results that are
// value types leave through the leading out pointer.
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineBindings.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Utilities/FiniteNumbers.h"

namespace
{
// Gives the functions below their native Transform. It returns a reference, so they use it without
// a null test and rely on the conversion not returning when there is no Transform to give.
Transform& Self(MonoObject* self)
{
    return *ScriptingObjectToTransformOrThrow(self);
}

void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetWorldPosition();
}

void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* value)
{
    // What gets stored is the vector CheckWorldVector returns, not the raw argument. The two
    // strings tell it which property and which kind of value it is checking.
    Self(self).SetWorldPosition(CheckWorldVector(*value, "Transform.position", "position"));
}

void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetLocalPosition();
}

void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value)
{
    Self(self).SetLocalPosition(CheckWorldVector(*value, "Transform.localPosition", "position"));
}

void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetLocalEulerAngles();
}

void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f* value)
{
    Self(self).SetLocalEulerAngles(CheckWorldVector(*value, "Transform.localEulerAngles", "angle"));
}

void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf* out)
{
    *out = Self(self).GetWorldRotation();
}

void Transform_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value)
{
    // A rotation that fails the check is dropped: nothing is written and the Transform keeps its
    // old rotation. One that passes is stored as WithinWorldRange returns it, not as the raw
    // argument.
    if (CheckRotation(*value, "Transform.rotation"))
        Self(self).SetWorldRotation(WithinWorldRange(*value));
}

void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* out)
{
    *out = Self(self).GetLocalRotation();
}

void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* value)
{
    // Self runs only after the check has passed, so a refused value never reaches the Transform.
    if (CheckRotation(*value, "Transform.localRotation"))
        Self(self).SetLocalRotation(WithinWorldRange(*value));
}

void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetLocalScale();
}

void Transform_INTERNAL_set_localScale(MonoObject* self, const Vector3f* value)
{
    Self(self).SetLocalScale(CheckWorldVector(*value, "Transform.localScale", "scale"));
}

void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetLossyScale();
}

void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* out)
{
    Self(self).GetWorldToLocalMatrix(*out);
}

void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* out)
{
    Self(self).GetLocalToWorldMatrixCopy(*out);
}

MonoObject* Transform_get_parent(MonoObject* self)
{
    return ManagedWrapperOf(Self(self).ResolveParent());
}

void Transform_set_parent(MonoObject* self, MonoObject* parent)
{
    Transform& transform = Self(self);
    // The parent goes through the conversion without OrThrow, unlike self. ChangeParent's result,
    // which DetachChildren tests, is not read here, so a refused move is not reported to the
    // script.
    transform.ChangeParent(ScriptingObjectToTransform(parent), Transform::kWorldPositionStays);
}

MonoObject* Transform_get_root(MonoObject* self)
{
    return ManagedWrapperOf(Self(self).FindRootAncestor());
}

int Transform_get_childCount(MonoObject* self)
{
    return Self(self).GetChildrenCount();
}

MonoObject* Transform_GetChild(MonoObject* self, int index)
{
    Transform& transform = Self(self);
    // Valid indices run from 0 to the count minus 1: with 3 children, 0 to 2 pass while -1 and 3
    // raise. The test must come before GetChildPtr and relies on RaiseRarodException not
    // returning.
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseRarodException("Transform child out of bounds");
    return ManagedWrapperOf(transform.GetChildPtr(index));
}

void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = Self(self);
    // A refused re-parenting (during an activation change) leaves the child
    // where it is, so the walk ends there instead of repeating.
    while (transform.GetChildrenCount() > 0)
    {
        // Child 0 is taken on each pass because a detached child leaves the list and another takes
        // its place: with 3 children the count goes 3, 2, 1, 0. An index counting upward would
        // pass over children as the list shrinks.
        Transform* child = transform.GetChildPtr(0);
        if (child == nullptr || !child->ChangeParent(nullptr, Transform::kWorldPositionStays))
            break;
    }
}

MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    Transform& transform = Self(self);
    // The pointer from c_str() is good only while this local lives, so the string is held here
    // until the lookup has returned.
    const EngineString path = ManagedStringToEngineString(name);
    return ManagedWrapperOf(transform.FindChildByPath(path.c_str()));
}

MonoBoolean Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform& transform = Self(self);
    // Both objects go through the throwing conversion, so an unusable parent ends in an exception
    // and not in false.
    return transform.IsDescendantOf(ScriptingObjectToTransformOrThrow(parent));
}

MonoBoolean Transform_get_hasChanged(MonoObject* self)
{
    return Self(self).GetHasChanged();
}

void Transform_set_hasChanged(MonoObject* self, MonoBoolean value)
{
    // MonoBoolean is a byte and not a C++ bool, so any nonzero value counts as true: 0 gives
    // false, 1 and 255 both give true.
    Self(self).SetHasChanged(value != 0);
}

void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f* axis, float angle)
{
    // Axis and angle are checked together, and on failure nothing is turned. The axis is passed on
    // as it came, without being normalised here.
    if (CheckRotation(axis->x, axis->y, axis->z, angle, "Transform.RotateAround"))
        Self(self).RotateAroundWorldAxis(*axis, angle);
}

void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f* axis, float angle)
{
    if (CheckRotation(axis->x, axis->y, axis->z, angle, "Transform.RotateAroundLocal"))
        Self(self).RotateAroundLocalAxis(*axis, angle);
}

// Turns the Transform toward a world point in two stages. QuaternionLookingAlong first tries to
// build a rotation from the view direction and the up vector. If it returns false, a rotation that
// carries +Z onto the direction is used, and up has no say in it.
void Transform_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = Self(self);
    const Vector3f target = CheckWorldVector(*worldPosition, "Transform.LookAt", "position");
    const Vector3f up = CheckWorldVector(*worldUp, "Transform.LookAt", "up");
    const Vector3f forward = target - transform.GetWorldPosition();
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (!QuaternionLookingAlong(forward, up, rotation))
    {
        const float length = Magnitude(forward);
        // The negated comparison also catches a NaN length, for which a plain "too small" test
        // would be false. A target at the Transform's own position gives length 0 and returns
        // here, which keeps the old rotation and avoids dividing by zero below.
        if (!(length > 0.00001f))
            return;
        Matrix3x3f turn;
        // Dividing by the length gives a unit vector: a forward of (0, 5, 0) has length 5 and
        // becomes (0, 1, 0). The matrix is only a step on the way to the quaternion that
        // SetWorldRotation takes.
        turn.SetRotationBetween(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
        QuaternionFromRotationMatrix(turn, rotation);
    }
    transform.SetWorldRotation(rotation);
}

// Here and in the three functions after it the out pointer comes first and self second, while the
// INTERNAL_get_ functions take self first. The order is part of the contract with the managed
// declarations, so it cannot be changed on this side alone.
void Transform_INTERNAL_CALL_TransformDirection(Vector3f* out, MonoObject* self, const Vector3f* direction)
{
    *out = Self(self).TransformDirection(*direction);
}

void Transform_INTERNAL_CALL_InverseTransformDirection(Vector3f* out, MonoObject* self, const Vector3f* direction)
{
    *out = Self(self).InverseTransformDirection(*direction);
}

void Transform_INTERNAL_CALL_TransformPoint(Vector3f* out, MonoObject* self, const Vector3f* point)
{
    *out = Self(self).TransformPoint(*point);
}

void Transform_INTERNAL_CALL_InverseTransformPoint(Vector3f* out, MonoObject* self, const Vector3f* point)
{
    *out = Self(self).InverseTransformPoint(*point);
}
} // namespace

// Binds managed method names to the functions above, and must run before scripts call them. The
// runtime finds a function by its string, so a name or a parameter list has to change together
// with its managed declaration.
void RegisterTransformInternalCalls()
{
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_position", &Transform_INTERNAL_get_position);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_set_position", &Transform_INTERNAL_set_position);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_localPosition", &Transform_INTERNAL_get_localPosition);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_set_localPosition", &Transform_INTERNAL_set_localPosition);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_localEulerAngles",
                         &Transform_INTERNAL_get_localEulerAngles);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_set_localEulerAngles",
                         &Transform_INTERNAL_set_localEulerAngles);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_rotation", &Transform_INTERNAL_get_rotation);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_set_rotation", &Transform_INTERNAL_set_rotation);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_localRotation", &Transform_INTERNAL_get_localRotation);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_set_localRotation", &Transform_INTERNAL_set_localRotation);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_localScale", &Transform_INTERNAL_get_localScale);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_set_localScale", &Transform_INTERNAL_set_localScale);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_lossyScale", &Transform_INTERNAL_get_lossyScale);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_worldToLocalMatrix",
                         &Transform_INTERNAL_get_worldToLocalMatrix);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_get_localToWorldMatrix",
                         &Transform_INTERNAL_get_localToWorldMatrix);
    RegisterInternalCall("RarodEngine.Transform::get_parent", &Transform_get_parent);
    RegisterInternalCall("RarodEngine.Transform::set_parent", &Transform_set_parent);
    RegisterInternalCall("RarodEngine.Transform::get_root", &Transform_get_root);
    RegisterInternalCall("RarodEngine.Transform::get_childCount", &Transform_get_childCount);
    // The property getter and this method share one function, so they give the same count.
    RegisterInternalCall("RarodEngine.Transform::GetChildCount", &Transform_get_childCount);
    RegisterInternalCall("RarodEngine.Transform::GetChild", &Transform_GetChild);
    RegisterInternalCall("RarodEngine.Transform::DetachChildren", &Transform_DetachChildren);
    RegisterInternalCall("RarodEngine.Transform::Find", &Transform_Find);
    RegisterInternalCall("RarodEngine.Transform::IsChildOf", &Transform_IsChildOf);
    RegisterInternalCall("RarodEngine.Transform::get_hasChanged", &Transform_get_hasChanged);
    RegisterInternalCall("RarodEngine.Transform::set_hasChanged", &Transform_set_hasChanged);
    // This name and the next one lead to the same function, so a change to RotateAround affects
    // both managed methods.
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_CALL_RotateAroundInternal",
                         &Transform_INTERNAL_CALL_RotateAround);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_CALL_RotateAround", &Transform_INTERNAL_CALL_RotateAround);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_CALL_RotateAroundLocal",
                         &Transform_INTERNAL_CALL_RotateAroundLocal);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_CALL_LookAt", &Transform_INTERNAL_CALL_LookAt);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_CALL_TransformDirection",
                         &Transform_INTERNAL_CALL_TransformDirection);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_CALL_InverseTransformDirection",
                         &Transform_INTERNAL_CALL_InverseTransformDirection);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_CALL_TransformPoint", &Transform_INTERNAL_CALL_TransformPoint);
    RegisterInternalCall("RarodEngine.Transform::INTERNAL_CALL_InverseTransformPoint",
                         &Transform_INTERNAL_CALL_InverseTransformPoint);
}
