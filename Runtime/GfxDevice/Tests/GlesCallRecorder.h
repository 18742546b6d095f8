#pragma once
// Puts itself in front of every entry of the GL call layer (glGetError
// aside) for its lifetime: each call is recorded by name with its first argument (when that is a
// number) and forwarded to the entry that was there before, unless the test
// asked to swallow it.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GlesCalls.h"

class GlesCallRecorder
{
public:
    struct Call
    {
        std::string name;
        long long arg;
    };

    GlesCallRecorder();
    ~GlesCallRecorder();
    GlesCallRecorder(const GlesCallRecorder&) = delete;
    GlesCallRecorder& operator=(const GlesCallRecorder&) = delete;

    int Count(const char* name) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.name == name;
        return n;
    }
    int Count(const char* name, long long arg) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.name == name && c.arg == arg;
        return n;
    }
    int Total() const { return int(calls.size()); }
    void Clear() { calls.clear(); }
    // Recorded but not passed on (a call the context would refuse).
    void Swallow(const char* name, long long arg) { m_Swallowed.push_back({name, arg}); }
    std::string Names() const
    {
        std::string s;
        for (const Call& c : calls)
            s += c.name + " ";
        return s;
    }

    std::vector<Call> calls;

    // What the forwarding entries use.
    static GlesCallRecorder*& Active()
    {
        static GlesCallRecorder* active = nullptr;
        return active;
    }
    static GlesCalls& Previous()
    {
        static GlesCalls previous;
        return previous;
    }
    bool Record(const char* name, long long arg)
    {
        calls.push_back({name, arg});
        for (const Call& s : m_Swallowed)
            if (s.name == name && s.arg == arg)
                return false;
        return true;
    }

private:
    std::vector<Call> m_Swallowed;
};

namespace gles_recorder
{
template <auto Member> inline const char* g_Name = "";

template <class T, class... Rest> long long FirstArgument(T first, Rest...)
{
    if constexpr (std::is_arithmetic_v<T>)
        return (long long)first;
    else
        return 0;
}

template <auto Member, class R, class... A> R Forward(A... args)
{
    long long first = 0;
    if constexpr (sizeof...(A) > 0)
        first = FirstArgument(args...);
    if (!GlesCallRecorder::Active()->Record(g_Name<Member>, first))
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
        else
            return;
    }
    return (GlesCallRecorder::Previous().*Member)(args...);
}

template <auto Member, class R, class... A> auto ForwarderFor(R (*)(A...))
{
    return &Forward<Member, R, A...>;
}
} // namespace gles_recorder

#define GLES_RECORD_ENTRY(entry)                                                                                       \
    if (calls.entry != nullptr)                                                                                        \
    {                                                                                                                  \
        gles_recorder::g_Name<&GlesCalls::entry> = #entry;                                                             \
        calls.entry = gles_recorder::ForwarderFor<&GlesCalls::entry>(calls.entry);                                     \
    }

inline GlesCallRecorder::GlesCallRecorder()
{
    Previous() = Gles();
    Active() = this;
    GlesCalls& calls = Gles();
    // Every entry but glGetError, which a debug build's call check reads
    // after each call.
    const auto getError = calls.GetError;
    GLES_CALL_ENTRIES(GLES_RECORD_ENTRY)
    calls.GetError = getError;
}

#undef GLES_RECORD_ENTRY

inline GlesCallRecorder::~GlesCallRecorder()
{
    Gles() = Previous();
    Active() = nullptr;
}
