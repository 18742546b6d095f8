#pragma once
// The recorded input script: the touches and sensor readings of a run, one
// event a line, fed into the same paths the platform's handlers use.
//
// Format (UTF-8 text):
//   # a comment; blank lines are ignored
//   <when> <kind> <value> ...
// <when> is "f<N>" (delivered before tick N; ticks count from 0) or "t<S>"
// (delivered at the first tick whose clock is at least S seconds). Events are
// delivered in file order: an event that is not due holds back the ones after it.
//
// The kinds (one table, kInputEventKinds, serves the reader and the players):
//   touch <finger> <phase> <x> <y> [taps]   one touch event; finger is a
//        non-negative number naming the finger in the script; phase is began,
//        moved, stationary, ended, cancelled (or 0..4); x, y in view points,
//        origin top-left; taps defaults to 1
//   lost <finger>          the platform forgets the finger's touch without
//                          ending it (later events no longer list it)
//   accel <x> <y> <z>      one accelerometer sample, device frame, in g
//   gyro <x> <y> <z>       raw gyroscope rotation rate (rad/s)
//   rotation <x> <y> <z>   device-motion rotation rate
//   gravity <x> <y> <z>    device-motion gravity
//   useraccel <x> <y> <z>  device-motion user acceleration
//   attitude <x> <y> <z> <w>  device-motion attitude quaternion
//   resign, active, background, foreground, memorywarning, terminate
//                          the application's life-cycle events
//   localnotification <json>, remotenotification <json>, registered <token>,
//   registerfailed <text>  notification events; the words are the payload
//   alert <button>         presses that button of the alert on top (0 is
//                          its cancel button)
//   marker <name> <status> the AR tracker's status of the trackable of that
//                          name (-1 not found .. 3 tracked)
//   arcamera <x> <y> <z> <qx> <qy> <qz> <qw>  the AR camera's world pose
//                          while a marker is in view
//   keyboard text <words>  the on-screen keyboard's text so far (the words
//                          joined with single spaces; none for empty)
//   keyboard done          the user finishes the on-screen keyboard
// The motion readings and the tracker's statuses and pose stay as given
// until the next line of their kind (of the same trackable).
// Numbers are finite decimal numbers filling their whole field; a UTF-8
// byte-order mark before the first line is skipped. A line that does not
// parse, or of an unknown kind, is an error reported with its line number:
// the reader reports every such line and refuses the script.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Input/MotionSensors.h"
#include "Runtime/Input/TouchInput.h"

enum InputEventKind
{
    kInputTouch,
    kInputLost,
    kInputAccel,
    kInputGyro,
    kInputRotation,
    kInputGravity,
    kInputUserAccel,
    kInputAttitude,
    kInputResign,
    kInputActive,
    kInputBackground,
    kInputForeground,
    kInputMemoryWarning,
    kInputTerminate,
    kInputLocalNotification,
    kInputRemoteNotification,
    kInputRegistered,
    kInputRegisterFailed,
    kInputAlert,
    kInputMarker,
    kInputArCamera,
    kInputKeyboard,
};

// What the values of a kind are.
enum InputEventValues
{
    kInputValuesTouch,   // finger, phase, x, y [, taps]
    kInputValuesFinger,  // finger
    kInputValuesNumbers, // finite numbers
    kInputValuesNone,
    kInputValuesText,    // free words, joined again with single spaces
    kInputValuesIndex,   // a non-negative whole number
    kInputValuesMarker,  // a trackable name and a status
    kInputValuesPose,    // seven finite numbers
    kInputValuesKeyboard, // "text" and free words, or "done"
};

struct InputEventKindInfo
{
    const char* name;
    InputEventKind kind;
    int minArgs, maxArgs;
    InputEventValues values;
};
extern const InputEventKindInfo kInputEventKinds[];
extern const size_t kInputEventKindCount;
// The row of a kind (every kind has one).
const InputEventKindInfo& InputEventKindRow(InputEventKind kind);

struct InputScriptEvent
{
    int line = 0;
    bool byTime = false;
    uint32_t frame = 0;
    double time = 0.0;
    InputEventKind kind = kInputTouch;
    std::vector<std::string> args;
    const char* KindName() const { return InputEventKindRow(kind).name; }
};

class InputScript
{
  public:
    // Appends the events of the text; false when any line was rejected. Each
    // rejected line ("SOURCE line N: cause") is reported as an error, or
    // added to errors when it is given.
    bool Parse(const std::string& text, const std::string& sourceName = "input script",
               std::vector<std::string>* errors = nullptr);
    // False, with an error naming the cause, when the file cannot be read.
    bool LoadFile(const std::string& path, std::vector<std::string>* errors = nullptr);

    const std::vector<InputScriptEvent>& GetEvents() const { return m_Events; }

  private:
    bool ParseLine(const std::string& line, int lineNumber, InputScriptEvent& out, std::string& error) const;

    std::vector<InputScriptEvent> m_Events;
};

// Plays a script into the touch table and the sensors, tick by tick.
class InputScriptPlayer
{
  public:
    // Hears the events that are neither touches nor sensor readings.
    typedef std::function<void(const InputScriptEvent&)> OtherEventHandler;

    // The view the touches are in (bounds in points).
    InputScriptPlayer(const InputScript& script, PlatformView view);

    // Delivers the events due at this tick (frame number, clock in seconds);
    // touch timestamps are the event's time, or the clock for frame events.
    void DeliverDue(uint32_t frame, double clockSeconds, const OtherEventHandler& other = OtherEventHandler());
    bool Finished() const { return m_Next >= m_Script.GetEvents().size(); }
    // How many events were delivered so far.
    size_t Delivered() const { return m_Next; }
    const PlatformView& GetView() const { return m_View; }

  private:
    void DeliverTouch(const InputScriptEvent& event, double timestamp);
    void DeliverSensor(const InputScriptEvent& event, double timestamp);

    const InputScript& m_Script;
    PlatformView m_View;
    size_t m_Next;
    // Every touch object stays alive for the player's life: slots compare them by address.
    std::deque<PlatformTouch> m_Touches;
    std::map<int, PlatformTouch*> m_LiveByFinger;
    MotionReadings m_Readings;
};
