#pragma once
// The usage-analytics client as the platform layer gives it here: no
// service is contacted; the session start is appended as one JSON line to a log
// file, and so is each logged event, so that a run can be checked afterwards. The application key is a
// setting of the application (its bundle settings), never part of the
// program. What it does not do: send anything, batch, or retry.
#include <string>
#include <utility>
#include <vector>

// The log file; empty (the default) keeps the events in memory only.
void AnalyticsSetLogPath(const std::string& path);
const std::string& AnalyticsLogPath();

// Starts the session with the application key; a second start is ignored.
// False when the log could not be written.
bool AnalyticsStartSession(const std::string& applicationKey);
bool AnalyticsSessionStarted();

// An event by name, and one with a dictionary of text parameters (written in
// the order given). One JSON line each; false when the log could not be written.
typedef std::vector<std::pair<std::string, std::string>> AnalyticsParameters;
bool AnalyticsLogEvent(const std::string& name);
bool AnalyticsLogEvent(const std::string& name, const AnalyticsParameters& parameters);

// How many events were recorded (the session start included).
int AnalyticsEventCount();
// Forgets the session (tests).
void AnalyticsReset();

// The text as a JSON string literal (quotes, backslashes and control characters escaped).
std::string AnalyticsJsonString(const std::string& text);
