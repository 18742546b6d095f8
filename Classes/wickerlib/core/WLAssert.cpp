/*
 * Records failed checks as a running count plus the latest message, and replaces the blocking
 * alert with a fixed line of output.
 */
#include "Classes/wickerlib/core/WLAssert.h"
#include <cstdio>
#include <string>

namespace
{
size_t g_Count = 0;
std::string g_Last;
} // namespace

void ReportAssertion(const char* message, const char*, int, const char*)
{
    ++g_Count;
    g_Last = message != nullptr ? message : "";
}

size_t ReportedAssertionCount()
{
    return g_Count;
}

const char* LastReportedAssertion()
{
    // Points into g_Last, so the next report may invalidate it.
    return g_Last.c_str();
}

void showBlockingAlert(const char*, const char*, int)
{
    std::fputs("showBlockingAlert(NSString* title, NSString* message, int type) is currently disabled", stdout);
    // Without a line break the text could otherwise sit in the buffer.
    std::fflush(stdout);
}
