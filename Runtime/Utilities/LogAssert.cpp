/*
 * Sends reports and console lines to their outputs. A report passes through an optional hook that
 * may fill in its traces and place, then goes to one callback, to the registered listeners and
 * last to the console; a console line passes a hook of its own and is written to stdout. While a
 * HeldLog is open on a thread, both are stored in its linked list instead, and Replay later sends
 * them through the same functions. Helpers for long text, string formatting and GUIDs complete it.
 */
#include "Runtime/Utilities/LogAssert.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <uuid/uuid.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/KeptPrintfLine.h"

// One entry in either of two shapes: a report uses the fields from text down, a console line uses
// category with kept or text. The HeldLog it is appended to owns it, and Drop or Replay deletes
// it.
struct HeldLogEntry
{
    HeldLogEntry* next = nullptr;
    bool report = false; // a report, else a console line of `category`
    int category = 0;
    // A line's format and arguments; the line as printed where they could
    // not be kept.
    std::unique_ptr<KeptPrintfLine> kept;
    std::string text; // the report's message, or the line as printed
    std::string stackTrace, consoleStackTrace;
    // Keeps a null trace apart from an empty one: on output an empty trace still adds a line
    // break, which selects the multi-line layout, and a null one does not.
    bool hasConsoleStackTrace = false;
    int errorNum = 0;
    std::string file;
    int line = 0;
    unsigned int mode = 0;
    int instanceID = 0;
    int identifier = 0;
};

namespace
{
// Hooks are installed at start-up and read on every report from any thread;
// atomics keep those reads well defined without a lock.
std::atomic<LogPreprocessHook> g_PreprocessHook{nullptr};
std::atomic<LogMessageCallback> g_LogCallback{nullptr};
std::atomic<bool> g_LogCallbackAnyThread{false};
std::atomic<ConsoleOutputHook> g_ConsoleHook{nullptr};

// Set while this thread is emitting a report; a report raised meanwhile
// (from a callback, a hook or the printing itself) is dropped. A
// constant-initialised thread-local is ready before any static initialiser
// can report and stays valid until the thread ends.
thread_local int t_EmittingReport = 0;
// The hold is per thread, so other threads keep printing while this one stores its output.
thread_local HeldLog* t_Hold = nullptr;

typedef std::vector<LogListener, stl_allocator<LogListener, kMemUtilityId>> ListenerList;
// Created on first registration, freed by FreeLogCallbackList.
ListenerList* g_Listeners = nullptr;
std::mutex g_ListenerMutex; // constant-initialised: usable from static initialisers

// Builds a fresh va_list for one listener, since a list that has been read cannot be read again by
// the next.
void CallListener(LogListener listener, int logType, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    listener(logType, format, ap);
    va_end(ap);
}

void NotifyListeners(int logType, const char* message, int errorNum)
{
    std::vector<LogListener, stl_allocator<LogListener, kMemUtilityTempId>> snapshot;
    {
        std::lock_guard<std::mutex> lock(g_ListenerMutex);
        if (g_Listeners == nullptr || g_Listeners->empty())
            return;
        snapshot.assign(g_Listeners->begin(), g_Listeners->end());
    }
    // Called outside the lock, so a listener may register another.
    for (LogListener listener : snapshot)
    {
        // The message travels as an argument of "%s", so a percent sign in it is not taken as a
        // conversion.
        if (errorNum != 0)
            CallListener(listener, logType, "%s (Error: %d)\n\n", message, errorNum);
        else
            CallListener(listener, logType, "%s\n\n", message);
    }
}

// Has the signature of KeptPrintfLine::Target, which lets Replay hand it to CallWith with the
// category as the leading int.
void ConsolePrintfCategory(int category, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    ConsoleVPrintf(category, format, ap);
    va_end(ap);
}
} // namespace

// A mode can carry several flags and the first match decides, so the order of the tests ranks
// them: exception, error, assert, warning, then plain log.
int LogTypeForMode(unsigned int mode)
{
    if (mode & kLogModeException)
        return kLogTypeException;
    if (mode & 0x102951u)
        return kLogTypeError;
    if (mode & kLogModeAssert)
        return kLogTypeAssert;
    if (mode & 0x1280u)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// Uses masks of its own and does not follow from LogTypeForMode: bit 0x1000 is in the warning mask
// there but in neither mask here.
int ConsoleCategoryForMode(unsigned int mode)
{
    if (mode & 0x404u)
        return 3;
    if (mode & 0x280u)
        return 2;
    if (mode & kLogModeAssert)
        return 1;
    return 0;
}

// Runs the hook at the time of the call, even when the report is then held. Replay enters at
// EmitLogMessageToOutputs instead, so the hook does not see a held report twice.
void EmitLogMessage(const char* message, int errorNum, const char* file, int line, unsigned int mode, int instanceID,
                    int identifier)
{
    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";
    std::string stackTrace;
    std::string consoleStackTrace;
    std::string fileString(file);
    int fileLine = line;

    if (LogPreprocessHook hook = g_PreprocessHook.load(std::memory_order_acquire))
    {
        // The hook works on a copy: what it does to the message is discarded.
        std::string messageCopy(message);
        hook(messageCopy, stackTrace, consoleStackTrace, errorNum, fileString, &fileLine, mode, instanceID);
    }

    EmitLogMessageToOutputs(message, stackTrace.c_str(), consoleStackTrace.c_str(), errorNum, fileString.c_str(),
                            fileLine, mode, instanceID, identifier);
}

void EmitLogMessageToOutputs(const char* message, const char* stackTrace, const char* consoleStackTrace, int errorNum,
                             const char* file, int line, unsigned int mode, int instanceID, int identifier)
{
    if (message == nullptr)
        message = "";
    if (stackTrace == nullptr)
        stackTrace = "";
    if (file == nullptr)
        file = "";

    // Copies the strings, because the caller's pointers may not outlive the call, and returns
    // before any output runs.
    if (HeldLog* hold = t_Hold)
    {
        HeldLogEntry* entry = new HeldLogEntry;
        entry->report = true;
        entry->text = message;
        entry->stackTrace = stackTrace;
        entry->hasConsoleStackTrace = consoleStackTrace != nullptr;
        entry->consoleStackTrace = consoleStackTrace != nullptr ? consoleStackTrace : "";
        entry->errorNum = errorNum;
        entry->file = file;
        entry->line = line;
        entry->mode = mode;
        entry->instanceID = instanceID;
        entry->identifier = identifier;
        hold->Append(entry);
        return;
    }

    const int logType = LogTypeForMode(mode);

    // Without this test a callback that logs would call itself without end.
    if (t_EmittingReport == 1)
        return;
    t_EmittingReport = 1;

    LogMessageCallback callback = g_LogCallback.load(std::memory_order_acquire);
    // On another thread the callback is skipped, not queued, unless it was installed for any
    // thread; the listeners and the console still get the report.
    if (callback != nullptr && (g_LogCallbackAnyThread.load(std::memory_order_relaxed) || CurrentThreadIsMainThread()))
        callback(std::string(message), std::string(stackTrace), logType);

    // The trace is added for the console alone; listeners receive the bare message.
    std::string consoleText(message);
    if (consoleStackTrace != nullptr)
    {
        consoleText += '\n';
        consoleText += consoleStackTrace;
    }

    NotifyListeners(logType, message, errorNum);

    const int category = ConsoleCategoryForMode(mode);
    // A line break in the message or trace moves the place to a line of its own: "a" with trace
    // "b" prints "a", then "b ", then "(Filename: f Line: 3)" and a blank line.
    const bool multiLine = consoleText.find('\n') != std::string::npos;
    // A log line (no warning, no error) with no trace and no place of its
    // own reads as what it says: the place line would carry nothing.
    const bool noTrace = consoleStackTrace == nullptr || *consoleStackTrace == '\0';
    const bool noPlace = *file == '\0' || (mode & kLogModeMayIgnoreLine) != 0;
    // Prints message and not consoleText, to which an empty trace has already added a line break.
    if (logType == kLogTypeLog && errorNum == 0 && noTrace && noPlace)
        ConsolePrintfCategory(category, "%s\n", message);
    else if (errorNum != 0)
        ConsolePrintfCategory(category,
                              multiLine ? "%s \n(Error: %li Filename: %s Line: %li)\n\n"
                                        : "%s (Error: %li Filename: %s Line: %li)\n",
                              consoleText.c_str(), long(errorNum), file, long(line));
    else
        ConsolePrintfCategory(category, multiLine ? "%s \n(Filename: %s Line: %li)\n\n" : "%s (Filename: %s Line: %li)\n",
                              consoleText.c_str(), file, long(line));

    // A return added between setting this flag and here would leave the thread's later reports
    // dropped.
    t_EmittingReport = 0;
}

void SetLogPreprocessHook(LogPreprocessHook hook)
{
    g_PreprocessHook.store(hook, std::memory_order_release);
}

void SetLogMessageCallback(LogMessageCallback callback, bool mayRunOnAnyThread)
{
    // Stored before the callback's release store, so a thread that loads the new callback also
    // sees the flag that belongs to it.
    g_LogCallbackAnyThread.store(mayRunOnAnyThread, std::memory_order_relaxed);
    g_LogCallback.store(callback, std::memory_order_release);
}

void SetConsoleOutputHook(ConsoleOutputHook hook)
{
    g_ConsoleHook.store(hook, std::memory_order_release);
}

void AddLogListener(LogListener listener)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_ListenerMutex);
    if (g_Listeners == nullptr)
        g_Listeners = RAROD_NEW(ListenerList, kMemUtility);
    // There is no check for duplicates: a listener added twice is called twice per report.
    if (g_Listeners != nullptr)
        g_Listeners->push_back(listener);
}

void FreeLogCallbackList()
{
    std::lock_guard<std::mutex> lock(g_ListenerMutex);
    RAROD_DELETE(g_Listeners, kMemUtility);
    // Lets a later AddLogListener start a new list. A NotifyListeners already under way works on
    // its own snapshot.
    g_Listeners = nullptr;
}

void ConsoleVPrintf(int category, const char* format, va_list args)
{
    if (HeldLog* hold = t_Hold)
    {
        // Kept first, while errno is still the caller's (for a %m).
        auto line = std::make_unique<KeptPrintfLine>(format, args);
        HeldLogEntry* entry = new HeldLogEntry;
        entry->category = category;
        if (line->Kept())
        {
            entry->kept = std::move(line);
            hold->Append(entry);
            return;
        }
        // The whole line, as the print would have written it.
        va_list sizing;
        va_copy(sizing, args);
        // The first pass only measures, on a copy because it uses up the list. For "abc" it gives
        // 3; the second pass then writes 4 bytes, the last being the zero where the string keeps
        // its own. A failed or empty format leaves the text empty.
        const int length = vsnprintf(nullptr, 0, format, sizing);
        va_end(sizing);
        if (length > 0)
        {
            entry->text.resize(size_t(length));
            vsnprintf(entry->text.data(), size_t(length) + 1, format, args);
        }
        hold->Append(entry);
        return;
    }
    if (ConsoleOutputHook hook = g_ConsoleHook.load(std::memory_order_acquire))
    {
        // The hook sees the line first; it does not replace the print.
        va_list hookArgs;
        // The hook gets its own copy, since the print below still has to read args.
        va_copy(hookArgs, args);
        hook(category, format, hookArgs);
        va_end(hookArgs);
    }
    vfprintf(stdout, format, args);
    // Flushed at once, so the line does not sit in the buffer if the process dies.
    fflush(stdout);
}

void ConsolePrintf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    ConsoleVPrintf(5, format, ap);
    va_end(ap);
}

// Prints the text in pieces, split at line breaks and at the maximum length in bytes; blank lines
// vanish. With a maximum of 3, "ab\n\ncdefg" prints "ab", "cde" and "fg".
void ConsolePrintLongText(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // Zero or a negative length would never advance: those take the default too.
    const size_t maxLength = maxLineLength <= 0 ? 1023 : size_t(maxLineLength);

    char stackPiece[1024];
    char* piece = stackPiece;
    // The default of 1023 and its zero just fill the stack buffer; a longer maximum needs the
    // heap.
    if (maxLength + 1 > sizeof(stackPiece))
    {
        piece = static_cast<char*>(RAROD_MALLOC(kMemUtilityTemp, maxLength + 1));
        if (piece == nullptr)
            return;
    }

    auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    const char* p = text;
    while (isBreak(*p))
        ++p;
    while (*p != '\0')
    {
        // At least one character is taken per round, as p is at neither a break nor the end and
        // maxLength is at least 1, so the loop ends.
        size_t length = 0;
        while (p[length] != '\0' && !isBreak(p[length]) && length < maxLength)
            ++length;
        memcpy(piece, p, length);
        piece[length] = '\0';
        ConsolePrintf("%s\n", piece);
        p += length;
        while (isBreak(*p))
            ++p;
    }

    if (piece != stackPiece)
        RAROD_FREE(kMemUtilityTemp, piece);
}

// Results are cut at 10239 characters, and a formatting error gives an empty string. The list is
// used up by the call.
std::string FormatStringV(const char* format, va_list args)
{
    char buffer[10240];
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        buffer[0] = '\0';
    buffer[sizeof(buffer) - 1] = '\0';
    return std::string(buffer);
}

std::string FormatToString(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string result = FormatStringV(format, ap);
    va_end(ap);
    return result;
}

void MakeRandomGuid(unsigned char out[16])
{
    uuid_t id;
    uuid_generate_random(id);
    memcpy(out, id, 16);
}

std::string GuidToString(const unsigned char guid[16])
{
    static const char kDigits[] = "0123456789abcdef";
    std::string result(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        // The low half of the byte comes first, so 0x1f becomes "f1"; code that reads the text
        // back must use the same order.
        result[i * 2] = kDigits[guid[i] & 0xF];
        result[i * 2 + 1] = kDigits[guid[i] >> 4];
    }
    return result;
}

HeldLog::~HeldLog()
{
    // Closed first, so the thread does not keep a pointer to a dead object. Entries not replayed
    // by now are discarded.
    Close();
    Drop();
}

void HeldLog::Open()
{
    // A thread has one hold at a time: opening a second replaces the first, and closing it does
    // not bring the first back.
    t_Hold = this;
}

void HeldLog::Close()
{
    if (t_Hold == this)
        t_Hold = nullptr;
}

bool HeldLog::Empty() const
{
    return m_First == nullptr;
}

void HeldLog::Drop()
{
    while (HeldLogEntry* entry = m_First)
    {
        m_First = entry->next;
        delete entry;
    }
    // Otherwise the next Append would write through a pointer to a deleted entry.
    m_Last = nullptr;
}

void HeldLog::Replay()
{
    // Must come first, or the calls below would be held again instead of printed. They run on the
    // replaying thread, so that is the thread the callback's main-thread test sees.
    Close();
    HeldLogEntry* entry = m_First;
    // Detached before the loop, so anything appended during the replay starts a new list.
    m_First = m_Last = nullptr;
    while (entry != nullptr)
    {
        if (entry->report)
            EmitLogMessageToOutputs(entry->text.c_str(), entry->stackTrace.c_str(),
                                    entry->hasConsoleStackTrace ? entry->consoleStackTrace.c_str() : nullptr,
                                    entry->errorNum, entry->file.c_str(), entry->line, entry->mode, entry->instanceID,
                                    entry->identifier);
        else if (entry->kept != nullptr)
            entry->kept->CallWith(&ConsolePrintfCategory, entry->category);
        else
            ConsolePrintfCategory(entry->category, "%s", entry->text.c_str());
        HeldLogEntry* done = entry;
        // The link is read before the entry that holds it is deleted.
        entry = entry->next;
        delete done;
    }
}

// Takes ownership of the entry. The tail pointer keeps the order of arrival without walking the
// list.
void HeldLog::Append(HeldLogEntry* entry)
{
    if (m_Last != nullptr)
        m_Last->next = entry;
    else
        m_First = entry;
    m_Last = entry;
}
