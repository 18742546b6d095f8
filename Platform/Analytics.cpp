/*
 * Turns session starts and events into JSON lines, counts them and appends them to a log file if a
 * path is set. Callers build a whole line, and one helper does the counting and writing, so both
 * kinds of record share the same failure rules. The path, the started flag and the count are plain
 * globals without a lock.
 */
#include "Platform/Analytics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::string g_LogPath;
bool g_Started = false;
int g_Events = 0;

double WallSeconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool Append(const std::string& line)
{
    // Counted before the write, so an event whose line cannot be written still counts.
    ++g_Events;
    // Without a path the line itself is dropped, and that is a success.
    if (g_LogPath.empty())
        return true;
    FILE* file = std::fopen(g_LogPath.c_str(), "ab");
    if (!file)
    {
        ErrorStringMsg("Analytics log '%s' could not be opened (%s)", g_LogPath.c_str(), std::strerror(errno));
        return false;
    }
    // fclose runs first so that the file is closed even after a short write. It also flushes the
    // buffer, so a full disk may show only there.
    const bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    return std::fclose(file) == 0 && ok;
}
} // namespace

void AnalyticsSetLogPath(const std::string& path)
{
    g_LogPath = path;
}

const std::string& AnalyticsLogPath()
{
    return g_LogPath;
}

std::string AnalyticsJsonString(const std::string& text)
{
    std::string out = "\"";
    // As unsigned char, UTF-8 bytes from 0x80 up stay above 0x20 and pass through unchanged; as
    // negative values they would be escaped.
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
            {
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
                out += buffer;
            }
            else
                out += char(c);
        }
    }
    return out + "\"";
}

bool AnalyticsStartSession(const std::string& applicationKey)
{
    if (g_Started)
        return true;
    // Set before the write, so a start whose line failed is not repeated: the next call returns
    // true and writes nothing.
    g_Started = true;
    return Append(FormatToString("{\"event\":\"startSession\",\"applicationKey\":%s,\"time\":%.3f}\n",
                                 AnalyticsJsonString(applicationKey).c_str(), WallSeconds()));
}

bool AnalyticsLogEvent(const std::string& name)
{
    return Append(FormatToString("{\"event\":\"logEvent\",\"name\":%s,\"time\":%.3f}\n",
                                 AnalyticsJsonString(name).c_str(), WallSeconds()));
}

bool AnalyticsLogEvent(const std::string& name, const AnalyticsParameters& parameters)
{
    std::string dictionary = "{";
    for (const auto& entry : parameters)
    {
        // Longer than the opening brace means an entry came before.
        if (dictionary.size() > 1)
            dictionary += ",";
        dictionary += AnalyticsJsonString(entry.first) + ":" + AnalyticsJsonString(entry.second);
    }
    dictionary += "}";
    return Append(FormatToString("{\"event\":\"logEvent\",\"name\":%s,\"parameters\":%s,\"time\":%.3f}\n",
                                 AnalyticsJsonString(name).c_str(), dictionary.c_str(), WallSeconds()));
}

bool AnalyticsSessionStarted()
{
    return g_Started;
}

int AnalyticsEventCount()
{
    return g_Events;
}

void AnalyticsReset()
{
    g_Started = false;
    g_Events = 0;
    // The path goes too, so it must be set again before anything more reaches a file.
    g_LogPath.clear();
}
