#pragma once
// Puts itself in front of every entry of the GL call layer for its lifetime:
// each call is recorded by name with its first argument (when that is a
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
    GLES_RECORD_ENTRY(GetString)
    GLES_RECORD_ENTRY(GetIntegerv)
    GLES_RECORD_ENTRY(Finish)
    GLES_RECORD_ENTRY(CreateShader)
    GLES_RECORD_ENTRY(DeleteShader)
    GLES_RECORD_ENTRY(ShaderSource)
    GLES_RECORD_ENTRY(CompileShader)
    GLES_RECORD_ENTRY(CreateProgram)
    GLES_RECORD_ENTRY(DeleteProgram)
    GLES_RECORD_ENTRY(LinkProgram)
    GLES_RECORD_ENTRY(UseProgram)
    GLES_RECORD_ENTRY(Uniform1fv)
    GLES_RECORD_ENTRY(Uniform2fv)
    GLES_RECORD_ENTRY(Uniform3fv)
    GLES_RECORD_ENTRY(Uniform4fv)
    GLES_RECORD_ENTRY(UniformMatrix3fv)
    GLES_RECORD_ENTRY(UniformMatrix4fv)
    GLES_RECORD_ENTRY(BindBuffer)
    GLES_RECORD_ENTRY(DrawElements)
    GLES_RECORD_ENTRY(DrawArrays)
    GLES_RECORD_ENTRY(GenFramebuffers)
    GLES_RECORD_ENTRY(GenTextures)
    GLES_RECORD_ENTRY(DeleteTextures)
    GLES_RECORD_ENTRY(BindTexture)
    GLES_RECORD_ENTRY(TexParameteri)
    GLES_RECORD_ENTRY(Enable)
    GLES_RECORD_ENTRY(Disable)
    GLES_RECORD_ENTRY(BlendFuncSeparate)
    GLES_RECORD_ENTRY(BlendEquationSeparate)
    GLES_RECORD_ENTRY(ColorMask)
    GLES_RECORD_ENTRY(DepthFunc)
    GLES_RECORD_ENTRY(DepthMask)
    GLES_RECORD_ENTRY(StencilFunc)
    GLES_RECORD_ENTRY(StencilFuncSeparate)
    GLES_RECORD_ENTRY(StencilOp)
    GLES_RECORD_ENTRY(StencilOpSeparate)
    GLES_RECORD_ENTRY(StencilMask)
    GLES_RECORD_ENTRY(CullFace)
    GLES_RECORD_ENTRY(FrontFace)
    GLES_RECORD_ENTRY(PolygonOffset)
    GLES_RECORD_ENTRY(Clear)
    GLES_RECORD_ENTRY(ClearColor)
    GLES_RECORD_ENTRY(ClearDepthf)
    GLES_RECORD_ENTRY(ClearStencil)
    GLES_RECORD_ENTRY(Viewport)
    GLES_RECORD_ENTRY(Scissor)
    GLES_RECORD_ENTRY(ActiveTexture)
    GLES_RECORD_ENTRY(ReadPixels)
    GLES_RECORD_ENTRY(GenBuffers)
    GLES_RECORD_ENTRY(DeleteBuffers)
    GLES_RECORD_ENTRY(BufferData)
    GLES_RECORD_ENTRY(BindFramebuffer)
    GLES_RECORD_ENTRY(DeleteFramebuffers)
    GLES_RECORD_ENTRY(FramebufferTexture2D)
    GLES_RECORD_ENTRY(FramebufferRenderbuffer)
    GLES_RECORD_ENTRY(GenRenderbuffers)
    GLES_RECORD_ENTRY(TexImage2D)
    GLES_RECORD_ENTRY(TexSubImage2D)
    GLES_RECORD_ENTRY(CompressedTexImage2D)
    GLES_RECORD_ENTRY(CopyTexSubImage2D)
    GLES_RECORD_ENTRY(GenerateMipmap)
    GLES_RECORD_ENTRY(EnableVertexAttribArray)
    GLES_RECORD_ENTRY(MatrixMode)
    GLES_RECORD_ENTRY(LoadMatrixf)
    GLES_RECORD_ENTRY(LoadIdentity)
    GLES_RECORD_ENTRY(Lightfv)
    GLES_RECORD_ENTRY(Lightf)
    GLES_RECORD_ENTRY(Materialfv)
    GLES_RECORD_ENTRY(Materialf)
    GLES_RECORD_ENTRY(LightModelfv)
    GLES_RECORD_ENTRY(LightModelf)
    GLES_RECORD_ENTRY(Fogf)
    GLES_RECORD_ENTRY(Fogfv)
    GLES_RECORD_ENTRY(Fogx)
    GLES_RECORD_ENTRY(Color4f)
    GLES_RECORD_ENTRY(TexEnvi)
    GLES_RECORD_ENTRY(TexEnvf)
    GLES_RECORD_ENTRY(TexEnvfv)
    GLES_RECORD_ENTRY(AlphaFunc)
    GLES_RECORD_ENTRY(BlendFunc)
    GLES_RECORD_ENTRY(Hint)
    GLES_RECORD_ENTRY(ClientActiveTexture)
    GLES_RECORD_ENTRY(EnableClientState)
    GLES_RECORD_ENTRY(DisableClientState)
    GLES_RECORD_ENTRY(VertexPointer)
    GLES_RECORD_ENTRY(ColorPointer)
    GLES_RECORD_ENTRY(NormalPointer)
    GLES_RECORD_ENTRY(TexCoordPointer)
}

#undef GLES_RECORD_ENTRY

inline GlesCallRecorder::~GlesCallRecorder()
{
    Gles() = Previous();
    Active() = nullptr;
}
