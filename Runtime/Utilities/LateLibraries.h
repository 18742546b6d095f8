#pragma once
// Shared libraries opened when first needed instead of with the process.
// Linked in, a library and everything it needs are mapped, relocated and
// started before main, and stay in the global scope that every later lookup
// walks (the GL driver's own, when the context is made). Opened here they are
// local to the handle: the caller takes their entries by name into a struct
// of pointers and calls through it.
//
// The entries come from one list, X(name) per entry:
//   #define MY_CALLS(X) X(foo_open) X(foo_close)
//   struct MyCalls { MY_CALLS(RAROD_LIBRARY_ENTRY) };
//   ... MY_CALLS(RAROD_TAKE_LIBRARY_ENTRY) ... (with `loader` and `calls` in scope)
// An entry whose header renames it by a macro is taken by the name it calls.
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

#define RAROD_LIBRARY_ENTRY(name) decltype(&::name) name = nullptr;
#define RAROD_TAKE_LIBRARY_ENTRY(name) loader.Take(calls.name, RAROD_LIBRARY_ENTRY_NAME(name));
#define RAROD_LIBRARY_ENTRY_NAME(name) RAROD_LIBRARY_ENTRY_NAME_TEXT(name)
#define RAROD_LIBRARY_ENTRY_NAME_TEXT(name) #name

// Opens libraries (RTLD_NOW | RTLD_LOCAL) and takes entries from them; the
// first failure is kept as the reason, and nothing is tried after it.
class LateLibraryLoader
{
public:
    // `owner` begins every reason: "FFmpeg's library libavutil.so.57 did not load: ...".
    explicit LateLibraryLoader(const char* owner) : m_Owner(owner) {}

    bool Open(const char* library)
    {
        if (!m_Failure.empty())
            return false;
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* why = dlerror();
            m_Failure = std::string(m_Owner) + " library " + library + " did not load: " + (why ? why : "unknown reason");
            return false;
        }
        m_Handles.push_back(handle);
        m_Last = library;
        return true;
    }

    // The entry from the first open library that has it.
    template <class Entry>
    void Take(Entry& entry, const char* name)
    {
        if (!m_Failure.empty())
            return;
        for (void* handle : m_Handles)
            if (void* found = dlsym(handle, name))
            {
                entry = reinterpret_cast<Entry>(found);
                return;
            }
        m_Failure = m_Handles.size() == 1 ? std::string(m_Owner) + " library " + m_Last + " has no " + name
                                          : std::string(m_Owner) + " libraries have no " + name;
    }

    // Empty while every library opened and every entry was found. The
    // libraries stay loaded after a failure: nothing was called in them.
    const std::string& Failure() const { return m_Failure; }

private:
    const char* m_Owner;
    const char* m_Last = "";
    std::vector<void*> m_Handles;
    std::string m_Failure;
};

// Entries taken once, by the first caller that needs them (from any thread).
template <class Calls>
class LateLibraries
{
public:
    // Opens the libraries and takes every entry through the loader; it may call
    // the entries (the libraries' own settings) when the loader has no failure.
    using Opener = void (*)(LateLibraryLoader& loader, Calls& calls);

    constexpr LateLibraries(const char* owner, Opener open) : m_Owner(owner), m_Open(open) {}

    // True once the entries can be called; the reason is Failure() otherwise.
    bool Ready()
    {
        std::call_once(m_Once, [this] {
            LateLibraryLoader loader(m_Owner);
            Calls calls;
            m_Open(loader, calls);
            if (loader.Failure().empty())
                m_Calls = calls;
            else
                m_Failure = loader.Failure();
        });
        return m_Failure.empty();
    }
    // After Ready: the reason the entries cannot be called, set once.
    const std::string& Failure() const { return m_Failure; }
    // After Ready answered true.
    const Calls& Entries() const { return m_Calls; }

private:
    const char* m_Owner;
    Opener m_Open;
    std::once_flag m_Once;
    Calls m_Calls;
    std::string m_Failure;
};
