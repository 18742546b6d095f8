#pragma once
// The one thin layer every GL call of the device goes through: a table of
// entry points, filled for the current context, that tests replace to count
// and record calls in front of real GL.
#include <cstdint>
#include <type_traits>

typedef unsigned int GLenum;
typedef int GLint;
typedef unsigned char GLubyte;
typedef unsigned int GLuint;
typedef int GLsizei;
typedef float GLfloat;
typedef char GLchar;
typedef unsigned char GLboolean;
typedef long GLsizeiptr;
typedef long GLintptr;
typedef int GLfixed;

struct GlesCalls
{
    const GLubyte* (*GetString)(GLenum name) = nullptr;
    void (*GetIntegerv)(GLenum name, GLint* out) = nullptr;
    GLenum (*GetError)() = nullptr;
    void (*Finish)() = nullptr;
    void (*Flush)() = nullptr;

    // Shaders and programs.
    GLuint (*CreateShader)(GLenum type) = nullptr;
    void (*DeleteShader)(GLuint shader) = nullptr;
    void (*ShaderSource)(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) = nullptr;
    void (*CompileShader)(GLuint shader) = nullptr;
    void (*GetShaderiv)(GLuint shader, GLenum name, GLint* out) = nullptr;
    void (*GetShaderInfoLog)(GLuint shader, GLsizei size, GLsizei* length, GLchar* log) = nullptr;
    void (*GetShaderSource)(GLuint shader, GLsizei size, GLsizei* length, GLchar* source) = nullptr;
    GLuint (*CreateProgram)() = nullptr;
    void (*DeleteProgram)(GLuint program) = nullptr;
    void (*AttachShader)(GLuint program, GLuint shader) = nullptr;
    void (*BindAttribLocation)(GLuint program, GLuint index, const GLchar* name) = nullptr;
    void (*LinkProgram)(GLuint program) = nullptr;
    void (*GetProgramiv)(GLuint program, GLenum name, GLint* out) = nullptr;
    void (*GetProgramInfoLog)(GLuint program, GLsizei size, GLsizei* length, GLchar* log) = nullptr;
    void (*GetActiveAttrib)(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type,
                            GLchar* name) = nullptr;
    GLint (*GetAttribLocation)(GLuint program, const GLchar* name) = nullptr;
    void (*GetActiveUniform)(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type,
                             GLchar* name) = nullptr;
    GLint (*GetUniformLocation)(GLuint program, const GLchar* name) = nullptr;
    void (*UseProgram)(GLuint program) = nullptr;

    // Uniform values.
    void (*Uniform1i)(GLint location, GLint value) = nullptr;
    void (*Uniform1fv)(GLint location, GLsizei count, const GLfloat* values) = nullptr;
    void (*Uniform2fv)(GLint location, GLsizei count, const GLfloat* values) = nullptr;
    void (*Uniform3fv)(GLint location, GLsizei count, const GLfloat* values) = nullptr;
    void (*Uniform4fv)(GLint location, GLsizei count, const GLfloat* values) = nullptr;
    void (*UniformMatrix3fv)(GLint location, GLsizei count, GLboolean transpose, const GLfloat* values) = nullptr;
    void (*UniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose, const GLfloat* values) = nullptr;

    // Buffers, vertex attributes and draws.
    void (*GenBuffers)(GLsizei count, GLuint* names) = nullptr;
    void (*DeleteBuffers)(GLsizei count, const GLuint* names) = nullptr;
    void (*BindBuffer)(GLenum target, GLuint name) = nullptr;
    void (*BufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage) = nullptr;
    void (*BufferSubData)(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) = nullptr;
    void (*EnableVertexAttribArray)(GLuint index) = nullptr;
    void (*DisableVertexAttribArray)(GLuint index) = nullptr;
    void (*VertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer) = nullptr;
    void (*DrawElements)(GLenum mode, GLsizei count, GLenum type, const void* indices) = nullptr;
    void (*DrawArrays)(GLenum mode, GLint first, GLsizei count) = nullptr;

    // Framebuffers, renderbuffers and textures.
    void (*GenFramebuffers)(GLsizei count, GLuint* names) = nullptr;
    void (*DeleteFramebuffers)(GLsizei count, const GLuint* names) = nullptr;
    void (*BindFramebuffer)(GLenum target, GLuint name) = nullptr;
    void (*FramebufferRenderbuffer)(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                    GLuint renderbuffer) = nullptr;
    void (*FramebufferTexture2D)(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                 GLint level) = nullptr;
    GLenum (*CheckFramebufferStatus)(GLenum target) = nullptr;
    void (*GenRenderbuffers)(GLsizei count, GLuint* names) = nullptr;
    void (*DeleteRenderbuffers)(GLsizei count, const GLuint* names) = nullptr;
    void (*BindRenderbuffer)(GLenum target, GLuint name) = nullptr;
    void (*RenderbufferStorage)(GLenum target, GLenum format, GLsizei width, GLsizei height) = nullptr;
    void (*GenTextures)(GLsizei count, GLuint* names) = nullptr;
    void (*DeleteTextures)(GLsizei count, const GLuint* names) = nullptr;
    void (*BindTexture)(GLenum target, GLuint name) = nullptr;
    void (*TexParameteri)(GLenum target, GLenum name, GLint value) = nullptr;
    void (*TexImage2D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                       GLenum format, GLenum type, const void* pixels) = nullptr;

    // Fixed pipeline state, clears and the viewport.
    void (*Enable)(GLenum capability) = nullptr;
    void (*Disable)(GLenum capability) = nullptr;
    void (*BlendFuncSeparate)(GLenum srcColor, GLenum dstColor, GLenum srcAlpha, GLenum dstAlpha) = nullptr;
    void (*BlendEquationSeparate)(GLenum color, GLenum alpha) = nullptr;
    void (*ColorMask)(GLboolean r, GLboolean g, GLboolean b, GLboolean a) = nullptr;
    void (*DepthFunc)(GLenum func) = nullptr;
    void (*DepthMask)(GLboolean write) = nullptr;
    void (*StencilFunc)(GLenum func, GLint ref, GLuint mask) = nullptr;
    void (*StencilFuncSeparate)(GLenum face, GLenum func, GLint ref, GLuint mask) = nullptr;
    void (*StencilOp)(GLenum fail, GLenum depthFail, GLenum pass) = nullptr;
    void (*StencilOpSeparate)(GLenum face, GLenum fail, GLenum depthFail, GLenum pass) = nullptr;
    void (*StencilMask)(GLuint mask) = nullptr;
    void (*CullFace)(GLenum face) = nullptr;
    void (*FrontFace)(GLenum winding) = nullptr;
    void (*PolygonOffset)(GLfloat factor, GLfloat units) = nullptr;
    void (*Clear)(GLuint bits) = nullptr;
    void (*ClearColor)(GLfloat r, GLfloat g, GLfloat b, GLfloat a) = nullptr;
    void (*ClearDepthf)(GLfloat depth) = nullptr;
    void (*ClearStencil)(GLint stencil) = nullptr;
    void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height) = nullptr;
    void (*Scissor)(GLint x, GLint y, GLsizei width, GLsizei height) = nullptr;
    void (*ActiveTexture)(GLenum unit) = nullptr;

    // Texture upload, read-back and render targets.
    void (*PixelStorei)(GLenum name, GLint value) = nullptr;
    void (*TexSubImage2D)(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                          GLenum type, const void* pixels) = nullptr;
    void (*CompressedTexImage2D)(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                                 GLint border, GLsizei size, const void* data) = nullptr;
    void (*CopyTexSubImage2D)(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y,
                              GLsizei width, GLsizei height) = nullptr;
    void (*GenerateMipmap)(GLenum target) = nullptr;
    void (*ReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       void* pixels) = nullptr;
    void (*GetFramebufferAttachmentParameteriv)(GLenum target, GLenum attachment, GLenum name,
                                                GLint* out) = nullptr;

    // The ES 1.1 fixed pipeline: fetched by LoadGlesCalls (the GLES 2 library
    // the shell links has none of them), only called on ES 1.1 contexts. On
    // those the framebuffer and mip-map entries above are the OES ones.
    void (*MatrixMode)(GLenum mode) = nullptr;
    void (*LoadMatrixf)(const GLfloat* matrix) = nullptr;
    void (*LoadIdentity)() = nullptr;
    void (*GetFloatv)(GLenum name, GLfloat* out) = nullptr;
    void (*Lightfv)(GLenum light, GLenum name, const GLfloat* values) = nullptr;
    void (*Lightf)(GLenum light, GLenum name, GLfloat value) = nullptr;
    void (*Materialfv)(GLenum face, GLenum name, const GLfloat* values) = nullptr;
    void (*Materialf)(GLenum face, GLenum name, GLfloat value) = nullptr;
    void (*LightModelfv)(GLenum name, const GLfloat* values) = nullptr;
    void (*LightModelf)(GLenum name, GLfloat value) = nullptr;
    void (*Fogf)(GLenum name, GLfloat value) = nullptr;
    void (*Fogfv)(GLenum name, const GLfloat* values) = nullptr;
    void (*Fogx)(GLenum name, GLfixed value) = nullptr;
    void (*Color4f)(GLfloat r, GLfloat g, GLfloat b, GLfloat a) = nullptr;
    void (*TexEnvi)(GLenum target, GLenum name, GLint value) = nullptr;
    void (*TexEnvf)(GLenum target, GLenum name, GLfloat value) = nullptr;
    void (*TexEnvfv)(GLenum target, GLenum name, const GLfloat* values) = nullptr;
    void (*AlphaFunc)(GLenum func, GLfloat ref) = nullptr;
    void (*BlendFunc)(GLenum src, GLenum dst) = nullptr;
    void (*Hint)(GLenum target, GLenum mode) = nullptr;
    void (*ClientActiveTexture)(GLenum unit) = nullptr;
    void (*EnableClientState)(GLenum array) = nullptr;
    void (*DisableClientState)(GLenum array) = nullptr;
    void (*VertexPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer) = nullptr;
    void (*ColorPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer) = nullptr;
    void (*NormalPointer)(GLenum type, GLsizei stride, const void* pointer) = nullptr;
    void (*Normal3f)(GLfloat x, GLfloat y, GLfloat z) = nullptr;
    void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer) = nullptr;

    // ES 1.1 entries the shell's full-screen draw uses ("GL_OES_draw_texture"
    // for the first; null unless the context names it).
    void (*DrawTexiOES)(GLint x, GLint y, GLint z, GLint width, GLint height) = nullptr;
    void (*TexParameteriv)(GLenum target, GLenum name, const GLint* values) = nullptr;

    // Extension entries: null unless the context names the extension
    // ("GL_OES_vertex_array_object", "GL_OES_mapbuffer" and those of the
    // extension entry-point record).
    void (*GenVertexArraysOES)(GLsizei count, GLuint* names) = nullptr;
    void (*DeleteVertexArraysOES)(GLsizei count, const GLuint* names) = nullptr;
    void (*BindVertexArrayOES)(GLuint name) = nullptr;
    void* (*MapBufferOES)(GLenum target, GLenum access) = nullptr;
    GLboolean (*UnmapBufferOES)(GLenum target) = nullptr;
    void (*DiscardFramebufferEXT)(GLenum target, GLsizei count, const GLenum* attachments) = nullptr;
    void (*DrawBuffersNV)(GLsizei count, const GLenum* buffers) = nullptr;
    void (*RenderbufferStorageMultisampleAPPLE)(GLenum target, GLsizei samples, GLenum format, GLsizei width,
                                                GLsizei height) = nullptr;
    void (*ResolveMultisampleFramebufferAPPLE)() = nullptr;
    void (*RenderbufferStorageMultisampleIMG)(GLenum target, GLsizei samples, GLenum format, GLsizei width,
                                              GLsizei height) = nullptr;
    void (*FramebufferTexture2DMultisampleIMG)(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                               GLint level, GLsizei samples) = nullptr;
    void (*AlphaFuncQCOM)(GLenum func, GLfloat ref) = nullptr;

    // The API level (1 or 2) of the context the entries were fetched for;
    // 0 for the linked library's own.
    int api = 0;
};

// Every entry of the table, for code that walks it (recorders, counters):
// X(member) once per entry, in declaration order.
#define GLES_CALL_ENTRIES(X)                                                                                           \
    X(GetString) X(GetIntegerv) X(GetError) X(Finish) X(Flush) X(CreateShader) X(DeleteShader) X(ShaderSource)                  \
    X(CompileShader) X(GetShaderiv) X(GetShaderInfoLog) X(GetShaderSource) X(CreateProgram) X(DeleteProgram)           \
    X(AttachShader) X(BindAttribLocation) X(LinkProgram) X(GetProgramiv) X(GetProgramInfoLog) X(GetActiveAttrib)       \
    X(GetAttribLocation) X(GetActiveUniform) X(GetUniformLocation) X(UseProgram) X(Uniform1i) X(Uniform1fv)            \
    X(Uniform2fv) X(Uniform3fv) X(Uniform4fv) X(UniformMatrix3fv) X(UniformMatrix4fv) X(GenBuffers) X(DeleteBuffers)   \
    X(BindBuffer) X(BufferData) X(BufferSubData) X(EnableVertexAttribArray) X(DisableVertexAttribArray)                \
    X(VertexAttribPointer) X(DrawElements) X(DrawArrays) X(GenFramebuffers) X(DeleteFramebuffers) X(BindFramebuffer)   \
    X(FramebufferRenderbuffer) X(FramebufferTexture2D) X(CheckFramebufferStatus) X(GenRenderbuffers)                   \
    X(DeleteRenderbuffers) X(BindRenderbuffer) X(RenderbufferStorage) X(GenTextures) X(DeleteTextures) X(BindTexture)  \
    X(TexParameteri) X(TexImage2D) X(Enable) X(Disable) X(BlendFuncSeparate) X(BlendEquationSeparate) X(ColorMask)     \
    X(DepthFunc) X(DepthMask) X(StencilFunc) X(StencilFuncSeparate) X(StencilOp) X(StencilOpSeparate) X(StencilMask)   \
    X(CullFace) X(FrontFace) X(PolygonOffset) X(Clear) X(ClearColor) X(ClearDepthf) X(ClearStencil) X(Viewport)        \
    X(Scissor) X(ActiveTexture) X(PixelStorei) X(TexSubImage2D) X(CompressedTexImage2D) X(CopyTexSubImage2D)           \
    X(GenerateMipmap) X(ReadPixels) X(GetFramebufferAttachmentParameteriv) X(MatrixMode) X(LoadMatrixf)                \
    X(LoadIdentity) X(GetFloatv) X(Lightfv) X(Lightf) X(Materialfv) X(Materialf) X(LightModelfv) X(LightModelf)        \
    X(Fogf) X(Fogfv) X(Fogx) X(Color4f) X(TexEnvi) X(TexEnvf) X(TexEnvfv) X(AlphaFunc) X(BlendFunc) X(Hint)            \
    X(ClientActiveTexture) X(EnableClientState) X(DisableClientState) X(VertexPointer) X(ColorPointer)                 \
    X(NormalPointer) X(Normal3f) X(TexCoordPointer) X(DrawTexiOES) X(TexParameteriv) X(GenVertexArraysOES)             \
    X(DeleteVertexArraysOES) X(BindVertexArrayOES) X(MapBufferOES) X(UnmapBufferOES) X(DiscardFramebufferEXT)          \
    X(DrawBuffersNV) X(RenderbufferStorageMultisampleAPPLE) X(ResolveMultisampleFramebufferAPPLE)                      \
    X(RenderbufferStorageMultisampleIMG) X(FramebufferTexture2DMultisampleIMG) X(AlphaFuncQCOM)

// The table in use; starts with the GL library's own entry points.
GlesCalls& Gles();
// Fetches every entry again by name (for the context current now).
void LoadGlesCalls();
// LoadGlesCalls when the table was not fetched for a context of this API
// level (a context of the other level, or none, was current before).
void EnsureGlesCallsForApi(int api);
// The library's own entry points (what a recorder forwards to).
GlesCalls DefaultGlesCalls();

// Reports a pending GL error after a call, as "OpenGLES error 0x%04X in %s:%i"
// with the entry's name; answers the error (0 for none).
GLenum CheckGlesCallError(const char* entry, const char* file, int line);

// Clears the pending GL errors before a call whose error is its answer. GL
// keeps at most one flag per error kind, but a lost context can answer an
// error on every read, so the drain stops after a few reads; answers how many
// errors it took.
int DrainGlesErrors();

// One device call through the table: GLES_CALL(GetString, GL_RENDERER).
// Debug builds check glGetError after each call.
// A call whose error is its answer (a capability probe reads glGetError
// itself): through the table, never reported.
#define GLES_CALL_UNCHECKED(entry, ...) (Gles().entry(__VA_ARGS__))
#ifdef NDEBUG
#define GLES_CALL(entry, ...) (Gles().entry(__VA_ARGS__))
#else
template <class Call> auto GlesCheckedCall(Call call, const char* entry, const char* file, int line)
{
    if constexpr (std::is_void_v<decltype(call())>)
    {
        call();
        CheckGlesCallError(entry, file, line);
    }
    else
    {
        auto result = call();
        CheckGlesCallError(entry, file, line);
        return result;
    }
}
#define GLES_CALL(entry, ...)                                                                                          \
    GlesCheckedCall([&] { return Gles().entry(__VA_ARGS__); }, #entry, __FILE_NAME__, __LINE__)
#endif
