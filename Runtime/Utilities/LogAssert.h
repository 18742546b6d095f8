#pragma once
// The engine's one reporting path: errors, assertions, warnings and log lines.
// Reports are printed in the engine's console format and handed to the
// script-visible log callback.
#include <cstdarg>
#include <string>

// Mode bits of a report. The log type and the console category follow from them.
enum LogMode : unsigned int
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeImportError = 0x40,
    kLogModeImportWarning = 0x80,
    kLogModeScriptError = 0x100,
    kLogModeWarning = 0x200,
    kLogModeScriptLog = 0x400,
    kLogModeCompileError = 0x800,
    kLogModeCompileWarning = 0x1000,
    kLogModeStickyError = 0x2000,
    kLogModeMayIgnoreLine = 0x4000,
    kLogModeReportBug = 0x8000,
    kLogModeException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeGraphCompileError = 0x100000,
};

// Log types given to the log callback.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4
};

void EmitLogMessage(const char* message, int errorNum, const char* file, int line, unsigned int mode,
                    int instanceID = 0, int identifier = 0);
void EmitLogMessageToOutputs(const char* message, const char* stackTrace, const char* consoleStackTrace, int errorNum,
                             const char* file, int line, unsigned int mode, int instanceID, int identifier);

// Pre-process hook: may fill the two trace strings and replace the file and line.
typedef void (*LogPreprocessHook)(std::string& message, std::string& stackTrace, std::string& consoleStackTrace,
                                  int errorNum, std::string& file, int* line, unsigned int mode, int instanceID);
typedef void (*LogMessageCallback)(const std::string& message, const std::string& stackTrace, int logType);
typedef void (*ConsoleOutputHook)(int category, const char* format, va_list args);
typedef void (*LogListener)(int logType, const char* format, va_list args);

void SetLogPreprocessHook(LogPreprocessHook hook);
void SetLogMessageCallback(LogMessageCallback callback, bool mayRunOnAnyThread);
void SetConsoleOutputHook(ConsoleOutputHook hook);
void AddLogListener(LogListener listener);
void FreeLogCallbackList();

int LogTypeForMode(unsigned int mode);
int ConsoleCategoryForMode(unsigned int mode);

void ConsoleVPrintf(int category, const char* format, va_list args);
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintLongText(const char* text, int maxLineLength = -1);

// What this thread reports while a hold is open (console lines and reports,
// with everything a report goes to) is kept in order rather than sent: for
// work done ahead of its turn, whose lines belong where the work would have
// been. Replay sends them as they would have gone; Drop, or the hold's end,
// forgets them. One hold a thread at a time.
struct HeldLogEntry;
class HeldLog
{
public:
    HeldLog() = default;
    ~HeldLog();
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    // Starts keeping this thread's reports here; Close stops.
    void Open();
    void Close();
    // Sends what was kept, in order, and forgets it.
    void Replay();
    void Drop();
    bool Empty() const;

private:
    friend void ConsoleVPrintf(int, const char*, va_list);
    friend void EmitLogMessageToOutputs(const char*, const char*, const char*, int, const char*, int, unsigned int,
                                        int, int);
    void Append(HeldLogEntry* entry);
    HeldLogEntry* m_First = nullptr;
    HeldLogEntry* m_Last = nullptr;
};

std::string FormatStringV(const char* format, va_list args);
std::string FormatToString(const char* format, ...) __attribute__((format(printf, 1, 2)));

void MakeRandomGuid(unsigned char out[16]);
std::string GuidToString(const unsigned char guid[16]);

// Reporting helpers for engine call sites: empty file name, the site's line.
#define RAROD_REPORT(msg, mode, instanceID) EmitLogMessage((msg), 0, "", __LINE__, (mode), (instanceID), 0)
// A function, not an inline test, so that passing `this` draws no null-compare warning.
template <class T> inline int ReportedInstanceID(const T* obj) { return obj ? obj->GetInstanceID() : 0; }
#define ErrorString(msg) RAROD_REPORT(msg, kLogModeError, 0)
#define ErrorStringObject(msg, obj) RAROD_REPORT(msg, kLogModeError, ReportedInstanceID(obj))
#define WarningString(msg) RAROD_REPORT(msg, kLogModeWarning, 0)
#define WarningStringObject(msg, obj) RAROD_REPORT(msg, kLogModeWarning, ReportedInstanceID(obj))
#define LogString(msg) RAROD_REPORT(msg, kLogModeLog, 0)
#define AssertString(msg) RAROD_REPORT(msg, kLogModeAssert, 0)
#define ErrorStringMsg(...) ErrorString(FormatToString(__VA_ARGS__).c_str())
#define WarningStringMsg(...) WarningString(FormatToString(__VA_ARGS__).c_str())
