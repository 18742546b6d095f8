// Internal calls of Screen, GL and Gradient.
#include <algorithm>
#include "Platform/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Textures/MatrixStack.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int Screen_Get_Custom_PropWidth() { return ScreenManagerInstance().GetWidth(); }
int Screen_Get_Custom_PropHeight() { return ScreenManagerInstance().GetHeight(); }

// Bit is a template argument so that each orientation has a plain function address to register.
// The test against 0 matters because MonoBoolean is one byte: a raw mask bit above the eighth
// would be cut off to 0.
template <int Bit> MonoBoolean Screen_GetAutorotate() { return (ScreenManagerInstance().GetAutorotationMask() & Bit) != 0; }
template <int Bit> void Screen_SetAutorotate(MonoBoolean value) { ScreenManagerInstance().SetAutorotationBit(Bit, value != 0); }

void Screen_Set_Custom_PropSleepTimeout(int timeout) { ScreenManagerInstance().SetSleepTimeout(timeout); }

void GL_CUSTOM_SetRevertBackfacing(MonoBoolean reversed) { CurrentGfxDevice().SetCullingReversed(reversed != 0); }

// The colour arrives by pointer and is read even when clearColor is 0, so a script has to pass a
// valid one for a depth-only clear too.
void GL_CUSTOM_INTERNAL_CALL_Internal_Clear(MonoBoolean clearDepth, MonoBoolean clearColor, const ColorRGBAf* color,
                                            float depth)
{
    // Colour contributes 1 and depth contributes two bits at once, 2 and 4. Depth alone gives 6,
    // colour alone 1 and both give 7; with neither flag a mask of 0 still goes to the device.
    const uint32_t mask = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    const float rgba[4] = {color->r, color->g, color->b, color->a};
    CurrentGfxDevice().ClearTargets(mask, rgba, depth, 0);
}

void GL_CUSTOM_InvalidateState()
{
    GfxDevice& device = CurrentGfxDevice();
    MatrixStack& models = GetModelMatrixStack();
    MatrixStack& views = GetViewMatrixStack();
    MatrixStack& projections = GetProjectionMatrixStack();
    // The matrices are taken from the device before its cached state is dropped. Each push has its
    // pop below, so a script that has pushed matrices of its own finds the stacks at the same
    // depth afterwards.
    models.Push(device.ModelMatrix());
    views.Push(device.ViewMatrix());
    projections.Push(device.ProjectionMatrix());
    device.DropStateCache();
    models.Pop();
    views.Pop();
    projections.Pop();
    // Loading the view resets the model matrix, so the model follows it.
    device.LoadViewMatrix(views.Top());
    device.LoadModelMatrix(models.Top());
    device.LoadProjectionMatrix(projections.Top());
}

// Turns a managed gradient into its native one for the Gradient calls. A null object, a missing
// slot and an empty slot end in the same exception. The raise must not return, because the slot is
// dereferenced right after it without another check.
GradientNEW& GradientOf(MonoObject* self)
{
    void** slot = self != nullptr ? ManagedNativeSlot(self) : nullptr;
    if (slot == nullptr || *slot == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *static_cast<GradientNEW*>(*slot);
}

// Refuses by logging and returning false instead of raising, so the script runs on and the
// gradient keeps its old keys. An empty array passes, and so does one of exactly
// kGradientMaxNumKeys: with a limit of 8, eight keys pass and nine don't.
bool AcceptColorKeys(MonoArray* keys)
{
    if (keys == nullptr)
    {
        ErrorString("SetKeys: Invalid input ColorKey array");
        return false;
    }
    if (ManagedArrayLength(keys) > kGradientMaxNumKeys)
    {
        // The casts give the variadic call the int that %d expects, whatever the width of the
        // constant and the length.
        ErrorStringMsg("Max number of color keys is %d (given %d)", int(kGradientMaxNumKeys), int(ManagedArrayLength(keys)));
        return false;
    }
    return true;
}

// Applies the same limits as AcceptColorKeys but with its own messages, so the log of a SetKeys
// call tells which of the two arrays was refused.
bool AcceptAlphaKeys(MonoArray* keys)
{
    if (keys == nullptr)
    {
        ErrorString("SetKeys: Invalid input AlphaKey array");
        return false;
    }
    if (ManagedArrayLength(keys) > kGradientMaxNumKeys)
    {
        ErrorStringMsg("Max number of alpha keys is %d (given %d)", int(kGradientMaxNumKeys), int(ManagedArrayLength(keys)));
        return false;
    }
    return true;
}

// The colour is computed in 8-bit channels and then widened, so each result is a multiple of
// 1/255. Halfway from black to white gives 127/255, about 0.498, and not 0.5.
ColorRGBAf Gradient_CUSTOM_Evaluate(MonoObject* self, float time)
{
    GradientNEW& gradient = GradientOf(self);
    ColorRGBA32 color;
    // Times outside the gradient take the colour at its nearer end: -3 is evaluated as 0 and 7 as
    // 1.
    EvaluateGradientColor32(color, gradient, std::clamp(time, 0.0f, 1.0f));
    return ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

// Builds a new array on each call, so a script that edits the result changes nothing until it
// assigns the array back.
MonoArray* Gradient_Get_Custom_PropColorKeys(MonoObject* self)
{
    GradientNEW& gradient = GradientOf(self);
    MonoArray* array = NewCommonArray(kCommonGradientColorKey, "GradientColorKey", gradient.m_NumColorKeys);
    GradientColorKey* keys = ManagedArrayData<GradientColorKey>(array);
    for (int i = 0; i < gradient.m_NumColorKeys; ++i)
    {
        // One key entry serves both lists: its r, g and b belong to colour key i and its a to
        // alpha key i. The two lists have their own counts and times, so this entry's alpha may
        // belong to a different time or to no alpha key.
        const ColorRGBA32& c = gradient.key[i];
        // Alpha is 255, not 1: the colour keys carry no alpha of their own.
        keys[i].color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 255.0f);
        // Times are stored as 16-bit fractions, so 65535 reads back as exactly 1 and other times
        // may differ slightly from what the script set.
        keys[i].time = gradient.ctime[i] / 65535.0f;
    }
    return array;
}

MonoArray* Gradient_Get_Custom_PropAlphaKeys(MonoObject* self)
{
    GradientNEW& gradient = GradientOf(self);
    MonoArray* array = NewCommonArray(kCommonGradientAlphaKey, "GradientAlphaKey", gradient.m_NumAlphaKeys);
    GradientAlphaKey* keys = ManagedArrayData<GradientAlphaKey>(array);
    for (int i = 0; i < gradient.m_NumAlphaKeys; ++i)
    {
        keys[i].alpha = gradient.key[i].a / 255.0f;
        keys[i].time = gradient.atime[i] / 65535.0f;
    }
    return array;
}

void Gradient_Set_Custom_PropColorKeys(MonoObject* self, MonoArray* keys)
{
    // The receiver is resolved before the keys are looked at, so a gradient without a native
    // object raises even when the array would be refused as well.
    GradientNEW& gradient = GradientOf(self);
    if (AcceptColorKeys(keys))
        gradient.SetColorKeys(ManagedArrayData<GradientColorKey>(keys), int(ManagedArrayLength(keys)));
}

void Gradient_Set_Custom_PropAlphaKeys(MonoObject* self, MonoArray* keys)
{
    GradientNEW& gradient = GradientOf(self);
    if (AcceptAlphaKeys(keys))
        gradient.SetAlphaKeys(ManagedArrayData<GradientAlphaKey>(keys), int(ManagedArrayLength(keys)));
}

// Takes both arrays or neither: one refused array leaves the colours and the alphas as they were.
void Gradient_CUSTOM_SetKeys(MonoObject* self, MonoArray* colorKeys, MonoArray* alphaKeys)
{
    GradientNEW& gradient = GradientOf(self);
    // Both checks run before their results are combined. Inside the && the second would be skipped
    // after a failure, and a call with two bad arrays would report only the first.
    const bool colorsAccepted = AcceptColorKeys(colorKeys);
    const bool alphasAccepted = AcceptAlphaKeys(alphaKeys);
    if (colorsAccepted && alphasAccepted)
        gradient.SetKeys(ManagedArrayData<GradientColorKey>(colorKeys), int(ManagedArrayLength(colorKeys)),
                         ManagedArrayData<GradientAlphaKey>(alphaKeys), int(ManagedArrayLength(alphaKeys)));
}
} // namespace

void RegisterScreenBindings()
{
    // The strings are the lookup keys for the managed extern methods, so each must match
    // namespace, class and method to the letter. Properties go by their accessor names, get_ and
    // set_.
    RegisterInternalCall("RarodEngine.Screen::get_width", &Screen_Get_Custom_PropWidth);
    RegisterInternalCall("RarodEngine.Screen::get_height", &Screen_Get_Custom_PropHeight);
    RegisterInternalCall("RarodEngine.Screen::get_autorotateToPortrait", &Screen_GetAutorotate<kAutorotateToPortrait>);
    RegisterInternalCall("RarodEngine.Screen::set_autorotateToPortrait", &Screen_SetAutorotate<kAutorotateToPortrait>);
    RegisterInternalCall("RarodEngine.Screen::get_autorotateToPortraitUpsideDown",
                         &Screen_GetAutorotate<kAutorotateToPortraitUpsideDown>);
    RegisterInternalCall("RarodEngine.Screen::set_autorotateToPortraitUpsideDown",
                         &Screen_SetAutorotate<kAutorotateToPortraitUpsideDown>);
    RegisterInternalCall("RarodEngine.Screen::get_autorotateToLandscapeLeft",
                         &Screen_GetAutorotate<kAutorotateToLandscapeLeft>);
    RegisterInternalCall("RarodEngine.Screen::set_autorotateToLandscapeLeft",
                         &Screen_SetAutorotate<kAutorotateToLandscapeLeft>);
    RegisterInternalCall("RarodEngine.Screen::get_autorotateToLandscapeRight",
                         &Screen_GetAutorotate<kAutorotateToLandscapeRight>);
    RegisterInternalCall("RarodEngine.Screen::set_autorotateToLandscapeRight",
                         &Screen_SetAutorotate<kAutorotateToLandscapeRight>);
    RegisterInternalCall("RarodEngine.Screen::set_sleepTimeout", &Screen_Set_Custom_PropSleepTimeout);
    RegisterInternalCall("RarodEngine.GL::SetRevertBackfacing", &GL_CUSTOM_SetRevertBackfacing);
    RegisterInternalCall("RarodEngine.GL::INTERNAL_CALL_Internal_Clear", &GL_CUSTOM_INTERNAL_CALL_Internal_Clear);
    RegisterInternalCall("RarodEngine.GL::InvalidateState", &GL_CUSTOM_InvalidateState);
    RegisterInternalCall("RarodEngine.Gradient::Evaluate", &Gradient_CUSTOM_Evaluate);
    RegisterInternalCall("RarodEngine.Gradient::get_colorKeys", &Gradient_Get_Custom_PropColorKeys);
    RegisterInternalCall("RarodEngine.Gradient::set_colorKeys", &Gradient_Set_Custom_PropColorKeys);
    RegisterInternalCall("RarodEngine.Gradient::get_alphaKeys", &Gradient_Get_Custom_PropAlphaKeys);
    RegisterInternalCall("RarodEngine.Gradient::set_alphaKeys", &Gradient_Set_Custom_PropAlphaKeys);
    RegisterInternalCall("RarodEngine.Gradient::SetKeys", &Gradient_CUSTOM_SetKeys);
}

