#pragma once
// The sensor side of the platform layer: the accelerometer feeding a queue of
// acceleration samples, the gyroscope and device-motion readings copied once
// per tick into the host's motion record, game controllers mapped onto the
// joystick keys and axes, and the location delegate. Every vector reading is
// turned into the frame of the shell's interface orientation first.
//
// On this machine the readings come from a recording or stay constant: the
// "motion manager" is the reading set given with SetMotionReadings, and
// accelerometer samples arrive through OnAccelerometerSample (from any
// thread). Game controllers are absent unless a controller list is installed
// with SetGameControllerList.
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

struct AccelerationSample
{
    float x, y, z;
    float deltaTime;
};

// While the player is paused the touch frame counter stands still, so the
// queue would grow without end; past this many samples the oldest are dropped.
enum
{
    kMaxQueuedAccelerationSamples = 256
};

// The device's sensors as the motion manager would report them.
struct MotionReadings
{
    bool accelerometerAvailable;
    bool gyroAvailable;
    bool deviceMotionAvailable;
    bool hasGyroData;
    float gyroRotationRate[3];
    bool hasDeviceMotion;
    bool hasAttitude;
    float attitude[4]; // x, y, z, w
    float rotationRate[3];
    float userAcceleration[3];
    float gravity[3];
};
// The readings the next polls see (constant until replaced).
void SetMotionReadings(const MotionReadings& readings);
MotionReadings DefaultMotionReadings(); // accelerometer only, no gyro data, no device motion

// Orientation helpers (1 portrait, 2 upside down, 3 landscape right, 4 landscape left).
void RotateVectorByOrientation(int orientation, float& x, float& y);
void CorrectAttitudeForOrientation(int orientation, const float q[4], float out[4]);

void StartMotionSensors();
void StartGyroAndDeviceMotion();
void StopMotionSensors();
bool IsMotionManagerRunning();
bool IsAccelerometerRunning();
double AccelerometerUpdateInterval();
// Nothing in the player turns the gyroscope on.
void SetGyroscopeEnabled(bool enabled);

// The accelerometer handler: null data reads as (0, 0, 0). Ignored while the
// accelerometer is not running.
void OnAccelerometerSample(const double* accelerationOrNull, double timestamp);
void PushAccelerationSample(const float* xyz, double timestamp);
void ClearAccelerationQueue();
// Copies under the queue's mutex.
void GetAccelerationQueue(dynamic_array<AccelerationSample>& out);
void GetLastAcceleration(float out[3]);
uint32_t GetAccelerationQueueFrame();

void PollMotionSensors();

// Game controllers. The controller at index i is joystick i + 1.
struct GameControllerState
{
    bool extended; // extended profile, else the standard one
    float leftStick[2], rightStick[2], dpad[2];
    bool dpadUp, dpadRight, dpadDown, dpadLeft;
    bool buttonA, buttonB, buttonX, buttonY;
    bool leftShoulder, rightShoulder, leftTrigger, rightTrigger;
    bool pauseHandlerSet;
};
// Installs the platform's controller list (null or an empty list: none). The
// framework probe must have found it (LoadGameControllerFramework).
void SetGameControllerList(GameControllerState* controllers, size_t count);
void LoadGameControllerFramework();
bool HasGameControllerClass();
void PollGameControllers();
void SetJoystickButtonByName(int joystick, int button, int pressed);
// The controller's pause button handler.
void ToggleGamepadPaused(const GameControllerState* controller);
void ResetGameControllerState();

void ForwardJoystickAxis(int joystick, int axis, float value);
void ForwardKeyTransition(int keyCode, bool down);

// Location and heading as the location delegate stores them.
enum LocationStatus
{
    kLocationStopped = 0,
    kLocationRunning = 2,
    kLocationFailed = 3
};
struct LocationRecord
{
    double timestamp;
    float latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy;
};
struct HeadingRecord
{
    float magneticHeading, trueHeading;
    float raw[3];
    double timestamp;
};
struct PlatformLocation
{
    double timestamp; // seconds since 1970
    double latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy;
};
struct PlatformHeading
{
    double x, y, z;
    double magneticHeading, trueHeading;
    double timestamp;
};
void LocationServiceDidUpdateLocation(const PlatformLocation* location);
void LocationServiceDidUpdateHeading(const PlatformHeading* heading);
bool LocationServiceShouldDisplayHeadingCalibration();
void LocationServiceDidFail();
int GetLocationStatus();
int GetHeadingStatus();
const LocationRecord& GetLastLocation();
const HeadingRecord& GetLastHeading();
