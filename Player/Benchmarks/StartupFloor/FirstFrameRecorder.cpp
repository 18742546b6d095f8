// The player that writes down, for the first-frame floor, what it asks of
// the GL driver up to its first frame's read-back: the programs it links,
// the texture images it uploads and the draws it makes (with the program
// and the textures of the first units). With RAROD_FIRST_FRAME_RECORDING
// set to a file name it records at the driver's entry points (those of the
// list below, which this executable defines in place of the GL library's and
// eglGetProcAddress hands out) and writes the record at exit; programs and
// textures are numbered from 0 in the order they are linked and first
// filled:
//   program\n attribute INDEX NAME\n... vertex N\n<N bytes>\n fragment N\n<N bytes>\n end\n
//   image TEXTURE TARGET LEVEL INTERNAL_FORMAT WIDTH HEIGHT FORMAT TYPE\n
//   subimage TEXTURE TARGET LEVEL X Y WIDTH HEIGHT FORMAT TYPE\n
//   compressed TEXTURE TARGET LEVEL INTERNAL_FORMAT WIDTH HEIGHT BYTES\n
//   draw PROGRAM TEXTURE... (kUnits of them, -1 for none)\n
// Only the images' shapes are kept: the floor uploads as many bytes.
#include <GLES2/gl2.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "Player/GlInterposition/GlInterposition.h"

// The entries the record notes.
#define RECORDED_ENTRIES(X)                                                                                            \
    X(glCreateShader)                                                                                                  \
    X(glShaderSource)                                                                                                  \
    X(glAttachShader)                                                                                                  \
    X(glBindAttribLocation)                                                                                            \
    X(glLinkProgram)                                                                                                   \
    X(glTexImage2D)                                                                                                    \
    X(glTexSubImage2D)                                                                                                 \
    X(glCompressedTexImage2D)                                                                                          \
    X(glUseProgram)                                                                                                    \
    X(glActiveTexture)                                                                                                 \
    X(glBindTexture)                                                                                                   \
    X(glDrawArrays)                                                                                                    \
    X(glDrawElements)                                                                                                  \
    X(glReadPixels)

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

// The driver's entries, one for each recorded one.
struct RealEntries
{
#define REAL_ENTRY(name) void* name = nullptr;
    RECORDED_ENTRIES(REAL_ENTRY)
#undef REAL_ENTRY
} g_Real;
#define REAL(name) GlRealEntry<decltype(&name)>(g_Real.name)
} // namespace

extern "C" {
GL_APICALL GLuint GL_APIENTRY glCreateShader(GLenum type)
{
    const GLuint shader = REAL(glCreateShader)(type);
    Note_([&](Record& r) { r.shaders[shader] = RecordedShader{type, {}}; });
    return shader;
}

GL_APICALL void GL_APIENTRY glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                           const GLint* lengths)
{
    Note_([&](Record& r) {
        std::string& source = r.shaders[shader].source;
        source.clear();
        for (GLsizei i = 0; i < count; ++i)
            source.append(strings[i], lengths != nullptr && lengths[i] >= 0 ? size_t(lengths[i]) : std::strlen(strings[i]));
    });
    REAL(glShaderSource)(shader, count, strings, lengths);
}

GL_APICALL void GL_APIENTRY glAttachShader(GLuint program, GLuint shader)
{
    Note_([&](Record& r) { r.attached[program].push_back(shader); });
    REAL(glAttachShader)(program, shader);
}

GL_APICALL void GL_APIENTRY glBindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{
    Note_([&](Record& r) { r.attributes[program].emplace_back(index, name); });
    REAL(glBindAttribLocation)(program, index, name);
}

GL_APICALL void GL_APIENTRY glLinkProgram(GLuint program)
{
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
    REAL(glLinkProgram)(program);
}

GL_APICALL void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                         GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    Note_([&](Record& r) {
        char line[160];
        std::snprintf(line, sizeof(line), "image %d %u %d %d %d %d %u %u\n", r.TextureFor(target), target, level,
                      internalFormat, width, height, format, type);
        r.text += line;
    });
    REAL(glTexImage2D)(target, level, internalFormat, width, height, border, format, type, pixels);
}

GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                            GLsizei height, GLenum format, GLenum type, const void* pixels)
{
    Note_([&](Record& r) {
        char line[160];
        std::snprintf(line, sizeof(line), "subimage %d %u %d %d %d %d %d %u %u\n", r.TextureFor(target), target, level,
                      x, y, width, height, format, type);
        r.text += line;
    });
    REAL(glTexSubImage2D)(target, level, x, y, width, height, format, type, pixels);
}

GL_APICALL void GL_APIENTRY glCompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                                   GLsizei height, GLint border, GLsizei bytes, const void* data)
{
    Note_([&](Record& r) {
        char line[160];
        std::snprintf(line, sizeof(line), "compressed %d %u %d %u %d %d %d\n", r.TextureFor(target), target, level,
                      internalFormat, width, height, bytes);
        r.text += line;
    });
    REAL(glCompressedTexImage2D)(target, level, internalFormat, width, height, border, bytes, data);
}

GL_APICALL void GL_APIENTRY glUseProgram(GLuint program)
{
    Note_([&](Record& r) { r.current = program; });
    REAL(glUseProgram)(program);
}

GL_APICALL void GL_APIENTRY glActiveTexture(GLenum unit)
{
    Note_([&](Record& r) { r.unit = unit - GL_TEXTURE0; });
    REAL(glActiveTexture)(unit);
}

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture)
{
    Note_([&](Record& r) { r.bound[{r.unit, target}] = texture; });
    REAL(glBindTexture)(target, texture);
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
    NoteDraw();
    REAL(glDrawArrays)(mode, first, count);
}

GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    NoteDraw();
    REAL(glDrawElements)(mode, count, type, indices);
}

// The first frame's read-back ends the record.
GL_APICALL void GL_APIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                         void* pixels)
{
    REAL(glReadPixels)(x, y, width, height, format, type, pixels);
    Note_([&](Record& r) { r.ended = true; });
}
}

std::span<const GlWrappedEntry> GlWrappedEntries()
{
    static const GlWrappedEntry entries[] = {
#define WRAPPED_ENTRY(name) {#name, reinterpret_cast<void (*)()>(&name), &g_Real.name},
        RECORDED_ENTRIES(WRAPPED_ENTRY)
#undef WRAPPED_ENTRY
    };
    return entries;
}
