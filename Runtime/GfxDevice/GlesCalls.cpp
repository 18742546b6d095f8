/*
 * Keeps the table of function pointers through which OpenGL ES is called, so that one build can
 * drive both ES 1.1 and ES 2.0 contexts. The table starts with the linked ES 2.0 functions;
 * LoadGlesCalls then overlays what the entry-point lookup finds for the current context, swaps in
 * the ES 1.1 framebuffer names where needed, and gates extension calls on what the context
 * reports. The level found is stored in the table's api field, which EnsureGlesCallsForApi
 * compares to decide on a reload. The error helpers read through the same table.
 */
#include "Runtime/GfxDevice/GlesCalls.h"
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cstring>

// Only takes the addresses of linked functions, so it can run before a context exists, although
// calling through the pointers still needs one. It covers the core ES 2.0 functions; the
// fixed-function and extension slots and the api field are left to LoadGlesCalls.
GlesCalls DefaultGlesCalls()
{
    GlesCalls calls;
    calls.GetString = &glGetString;
    calls.GetIntegerv = &glGetIntegerv;
    calls.GetError = &glGetError;
    calls.Finish = &glFinish;
    calls.Flush = &glFlush;
    calls.CreateShader = &glCreateShader;
    calls.DeleteShader = &glDeleteShader;
    calls.ShaderSource = &glShaderSource;
    calls.CompileShader = &glCompileShader;
    calls.GetShaderiv = &glGetShaderiv;
    calls.GetShaderInfoLog = &glGetShaderInfoLog;
    calls.GetShaderSource = &glGetShaderSource;
    calls.CreateProgram = &glCreateProgram;
    calls.DeleteProgram = &glDeleteProgram;
    calls.AttachShader = &glAttachShader;
    calls.BindAttribLocation = &glBindAttribLocation;
    calls.LinkProgram = &glLinkProgram;
    calls.GetProgramiv = &glGetProgramiv;
    calls.GetProgramInfoLog = &glGetProgramInfoLog;
    calls.GetActiveAttrib = &glGetActiveAttrib;
    calls.GetAttribLocation = &glGetAttribLocation;
    calls.GetActiveUniform = &glGetActiveUniform;
    calls.GetUniformLocation = &glGetUniformLocation;
    calls.UseProgram = &glUseProgram;
    calls.Uniform1i = &glUniform1i;
    calls.Uniform1fv = &glUniform1fv;
    calls.Uniform2fv = &glUniform2fv;
    calls.Uniform3fv = &glUniform3fv;
    calls.Uniform4fv = &glUniform4fv;
    calls.UniformMatrix3fv = &glUniformMatrix3fv;
    calls.UniformMatrix4fv = &glUniformMatrix4fv;
    calls.GenBuffers = &glGenBuffers;
    calls.DeleteBuffers = &glDeleteBuffers;
    calls.BindBuffer = &glBindBuffer;
    calls.BufferData = &glBufferData;
    calls.BufferSubData = &glBufferSubData;
    calls.EnableVertexAttribArray = &glEnableVertexAttribArray;
    calls.DisableVertexAttribArray = &glDisableVertexAttribArray;
    calls.VertexAttribPointer = &glVertexAttribPointer;
    calls.DrawElements = &glDrawElements;
    calls.DrawArrays = &glDrawArrays;
    calls.GenFramebuffers = &glGenFramebuffers;
    calls.DeleteFramebuffers = &glDeleteFramebuffers;
    calls.BindFramebuffer = &glBindFramebuffer;
    calls.FramebufferRenderbuffer = &glFramebufferRenderbuffer;
    calls.FramebufferTexture2D = &glFramebufferTexture2D;
    calls.CheckFramebufferStatus = &glCheckFramebufferStatus;
    calls.GenRenderbuffers = &glGenRenderbuffers;
    calls.DeleteRenderbuffers = &glDeleteRenderbuffers;
    calls.BindRenderbuffer = &glBindRenderbuffer;
    calls.RenderbufferStorage = &glRenderbufferStorage;
    calls.GenTextures = &glGenTextures;
    calls.DeleteTextures = &glDeleteTextures;
    calls.BindTexture = &glBindTexture;
    calls.TexParameteri = &glTexParameteri;
    calls.TexImage2D = &glTexImage2D;
    calls.Enable = &glEnable;
    calls.Disable = &glDisable;
    calls.BlendFuncSeparate = &glBlendFuncSeparate;
    calls.BlendEquationSeparate = &glBlendEquationSeparate;
    calls.ColorMask = &glColorMask;
    calls.DepthFunc = &glDepthFunc;
    calls.DepthMask = &glDepthMask;
    calls.StencilFunc = &glStencilFunc;
    calls.StencilFuncSeparate = &glStencilFuncSeparate;
    calls.StencilOp = &glStencilOp;
    calls.StencilOpSeparate = &glStencilOpSeparate;
    calls.StencilMask = &glStencilMask;
    calls.CullFace = &glCullFace;
    calls.FrontFace = &glFrontFace;
    calls.PolygonOffset = &glPolygonOffset;
    calls.Clear = &glClear;
    calls.ClearColor = &glClearColor;
    calls.ClearDepthf = &glClearDepthf;
    calls.ClearStencil = &glClearStencil;
    calls.Viewport = &glViewport;
    calls.Scissor = &glScissor;
    calls.ActiveTexture = &glActiveTexture;
    calls.PixelStorei = &glPixelStorei;
    calls.TexSubImage2D = &glTexSubImage2D;
    calls.CompressedTexImage2D = &glCompressedTexImage2D;
    calls.CopyTexSubImage2D = &glCopyTexSubImage2D;
    calls.GenerateMipmap = &glGenerateMipmap;
    calls.ReadPixels = &glReadPixels;
    calls.GetFramebufferAttachmentParameteriv = &glGetFramebufferAttachmentParameteriv;
    calls.TexParameteriv = &glTexParameteriv;
    return calls;
}

// The table is built on first use and returned by reference, so a later LoadGlesCalls is seen by
// everyone who goes through Gles(). A caller that keeps a copy of the table or of one pointer goes
// on using the old entry after a reload.
GlesCalls& Gles()
{
    static GlesCalls calls = DefaultGlesCalls();
    return calls;
}

namespace
{
// Overwrites the slot only when the lookup finds the name; otherwise the slot keeps what it had,
// either the linked function or the result of an earlier load. A slot that must end up null when
// the name is missing therefore has to be cleared first. The cast takes its type from the slot, so
// the compiler cannot notice a name that belongs to another function: slot and string have to be
// matched by hand.
template <class F> void Fetch(F& slot, const char* name)
{
    if (void* entry = LookupGlesEntryPoint(name))
        slot = reinterpret_cast<F>(entry);
}

// 1 or 2 for the current context's API level; 0 without a context.
int ContextApi(const GlesCalls& calls)
{
    // glGetString gives null when no context is current, which is how the 0 result arises.
    const GLubyte* version = calls.GetString != nullptr ? calls.GetString(GL_VERSION) : nullptr;
    if (version == nullptr)
        return 0;
    // The 12 characters compared cover the whole prefix. "OpenGL ES-CM 1.1" matches and gives 1;
    // "OpenGL ES 2.0" differs at the tenth character, a space instead of the hyphen, and gives 2.
    // An "OpenGL ES 3.0" string also gives 2.
    return std::strncmp(reinterpret_cast<const char*>(version), "OpenGL ES-CM", 12) == 0 ? 1 : 2;
}

// The ES 1.1 entries, and on an ES 1.1 context the OES framebuffer names in
// place of the core ones (null without GL_OES_framebuffer_object).
void LoadFixedPipelineCalls(GlesCalls& calls)
{
    // The level is read through calls.GetString, so the core entries have to be fetched before
    // this runs.
    const bool es1 = ContextApi(calls) == 1;
    // The fixed-function names are looked up at either level. A filled slot here is thus no proof
    // that the current context offers the call; the api field tells that.
    Fetch(calls.MatrixMode, "glMatrixMode");
    Fetch(calls.LoadMatrixf, "glLoadMatrixf");
    Fetch(calls.LoadIdentity, "glLoadIdentity");
    Fetch(calls.GetFloatv, "glGetFloatv");
    Fetch(calls.Lightfv, "glLightfv");
    Fetch(calls.Lightf, "glLightf");
    Fetch(calls.Materialfv, "glMaterialfv");
    Fetch(calls.Materialf, "glMaterialf");
    Fetch(calls.LightModelfv, "glLightModelfv");
    Fetch(calls.LightModelf, "glLightModelf");
    Fetch(calls.Fogf, "glFogf");
    Fetch(calls.Fogfv, "glFogfv");
    Fetch(calls.Fogx, "glFogx");
    Fetch(calls.Color4f, "glColor4f");
    Fetch(calls.TexEnvi, "glTexEnvi");
    Fetch(calls.TexEnvf, "glTexEnvf");
    Fetch(calls.TexEnvfv, "glTexEnvfv");
    Fetch(calls.AlphaFunc, "glAlphaFunc");
    Fetch(calls.BlendFunc, "glBlendFunc");
    Fetch(calls.Hint, "glHint");
    Fetch(calls.ClientActiveTexture, "glClientActiveTexture");
    Fetch(calls.EnableClientState, "glEnableClientState");
    Fetch(calls.DisableClientState, "glDisableClientState");
    Fetch(calls.VertexPointer, "glVertexPointer");
    Fetch(calls.ColorPointer, "glColorPointer");
    Fetch(calls.NormalPointer, "glNormalPointer");
    Fetch(calls.Normal3f, "glNormal3f");
    Fetch(calls.TexCoordPointer, "glTexCoordPointer");
    // At level 2, or without a context, the core framebuffer entries fetched earlier stay in
    // place.
    if (!es1)
        return;
    const bool fbo = HasGLExtension("GL_OES_framebuffer_object");
    auto fetchOES = [fbo](auto& slot, const char* name) {
        // Clearing comes first because LoadGlesCalls has just put the core function in this same
        // slot, and Fetch would leave it there if the OES name were not found. After this, null
        // means that the ES 1.1 context has no such call.
        slot = nullptr;
        if (fbo)
            Fetch(slot, name);
    };
    fetchOES(calls.GenFramebuffers, "glGenFramebuffersOES");
    fetchOES(calls.DeleteFramebuffers, "glDeleteFramebuffersOES");
    fetchOES(calls.BindFramebuffer, "glBindFramebufferOES");
    fetchOES(calls.FramebufferRenderbuffer, "glFramebufferRenderbufferOES");
    fetchOES(calls.FramebufferTexture2D, "glFramebufferTexture2DOES");
    fetchOES(calls.CheckFramebufferStatus, "glCheckFramebufferStatusOES");
    fetchOES(calls.GenRenderbuffers, "glGenRenderbuffersOES");
    fetchOES(calls.DeleteRenderbuffers, "glDeleteRenderbuffersOES");
    fetchOES(calls.BindRenderbuffer, "glBindRenderbufferOES");
    fetchOES(calls.RenderbufferStorage, "glRenderbufferStorageOES");
    // Mipmap generation belongs to the same OES extension, so an ES 1.1 context without
    // framebuffer objects has no GenerateMipmap in the table either.
    fetchOES(calls.GenerateMipmap, "glGenerateMipmapOES");
    fetchOES(calls.GetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameterivOES");
}
} // namespace

// Reads one pending error, which also clears it in GL, logs it with the caller's position and
// returns it. The entry name is passed without its prefix, since the message adds "gl":
// "DrawArrays" with GL_INVALID_OPERATION logs error 0x0502 and (glDrawArrays). The error may stem
// from any GL call since the last read, not just the one named. Without a GetError entry the
// result is 0, the same as no error.
GLenum CheckGlesCallError(const char* entry, const char* file, int line)
{
    if (Gles().GetError == nullptr)
        return 0;
    const GLenum error = Gles().GetError();
    if (error != GL_NO_ERROR)
        ErrorStringMsg("OpenGLES error 0x%04X in %s:%i (gl%s)", error, file, line, entry);
    return error;
}

// Discards pending errors without logging them and returns how many were taken, so that a
// following CheckGlesCallError does not blame an old error on a new call. With two errors pending
// it reads three times and returns 2.
int DrainGlesErrors()
{
    // The limit ends the loop even if the driver reports an error on every read. A result of 16
    // therefore means that more may still be pending.
    const int kMaxReads = 16;
    if (Gles().GetError == nullptr)
        return 0;
    int taken = 0;
    while (taken < kMaxReads && Gles().GetError() != GL_NO_ERROR)
        ++taken;
    return taken;
}

// Refills the shared table for the context current on this thread, so that context must be made
// current first. The order matters: the core entries supply GetString for the level test, the
// fixed-pipeline step then replaces framebuffer slots among them, and the extension gates follow.
// It can be run again after a change of context.
void LoadGlesCalls()
{
    ForgetGLExtensions(); // the extension gates below ask the context current now
    GlesCalls& calls = Gles();
    Fetch(calls.GetString, "glGetString");
    Fetch(calls.GetIntegerv, "glGetIntegerv");
    Fetch(calls.GetError, "glGetError");
    Fetch(calls.Finish, "glFinish");
    Fetch(calls.Flush, "glFlush");
    Fetch(calls.CreateShader, "glCreateShader");
    Fetch(calls.DeleteShader, "glDeleteShader");
    Fetch(calls.ShaderSource, "glShaderSource");
    Fetch(calls.CompileShader, "glCompileShader");
    Fetch(calls.GetShaderiv, "glGetShaderiv");
    Fetch(calls.GetShaderInfoLog, "glGetShaderInfoLog");
    Fetch(calls.GetShaderSource, "glGetShaderSource");
    Fetch(calls.CreateProgram, "glCreateProgram");
    Fetch(calls.DeleteProgram, "glDeleteProgram");
    Fetch(calls.AttachShader, "glAttachShader");
    Fetch(calls.BindAttribLocation, "glBindAttribLocation");
    Fetch(calls.LinkProgram, "glLinkProgram");
    Fetch(calls.GetProgramiv, "glGetProgramiv");
    Fetch(calls.GetProgramInfoLog, "glGetProgramInfoLog");
    Fetch(calls.GetActiveAttrib, "glGetActiveAttrib");
    Fetch(calls.GetAttribLocation, "glGetAttribLocation");
    Fetch(calls.GetActiveUniform, "glGetActiveUniform");
    Fetch(calls.GetUniformLocation, "glGetUniformLocation");
    Fetch(calls.UseProgram, "glUseProgram");
    Fetch(calls.Uniform1i, "glUniform1i");
    Fetch(calls.Uniform1fv, "glUniform1fv");
    Fetch(calls.Uniform2fv, "glUniform2fv");
    Fetch(calls.Uniform3fv, "glUniform3fv");
    Fetch(calls.Uniform4fv, "glUniform4fv");
    Fetch(calls.UniformMatrix3fv, "glUniformMatrix3fv");
    Fetch(calls.UniformMatrix4fv, "glUniformMatrix4fv");
    Fetch(calls.GenBuffers, "glGenBuffers");
    Fetch(calls.DeleteBuffers, "glDeleteBuffers");
    Fetch(calls.BindBuffer, "glBindBuffer");
    Fetch(calls.BufferData, "glBufferData");
    Fetch(calls.BufferSubData, "glBufferSubData");
    Fetch(calls.EnableVertexAttribArray, "glEnableVertexAttribArray");
    Fetch(calls.DisableVertexAttribArray, "glDisableVertexAttribArray");
    Fetch(calls.VertexAttribPointer, "glVertexAttribPointer");
    Fetch(calls.DrawElements, "glDrawElements");
    Fetch(calls.DrawArrays, "glDrawArrays");
    // On an ES 1.1 context these framebuffer entries are provisional: LoadFixedPipelineCalls
    // replaces them with the OES functions or with null.
    Fetch(calls.GenFramebuffers, "glGenFramebuffers");
    Fetch(calls.DeleteFramebuffers, "glDeleteFramebuffers");
    Fetch(calls.BindFramebuffer, "glBindFramebuffer");
    Fetch(calls.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    Fetch(calls.FramebufferTexture2D, "glFramebufferTexture2D");
    Fetch(calls.CheckFramebufferStatus, "glCheckFramebufferStatus");
    Fetch(calls.GenRenderbuffers, "glGenRenderbuffers");
    Fetch(calls.DeleteRenderbuffers, "glDeleteRenderbuffers");
    Fetch(calls.BindRenderbuffer, "glBindRenderbuffer");
    Fetch(calls.RenderbufferStorage, "glRenderbufferStorage");
    Fetch(calls.GenTextures, "glGenTextures");
    Fetch(calls.DeleteTextures, "glDeleteTextures");
    Fetch(calls.BindTexture, "glBindTexture");
    Fetch(calls.TexParameteri, "glTexParameteri");
    Fetch(calls.TexImage2D, "glTexImage2D");
    Fetch(calls.Enable, "glEnable");
    Fetch(calls.Disable, "glDisable");
    Fetch(calls.BlendFuncSeparate, "glBlendFuncSeparate");
    Fetch(calls.BlendEquationSeparate, "glBlendEquationSeparate");
    Fetch(calls.ColorMask, "glColorMask");
    Fetch(calls.DepthFunc, "glDepthFunc");
    Fetch(calls.DepthMask, "glDepthMask");
    Fetch(calls.StencilFunc, "glStencilFunc");
    Fetch(calls.StencilFuncSeparate, "glStencilFuncSeparate");
    Fetch(calls.StencilOp, "glStencilOp");
    Fetch(calls.StencilOpSeparate, "glStencilOpSeparate");
    Fetch(calls.StencilMask, "glStencilMask");
    Fetch(calls.CullFace, "glCullFace");
    Fetch(calls.FrontFace, "glFrontFace");
    Fetch(calls.PolygonOffset, "glPolygonOffset");
    Fetch(calls.Clear, "glClear");
    Fetch(calls.ClearColor, "glClearColor");
    Fetch(calls.ClearDepthf, "glClearDepthf");
    Fetch(calls.ClearStencil, "glClearStencil");
    Fetch(calls.Viewport, "glViewport");
    Fetch(calls.Scissor, "glScissor");
    Fetch(calls.ActiveTexture, "glActiveTexture");
    Fetch(calls.PixelStorei, "glPixelStorei");
    Fetch(calls.TexSubImage2D, "glTexSubImage2D");
    Fetch(calls.CompressedTexImage2D, "glCompressedTexImage2D");
    Fetch(calls.CopyTexSubImage2D, "glCopyTexSubImage2D");
    Fetch(calls.GenerateMipmap, "glGenerateMipmap");
    Fetch(calls.ReadPixels, "glReadPixels");
    Fetch(calls.GetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv");
    Fetch(calls.TexParameteriv, "glTexParameteriv");
    // Has to follow the core fetches; run earlier, its OES framebuffer entries would be
    // overwritten by the core ones.
    LoadFixedPipelineCalls(calls);
    // The lookup answers for any name: only what the context names is taken.
    calls.GenVertexArraysOES = nullptr;
    // Clearing also matters on a reload: pointers taken for a former context that had the
    // extension must not survive into one that lacks it.
    calls.DeleteVertexArraysOES = nullptr;
    calls.BindVertexArrayOES = nullptr;
    if (HasGLExtension("GL_OES_vertex_array_object"))
    {
        Fetch(calls.GenVertexArraysOES, "glGenVertexArraysOES");
        Fetch(calls.DeleteVertexArraysOES, "glDeleteVertexArraysOES");
        Fetch(calls.BindVertexArrayOES, "glBindVertexArrayOES");
    }
    calls.DrawTexiOES = nullptr;
    if (HasGLExtension("GL_OES_draw_texture"))
        Fetch(calls.DrawTexiOES, "glDrawTexiOES");
    // The extension record's gate, one entry each.
    GlesExtensionFunctions ext;
    LoadGlesExtensionFunctions(ext);
    // Plain assignment, unlike Fetch, so a null in the extension record replaces whatever an
    // earlier load left in the slot.
    calls.MapBufferOES = ext.MapBufferOES;
    calls.UnmapBufferOES = ext.UnmapBufferOES;
    calls.DiscardFramebufferEXT = ext.DiscardFramebufferEXT;
    calls.DrawBuffersNV = ext.DrawBuffersNV;
    calls.RenderbufferStorageMultisampleAPPLE = ext.RenderbufferStorageMultisampleAPPLE;
    calls.ResolveMultisampleFramebufferAPPLE = ext.ResolveMultisampleFramebufferAPPLE;
    calls.RenderbufferStorageMultisampleIMG = ext.RenderbufferStorageMultisampleIMG;
    calls.FramebufferTexture2DMultisampleIMG = ext.FramebufferTexture2DMultisampleIMG;
    calls.AlphaFuncQCOM = ext.AlphaFuncQCOM;
    // Records the level the context itself reports, not one that was asked for. Without a context
    // this is 0, so a later EnsureGlesCallsForApi with 1 or 2 loads again.
    calls.api = ContextApi(calls);
}

void EnsureGlesCallsForApi(int api)
{
    if (Gles().api != api)
        LoadGlesCalls();
}
