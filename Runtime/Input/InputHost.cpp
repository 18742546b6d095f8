/*
 * Connects the input layer to its host through a table of function pointers and keeps the latest
 * motion readings. Each query goes through its hook if one is installed and otherwise returns a
 * fixed fallback. Motion setters overwrite one shared record, and key, joystick and acceleration
 * calls are passed straight on.
 */
#include "Runtime/Input/InputHost.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/MotionSensors.h"

namespace
{
InputHostHooks g_Hooks = {};
// The attitude starts as the identity quaternion (w = 1), so a reader gets a valid rotation before
// the first sensor update.
HostMotionRecord g_Motion = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}};
} // namespace

void SetInputHostHooks(const InputHostHooks& hooks)
{
    // The whole table is replaced, so a hook left null in the new one is uninstalled.
    g_Hooks = hooks;
}

const InputHostHooks& GetInputHostHooks()
{
    return g_Hooks;
}

float InputHostDeltaTime()
{
    return g_Hooks.deltaTime ? g_Hooks.deltaTime() : 0.0f;
}

void InputHostScreenSize(int& width, int& height)
{
    // Zeroed first so that the outputs are defined even when no hook writes them.
    width = height = 0;
    if (g_Hooks.screenSize)
        g_Hooks.screenSize(&width, &height);
}

int InputHostShellOrientation()
{
    return g_Hooks.shellOrientation ? g_Hooks.shellOrientation() : 1;
}

void InputHostQueueGUIEvent(const NativeEvent& event)
{
    if (g_Hooks.queueGUIEvent)
        g_Hooks.queueGUIEvent(event);
}

int HostAccelerometerFrequency()
{
    return g_Hooks.accelerometerFrequency ? g_Hooks.accelerometerFrequency() : 60;
}

const HostMotionRecord& GetHostMotionRecord()
{
    // The reference stays live: later setter calls show through it, and a caller that needs a
    // snapshot must copy the record.
    return g_Motion;
}

void HostSetGyroRotationRate(float x, float y, float z)
{
    g_Motion.gyroRotationRate[0] = x;
    g_Motion.gyroRotationRate[1] = y;
    g_Motion.gyroRotationRate[2] = z;
}

void HostSetDeviceRotationRate(float x, float y, float z)
{
    g_Motion.deviceRotationRate[0] = x;
    g_Motion.deviceRotationRate[1] = y;
    g_Motion.deviceRotationRate[2] = z;
}

void HostSetGravityReading(float x, float y, float z)
{
    g_Motion.gravity[0] = x;
    g_Motion.gravity[1] = y;
    g_Motion.gravity[2] = z;
}

void HostSetUserAcceleration(float x, float y, float z)
{
    g_Motion.userAcceleration[0] = x;
    g_Motion.userAcceleration[1] = y;
    g_Motion.userAcceleration[2] = z;
}

void HostSetAttitude(float x, float y, float z, float w)
{
    g_Motion.attitude[0] = x;
    g_Motion.attitude[1] = y;
    g_Motion.attitude[2] = z;
    g_Motion.attitude[3] = w;
}

int HostKeyCodeForName(const char* name)
{
    // Gives 0 for an unknown name.
    return KeyCodeFromName(name);
}

void HostRecordKeyTransition(int keyCode, bool down)
{
    ForwardKeyTransition(keyCode, down);
}

void HostSetJoystickAxis(int joystick, int axis, float value)
{
    ForwardJoystickAxis(joystick, axis, value);
}

void HostPushAcceleration(const float* xyz, double timestamp)
{
    PushAccelerationSample(xyz, timestamp);
}
