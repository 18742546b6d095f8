/*
 * Tests the path from simulated sensors, location updates and gamepads to the values the engine
 * reads. Accelerometer samples are pushed into a queue tied to the touch frame counter, while
 * gravity, gyro and attitude are set as readings and copied into the host record by
 * PollMotionSensors. AgeTouchSlots plays the part of a new frame: it advances that counter and
 * polls the controllers. The interface orientation comes from the test host and has to be set
 * before the data is delivered.
 */
#include <thread>
#include "Runtime/Input/InputScript.h"
#include "Runtime/Input/Tests/InputTestSupport.h"

namespace
{
// Starts each test with default readings, running sensors and no remembered controller state.
// Without the controller reset, the result of one test's framework probe would carry over into the
// next.
class SensorTest : public InputFixture
{
  protected:
    void SetUp() override
    {
        // Comes first because it installs the host hooks, from which starting the sensors takes
        // the accelerometer frequency.
        InputFixture::SetUp();
        StopMotionSensors();
        SetMotionReadings(DefaultMotionReadings());
        StartMotionSensors();
        ResetGameControllerState();
    }
    void TearDown() override
    {
        // The sensors stop while the hooks and the manager still exist; the base class removes
        // both.
        StopMotionSensors();
        ResetGameControllerState();
        InputFixture::TearDown();
    }
};

void Sample(double x, double y, double z, double t)
{
    const double v[3] = {x, y, z};
    OnAccelerometerSample(v, t);
}
} // namespace

TEST_F(SensorTest, ReadingsTurnWithTheInterfaceOrientation)
{
    struct Case
    {
        int orientation;
        float x, y;
    };
    // With the input (1, 0), orientation 2 negates both components, 3 moves x to +y and 4 moves it
    // to -y. The unknown value 7 behaves like 1, and z is never turned.
    const Case cases[] = {{1, 1, 0}, {2, -1, 0}, {3, 0, 1}, {4, 0, -1}, {7, 1, 0}};
    for (const Case& c : cases)
    {
        TestHost::Orientation() = c.orientation;
        AgeTouchSlots(); // a new frame: the next sample empties the queue
        Sample(1, 0, 0.5, 10.0 + c.orientation);
        dynamic_array<AccelerationSample> samples;
        GetAccelerationQueue(samples);
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_FLOAT_EQ(samples[0].x, c.x) << c.orientation;
        EXPECT_FLOAT_EQ(samples[0].y, c.y) << c.orientation;
        EXPECT_FLOAT_EQ(samples[0].z, 0.5f);
    }
}

TEST_F(SensorTest, AttitudeCorrectionAndPolling)
{
    const float identity[4] = {0, 0, 0, 1};
    float out[4];
    // Components are ordered x, y, z, w. Orientation 2 is a half turn about z, which gives (0, 0,
    // 1, 0). Orientation 3 is a turn of 270 degrees: half of that is 135, whose sine is 0.7071 and
    // cosine -0.7071. Orientation 1 leaves the attitude as it is.
    CorrectAttitudeForOrientation(2, identity, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
    CorrectAttitudeForOrientation(3, identity, out);
    EXPECT_FLOAT_EQ(out[2], 0.70710677f);
    EXPECT_FLOAT_EQ(out[3], -0.70710677f);
    const float q[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    CorrectAttitudeForOrientation(1, q, out);
    EXPECT_FLOAT_EQ(out[1], 0.2f);

    // No device motion: zero vectors and the identity attitude.
    PollMotionSensors();
    EXPECT_FLOAT_EQ(GetHostMotionRecord().attitude[3], 1.0f);
    EXPECT_FLOAT_EQ(GetHostMotionRecord().gravity[0], 0.0f);

    // Device motion without attitude gives (0, 0, 0, 0); vectors turn with the orientation.
    MotionReadings r = DefaultMotionReadings();
    r.hasDeviceMotion = true;
    r.gravity[0] = 1.0f;
    r.hasGyroData = true;
    r.gyroRotationRate[1] = 2.0f;
    SetMotionReadings(r);
    TestHost::Orientation() = 4;
    PollMotionSensors();
    EXPECT_FLOAT_EQ(GetHostMotionRecord().attitude[3], 0.0f);
    // Orientation 4 maps (x, y) to (y, -x). Gravity (1, 0) becomes (0, -1), and the gyro rate (0,
    // 2) becomes (2, 0).
    EXPECT_FLOAT_EQ(GetHostMotionRecord().gravity[0], 0.0f);
    EXPECT_FLOAT_EQ(GetHostMotionRecord().gravity[1], -1.0f);
    EXPECT_FLOAT_EQ(GetHostMotionRecord().gyroRotationRate[0], 2.0f);
}

TEST_F(SensorTest, QueueKeepsTheSamplesOfOneFrame)
{
    Sample(0, 0, 1, 5.0);
    Sample(0, 0, 2, 5.25);
    dynamic_array<AccelerationSample> samples;
    GetAccelerationQueue(samples);
    ASSERT_EQ(samples.size(), 2u);
    // The step is the difference of the two timestamps, 5.25 - 5.0. The first sample's step is
    // left unchecked, as it has no predecessor in this test.
    EXPECT_FLOAT_EQ(samples[1].deltaTime, 0.25f);
    float last[3];
    GetLastAcceleration(last);
    EXPECT_FLOAT_EQ(last[2], 2.0f);
    EXPECT_EQ(GetAccelerationQueueFrame(), GetTouchFrameCounter());

    // The first sample after the counter advanced empties the queue first.
    AgeTouchSlots();
    Sample(0, 0, 3, 5.5);
    GetAccelerationQueue(samples);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_FLOAT_EQ(samples[0].z, 3.0f);
    // Emptying the queue does not forget the time of the last sample: 5.5 - 5.25 still gives 0.25
    // across the frame change.
    EXPECT_FLOAT_EQ(samples[0].deltaTime, 0.25f);

    // An explicit clear goes further than a frame change and also zeroes the last acceleration.
    ClearAccelerationQueue();
    GetLastAcceleration(last);
    EXPECT_FLOAT_EQ(last[2], 0.0f);
}

TEST_F(SensorTest, QueueStaysBoundedWhileThePlayerIsPaused)
{
    // Paused: no AgeTouchSlots, the counter stands still while samples arrive.
    for (int i = 0; i < 3 * kMaxQueuedAccelerationSamples; ++i)
        Sample(0, 0, i, 100.0 + i * 0.01);
    dynamic_array<AccelerationSample> samples;
    GetAccelerationQueue(samples);
    ASSERT_EQ(samples.size(), size_t(kMaxQueuedAccelerationSamples));
    // With a limit of N, the values 0 to 3N - 1 are sent and the oldest are dropped, so 2N to 3N -
    // 1 remain in order.
    EXPECT_FLOAT_EQ(samples.back().z, float(3 * kMaxQueuedAccelerationSamples - 1)); // the newest are kept
    EXPECT_FLOAT_EQ(samples.front().z, float(2 * kMaxQueuedAccelerationSamples));
}

TEST_F(SensorTest, SamplesFromTheSensorThread)
{
    std::thread sensor(
        []
        {
            for (int i = 0; i < 100; ++i)
                Sample(0, i, 0, 200.0 + i);
        });
    // Joined before reading, so the complete set is there and its order can be checked. The test
    // covers handing samples over from another thread, not reading while they arrive.
    sensor.join();
    dynamic_array<AccelerationSample> samples;
    GetAccelerationQueue(samples);
    ASSERT_EQ(samples.size(), 100u);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_FLOAT_EQ(samples[i].y, float(i));
}

TEST_F(SensorTest, AccelerometerOffBelowOneUpdatePerSecond)
{
    // The frequency is read at the start, so the sensors are stopped, the hook is changed, and
    // they are started again. Working on a copy of the current hooks keeps the others in place.
    StopMotionSensors();
    InputHostHooks hooks = GetInputHostHooks();
    hooks.accelerometerFrequency = [] { return 0; };
    SetInputHostHooks(hooks);
    StartMotionSensors();
    EXPECT_FALSE(IsAccelerometerRunning());
    AgeTouchSlots();
    // Empties the queue beforehand, so the check below depends solely on the sample sent while the
    // accelerometer is off.
    ClearAccelerationQueue();
    Sample(1, 1, 1, 300.0);
    dynamic_array<AccelerationSample> samples;
    GetAccelerationQueue(samples);
    EXPECT_TRUE(samples.empty());

    StopMotionSensors();
    hooks.accelerometerFrequency = [] { return 50; };
    SetInputHostHooks(hooks);
    StartMotionSensors();
    EXPECT_TRUE(IsAccelerometerRunning());
    // The interval is the inverse of the frequency: 1 / 50 = 0.02 seconds.
    EXPECT_DOUBLE_EQ(AccelerometerUpdateInterval(), 0.02);
}

TEST_F(SensorTest, ScriptedSensorReadings)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("f0 accel 0 -1 0\n"
                             "f0 gravity 0 -9.8 0\n"
                             "f0 attitude 0 0 0 1\n"));
    InputScriptPlayer player(script, PlatformView{320, 480});
    TestHost::Orientation() = 2;
    player.DeliverDue(0, 1.0);
    // Delivery puts the acceleration into the queue, but gravity and attitude reach the host
    // record through this poll. Orientation 2 turns -1 into 1 and -9.8 into 9.8.
    PollMotionSensors();
    dynamic_array<AccelerationSample> samples;
    GetAccelerationQueue(samples);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_FLOAT_EQ(samples[0].y, 1.0f);
    EXPECT_FLOAT_EQ(GetHostMotionRecord().gravity[1], 9.8f);
    EXPECT_FLOAT_EQ(GetHostMotionRecord().attitude[2], 1.0f); // (0,0,0,1) corrected for orientation 2
}

TEST_F(SensorTest, HeadingAndLocation)
{
    TestHost::Orientation() = 4;
    PlatformHeading h = {1, 2, 3, 30, 45, 99.0};
    LocationServiceDidUpdateHeading(&h);
    EXPECT_EQ(GetHeadingStatus(), kLocationRunning);
    // Orientation 4 subtracts 90 degrees and wraps into 0..360: 30 - 90 = -60 gives 300, and 45 -
    // 90 = -45 gives 315. The raw vector turns like the other sensors, from (1, 2) to (2, -1).
    EXPECT_FLOAT_EQ(GetLastHeading().magneticHeading, 300.0f);
    EXPECT_FLOAT_EQ(GetLastHeading().trueHeading, 315.0f);
    EXPECT_FLOAT_EQ(GetLastHeading().raw[0], 2.0f);
    EXPECT_FLOAT_EQ(GetLastHeading().raw[1], -1.0f);
    TestHost::Orientation() = 1;
    LocationServiceDidUpdateHeading(&h);
    EXPECT_FLOAT_EQ(GetLastHeading().magneticHeading, 30.0f);

    PlatformLocation l = {1000.5, 48.1, 11.5, 520, 5, 10};
    LocationServiceDidUpdateLocation(&l);
    EXPECT_EQ(GetLocationStatus(), kLocationRunning);
    EXPECT_FLOAT_EQ(GetLastLocation().latitude, 48.1f);
    LocationServiceDidFail();
    EXPECT_EQ(GetLocationStatus(), kLocationFailed);
    EXPECT_EQ(GetHeadingStatus(), kLocationFailed);
    // A failure changes both states but keeps the last position, so callers must look at the
    // status to know whether it is current.
    EXPECT_FLOAT_EQ(GetLastLocation().latitude, 48.1f);
    EXPECT_FALSE(LocationServiceShouldDisplayHeadingCalibration());
}

TEST_F(SensorTest, GamepadsMapOntoJoystickKeysAndAxes)
{
    GameControllerState pads[2] = {};
    pads[0].extended = true;
    pads[0].leftStick[1] = 0.5f;
    pads[0].rightStick[0] = 0.25f;
    pads[0].buttonA = true;
    pads[0].leftTrigger = true;
    pads[1].extended = false;
    pads[1].dpad[0] = -1.0f;
    pads[1].dpad[1] = 1.0f;
    pads[1].leftTrigger = true; // a standard pad has no triggers
    pads[1].rightStick[0] = 0.9f;
    // The list must be set before the framework is loaded, since the probe takes its presence as
    // the sign that controllers are supported. The array is used in place: the pause handler flag
    // appears in it later, so it has to outlive its use.
    SetGameControllerList(pads, 2);
    LoadGameControllerFramework();
    ASSERT_TRUE(HasGameControllerClass());

    AgeTouchSlots(); // polls the controllers
    // Vertical values are negated, so up on the stick is negative on the joystick axis. The
    // standard pad feeds axes 0 and 1 from its directional pad, and its right stick is ignored.
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(1, 1), -0.5f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(1, 2), 0.25f);
    EXPECT_TRUE(input->GetKey(KeyCodeFromName("joystick 1 button 14")));
    EXPECT_TRUE(input->GetKey(KeyCodeFromName("joystick 1 button 10")));
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(2, 0), -1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(2, 1), -1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(2, 2), 0.0f);
    EXPECT_FALSE(input->GetKey(KeyCodeFromName("joystick 2 button 10")));
    EXPECT_TRUE(pads[0].pauseHandlerSet);
    // The any-joystick key ends as the last controller left it, with both edges recorded.
    const int any14 = KeyCodeFromName("joystick button 14");
    EXPECT_TRUE(input->GetKeyDown(any14));
    EXPECT_TRUE(input->GetKeyUp(any14));
    EXPECT_FALSE(input->GetHeldKeys().test(size_t(any14)));
    input->ClearFrameEvents();

    // Pause: one press shows as button 0 for one tick; two presses cancel out.
    ToggleGamepadPaused(&pads[0]);
    AgeTouchSlots();
    EXPECT_TRUE(input->GetKey(KeyCodeFromName("joystick 1 button 0")));
    input->ClearFrameEvents();
    AgeTouchSlots();
    EXPECT_FALSE(input->GetKey(KeyCodeFromName("joystick 1 button 0")));
    ToggleGamepadPaused(&pads[0]);
    // Each call flips the pending state, so a second press before the next poll undoes the first.
    ToggleGamepadPaused(&pads[0]);
    input->ClearFrameEvents();
    AgeTouchSlots();
    EXPECT_FALSE(input->GetKey(KeyCodeFromName("joystick 1 button 0")));
    GameControllerState stranger = {};
    // Controllers are recognized by address, so a state outside the list matches none even with
    // equal contents.
    ToggleGamepadPaused(&stranger); // not in the list: nothing
}

TEST_F(SensorTest, NoControllerFrameworkMeansNoGamepads)
{
    LoadGameControllerFramework(); // probed with no list: absent for good
    GameControllerState pad = {};
    pad.buttonA = true;
    // The pad has its A button down and would show as button 14 if the second load probed again.
    SetGameControllerList(&pad, 1);
    LoadGameControllerFramework();
    EXPECT_FALSE(HasGameControllerClass());
    AgeTouchSlots();
    EXPECT_FALSE(input->GetKey(KeyCodeFromName("joystick 1 button 14")));
}
