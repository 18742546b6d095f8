/*
 * Two paths meet here. Accelerometer samples are rotated to the shell's orientation as they arrive
 * and passed to the host, while PollMotionSensors copies the current motion readings to the host
 * when called. The acceleration queue is guarded by its mutex and holds samples of a single touch
 * frame, the one of the latest push. Controllers are polled from a caller-owned list into joystick
 * axes and keys, after a probe has found that list. Location callbacks overwrite the last record
 * and its status, which the getters return.
 */
#include "Runtime/Input/MotionSensors.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Input/InputHost.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
struct AccelerationQueue
{
    Mutex mutex;
    dynamic_array<AccelerationSample> samples{kMemUtility};
    float last[3] = {0, 0, 0};
    uint32_t frame = 0;
    // Negative means no sample has arrived yet, so the first one gets a deltaTime of 0.
    double previousTime = -1.0;
};

AccelerationQueue& Queue()
{
    // Never destroyed: the sensor thread may still deliver during static destruction.
    static AccelerationQueue* queue = new AccelerationQueue();
    return *queue;
}

struct SensorState
{
    bool motionManager = false;
    bool accelerometerRunning = false;
    bool gyroRunning = false;
    bool deviceMotionRunning = false;
    double accelerometerInterval = 0.0;
    bool gyroscopeEnabled = false;
    float gyroUpdateInterval = 0.0f;
};
SensorState g_Sensors;
MotionReadings g_Readings = DefaultMotionReadings();

GameControllerState* g_Controllers = nullptr;
size_t g_ControllerCount = 0;
bool g_ControllerClass = false;
bool g_ControllerProbeDone = false;
// Pause presses waiting for the next poll, for the first four controllers; later ones have no
// slot.
bool g_PauseFlags[4] = {false, false, false, false};

int g_LocationStatus = kLocationStopped;
int g_HeadingStatus = kLocationStopped;
LocationRecord g_Location = {};
HeadingRecord g_Heading = {};

// Degrees to add to a compass heading, the counterpart for angles of RotateVectorByOrientation.
float HeadingOffset(int orientation)
{
    switch (orientation)
    {
    case 2:
        return -180.0f;
    case 3:
        return -270.0f;
    case 4:
        return -90.0f;
    default:
        return 0.0f;
    }
}
} // namespace

MotionReadings DefaultMotionReadings()
{
    MotionReadings r = {};
    r.accelerometerAvailable = true;
    return r;
}

void SetMotionReadings(const MotionReadings& readings)
{
    g_Readings = readings;
}

void RotateVectorByOrientation(int orientation, float& x, float& y)
{
    // Both inputs are saved first because x is overwritten before y is computed. For orientation
    // 3, (1, 0) becomes (0, 1); for orientation 4 it becomes (0, -1). The z component never
    // changes, as the turn is about the screen's normal.
    const float ox = x, oy = y;
    switch (orientation)
    {
    case 2:
        x = -ox;
        y = -oy;
        break;
    case 3:
        x = -oy;
        y = ox;
        break;
    case 4:
        x = oy;
        y = -ox;
        break;
    default:
        break;
    }
}

void CorrectAttitudeForOrientation(int orientation, const float q[4], float out[4])
{
    // Rows for orientations 2, 3 and 4, as x, y, z, w: a half turn about z, then the two opposite
    // quarter turns.
    static const float kCorrections[3][4] = {
        {0, 0, 1, 0}, {0, 0, 0.70710677f, -0.70710677f}, {0, 0, -0.70710677f, -0.70710677f}};
    if (orientation < 2 || orientation > 4)
    {
        memcpy(out, q, sizeof(float) * 4);
        return;
    }
    const float* c = kCorrections[orientation - 2];
    const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    // The quaternion product q * c, with the correction on the right. The identity attitude
    // therefore yields the row itself, and an all-zero attitude stays zero.
    out[0] = qw * c[0] + qx * c[3] + qy * c[2] - qz * c[1];
    out[1] = qw * c[1] - qx * c[2] + qy * c[3] + qz * c[0];
    out[2] = qw * c[2] + qx * c[1] - qy * c[0] + qz * c[3];
    out[3] = qw * c[3] - qx * c[0] - qy * c[1] - qz * c[2];
}

// Flags are raised here but never cleared; StopMotionSensors does that. Availability is read from
// the readings at this moment, so a sensor that becomes available later needs another call.
void StartGyroAndDeviceMotion()
{
    if (g_Readings.gyroAvailable && g_Sensors.gyroscopeEnabled)
        g_Sensors.gyroRunning = true;
    if (g_Readings.deviceMotionAvailable && g_Sensors.gyroscopeEnabled)
        g_Sensors.deviceMotionRunning = true;
}

void StartMotionSensors()
{
    // A repeated start retries just the gyroscope and device motion. The accelerometer's frequency
    // is not read again until StopMotionSensors has cleared the flag.
    if (g_Sensors.motionManager)
    {
        StartGyroAndDeviceMotion();
        return;
    }
    g_Sensors.motionManager = true;
    StartGyroAndDeviceMotion();
    const int frequency = HostAccelerometerFrequency();
    // A frequency below 1 leaves the accelerometer off, which also keeps the division away from
    // zero. A frequency of 50 gives an interval of 0.02 seconds.
    if (g_Readings.accelerometerAvailable && frequency >= 1)
    {
        g_Sensors.accelerometerRunning = true;
        g_Sensors.accelerometerInterval = 1.0 / double(frequency);
    }
}

void StopMotionSensors()
{
    // The enabled flag is a setting rather than running state, so it survives the reset and a
    // later start honours it.
    const bool enabled = g_Sensors.gyroscopeEnabled;
    g_Sensors = SensorState();
    g_Sensors.gyroscopeEnabled = enabled;
}

bool IsMotionManagerRunning()
{
    return g_Sensors.motionManager;
}

bool IsAccelerometerRunning()
{
    return g_Sensors.accelerometerRunning;
}

double AccelerometerUpdateInterval()
{
    return g_Sensors.accelerometerInterval;
}

void SetGyroscopeEnabled(bool enabled)
{
    g_Sensors.gyroscopeEnabled = enabled;
}

void OnAccelerometerSample(const double* acceleration, double timestamp)
{
    if (!g_Sensors.accelerometerRunning)
        return;
    float v[3] = {0, 0, 0};
    if (acceleration != nullptr)
        for (int i = 0; i < 3; ++i)
            v[i] = float(acceleration[i]);
    // Rotated on arrival, so a queued sample keeps the orientation that held when it came in, even
    // if the shell turns before it is read.
    RotateVectorByOrientation(InputHostShellOrientation(), v[0], v[1]);
    HostPushAcceleration(v, timestamp);
}

// Empties the samples and zeroes the last reading, but keeps previousTime, so the next sample's
// deltaTime still spans the gap across the clear.
void ClearAccelerationQueue()
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    q.samples.resize_uninitialized(0);
    q.last[0] = q.last[1] = q.last[2] = 0.0f;
}

void PushAccelerationSample(const float* xyz, double t)
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    const uint32_t frame = GetTouchFrameCounter();
    // The first sample of a new touch frame discards those of the earlier frame.
    // ClearAccelerationQueue locks the same mutex again, so this relies on the mutex letting its
    // owner re-enter. A frame without samples leaves the old ones in place;
    // GetAccelerationQueueFrame tells which frame they belong to.
    if (q.frame != frame)
        ClearAccelerationQueue();
    AccelerationSample s;
    s.x = xyz[0];
    s.y = xyz[1];
    s.z = xyz[2];
    // Samples at 1.00 and 1.02 seconds get deltaTimes of 0 and about 0.02. A previous timestamp of
    // exactly 0 also counts as none.
    s.deltaTime = q.previousTime > 0.0 ? float(t - q.previousTime) : 0.0f;
    // With 256 samples held, the oldest goes before the new one is added, so the size never
    // exceeds the limit.
    if (q.samples.size() >= kMaxQueuedAccelerationSamples)
        q.samples.erase(q.samples.begin());
    q.samples.push_back(s);
    q.last[0] = s.x;
    q.last[1] = s.y;
    q.last[2] = s.z;
    q.previousTime = t;
    q.frame = frame;
}

void GetAccelerationQueue(dynamic_array<AccelerationSample>& out)
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    out.assign(q.samples.begin(), q.samples.end());
}

void GetLastAcceleration(float out[3])
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    // The size comes from the member array, since out is really a pointer here. The result is zero
    // before the first sample and after a clear.
    memcpy(out, q.last, sizeof(q.last));
}

uint32_t GetAccelerationQueueFrame()
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    return q.frame;
}

void PollMotionSensors()
{
    // These defaults reach the host when the manager is stopped or has no data: zero vectors and
    // the identity attitude, so stale values do not linger.
    float raw[3] = {0, 0, 0};
    float rate[3] = {0, 0, 0}, user[3] = {0, 0, 0}, gravity[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
    if (g_Sensors.motionManager && g_Readings.hasGyroData)
        memcpy(raw, g_Readings.gyroRotationRate, sizeof(raw));
    if (g_Sensors.motionManager && g_Readings.hasDeviceMotion)
    {
        if (g_Readings.hasAttitude)
            memcpy(attitude, g_Readings.attitude, sizeof(attitude));
        else
            attitude[3] = 0.0f;
        memcpy(rate, g_Readings.rotationRate, sizeof(rate));
        memcpy(user, g_Readings.userAcceleration, sizeof(user));
        memcpy(gravity, g_Readings.gravity, sizeof(gravity));
    }
    const int orientation = InputHostShellOrientation();
    // The array decays to a pointer for each vector, so the rotation edits the locals in place and
    // g_Readings stays in the device frame. Polling twice thus does not rotate twice.
    for (float* v : {raw, rate, user, gravity})
        RotateVectorByOrientation(orientation, v[0], v[1]);
    float corrected[4];
    CorrectAttitudeForOrientation(orientation, attitude, corrected);

    HostSetGyroRotationRate(raw[0], raw[1], raw[2]);
    HostSetDeviceRotationRate(rate[0], rate[1], rate[2]);
    HostSetUserAcceleration(user[0], user[1], user[2]);
    HostSetGravityReading(gravity[0], gravity[1], gravity[2]);
    HostSetAttitude(corrected[0], corrected[1], corrected[2], corrected[3]);
}

// ---------------------------------------------------------------------------
// Game controllers

void SetGameControllerList(GameControllerState* controllers, size_t count)
{
    // The array is borrowed, not copied: it must outlive its use here, and polls read and write it
    // directly. A null list forces the count to 0, so the loops over it do not run.
    g_Controllers = controllers;
    g_ControllerCount = controllers ? count : 0;
}

void LoadGameControllerFramework()
{
    // The probe's answer is kept until ResetGameControllerState, so the list has to be installed
    // before the first call.
    if (g_ControllerProbeDone)
        return;
    // The list stands for the framework: present once the platform installed one.
    g_ControllerClass = g_Controllers != nullptr;
    g_ControllerProbeDone = true;
}

bool HasGameControllerClass()
{
    return g_ControllerClass;
}

void ResetGameControllerState()
{
    g_Controllers = nullptr;
    g_ControllerCount = 0;
    g_ControllerClass = false;
    g_ControllerProbeDone = false;
    for (bool& f : g_PauseFlags)
        f = false;
}

void ToggleGamepadPaused(const GameControllerState* controller)
{
    // The controller is recognised by its address within the installed list; a copy of the state
    // matches nothing and is ignored. Two presses between polls cancel each other out.
    for (size_t i = 0; i < g_ControllerCount; ++i)
        if (&g_Controllers[i] == controller)
        {
            if (i < 4)
                g_PauseFlags[i] = !g_PauseFlags[i];
            return;
        }
}

// Reports the button under two key names, one for this joystick and one shared by all joysticks.
// Joystick 2, button 14 sets "joystick 2 button 14" and "joystick button 14".
void SetJoystickButtonByName(int joystick, int button, int pressed)
{
    char name[128];
    snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    HostRecordKeyTransition(HostKeyCodeForName(name), pressed != 0);
    snprintf(name, sizeof(name), "joystick button %d", button);
    HostRecordKeyTransition(HostKeyCodeForName(name), pressed != 0);
}

void PollGameControllers()
{
    if (!g_ControllerClass || g_Controllers == nullptr || g_ControllerCount == 0)
        return;
    for (size_t i = 0; i < g_ControllerCount; ++i)
    {
        GameControllerState& c = g_Controllers[i];
        const int J = int(i) + 1;
        c.pauseHandlerSet = true;
        if (c.extended)
        {
            HostSetJoystickAxis(J, 0, c.leftStick[0]);
            // Vertical axes are negated, so a stick reading of 1 is sent as -1. The standard
            // profile drives axes 0 and 1 from its d-pad and leaves 2 and 3 untouched.
            HostSetJoystickAxis(J, 1, -c.leftStick[1]);
            HostSetJoystickAxis(J, 2, c.rightStick[0]);
            HostSetJoystickAxis(J, 3, -c.rightStick[1]);
        }
        else
        {
            HostSetJoystickAxis(J, 0, c.dpad[0]);
            HostSetJoystickAxis(J, 1, -c.dpad[1]);
        }
        SetJoystickButtonByName(J, 4, c.dpadUp);
        SetJoystickButtonByName(J, 5, c.dpadRight);
        SetJoystickButtonByName(J, 6, c.dpadDown);
        SetJoystickButtonByName(J, 7, c.dpadLeft);
        SetJoystickButtonByName(J, 14, c.buttonA);
        SetJoystickButtonByName(J, 13, c.buttonB);
        SetJoystickButtonByName(J, 12, c.buttonY);
        SetJoystickButtonByName(J, 15, c.buttonX);
        SetJoystickButtonByName(J, 8, c.leftShoulder);
        SetJoystickButtonByName(J, 9, c.rightShoulder);
        if (c.extended)
        {
            SetJoystickButtonByName(J, 10, c.leftTrigger);
            SetJoystickButtonByName(J, 11, c.rightTrigger);
        }
        const bool paused = i < 4 && g_PauseFlags[i];
        SetJoystickButtonByName(J, 0, paused);
        // Consuming the flag makes a pause press last one poll: button 0 goes down now and is
        // reported up at the next poll.
        if (i < 4)
            g_PauseFlags[i] = false;
    }
}

// Without an input manager the value is dropped, not kept for later; the same holds for key
// transitions below.
void ForwardJoystickAxis(int joystick, int axis, float value)
{
    if (InputManager* input = InputManagerInstance())
        input->SetJoystickAxisValue(joystick, axis, value);
}

void ForwardKeyTransition(int keyCode, bool down)
{
    if (InputManager* input = InputManagerInstance())
        input->RecordKeyTransition(keyCode, down);
}

// ---------------------------------------------------------------------------
// Location

void LocationServiceDidUpdateLocation(const PlatformLocation* location)
{
    // An update also clears an earlier failure. A null location still counts as running and stores
    // zeros.
    g_LocationStatus = kLocationRunning;
    PlatformLocation l = {};
    if (location != nullptr)
        l = *location;
    g_Location.timestamp = l.timestamp;
    g_Location.latitude = float(l.latitude);
    g_Location.longitude = float(l.longitude);
    g_Location.altitude = float(l.altitude);
    g_Location.horizontalAccuracy = float(l.horizontalAccuracy);
    g_Location.verticalAccuracy = float(l.verticalAccuracy);
}

void LocationServiceDidUpdateHeading(const PlatformHeading* heading)
{
    g_HeadingStatus = kLocationRunning;
    PlatformHeading h = {};
    if (heading != nullptr)
        h = *heading;
    const int orientation = InputHostShellOrientation();
    float x = float(h.x), y = float(h.y);
    RotateVectorByOrientation(orientation, x, y);
    const float offset = HeadingOffset(orientation);
    // Adding 360 first keeps the sum positive for headings from 0 up, since the offset goes down
    // to -270 and fmodf keeps the sign of its argument. A heading of 30 in orientation 3 gives 30
    // + 360 - 270 = 120.
    g_Heading.magneticHeading = fmodf(float(h.magneticHeading) + 360.0f + offset, 360.0f);
    g_Heading.trueHeading = fmodf(float(h.trueHeading) + 360.0f + offset, 360.0f);
    g_Heading.raw[0] = x;
    g_Heading.raw[1] = y;
    g_Heading.raw[2] = float(h.z);
    g_Heading.timestamp = h.timestamp;
}

bool LocationServiceShouldDisplayHeadingCalibration()
{
    return false;
}

// Marks both services failed but keeps the last records, so readers must check the status to tell
// old data from current.
void LocationServiceDidFail()
{
    g_LocationStatus = kLocationFailed;
    g_HeadingStatus = kLocationFailed;
}

int GetLocationStatus()
{
    return g_LocationStatus;
}

int GetHeadingStatus()
{
    return g_HeadingStatus;
}

const LocationRecord& GetLastLocation()
{
    return g_Location;
}

const HeadingRecord& GetLastHeading()
{
    return g_Heading;
}
