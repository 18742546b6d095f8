#pragma once
// The library's internal checks: a failed precondition is reported here and
// has no visible effect (nothing shown, logged or raised); the caller goes
// on as it would for that case. The count lets tests see that a check fired.
#include <cstddef>

void ReportAssertion(const char* message, const char* file, int line, const char* function);
size_t ReportedAssertionCount();
const char* LastReportedAssertion();

// True when the condition holds; else reports it and answers false.
#define WL_CHECK(condition, message)                                                                              \
    ((condition) ? true : (ReportAssertion(message, __FILE__, __LINE__, __func__), false))

// The blocking alert is off in this program: whatever it is given, it writes
// its fixed text to standard output, without a line break, and shows nothing.
void showBlockingAlert(const char* title, const char* message, int type);
