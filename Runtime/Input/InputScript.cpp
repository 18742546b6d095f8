/*
 * Replays a text script of input events, one event to a line, as touches, motion readings and
 * tracker data. Loading turns each line into an event holding its due frame or time, its kind and
 * its words as strings; playback then walks those events in line order and hands over the ones
 * that have come due. The kind table drives both halves: its value class picks the check made at
 * load and the delivery path at playback. Playback converts the strings again without checking
 * them, so it relies on every event having passed the load checks.
 */
#include "Runtime/Input/InputScript.h"
#include "Runtime/Input/TrackerFeed.h"
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

// The two numbers are the fewest and the most words allowed after the kind name: a touch takes
// finger, phase, x, y and an optional tap count, hence 4 and 5. Number and pose rows must stay
// within 7 values, the size of the array ParseLine converts them into, and DeliverSensor reads no
// more than 4.
constexpr InputEventKindInfo kInputEventKinds[] = {
    {"touch", kInputTouch, 4, 5, kInputValuesTouch},
    {"lost", kInputLost, 1, 1, kInputValuesFinger},
    {"accel", kInputAccel, 3, 3, kInputValuesNumbers},
    {"gyro", kInputGyro, 3, 3, kInputValuesNumbers},
    {"rotation", kInputRotation, 3, 3, kInputValuesNumbers},
    {"gravity", kInputGravity, 3, 3, kInputValuesNumbers},
    {"useraccel", kInputUserAccel, 3, 3, kInputValuesNumbers},
    {"attitude", kInputAttitude, 4, 4, kInputValuesNumbers},
    {"resign", kInputResign, 0, 0, kInputValuesNone},
    {"active", kInputActive, 0, 0, kInputValuesNone},
    {"background", kInputBackground, 0, 0, kInputValuesNone},
    {"foreground", kInputForeground, 0, 0, kInputValuesNone},
    {"memorywarning", kInputMemoryWarning, 0, 0, kInputValuesNone},
    {"terminate", kInputTerminate, 0, 0, kInputValuesNone},
    {"localnotification", kInputLocalNotification, 1, 1024, kInputValuesText},
    {"remotenotification", kInputRemoteNotification, 1, 1024, kInputValuesText},
    {"registered", kInputRegistered, 1, 1024, kInputValuesText},
    {"registerfailed", kInputRegisterFailed, 1, 1024, kInputValuesText},
    {"alert", kInputAlert, 1, 1, kInputValuesIndex},
    {"marker", kInputMarker, 2, 2, kInputValuesMarker},
    {"arcamera", kInputArCamera, 7, 7, kInputValuesPose},
    {"keyboard", kInputKeyboard, 1, 1024, kInputValuesKeyboard},
};
const size_t kInputEventKindCount = sizeof(kInputEventKinds) / sizeof(kInputEventKinds[0]);

// The rows are in enum order, so that a kind is its row's index.
constexpr bool KindTableInOrder()
{
    for (size_t i = 0; i < sizeof(kInputEventKinds) / sizeof(kInputEventKinds[0]); ++i)
        if (size_t(kInputEventKinds[i].kind) != i)
            return false;
    return true;
}
// InputEventKindRow indexes the table by enum value without a search, so a misplaced row has to
// stop the build.
static_assert(KindTableInOrder(), "kInputEventKinds is in InputEventKind order");

// A value outside the table yields row 0, the touch row, so the reference is valid for any
// argument.
const InputEventKindInfo& InputEventKindRow(InputEventKind kind)
{
    return kInputEventKinds[size_t(kind) < kInputEventKindCount ? size_t(kind) : 0];
}

namespace
{
// A script is text a line an event; a stream without end is refused here.
constexpr size_t kMaxInputScriptBytes = size_t(256) << 20;
// A finite decimal number filling the whole field (no NUL, no "nan", "inf").
bool ParseDouble(const std::string& text, double& out)
{
    // An empty field needs its own test: strtod would consume nothing, leave end at the end of the
    // text, and the field would pass as 0.
    if (text.empty() || text.find('\0') != std::string::npos)
        return false;
    // This also shuts out forms strtod would accept, such as hexadecimal "0x10" or leading blanks.
    for (char c : text)
        if (!(std::isdigit((unsigned char)c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // fail a good number. With it cleared, "1e999" is refused. The out value is written even when
    // the result is false.
    errno = 0;
    out = strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(out);
}

// Decimal only, and the whole field must be used: "12" and "+12" pass, while "1.5", "12a" and
// "0x10" stop early and fail. As with ParseDouble, out may be written on failure.
bool ParseInt(const std::string& text, long& out)
{
    if (text.empty() || text.find('\0') != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    out = strtol(text.c_str(), &end, 10);
    return end == text.c_str() + text.size() && errno == 0;
}

// Takes a name or its index, so "moved" and "1" both give 1. DeliverTouch compares the result with
// the kTouch constants, so the order of the names has to match them. On failure phase is left
// alone.
bool ParsePhase(const std::string& text, int& phase)
{
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
    for (int i = 0; i < 5; ++i)
        if (text == kNames[i])
        {
            phase = i;
            return true;
        }
    long n;
    if (ParseInt(text, n) && n >= 0 && n <= 4)
    {
        phase = int(n);
        return true;
    }
    return false;
}

// Converts count words starting at args[first]; out needs room for count values. It fails when
// words run out, and values before the bad one have then already been written.
bool ParseNumbers(const std::vector<std::string>& args, size_t first, size_t count, double* out)
{
    for (size_t i = 0; i < count; ++i)
        if (first + i >= args.size() || !ParseDouble(args[first + i], out[i]))
            return false;
    return true;
}

const InputEventKindInfo* FindKind(const std::string& name)
{
    for (size_t i = 0; i < kInputEventKindCount; ++i)
        if (name == kInputEventKinds[i].name)
            return &kInputEventKinds[i];
    return nullptr;
}
} // namespace

// Splits the line at whitespace into due mark, kind and values, as in "f120 touch 0 began 10 20".
// The out event must be a fresh one: args are appended, byTime is only ever set to true, and a
// failed line leaves it partly filled.
bool InputScript::ParseLine(const std::string& line, int lineNumber, InputScriptEvent& out, std::string& error) const
{
    std::istringstream words(line);
    std::string when;
    words >> when;
    out.line = lineNumber;
    if (when.size() < 2 || (when[0] != 'f' && when[0] != 't'))
    {
        error = "expected f<frame> or t<seconds> first, found '" + when + "'";
        return false;
    }
    const std::string number = when.substr(1);
    if (when[0] == 'f')
    {
        // The upper bound protects the narrowing below: 4294967296 would otherwise wrap round to
        // frame 0.
        long frame;
        if (!ParseInt(number, frame) || frame < 0 || frame > long(UINT32_MAX))
        {
            error = "bad frame number '" + number + "'";
            return false;
        }
        out.frame = uint32_t(frame);
    }
    else
    {
        if (!ParseDouble(number, out.time) || out.time < 0.0)
        {
            error = "bad time '" + number + "'";
            return false;
        }
        out.byTime = true;
    }
    std::string kindName;
    if (!(words >> kindName))
    {
        error = "missing event kind";
        return false;
    }
    const InputEventKindInfo* rule = FindKind(kindName);
    if (rule == nullptr)
    {
        error = "unknown event kind '" + kindName + "'";
        return false;
    }
    out.kind = rule->kind;
    std::string arg;
    // Runs of blanks between words are lost here, also for text kinds. A '#' after the first word
    // of the line is an ordinary value, not a comment.
    while (words >> arg)
        out.args.push_back(arg);
    // This count check comes before the switch because the cases index args directly, up to
    // args[3] for a touch.
    const int n = int(out.args.size());
    if (n < rule->minArgs || n > rule->maxArgs)
    {
        error = "wrong number of values for '" + kindName + "'";
        return false;
    }

    // The values are checked now, so that a bad line is refused at load.
    double values[7];
    long finger, taps = 1;
    int phase;
    // The converted values are thrown away; the event keeps the original strings.
    switch (rule->values)
    {
    case kInputValuesTouch:
        if (!ParseInt(out.args[0], finger) || finger < 0 || !ParsePhase(out.args[1], phase) ||
            !ParseNumbers(out.args, 2, 2, values) || (n == 5 && (!ParseInt(out.args[4], taps) || taps < 0)))
        {
            error = "bad touch values";
            return false;
        }
        break;
    case kInputValuesFinger:
        if (!ParseInt(out.args[0], finger) || finger < 0)
        {
            error = "bad finger number";
            return false;
        }
        break;
    case kInputValuesNumbers:
        if (!ParseNumbers(out.args, 0, out.args.size(), values))
        {
            error = "bad number";
            return false;
        }
        break;
    case kInputValuesIndex:
    {
        long index = 0;
        if (!ParseInt(out.args[0], index) || index < 0 || index > 1000000)
        {
            error = "bad button number";
            return false;
        }
        break;
    }
    case kInputValuesMarker:
    {
        // Only the status, the second word, is checked; the first is kept as written.
        long status = 0;
        if (!ParseInt(out.args[1], status) || status < kTrackerStatusMin || status > kTrackerStatusMax)
        {
            error = "bad marker status";
            return false;
        }
        break;
    }
    case kInputValuesPose:
        if (!ParseNumbers(out.args, 0, out.args.size(), values))
        {
            error = "bad number";
            return false;
        }
        break;
    // "text" may stand alone, which gives an empty text, but "done" takes nothing after it.
    case kInputValuesKeyboard:
        if (!(out.args[0] == "text" || (out.args[0] == "done" && n == 1)))
        {
            error = "keyboard takes 'text <words>' or 'done'";
            return false;
        }
        break;
    case kInputValuesNone:
    case kInputValuesText:
        break;
    }
    return true;
}

namespace
{
// Messages are collected when the caller passes a list and go to the error log when it passes
// null.
void AddError(std::vector<std::string>* errors, const std::string& message)
{
    if (errors != nullptr)
        errors->push_back(message);
    else
        ErrorString(message.c_str());
}
} // namespace

// Appends to the events already held and does not sort them. A bad line is reported and skipped
// while the good lines around it are kept, so a false result can still leave events behind.
bool InputScript::Parse(const std::string& text, const std::string& sourceName, std::vector<std::string>* errors)
{
    bool ok = true;
    // A byte-order mark is not part of the first line.
    const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::istringstream lines(bom ? text.substr(3) : text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank and comment lines are skipped, so messages give the line's true
        // position in the text.
        ++lineNumber;
        // Lines ending in CR LF keep the CR after getline; left in, it would make a
        // whitespace-only line look like an event.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        InputScriptEvent event;
        std::string error;
        if (ParseLine(line, lineNumber, event, error))
            m_Events.push_back(event);
        else
        {
            ok = false;
            AddError(errors, sourceName + " line " + std::to_string(lineNumber) + ": " + error);
        }
    }
    return ok;
}

// Parsing starts only after the whole input has been read, so a read error adds no events.
bool InputScript::LoadFile(const std::string& path, std::vector<std::string>* errors)
{
    // Read through one descriptor to its end: a pipe (a script given as
    // <(...) or /dev/stdin) has no length and can be read only once.
    int cause = 0;
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        cause = errno;
    else
    {
        struct stat info;
        // Opening a directory for reading succeeds, so it is turned down here with a clear cause.
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
            cause = EISDIR;
        char buffer[65536];
        // Ends at end of input or at the first cause. The size is tested before the append, so
        // exactly 256 MiB is accepted and one byte more gives EFBIG.
        while (cause == 0)
        {
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                cause = errno;
            else if (got == 0)
                break;
            else if (content.size() + size_t(got) > kMaxInputScriptBytes)
                cause = EFBIG;
            else
                content.append(buffer, size_t(got));
        }
        ::close(fd);
    }
    if (cause != 0)
    {
        AddError(errors, "Input script '" + path + "' could not be read (" + std::strerror(cause) + ")");
        return false;
    }
    return Parse(content, path, errors);
}

// ---------------------------------------------------------------------------

InputScriptPlayer::InputScriptPlayer(const InputScript& script, PlatformView view)
    : m_Script(script), m_View(view), m_Next(0), m_Readings(DefaultMotionReadings())
{
    // The whole script is scanned up front, so the tracker feed is told before the first delivery
    // whether marker or camera pose events will come. The call is made for false as well.
    bool feed = false;
    for (const InputScriptEvent& e : script.GetEvents())
        feed |= InputEventKindRow(e.kind).values == kInputValuesMarker || InputEventKindRow(e.kind).values == kInputValuesPose;
    SetRecordedTrackerFeedPlanned(feed);
}

// Delivers every event that is due and stops at the first that is not, so line order wins over due
// marks: with f10 before f5, frame 5 delivers nothing and frame 10 delivers both. Events overdue
// after skipped frames all arrive in one call.
void InputScriptPlayer::DeliverDue(uint32_t frame, double clockSeconds, const OtherEventHandler& other)
{
    const std::vector<InputScriptEvent>& events = m_Script.GetEvents();
    while (m_Next < events.size())
    {
        const InputScriptEvent& e = events[m_Next];
        const bool due = e.byTime ? e.time <= clockSeconds : e.frame <= frame;
        if (!due)
            break;
        // Advanced before delivery, so a handler that calls back into DeliverDue does not receive
        // this event again.
        ++m_Next;
        // A timed event keeps its scripted time even when delivered late: t1.5 reached at clock
        // 1.52 is stamped 1.5.
        const double timestamp = e.byTime ? e.time : clockSeconds;
        switch (InputEventKindRow(e.kind).values)
        {
        case kInputValuesTouch:
        case kInputValuesFinger:
            DeliverTouch(e, timestamp);
            break;
        case kInputValuesNumbers:
            DeliverSensor(e, timestamp);
            break;
        case kInputValuesMarker:
            SetRecordedMarkerStatus(e.args[0], atoi(e.args[1].c_str()));
            break;
        case kInputValuesPose:
        {
            float pose[7];
            for (int i = 0; i < 7; ++i)
                pose[i] = float(strtod(e.args[i].c_str(), nullptr));
            SetRecordedArCameraPose(pose);
            break;
        }
        case kInputValuesNone:
        case kInputValuesText:
        case kInputValuesIndex:
        case kInputValuesKeyboard:
            // Without a handler these events are used up and dropped.
            if (other)
                other(e);
            break;
        }
    }
}

// Keeps one live touch per finger number, updates it from the event, then reports it along with
// all live touches.
void InputScriptPlayer::DeliverTouch(const InputScriptEvent& e, double timestamp)
{
    const int finger = atoi(e.args[0].c_str());
    auto live = m_LiveByFinger.find(finger);
    if (e.kind == kInputLost)
    {
        // The finger is forgotten without a report to UpdateTouchSlots; an unknown finger is
        // ignored.
        if (live != m_LiveByFinger.end())
            m_LiveByFinger.erase(live);
        return;
    }

    int phase = 0;
    ParsePhase(e.args[1], phase);
    const float x = float(strtod(e.args[2].c_str(), nullptr));
    const float y = float(strtod(e.args[3].c_str(), nullptr));

    PlatformTouch* touch;
    // A finger not yet live starts a touch whatever its phase, and a second "began" replaces the
    // finger's current one.
    if (live == m_LiveByFinger.end() || phase == kTouchBegan)
    {
        // A new touch object, as the platform makes one for each new finger.
        m_Touches.push_back(PlatformTouch());
        // The map keeps this pointer, so m_Touches must not move its elements when it grows.
        touch = &m_Touches.back();
        // Both locations start equal, so the first report shows no movement.
        touch->location[0] = touch->previousLocation[0] = x;
        touch->location[1] = touch->previousLocation[1] = y;
        touch->tapCount = 1;
        touch->view = &m_View;
        m_LiveByFinger[finger] = touch;
    }
    else
    {
        touch = live->second;
        // The old location has to be saved before it is overwritten: going from 10 to 15 leaves
        // previous 10, current 15.
        touch->previousLocation[0] = touch->location[0];
        touch->previousLocation[1] = touch->location[1];
        touch->location[0] = x;
        touch->location[1] = y;
    }
    touch->phase = phase;
    touch->timestamp = timestamp;
    // Without a fifth value the touch keeps its count, which is 1 for a new touch.
    if (e.args.size() == 5)
        touch->tapCount = atoi(e.args[4].c_str());

    // The list includes the changed touch, even one that is ending, because the finger is removed
    // only after the report.
    std::vector<const PlatformTouch*> all;
    for (const auto& entry : m_LiveByFinger)
        all.push_back(entry.second);
    const PlatformTouch* changed[1] = {touch};
    UpdateTouchSlots(changed, 1, all.data(), all.size());

    // Erased by key because live may still be end() for a touch made in this call.
    if (phase == kTouchEnded || phase == kTouchCancelled)
        m_LiveByFinger.erase(finger);
}

// Each event changes one part of m_Readings and the whole set is then sent, so the other parts
// keep their last scripted values.
void InputScriptPlayer::DeliverSensor(const InputScriptEvent& e, double timestamp)
{
    double v[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < e.args.size() && i < 4; ++i)
        v[i] = strtod(e.args[i].c_str(), nullptr);
    // Accelerometer samples bypass m_Readings and carry the timestamp; the other kinds do not use
    // it.
    if (e.kind == kInputAccel)
    {
        OnAccelerometerSample(v, timestamp);
        return;
    }
    MotionReadings& r = m_Readings;
    float* target = nullptr;
    if (e.kind == kInputGyro)
    {
        r.gyroAvailable = r.hasGyroData = true;
        target = r.gyroRotationRate;
    }
    else
    {
        r.deviceMotionAvailable = r.hasDeviceMotion = true;
        if (e.kind == kInputRotation)
            target = r.rotationRate;
        else if (e.kind == kInputGravity)
            target = r.gravity;
        else if (e.kind == kInputUserAccel)
            target = r.userAcceleration;
        else
        {
            // Attitude is the one kind left here. It has four values, so it is copied directly and
            // target stays null to skip the three-value copy below.
            r.hasAttitude = true;
            for (int i = 0; i < 4; ++i)
                r.attitude[i] = float(v[i]);
        }
    }
    if (target != nullptr)
        for (int i = 0; i < 3; ++i)
            target[i] = float(v[i]);
    SetMotionReadings(r);
}
