// rarod-first-frame-floor DATA_FOLDER RECORDING WIDTHxHEIGHT: the least a
// player start to its first frame does — the start-up floor's start (the
// same managed runtime and EGL context), then what the player's first frame
// asks of the GL driver: the programs it links, compiled and linked from
// their sources; one upload of each image of the textures it draws, of the
// image's shape; one draw of each of its draws that differ in program or
// textures, a quad over a surface of the player's pixels (a colour and a
// depth renderbuffer); and one read-back of that surface. RECORDING is what
// rarod-first-frame-recorder wrote for the same run of the player. The
// start-up benchmark measures the player against it. Exit 0 and "ready"
// after the read-back on success.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Player/Benchmarks/StartupFloor/FloorStart.h"
#include "Runtime/GfxDevice/GlesCalls.h"

namespace
{
// One program as recorded. Its position in the recording is the number that the draws use for it,
// so the order of programs has to be kept. The attribute pairs are bound before the link, so each
// name gets the index written beside it.
struct Program
{
    std::vector<std::pair<GLuint, std::string>> attributes;
    std::string vertex, fragment;
};
// One recorded texture upload. Fields that its kind does not carry stay 0: only a subimage has x
// and y, only a compressed image has bytes, and a compressed image has no format or type.
struct Upload
{
    std::string kind; // image, subimage, compressed
    int texture = 0;
    GLenum target = 0;
    GLint level = 0, internalFormat = 0, x = 0, y = 0, width = 0, height = 0, bytes = 0;
    GLenum format = 0, type = 0;
};

// Reads a word, a byte count, a newline, that many raw bytes and a closing newline, as in "vertex
// 5", then "abcde". The count lets a source hold spaces and newlines of its own. False when the
// word is not `kind` or the stream runs short.
bool ReadSource(std::istream& in, const char* kind, std::string& source)
{
    std::string word;
    size_t size = 0;
    if (!(in >> word >> size) || word != kind || in.get() != '\n')
        return false;
    source.resize(size);
    in.read(source.data(), std::streamsize(size));
    return bool(in) && in.get() == '\n';
}

// Texture units kept for each draw. A draw record has exactly this many texture numbers after its
// program, so changing this changes the format ReadRecording accepts.
constexpr int kUnits = 4;
// A program number and the texture number on each unit. The order covers both, so a std::set keeps
// one of the draws that agree in all of them.
struct Draw
{
    int program = 0;
    int textures[kUnits] = {};
    bool operator<(const Draw& o) const
    {
        return std::lexicographical_compare(&program, textures + kUnits, &o.program, o.textures + kUnits);
    }
};

// Reads records until the words run out, each chosen by its leading word. Programs and uploads
// keep the recorded order, because draws refer to programs by position and a subimage needs the
// image before it; equal draws merge in the set. False on an unknown word or a cut-off record.
bool ReadRecording(const char* path, std::vector<Program>& programs, std::vector<Upload>& uploads,
                   std::set<Draw>& draws)
{
    std::ifstream in(path, std::ios::binary);
    std::string word;
    while (in >> word)
    {
        if (word == "program")
        {
            Program p;
            std::string next;
            // Ends on the first word that is not "attribute", which by then has been taken from
            // the stream.
            while (in >> next && next == "attribute")
            {
                GLuint index = 0;
                std::string name;
                in >> index >> name;
                p.attributes.emplace_back(index, name);
            }
            // `next` is the vertex source's word: read it again.
            in.seekg(-std::streamoff(next.size()), std::ios::cur);
            if (!ReadSource(in, "vertex", p.vertex) || !ReadSource(in, "fragment", p.fragment) || !(in >> next) ||
                next != "end")
                return false;
            programs.push_back(std::move(p));
        }
        else if (word == "draw")
        {
            Draw d;
            in >> d.program;
            for (int& texture : d.textures)
                in >> texture;
            // Checked before the insert, so a line with too few numbers fails the read and leaves
            // no half-filled draw.
            if (!in)
                return false;
            draws.insert(d);
        }
        else
        {
            // Any other word is first taken for an upload and its texture number read; a word that
            // is none of the three kinds is then refused below.
            Upload u;
            u.kind = word;
            in >> u.texture;
            if (word == "image")
                in >> u.target >> u.level >> u.internalFormat >> u.width >> u.height >> u.format >> u.type;
            else if (word == "subimage")
                in >> u.target >> u.level >> u.x >> u.y >> u.width >> u.height >> u.format >> u.type;
            else if (word == "compressed")
                in >> u.target >> u.level >> u.internalFormat >> u.width >> u.height >> u.bytes;
            else
                return false;
            if (!in)
                return false;
            uploads.push_back(u);
        }
    }
    // The loop also ends when the stream never opened. That sets the fail bit but not the
    // end-of-file bit, so a missing file is a failure while an empty one reads as no records.
    return in.eof();
}

// Does not ask for the compile status: a shader that failed to compile makes the link fail, and
// main checks that.
GLuint Compile(GLenum kind, const std::string& source)
{
    const GLuint shader = GLES_CALL(CreateShader, kind);
    const char* text = source.c_str();
    GLES_CALL(ShaderSource, shader, 1, &text, nullptr);
    GLES_CALL(CompileShader, shader);
    return shader;
}

// Bytes an uncompressed image of this shape takes, rows 4-byte aligned.
size_t ImageBytes(const Upload& u)
{
    size_t channels = 4;
    if (u.format == GL_RGB)
        channels = 3;
    else if (u.format == GL_LUMINANCE_ALPHA)
        channels = 2;
    else if (u.format == GL_ALPHA || u.format == GL_LUMINANCE)
        channels = 1;
    size_t pixel = channels;
    // The packed 16-bit types hold all channels of a pixel in two bytes, so the channel count does
    // not matter for them.
    if (u.type == GL_UNSIGNED_SHORT_5_6_5 || u.type == GL_UNSIGNED_SHORT_4_4_4_4 || u.type == GL_UNSIGNED_SHORT_5_5_5_1)
        pixel = 2;
    else if (u.type == GL_FLOAT)
        pixel = channels * 4;
    else if (u.type == GL_HALF_FLOAT_OES)
        pixel = channels * 2;
    // Rounds each row up to a multiple of 4, GL's default unpack alignment. A 3 x 2 GL_RGB image
    // of unsigned bytes has rows of 9 bytes, padded to 12, so it takes 24.
    return ((size_t(u.width) * pixel + 3) & ~size_t(3)) * size_t(u.height);
}

int Fail(const char* what)
{
    std::fprintf(stderr, "rarod-first-frame-floor: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    int width = 0, height = 0;
    if (argc != 4 || std::sscanf(argv[3], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
    {
        std::fprintf(stderr, "usage: %s DATA_FOLDER RECORDING WIDTHxHEIGHT\n", argv[0]);
        return 2;
    }
    std::vector<Program> recorded;
    std::vector<Upload> uploads;
    std::set<Draw> draws;
    // Read before the start, so a bad recording ends the run before there is a context to clean
    // up.
    if (!ReadRecording(argv[2], recorded, uploads, draws))
        return Fail("the recording does not read");
    GlContext* context = nullptr;
    if (!floorstart::Start(argv[0], argv[1], true, context))
        return 1;

    // The first renderbuffer is the colour and the second the depth. The framebuffer stays bound
    // from here on, so the draws and the read-back both use it.
    GLuint framebuffer = 0, renderbuffers[2] = {};
    GLES_CALL(GenFramebuffers, 1, &framebuffer);
    GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, framebuffer);
    GLES_CALL(GenRenderbuffers, 2, renderbuffers);
    GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER, renderbuffers[0]);
    GLES_CALL(RenderbufferStorage, GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER, renderbuffers[1]);
    GLES_CALL(RenderbufferStorage, GL_RENDERBUFFER, kGL_DEPTH24_STENCIL8_OES, width, height);
    GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    if (GLES_CALL(CheckFramebufferStatus, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail("the surface's framebuffer is incomplete");
    GLES_CALL(Viewport, 0, 0, width, height);

    // The programs, each as the player linked it.
    std::vector<GLuint> programs;
    // `programs` runs parallel to `recorded`. A program that does not link still takes its place,
    // as 0, so the numbers in the draws keep their meaning; its draws are dropped below.
    for (const Program& p : recorded)
    {
        const GLuint program = GLES_CALL(CreateProgram);
        const GLuint vertex = Compile(GL_VERTEX_SHADER, p.vertex), fragment = Compile(GL_FRAGMENT_SHADER, p.fragment);
        GLES_CALL(AttachShader, program, vertex);
        GLES_CALL(AttachShader, program, fragment);
        // Attribute bindings take effect only at the next link, so they must come before
        // LinkProgram.
        for (const auto& [index, name] : p.attributes)
            GLES_CALL(BindAttribLocation, program, index, name.c_str());
        GLES_CALL(LinkProgram, program);
        // GL only marks an attached shader for deletion; it goes when its program does.
        GLES_CALL(DeleteShader, vertex);
        GLES_CALL(DeleteShader, fragment);
        GLint linked = 0;
        GLES_CALL(GetProgramiv, program, GL_LINK_STATUS, &linked);
        if (!linked)
            GLES_CALL(DeleteProgram, program);
        programs.push_back(linked ? program : 0);
    }

    // The draws as the programs see them: the units past a program's
    // samplers (left bound by earlier draws) do not count.
    std::set<Draw> distinct;
    // A copy, since the elements of a set cannot be changed in place.
    for (Draw d : draws)
    {
        if (d.program < 0 || d.program >= int(programs.size()) || programs[size_t(d.program)] == 0)
            continue;
        GLint count = 0, samplers = 0;
        GLES_CALL(GetProgramiv, programs[size_t(d.program)], GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            GLES_CALL(GetActiveUniform, programs[size_t(d.program)], GLuint(i), sizeof(name), nullptr, &size, &type,
                      name);
            samplers += type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE ? 1 : 0;
        }
        // Clears the units the program cannot sample, so draws that differ only there become one.
        // With one sampler, textures 5 9 9 0 and 5 3 0 0 both become 5 -1 -1 -1. The min keeps the
        // start inside the array when a program has more than kUnits samplers.
        std::fill(d.textures + std::min<GLint>(samplers, kUnits), d.textures + kUnits, -1);
        distinct.insert(d);
    }
    // The images of the textures the first frame draws.
    std::set<int> drawn;
    for (const Draw& d : distinct)
        drawn.insert(d.textures, d.textures + kUnits);
    std::map<int, std::pair<GLenum, GLuint>> textures; // recorded number -> (target, GL name)
    std::vector<uint8_t> bytes;
    for (const Upload& u : uploads)
    {
        if (drawn.count(u.texture) == 0)
            continue;
        // An upload to a cube map names one of its faces, but binding takes the cube map itself,
        // so every target other than GL_TEXTURE_2D binds as one.
        const GLenum bind = u.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
        // Makes a GL texture at the first upload for a number; later levels, faces and subimages
        // with that number go into the same one.
        auto [it, fresh] = textures.try_emplace(u.texture, bind, 0);
        if (fresh)
        {
            GLES_CALL(GenTextures, 1, &it->second.second);
            GLES_CALL(BindTexture, bind, it->second.second);
            // GL's default minifying filter needs a full set of mipmaps, and a texture without
            // them would sample as black.
            GLES_CALL(TexParameteri, bind, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        GLES_CALL(BindTexture, bind, it->second.second);
        // One zero-filled buffer serves all uploads, as GL has copied the data when the call
        // returns. It only grows, so it covers the largest image so far; the contents are not the
        // player's, only the sizes.
        bytes.resize(std::max(bytes.size(), u.kind == "compressed" ? size_t(u.bytes) : ImageBytes(u)));
        if (u.kind == "image")
            GLES_CALL(TexImage2D, u.target, u.level, u.internalFormat, u.width, u.height, 0, u.format, u.type,
                      bytes.data());
        else if (u.kind == "subimage")
            GLES_CALL(TexSubImage2D, u.target, u.level, u.x, u.y, u.width, u.height, u.format, u.type, bytes.data());
        else
            GLES_CALL(CompressedTexImage2D, u.target, u.level, GLenum(u.internalFormat), u.width, u.height, 0, u.bytes,
                      bytes.data());
    }

    // Each draw: a blended quad over the whole surface, every attribute fed
    // the quad's corners, the program's samplers the draw's units in turn.
    const float quad[4][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
    GLES_CALL(ClearColor, 0, 0, 0, 1);
    GLES_CALL(Clear, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GLES_CALL(Enable, GL_BLEND);
    GLES_CALL(BlendFunc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Draw& d : distinct)
    {
        const GLuint program = programs[size_t(d.program)];
        GLES_CALL(UseProgram, program);
        GLint count = 0;
        GLES_CALL(GetProgramiv, program, GL_ACTIVE_ATTRIBUTES, &count);
        // The arrays switched on for this program, switched off again after its draw so that the
        // next program does not inherit them.
        std::vector<GLuint> enabled;
        for (GLint i = 0; i < count; ++i)
        {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            GLES_CALL(GetActiveAttrib, program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
            // The index GetActiveAttrib takes is not the attribute's location, so the location is
            // looked up by name.
            const GLint location = GLES_CALL(GetAttribLocation, program, name);
            if (location < 0)
                continue;
            // No buffer object is bound, so GL reads `quad` from this process's memory at the
            // draw; it must stay alive until then.
            GLES_CALL(VertexAttribPointer, GLuint(location), 4, GL_FLOAT, GL_FALSE, sizeof(quad[0]), &quad[0][0]);
            GLES_CALL(EnableVertexAttribArray, GLuint(location));
            enabled.push_back(GLuint(location));
        }
        GLES_CALL(GetProgramiv, program, GL_ACTIVE_UNIFORMS, &count);
        // `unit` moves on only at a sampler, so the n-th sampler listed gets the draw's n-th
        // texture. This is the same listing that was counted when the unused units were cleared.
        for (GLint i = 0, unit = 0; i < count && unit < kUnits; ++i)
        {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            GLES_CALL(GetActiveUniform, program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
            if (type != GL_SAMPLER_2D && type != GL_SAMPLER_CUBE)
                continue;
            GLES_CALL(Uniform1i, GLES_CALL(GetUniformLocation, program, name), unit);
            GLES_CALL(ActiveTexture, GLenum(GL_TEXTURE0 + unit));
            if (const auto t = textures.find(d.textures[unit]); t != textures.end())
                GLES_CALL(BindTexture, t->second.first, t->second.second);
            ++unit;
        }
        GLES_CALL(ActiveTexture, GL_TEXTURE0);
        GLES_CALL(DrawArrays, GL_TRIANGLE_FAN, 0, 4);
        for (GLuint location : enabled)
            GLES_CALL(DisableVertexAttribArray, location);
    }

    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // ReadPixels returns only once the draws before it are finished, so "ready" marks completed
    // rendering and not just issued calls.
    GLES_CALL(ReadPixels, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::puts("ready");
    // Into a pipe, stdout is buffered in full. Without the flush the benchmark would see "ready"
    // only at exit, and its time would take in the clean-up.
    std::fflush(stdout);

    // The clean-up falls after the mark but must still succeed, since RunAndMark drops a run whose
    // exit code is not 0. The GL objects go first, while their context still exists.
    for (GLuint program : programs)
        if (program != 0)
            GLES_CALL(DeleteProgram, program);
    for (const auto& [number, texture] : textures)
        GLES_CALL(DeleteTextures, 1, &texture.second);
    GLES_CALL(DeleteRenderbuffers, 2, renderbuffers);
    GLES_CALL(DeleteFramebuffers, 1, &framebuffer);
    floorstart::Stop(context);
    return 0;
}
