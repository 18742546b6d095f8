#include "Runtime/Input/InputScript.h"
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool ParseDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = strtod(text.c_str(), &end);
    return *end == 0 && errno == 0;
}

bool ParseInt(const std::string& text, long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = strtol(text.c_str(), &end, 10);
    return *end == 0 && errno == 0;
}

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

bool ParseNumbers(const std::vector<std::string>& args, size_t first, size_t count, double* out)
{
    for (size_t i = 0; i < count; ++i)
        if (first + i >= args.size() || !ParseDouble(args[first + i], out[i]))
            return false;
    return true;
}
} // namespace

InputScript::InputScript()
{
    m_Kinds["touch"] = {4, 5};
    m_Kinds["lost"] = {1, 1};
    m_Kinds["accel"] = {3, 3};
    m_Kinds["gyro"] = {3, 3};
    m_Kinds["rotation"] = {3, 3};
    m_Kinds["gravity"] = {3, 3};
    m_Kinds["useraccel"] = {3, 3};
    m_Kinds["attitude"] = {4, 4};
}

void InputScript::RegisterKind(const std::string& kind, int minArgs, int maxArgs)
{
    m_Kinds[kind] = {minArgs, maxArgs};
}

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
    if (!(words >> out.kind))
    {
        error = "missing event kind";
        return false;
    }
    auto rule = m_Kinds.find(out.kind);
    if (rule == m_Kinds.end())
    {
        error = "unknown event kind '" + out.kind + "'";
        return false;
    }
    std::string arg;
    while (words >> arg)
        out.args.push_back(arg);
    const int n = int(out.args.size());
    if (n < rule->second.minArgs || n > rule->second.maxArgs)
    {
        error = "wrong number of values for '" + out.kind + "'";
        return false;
    }

    // Check the values of the known kinds now, so that a bad line is refused at load.
    double values[5];
    if (out.kind == "touch")
    {
        long finger, taps = 1;
        int phase;
        if (!ParseInt(out.args[0], finger) || finger < 0 || !ParsePhase(out.args[1], phase) ||
            !ParseNumbers(out.args, 2, 2, values) || (n == 5 && (!ParseInt(out.args[4], taps) || taps < 0)))
        {
            error = "bad touch values";
            return false;
        }
    }
    else if (out.kind == "lost")
    {
        long finger;
        if (!ParseInt(out.args[0], finger) || finger < 0)
        {
            error = "bad finger number";
            return false;
        }
    }
    else if ((out.kind == "accel" || out.kind == "gyro" || out.kind == "rotation" || out.kind == "gravity" ||
              out.kind == "useraccel" || out.kind == "attitude"))
    {
        if (!ParseNumbers(out.args, 0, out.args.size(), values))
        {
            error = "bad number";
            return false;
        }
    }
    return true;
}

bool InputScript::Parse(const std::string& text, const std::string& sourceName)
{
    bool ok = true;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line))
    {
        ++lineNumber;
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
            ErrorStringMsg("%s line %d: %s; line skipped", sourceName.c_str(), lineNumber, error.c_str());
        }
    }
    return ok;
}

bool InputScript::LoadFile(const std::string& path)
{
    TempString content;
    if (!ReadWholeFile(content, path))
    {
        ErrorStringMsg("Input script '%s' could not be read", path.c_str());
        return false;
    }
    return Parse(std::string(content.data(), content.size()), path);
}

// ---------------------------------------------------------------------------

InputScriptPlayer::InputScriptPlayer(const InputScript& script, PlatformView view)
    : m_Script(script), m_View(view), m_Next(0), m_Readings(DefaultMotionReadings())
{
}

void InputScriptPlayer::DeliverDue(uint32_t frame, double clockSeconds, const OtherEventHandler& other)
{
    const std::vector<InputScriptEvent>& events = m_Script.GetEvents();
    while (m_Next < events.size())
    {
        const InputScriptEvent& e = events[m_Next];
        const bool due = e.byTime ? e.time <= clockSeconds : e.frame <= frame;
        if (!due)
            break;
        ++m_Next;
        const double timestamp = e.byTime ? e.time : clockSeconds;
        if (e.kind == "touch" || e.kind == "lost")
            DeliverTouch(e, timestamp);
        else if (e.kind == "accel" || e.kind == "gyro" || e.kind == "rotation" || e.kind == "gravity" ||
                 e.kind == "useraccel" || e.kind == "attitude")
            DeliverSensor(e, timestamp);
        else if (other)
            other(e);
    }
}

void InputScriptPlayer::DeliverTouch(const InputScriptEvent& e, double timestamp)
{
    const int finger = atoi(e.args[0].c_str());
    auto live = m_LiveByFinger.find(finger);
    if (e.kind == "lost")
    {
        if (live != m_LiveByFinger.end())
            m_LiveByFinger.erase(live);
        return;
    }

    int phase = 0;
    ParsePhase(e.args[1], phase);
    const float x = float(strtod(e.args[2].c_str(), nullptr));
    const float y = float(strtod(e.args[3].c_str(), nullptr));

    PlatformTouch* touch;
    if (live == m_LiveByFinger.end() || phase == kTouchBegan)
    {
        // A new touch object, as the platform makes one for each new finger.
        m_Touches.push_back(PlatformTouch());
        touch = &m_Touches.back();
        touch->location[0] = touch->previousLocation[0] = x;
        touch->location[1] = touch->previousLocation[1] = y;
        touch->tapCount = 1;
        touch->view = &m_View;
        m_LiveByFinger[finger] = touch;
    }
    else
    {
        touch = live->second;
        touch->previousLocation[0] = touch->location[0];
        touch->previousLocation[1] = touch->location[1];
        touch->location[0] = x;
        touch->location[1] = y;
    }
    touch->phase = phase;
    touch->timestamp = timestamp;
    if (e.args.size() == 5)
        touch->tapCount = atoi(e.args[4].c_str());

    std::vector<const PlatformTouch*> all;
    for (const auto& entry : m_LiveByFinger)
        all.push_back(entry.second);
    const PlatformTouch* changed[1] = {touch};
    UpdateTouchSlots(changed, 1, all.data(), all.size());

    if (phase == kTouchEnded || phase == kTouchCancelled)
        m_LiveByFinger.erase(finger);
}

void InputScriptPlayer::DeliverSensor(const InputScriptEvent& e, double timestamp)
{
    double v[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < e.args.size() && i < 4; ++i)
        v[i] = strtod(e.args[i].c_str(), nullptr);
    if (e.kind == "accel")
    {
        OnAccelerometerSample(v, timestamp);
        return;
    }
    MotionReadings& r = m_Readings;
    float* target = nullptr;
    if (e.kind == "gyro")
    {
        r.gyroAvailable = r.hasGyroData = true;
        target = r.gyroRotationRate;
    }
    else
    {
        r.deviceMotionAvailable = r.hasDeviceMotion = true;
        if (e.kind == "rotation")
            target = r.rotationRate;
        else if (e.kind == "gravity")
            target = r.gravity;
        else if (e.kind == "useraccel")
            target = r.userAcceleration;
        else
        {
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
