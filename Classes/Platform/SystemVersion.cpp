/*
 * Holds one process-wide version pair and compares it major first, so 7.0 counts as at least 6.1
 * although its minor number is lower.
 */
#include "Classes/Platform/SystemVersion.h"

namespace
{
int g_OSMajor = 7, g_OSMinor = 0;
}

void ShellSetOSVersion(int major, int minor)
{
    g_OSMajor = major;
    g_OSMinor = minor;
}

void ShellOSVersion(int& major, int& minor)
{
    major = g_OSMajor;
    minor = g_OSMinor;
}

bool ShellIsOSVersionAtLeast(int major, int minor)
{
    return g_OSMajor > major || (g_OSMajor == major && g_OSMinor >= minor);
}

std::string ShellOSVersionText()
{
    return std::to_string(g_OSMajor) + "." + std::to_string(g_OSMinor);
}
