/*
 * Converts between file URLs and absolute paths. Decoding strips the scheme and a local host, then
 * undoes the percent escapes; an empty result is its only sign of failure, so callers must test
 * for it. Encoding escapes bytes outside a small plain set.
 */
#include "Classes/Platform/FileURL.h"

#include <cctype>
#include <strings.h>

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string FilePathOfURL(const std::string& url)
{
    if (url.size() < 5 || strncasecmp(url.c_str(), "file:", 5) != 0)
        return "";
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0)
    {
        rest.erase(0, 2);
        // Only this machine: an empty host or "localhost".
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return "";
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0)
            return "";
        // The slash stays as the path's start: "localhost/a" becomes "/a", and "/a" with its empty
        // host is unchanged.
        rest.erase(0, slash);
    }
    if (rest.empty() || rest[0] != '/')
        return "";
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        // Only a bare '?' or '#' ends the path; an escaped "%3F" is decoded below and stays in the
        // name.
        if (rest[i] == '?' || rest[i] == '#')
            break;
        if (rest[i] != '%')
        {
            path += rest[i];
            continue;
        }
        const int high = i + 1 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0)
            return "";
        const char decoded = char(high * 16 + low);
        if (decoded == '\0')
            return ""; // would cut the path short
        path += decoded;
        // With the loop's own step this passes all three characters; "%20" gave 2 * 16 + 0 = 32, a
        // space.
        i += 2;
    }
    return path;
}

std::string FileURLOfPath(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, because a byte such as 0xC3 must index kHex with 12 and 3 to give "%C3".
    for (unsigned char c : path)
    {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            url += char(c);
        else
        {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}
