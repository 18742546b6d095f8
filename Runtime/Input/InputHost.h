#pragma once
// What the input layer needs from the rest of the player, and the host glue it
// offers the platform side.
//
// The time manager, the screen manager, the shell's orientation, the GUI's
// event queue and the player settings live elsewhere; the host installs one
// function for each. Every hook may be left null:
//   deltaTime               0 (axes do not move)
//   screenSize              0 x 0 pixels
//   shellOrientation        1 (portrait)
//   queueGUIEvent           events are dropped
//   accelerometerFrequency  60 updates per second
#include <cstdint>

struct NativeEvent;

struct InputHostHooks
{
    float (*deltaTime)();
    void (*screenSize)(int* width, int* height);
    int (*shellOrientation)();
    void (*queueGUIEvent)(const NativeEvent& event);
    int (*accelerometerFrequency)();
};

void SetInputHostHooks(const InputHostHooks& hooks);
const InputHostHooks& GetInputHostHooks();

float InputHostDeltaTime();
void InputHostScreenSize(int& width, int& height);
int InputHostShellOrientation();
void InputHostQueueGUIEvent(const NativeEvent& event);
int HostAccelerometerFrequency();

// The engine's motion record, written once per tick by the sensor polling.
struct HostMotionRecord
{
    float gyroRotationRate[3];
    float deviceRotationRate[3];
    float gravity[3];
    float userAcceleration[3];
    float attitude[4]; // x, y, z, w
};
const HostMotionRecord& GetHostMotionRecord();
void HostSetGyroRotationRate(float x, float y, float z);
void HostSetDeviceRotationRate(float x, float y, float z);
void HostSetGravityReading(float x, float y, float z);
void HostSetUserAcceleration(float x, float y, float z);
void HostSetAttitude(float x, float y, float z, float w);

// Key and joystick glue used by the gamepad polling; they reach the
// InputManager of the global manager table and do nothing without one.
int HostKeyCodeForName(const char* name);
void HostRecordKeyTransition(int keyCode, bool down);
void HostSetJoystickAxis(int joystick, int axis, float value);
// Hands an accelerometer sample (x, y, z) taken at time t to the queue.
void HostPushAcceleration(const float* xyz, double timestamp);
