// The player that writes down, for the first-frame floor, what it asks of
// the GL driver up to its first frame's read-back: the programs it links,
// the texture images it uploads and the draws it makes (with the program
// and the textures of the first units). With RAROD_FIRST_FRAME_RECORDING
// set to a file name it records at the driver's entry points (every one this
// executable defines in place of the GL library's, and every one
// eglGetProcAddress hands out) and writes the record at exit; programs and
// textures are numbered from 0 in the order they are linked and first
// filled:
//   program\n attribute INDEX NAME\n... vertex N\n<N bytes>\n fragment N\n<N bytes>\n end\n
//   image TEXTURE TARGET LEVEL INTERNAL_FORMAT WIDTH HEIGHT FORMAT TYPE\n
//   subimage TEXTURE TARGET LEVEL X Y WIDTH HEIGHT FORMAT TYPE\n
//   compressed TEXTURE TARGET LEVEL INTERNAL_FORMAT WIDTH HEIGHT BYTES\n
//   draw PROGRAM TEXTURE... (kUnits of them, -1 for none)\n
// Only the images' shapes are kept: the floor uploads as many bytes.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
struct RecordedShader
{
    GLenum type = 0;
    std::string source;
};
struct Record
{
    std::mutex lock;
    const char* path = std::getenv("RAROD_FIRST_FRAME_RECORDING");
    std::map<GLuint, RecordedShader> shaders;
    std::map<GLuint, std::vector<GLuint>> attached;
    std::map<GLuint, std::vector<std::pair<GLuint, std::string>>> attributes;
    std::map<GLuint, int> programIndex;         // by GL name, at link
    std::map<GLuint, int> textureIndex;         // by GL name, at first fill
    GLuint current = 0;                         // the program in use
    unsigned unit = 0;                          // the active texture unit
    std::map<std::pair<unsigned, GLenum>, GLuint> bound; // (unit, target) -> GL name
    std::string text;
    bool ended = false;

    // The texture an upload to `target` fills, numbered at its first fill.
    int TextureFor(GLenum target)
    {
        const GLenum bind = target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
        const GLuint name = bound[{unit, bind}];
        const auto it = textureIndex.find(name);
        if (it != textureIndex.end())
            return it->second;
        const int index = int(textureIndex.size());
        textureIndex[name] = index;
        return index;
    }
};
constexpr unsigned kUnits = 4;
Record& TheRecord()
{
    static Record* record = new Record; // never destroyed: the driver may still call in at exit
    return *record;
}

void WriteRecord()
{
    Record& r = TheRecord();
    std::lock_guard<std::mutex> hold(r.lock);
    if (FILE* out = std::fopen(r.path, "wb"))
    {
        std::fwrite(r.text.data(), 1, r.text.size(), out);
        std::fclose(out);
    }
}

// Runs `note` on the record when recording; registers the write at the first.
template <class Note> void Note_(Note note)
{
    Record& r = TheRecord();
    if (r.path == nullptr)
        return;
    std::lock_guard<std::mutex> hold(r.lock);
    static const bool registered = (std::atexit(&WriteRecord), true);
    (void)registered;
    if (!r.ended)
        note(r);
}

using ProcLookup = __eglMustCastToProperFunctionPointerType (*)(const char*);
ProcLookup RealLookup()
{
    static const ProcLookup real = reinterpret_cast<ProcLookup>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    return real;
}

// The GL library's own entry, or else EGL's.
template <class F> F Real(const char* name)
{
    void* entry = dlsym(RTLD_NEXT, name);
    if (entry == nullptr)
        entry = reinterpret_cast<void*>(RealLookup()(name));
    return reinterpret_cast<F>(entry);
}
#define REAL(name) static const auto real = Real<decltype(&name)>(#name)
} // namespace

extern "C" {
GL_APICALL GLuint GL_APIENTRY glCreateShader(GLenum type)
{
    REAL(glCreateShader);
    const GLuint shader = real(type);
    Note_([&](Record& r) { r.shaders[shader] = RecordedShader{type, {}}; });
    return shader;
}

GL_APICALL void GL_APIENTRY glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                           const GLint* lengths)
{
    REAL(glShaderSource);
    Note_([&](Record& r) {
        std::string& source = r.shaders[shader].source;
        source.clear();
        for (GLsizei i = 0; i < count; ++i)
            source.append(strings[i], lengths != nullptr && lengths[i] >= 0 ? size_t(lengths[i]) : std::strlen(strings[i]));
    });
    real(shader, count, strings, lengths);
}

GL_APICALL void GL_APIENTRY glAttachShader(GLuint program, GLuint shader)
{
    REAL(glAttachShader);
    Note_([&](Record& r) { r.attached[program].push_back(shader); });
    real(program, shader);
}

GL_APICALL void GL_APIENTRY glBindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{
    REAL(glBindAttribLocation);
    Note_([&](Record& r) { r.attributes[program].emplace_back(index, name); });
    real(program, index, name);
}

GL_APICALL void GL_APIENTRY glLinkProgram(GLuint program)
{
    REAL(glLinkProgram);
    Note_([&](Record& r) {
        std::string vertex, fragment;
        for (GLuint shader : r.attached[program])
            (r.shaders[shader].type == GL_VERTEX_SHADER ? vertex : fragment) = r.shaders[shader].source;
        r.text += "program\n";
        for (const auto& [index, name] : r.attributes[program])
            r.text += "attribute " + std::to_string(index) + " " + name + "\n";
        r.text += "vertex " + std::to_string(vertex.size()) + "\n" + vertex + "\n";
        r.text += "fragment " + std::to_string(fragment.size()) + "\n" + fragment + "\nend\n";
        const int index = int(r.programIndex.size());
        r.programIndex[program] = index;
    });
    real(program);
}

GL_APICALL void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                         GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    REAL(glTexImage2D);
    Note_([&](Record& r) {
        char line[160];
        std::snprintf(line, sizeof(line), "image %d %u %d %d %d %d %u %u\n", r.TextureFor(target), target, level,
                      internalFormat, width, height, format, type);
        r.text += line;
    });
    real(target, level, internalFormat, width, height, border, format, type, pixels);
}

GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                            GLsizei height, GLenum format, GLenum type, const void* pixels)
{
    REAL(glTexSubImage2D);
    Note_([&](Record& r) {
        char line[160];
        std::snprintf(line, sizeof(line), "subimage %d %u %d %d %d %d %d %u %u\n", r.TextureFor(target), target, level,
                      x, y, width, height, format, type);
        r.text += line;
    });
    real(target, level, x, y, width, height, format, type, pixels);
}

GL_APICALL void GL_APIENTRY glCompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                                   GLsizei height, GLint border, GLsizei bytes, const void* data)
{
    REAL(glCompressedTexImage2D);
    Note_([&](Record& r) {
        char line[160];
        std::snprintf(line, sizeof(line), "compressed %d %u %d %u %d %d %d\n", r.TextureFor(target), target, level,
                      internalFormat, width, height, bytes);
        r.text += line;
    });
    real(target, level, internalFormat, width, height, border, bytes, data);
}

GL_APICALL void GL_APIENTRY glUseProgram(GLuint program)
{
    REAL(glUseProgram);
    Note_([&](Record& r) { r.current = program; });
    real(program);
}

GL_APICALL void GL_APIENTRY glActiveTexture(GLenum unit)
{
    REAL(glActiveTexture);
    Note_([&](Record& r) { r.unit = unit - GL_TEXTURE0; });
    real(unit);
}

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture)
{
    REAL(glBindTexture);
    Note_([&](Record& r) { r.bound[{r.unit, target}] = texture; });
    real(target, texture);
}

static void NoteDraw()
{
    Note_([&](Record& r) {
        const auto program = r.programIndex.find(r.current);
        if (program == r.programIndex.end())
            return;
        std::string line = "draw " + std::to_string(program->second);
        for (unsigned unit = 0; unit < kUnits; ++unit)
        {
            int texture = -1;
            for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_CUBE_MAP)})
                if (const auto b = r.bound.find({unit, target}); b != r.bound.end() && b->second != 0)
                    if (const auto t = r.textureIndex.find(b->second); t != r.textureIndex.end() && texture < 0)
                        texture = t->second;
            line += " " + std::to_string(texture);
        }
        r.text += line + "\n";
    });
}

GL_APICALL void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    REAL(glDrawArrays);
    NoteDraw();
    real(mode, first, count);
}

GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    REAL(glDrawElements);
    NoteDraw();
    real(mode, count, type, indices);
}

// The first frame's read-back ends the record.
GL_APICALL void GL_APIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                         void* pixels)
{
    REAL(glReadPixels);
    real(x, y, width, height, format, type, pixels);
    Note_([&](Record& r) { r.ended = true; });
}

__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name)
{
    static const std::map<std::string, __eglMustCastToProperFunctionPointerType> ours = {
        {"glCreateShader", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glCreateShader)},
        {"glShaderSource", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glShaderSource)},
        {"glAttachShader", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glAttachShader)},
        {"glBindAttribLocation", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glBindAttribLocation)},
        {"glLinkProgram", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glLinkProgram)},
        {"glTexImage2D", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glTexImage2D)},
        {"glTexSubImage2D", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glTexSubImage2D)},
        {"glCompressedTexImage2D",
         reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glCompressedTexImage2D)},
        {"glUseProgram", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glUseProgram)},
        {"glActiveTexture", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glActiveTexture)},
        {"glBindTexture", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glBindTexture)},
        {"glDrawArrays", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glDrawArrays)},
        {"glDrawElements", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glDrawElements)},
        {"glReadPixels", reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&glReadPixels)}};
    if (name != nullptr)
        if (const auto it = ours.find(name); it != ours.end())
            return it->second;
    return RealLookup()(name);
}
}
