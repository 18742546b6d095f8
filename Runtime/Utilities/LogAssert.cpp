// Scaffold: prints reports until the full reporting path lands.
#include "Runtime/Utilities/LogAssert.h"
#include <cstdio>

void EmitLogMessage(const char* message, int errorNum, const char* file, int line, unsigned int mode, int instanceID,
                    int identifier)
{
    EmitLogMessageToOutputs(message, "", "", errorNum, file, line, mode, instanceID, identifier);
}
void EmitLogMessageToOutputs(const char* message, const char*, const char*, int, const char* file, int line,
                             unsigned int, int, int)
{
    printf("%s \n(Filename: %s Line: %i)\n\n", message, file, line);
    fflush(stdout);
}
void SetLogPreprocessHook(LogPreprocessHook) {}
void SetLogMessageCallback(LogMessageCallback, bool) {}
void SetConsoleOutputHook(ConsoleOutputHook) {}
void AddLogListener(LogListener) {}
void FreeLogCallbackList() {}
int LogTypeForMode(unsigned int) { return kLogTypeLog; }
int ConsoleCategoryForMode(unsigned int) { return 0; }
void ConsoleVPrintf(int, const char* format, va_list args)
{
    vfprintf(stdout, format, args);
    fflush(stdout);
}
void ConsolePrintf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    ConsoleVPrintf(5, format, ap);
    va_end(ap);
}
void ConsolePrintLongText(const char* text, int) { ConsolePrintf("%s\n", text); }
std::string FormatStringV(const char* format, va_list args)
{
    char buf[10240];
    vsnprintf(buf, sizeof(buf), format, args);
    return buf;
}
std::string FormatToString(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = FormatStringV(format, ap);
    va_end(ap);
    return s;
}
void MakeRandomGuid(unsigned char out[16])
{
    for (int i = 0; i < 16; i++)
        out[i] = 0;
}
std::string GuidToString(const unsigned char*) { return std::string(32, '0'); }
