/*
 * Checks float arguments for NaN, infinity and range, and reports each kind of bad value once. The
 * checks build a key from the call's name and the argument, and ReportNumberOnce logs only when
 * that key is new to a set guarded by a mutex. ResetNumberReports empties the set, so that the
 * same kinds are reported again.
 */
#include "Runtime/Utilities/FiniteNumbers.h"
#include <mutex>
#include <set>
#include <string>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::mutex g_ReportedMutex;
std::set<std::string>& Reported()
{
    // The set is never destroyed, so a check that runs while other statics are being torn down can
    // still use it.
    static std::set<std::string>* reported = new std::set<std::string>();
    return *reported;
}

std::string NumberText(float value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return FormatToString("%g", double(value));
}
} // namespace

void ReportNumberOnce(const char* kind, const char* message)
{
    {
        // The lock ends with this block, before the message is logged, so logging does not hold up
        // other threads' checks.
        std::lock_guard<std::mutex> lock(g_ReportedMutex);
        if (!Reported().insert(kind).second)
            return;
    }
    ErrorString(message);
}

void ResetNumberReports()
{
    std::lock_guard<std::mutex> lock(g_ReportedMutex);
    Reported().clear();
}

bool CheckDelay(float delay, const char* call)
{
    if (IsFiniteNumber(delay))
        return true;
    const std::string kind = std::string(call) + " delay";
    ReportNumberOnce(kind.c_str(), FormatToString("%s: the delay %s is not a finite number of seconds; the call is not made",
                                                  call, NumberText(delay).c_str())
                                       .c_str());
    return false;
}

// The finite test comes first because NaN compares false with both bounds and would pass as in
// range. With bounds 0 and 1 and a fallback of 0.5, a value of 3 gives 1, but infinity gives 0.5.
float CheckNumber(float value, const char* call, const char* what, float fallback, float low, float high)
{
    float result = value;
    if (!IsFiniteNumber(value))
        result = fallback;
    else if (value < low)
        result = low;
    else if (value > high)
        result = high;
    else
        return value;
    // The value is not part of the key: a later, different bad value is still replaced, but
    // without a report.
    const std::string kind = std::string(call) + " " + what;
    ReportNumberOnce(kind.c_str(), FormatToString("%s: the %s %s is %s; %s is used", call, what,
                                                  NumberText(value).c_str(),
                                                  IsFiniteNumber(value) ? "out of range" : "not a finite number",
                                                  NumberText(result).c_str())
                                       .c_str());
    return result;
}

bool CheckRotation(float x, float y, float z, float w, const char* call)
{
    if (IsFiniteNumber(x) && IsFiniteNumber(y) && IsFiniteNumber(z) && IsFiniteNumber(w))
        return true;
    const std::string kind = std::string(call) + " rotation";
    ReportNumberOnce(kind.c_str(), FormatToString("%s: the rotation is not finite; it is not used", call).c_str());
    return false;
}
