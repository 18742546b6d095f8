/*
 * Keeps typed key-value pairs in memory and saves them as a text file of one header line and one
 * escaped line per entry. The first access loads the file under the store's lock; setters and
 * removals then mark the map dirty, and Synchronize writes it out only when it is dirty. A save
 * goes to a temporary file that replaces the old one by rename, so a failed write leaves the
 * previous file in place. One shared store is made on first demand, from the folder and
 * application identifier in force at that moment.
 */
#include "Platform/PreferencesStore.h"
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>
#include "Platform/Folders.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Load compares the first line with this as a whole, so changing it makes existing files count as
// unreadable and be set aside.
const char kHeader[] = "RarodPreferences 1";

// Called by Synchronize with the temporary file half written and m_Lock held, so a hook that uses
// the same store would deadlock.
PreferencesWriteHook g_WriteHook = nullptr;

// Raw tabs and line ends separate fields and records, so they must not occur inside a key or text.
// The backslash is escaped too, or a literal backslash followed by 't' would come back as a tab.
std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses Escape. A backslash at the end or before an unknown letter fails the whole text, and
// out then holds only the part decoded so far.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// A line is a type letter, a tab, the escaped key, a tab and the value. For an 'i' line with key
// "level" and value 7 the tabs sit at 1 and 7, giving the integer 7. The first tab must be at 1,
// which also guarantees that line[0] exists.
bool ParseLine(const std::string& line, std::string& key, PreferencesStore::Value& value)
{
    const size_t tab1 = line.find('\t');
    if (tab1 != 1)
        return false;
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos)
        return false;
    if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), key))
        return false;
    const std::string field = line.substr(tab2 + 1);
    char* end = nullptr;
    errno = 0;
    switch (line[0])
    {
    case 'i':
        value.type = PreferencesStore::kInteger;
        value.integer = strtoll(field.c_str(), &end, 10);
        // errno was cleared above, so a number outside 64 bits is refused instead of being taken
        // as the clamped limit.
        return !field.empty() && *end == 0 && errno == 0;
    case 'f':
    case 'd':
        value.type = line[0] == 'f' ? PreferencesStore::kFloat : PreferencesStore::kDouble;
        value.real = strtod(field.c_str(), &end);
        return !field.empty() && *end == 0;
    case 's':
        value.type = PreferencesStore::kString;
        return Unescape(field, value.text);
    default:
        return false;
    }
}

// write may take fewer bytes than asked, so the loop advances by what was taken; an interruption
// by a signal is retried.
bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

std::string& ApplicationIdentifier()
{
    static std::string identifier = "com.rarod.player";
    return identifier;
}

std::mutex g_StandardLock;
// Not destroyed at exit: shutdown steps that run from exit handlers may
// still read or flush the preferences.
PreferencesStore*& StandardSlot()
{
    static PreferencesStore* store = nullptr;
    return store;
}
// When ParentPath gives nothing, a path starting with '/' falls back to "/" and any other to ".",
// so the result is never empty.
std::string FolderOf(const std::string& path)
{
    const EngineString parent = ParentPath(path);
    if (parent.empty())
        return path.rfind('/', 0) == 0 ? "/" : ".";
    return parent.c_str();
}

// A save killed mid-write leaves "<file>.tmp.<pid>" behind, a full copy each
// time; those of processes that no longer run go when the store opens.
void RemoveStaleTemporaryFiles(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = std::string(PathLeafName(path).c_str()) + ".tmp.";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        const long pid = strtol(name.c_str() + prefix.size(), &end, 10);
        // The rest of the name must be one whole positive number: "12" passes, "12a" does not.
        // Zero or a negative number would make kill address a group of processes.
        if (end == name.c_str() + prefix.size() || *end != 0 || pid <= 0)
            continue;
        // Signal 0 only tests for the process. Just ESRCH proves it gone; a refusal for lack of
        // permission means it still runs.
        if (pid == long(getpid()) || kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // a save under way
        unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
}
} // namespace

PreferencesStore::PreferencesStore(std::string filePath) : m_Path(std::move(filePath)), m_Loaded(false), m_Dirty(false)
{
}

// The caller holds m_Lock. The flag is set before the attempt, so a load that fails is not
// repeated and the store goes on empty.
void PreferencesStore::LoadIfNeeded()
{
    if (!m_Loaded)
    {
        m_Loaded = true;
        Load();
    }
}

void PreferencesStore::Load()
{
    RemoveStaleTemporaryFiles(m_Path);
    struct stat info;
    if (stat(m_Path.c_str(), &info) != 0)
        return; // nothing stored yet
    // Checked before opening, since opening a named pipe for reading would block until a writer
    // appears.
    if (!S_ISREG(info.st_mode))
    {
        ErrorStringMsg("Preferences file '%s' is not a regular file; starting empty", m_Path.c_str());
        return;
    }
    FILE* file = fopen(m_Path.c_str(), "rb");
    if (file == nullptr)
        return; // nothing stored yet
    std::string content;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        content.append(buffer, n);
    fclose(file);

    size_t lineEnd = content.find('\n');
    // Without a line end lineEnd is npos and the whole content is compared, so an empty file fails
    // here too.
    if (content.compare(0, lineEnd, kHeader) != 0)
    {
        // Moved aside because the next save would otherwise replace it under the same name.
        const std::string keep = m_Path + ".unreadable";
        rename(m_Path.c_str(), keep.c_str());
        ErrorStringMsg("Preferences file '%s' is not in the preferences format; kept as '%s', starting empty",
                       m_Path.c_str(), keep.c_str());
        return;
    }
    int lineNumber = 1;
    while (lineEnd != std::string::npos && lineEnd + 1 < content.size())
    {
        const size_t start = lineEnd + 1;
        lineEnd = content.find('\n', start);
        const std::string line =
            content.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        ++lineNumber;
        std::string key;
        Value value;
        // A repeated key takes its last readable line. A skipped line is absent from the map, so
        // the next save drops it.
        if (ParseLine(line, key, value))
            m_Values[key] = value;
        else
            ErrorStringMsg("Preferences file '%s': line %d is not readable and was skipped", m_Path.c_str(),
                           lineNumber);
    }
}

bool PreferencesStore::HasKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    LoadIfNeeded();
    return m_Values.count(key) != 0;
}

// Copies the value out under the lock; out is left untouched when the key is missing.
bool PreferencesStore::Get(const std::string& key, Value& out)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    LoadIfNeeded();
    auto it = m_Values.find(key);
    if (it == m_Values.end())
        return false;
    out = it->second;
    return true;
}

// The setters end here. The whole Value is replaced, so nothing of an old type lingers, and the
// store becomes dirty even when the new value equals the old.
void PreferencesStore::Store(const std::string& key, const Value& value)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    LoadIfNeeded();
    m_Values[key] = value;
    m_Dirty = true;
}

void PreferencesStore::SetInteger(const std::string& key, int64_t value)
{
    Value v;
    v.type = kInteger;
    v.integer = value;
    Store(key, v);
}

// The float is kept widened to double; kFloat is what makes Serialize print it with a float's
// digits.
void PreferencesStore::SetFloat(const std::string& key, float value)
{
    Value v;
    v.type = kFloat;
    v.real = value;
    Store(key, v);
}

void PreferencesStore::SetDouble(const std::string& key, double value)
{
    Value v;
    v.type = kDouble;
    v.real = value;
    Store(key, v);
}

void PreferencesStore::SetString(const std::string& key, const std::string& value)
{
    Value v;
    v.type = kString;
    v.text = value;
    Store(key, v);
}

void PreferencesStore::Remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    LoadIfNeeded();
    // Removing a missing key leaves the dirty flag alone, so it causes no write.
    if (m_Values.erase(key) != 0)
        m_Dirty = true;
}

std::vector<std::string> PreferencesStore::Keys()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    LoadIfNeeded();
    std::vector<std::string> keys;
    for (const auto& entry : m_Values)
        keys.push_back(entry.first);
    return keys;
}

// Takes no lock itself: Synchronize calls it with m_Lock held, and that mutex is not recursive.
std::string PreferencesStore::Serialize() const
{
    std::string out = kHeader;
    out += '\n';
    char number[64];
    for (const auto& entry : m_Values)
    {
        const Value& v = entry.second;
        switch (v.type)
        {
        case kInteger:
            out += "i\t";
            snprintf(number, sizeof(number), "%" PRId64, v.integer);
            break;
        case kFloat:
            out += "f\t";
            // Nine significant digits bring any finite float back exactly; a double needs the
            // seventeen used below.
            snprintf(number, sizeof(number), "%.9g", v.real);
            break;
        case kDouble:
            out += "d\t";
            snprintf(number, sizeof(number), "%.17g", v.real);
            break;
        case kString:
            out += "s\t";
            break;
        }
        out += Escape(entry.first);
        out += '\t';
        out += v.type == kString ? Escape(v.text) : std::string(number);
        out += '\n';
    }
    return out;
}

// Holds m_Lock through the disk work, so other calls on this store wait for it. On each failure
// m_Dirty stays set, and a later call tries again.
bool PreferencesStore::Synchronize()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    LoadIfNeeded();
    if (!m_Dirty)
        return true;
    if (m_Path.empty())
    {
        ErrorString("Preferences could not be saved: the platform gives no preferences folder");
        return false;
    }

    const std::string folder = FolderOf(m_Path);
    if (!IsDirectoryAtPath(folder) && !MakeDirectoryTree(folder))
    {
        ErrorStringMsg("Preferences could not be saved: the folder '%s' could not be made (%s)", folder.c_str(),
                       strerror(errno));
        return false;
    }
    const std::string content = Serialize();
    // The process id keeps two processes from writing the same temporary file, and
    // RemoveStaleTemporaryFiles reads it back from the name.
    const std::string temporary = m_Path + ".tmp." + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        ErrorStringMsg("Preferences could not be saved to '%s': %s", m_Path.c_str(), strerror(errno));
        return false;
    }
    // Each step keeps its own error: errno is left alone by calls that succeed.
    int failure = 0;
    // Keeps the errno of the first failure, since the cleanup calls after it may change errno; EIO
    // stands in when errno is 0.
    const auto step = [&failure](bool ok) {
        if (!ok && failure == 0)
            failure = errno != 0 ? errno : EIO;
        return ok;
    };
    const size_t half = content.size() / 2;
    bool ok = step(WriteAll(fd, content.data(), half));
    if (ok && g_WriteHook)
        g_WriteHook(temporary.c_str());
    ok = ok && step(WriteAll(fd, content.data() + half, content.size() - half));
    // The data must reach the disk before the rename, or a crash could leave the real name on
    // incomplete content.
    ok = ok && step(fsync(fd) == 0);
    // step comes before ok here, so the descriptor is closed even after a failed write.
    ok = step(close(fd) == 0) && ok;
    ok = ok && step(rename(temporary.c_str(), m_Path.c_str()) == 0);
    if (!ok)
    {
        unlink(temporary.c_str());
        ErrorStringMsg("Preferences could not be saved to '%s': %s", m_Path.c_str(), strerror(failure));
        return false;
    }
    // Make the rename itself durable.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        fsync(dir);
        close(dir);
    }
    m_Dirty = false;
    return true;
}

std::string PreferencesFolderPath()
{
    const std::string library = LibraryDirectoryPath();
    if (library.empty())
        return std::string();
    return library + (library.back() == '/' ? "" : "/") + "Preferences";
}

// A library folder "/a/Library" gives "/a/Library/Preferences/com.rarod.player.prefs" with the
// default identifier. An empty result lets the store work in memory, but Synchronize fails once
// something has changed.
std::string PreferencesFilePath()
{
    if (PreferencesFolderPath().empty())
        return std::string();
    return PreferencesFolderPath() + "/" + ApplicationIdentifier() + ".prefs";
}

// Takes effect when the standard store is next made; one that already exists keeps its path.
void SetPreferencesApplicationIdentifier(const std::string& identifier)
{
    ApplicationIdentifier() = identifier;
}

const std::string& GetPreferencesApplicationIdentifier()
{
    return ApplicationIdentifier();
}

// g_StandardLock covers only making and deleting the store; its contents are guarded by the
// store's own m_Lock.
PreferencesStore& StandardPreferences()
{
    std::lock_guard<std::mutex> lock(g_StandardLock);
    PreferencesStore*& slot = StandardSlot();
    if (slot == nullptr)
        slot = new PreferencesStore(PreferencesFilePath());
    return *slot;
}

// Synchronize is not called first, so flush beforehand to keep changes. References obtained from
// StandardPreferences() are invalid afterwards; the next call there makes a new store that reads
// the file again.
void ResetStandardPreferences()
{
    std::lock_guard<std::mutex> lock(g_StandardLock);
    delete StandardSlot();
    StandardSlot() = nullptr;
}

void SetPreferencesWriteHook(PreferencesWriteHook hook)
{
    g_WriteHook = hook;
}
