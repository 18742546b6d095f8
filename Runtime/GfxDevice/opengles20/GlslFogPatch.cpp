/*
 * Turns a vertex and fragment source pair into a fogged pair by text insertion. PatchGLSLFog
 * drives the rest: it finds the end of the leading directives in both texts, inserts matching
 * declarations there, then places the fog code behind the first position statement and the first
 * colour write. The room flag must select the same form in every table, since the varyings written
 * by the vertex text are the ones the fragment text reads. Positions are plain offsets, so each
 * insertion shifts those behind it.
 */
#include "Runtime/GfxDevice/opengles20/GlslFogPatch.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceCaps.h"

namespace
{
bool IsSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

size_t SkipSpace(const std::string& text, size_t p)
{
    while (p < text.size() && IsSpace(text[p]))
        ++p;
    return p;
}

// The two halves of one interface: their varyings must agree in name, type and precision or the
// program will not link.
struct FogDeclarations
{
    const char* vertex;
    const char* fragment;
};
// [room][version 150 and above]
const FogDeclarations kDeclarations[2][2] = {
    {{"uniform highp vec4 _rarod_FogParams;\nvarying lowp float _rarod_FogVar;\n",
      "uniform lowp vec4 _rarod_FogColor;\nvarying lowp float _rarod_FogVar;\n"},
     {"uniform highp vec4 _rarod_FogParams;\nout lowp float _rarod_FogVar;\n",
      "uniform lowp vec4 _rarod_FogColor;\nin lowp float _rarod_FogVar;\n"}},
    {{"uniform highp vec4 _rarod_FogParams;\nuniform lowp vec4 _rarod_FogColor;\nvarying lowp vec4 "
      "_rarod_FogColorPreMul;\nvarying lowp vec4 _rarod_FogVar;\n",
      "varying lowp vec4 _rarod_FogColorPreMul;\nvarying lowp vec4 _rarod_FogVar;\n"},
     {"uniform highp vec4 _rarod_FogParams;\nuniform lowp vec4 _rarod_FogColor;\nout lowp vec4 "
      "_rarod_FogColorPreMul;\nout lowp vec4 _rarod_FogVar;\n",
      "in lowp vec4 _rarod_FogColorPreMul;\nin lowp vec4 _rarod_FogVar;\n"}}};

// [room][mode - 1]
const char* const kVertexFog[2][3] = {
    {"  _rarod_FogVar = clamp (_rarod_FogParams.z * gl_Position.z + _rarod_FogParams.w, 0.0, 1.0);\n",
     "  float _patchFog = _rarod_FogParams.y * gl_Position.z;\n  _rarod_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
     "  float _patchFog = _rarod_FogParams.x * gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n  _rarod_FogVar = "
     "clamp (exp2(-_patchFog), 0.0, 1.0);\n"},
    {"  _rarod_FogVar = vec4(clamp (_rarod_FogParams.z * gl_Position.z + _rarod_FogParams.w, 0.0, 1.0)); "
     "_rarod_FogVar.a = 1.0;\n  _rarod_FogColorPreMul = _rarod_FogColor * (vec4(1.0)-_rarod_FogVar);\n",
     "  float _patchFog = _rarod_FogParams.y * gl_Position.z;\n  _rarod_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, "
     "1.0)); _rarod_FogVar.a = 1.0;\n  _rarod_FogColorPreMul = _rarod_FogColor * (vec4(1.0)-_rarod_FogVar);\n",
     "  float _patchFog = _rarod_FogParams.x * gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n  _rarod_FogVar = "
     "vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _rarod_FogVar.a = 1.0;\n  _rarod_FogColorPreMul = _rarod_FogColor * "
     "(vec4(1.0)-_rarod_FogVar);\n"}};

// The second form leaves alpha alone: the vertex code sets the factor's alpha to 1, which makes
// the premultiplied colour's alpha 0.
const char* const kFragmentFog[2] = {
    "  _patchFragColor.rgb = mix (_rarod_FogColor.rgb, _patchFragColor.rgb, _rarod_FogVar); ",
    "  _patchFragColor = _patchFragColor * _rarod_FogVar + _rarod_FogColorPreMul; "};

const char* const kLocalColor = "lowp vec4 _patchFragColor;\n";
} // namespace

int CountVaryings(const std::string& vertex)
{
    int count = 0;
    for (size_t p = vertex.find("varying "); p != std::string::npos; p = vertex.find("varying ", p + 7))
        ++count;
    return count;
}

bool HasRoomForFogVaryings(const std::string& vertex)
{
    // With a limit of 8, a text with six varyings has room and one with seven does not.
    return GetGfxDeviceCaps().gles20MaxVaryings >= CountVaryings(vertex) + 2;
}

// "#version 300 es" gives 300; a text that opens with anything else, a comment included, gives 0.
int GLSLVersionOf(const std::string& text)
{
    size_t p = SkipSpace(text, 0);
    if (p >= text.size() || text[p] != '#')
        return 0;
    p = SkipSpace(text, p + 1);
    if (text.compare(p, 7, "version") != 0)
        return 0;
    p = SkipSpace(text, p + 7);
    int version = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9')
        version = version * 10 + (text[p++] - '0');
    return version;
}

// Returns the text's size when nothing but directives and white space is left, so callers must be
// ready for an end position.
size_t SkipLeadingDirectives(const std::string& text, size_t start)
{
    size_t p = start;
    for (;;)
    {
        p = SkipSpace(text, p);
        if (p >= text.size() || text[p] != '#')
            return p;
        while (p < text.size() && text[p] != '\n' && text[p] != '\r')
            ++p;
    }
}

// The position moves even when the result is false, and then equals the text's size.
bool SkipPastStatement(const std::string& text, size_t& position)
{
    size_t p = text.find(';', position);
    p = p == std::string::npos ? text.size() : p + 1;
    while (p < text.size() && (text[p] == '\n' || text[p] == '\r'))
        ++p;
    position = p;
    return p < text.size();
}

// The search resumes behind the inserted text, so a replacement that contains the searched string
// cannot loop forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}

bool PatchGLSLFog(std::string& vertex, std::string& fragment, int mode, bool room)
{
    // Declarations go behind the directives because #version has to stay first in the text.
    const size_t vertexAt = SkipLeadingDirectives(vertex, 0);
    const size_t fragmentAt = SkipLeadingDirectives(fragment, 0);
    const int version = GLSLVersionOf(room ? vertex : fragment);
    const FogDeclarations& declarations = kDeclarations[room ? 1 : 0][version >= 150 ? 1 : 0];
    vertex.insert(vertexAt, declarations.vertex);
    fragment.insert(fragmentAt, declarations.fragment);

    size_t position = vertex.find("gl_Position");
    if (position == std::string::npos || !SkipPastStatement(vertex, position))
        return false;
    if (mode >= 1 && mode <= 3)
        vertex.insert(position, kVertexFog[room ? 1 : 0][mode - 1]);

    // gl_FragData[0] is tried first; gl_FragColor is used only when it is absent.
    std::string name = "gl_FragData[0]";
    size_t first = fragment.find(name);
    if (first == std::string::npos)
    {
        name = "gl_FragColor";
        first = fragment.find(name);
    }
    if (first == std::string::npos)
        return false;
    ReplaceAll(fragment, name, "_patchFragColor");
    // The text before the first match is unchanged by the replacement, so this offset still points
    // at the write.
    size_t end = first;
    if (!SkipPastStatement(fragment, end))
        return false;
    size_t start = first;
    // Walks back to the start of the writing statement, so the local is declared in front of it.
    while (start > 0 && fragment[start] != '{' && fragment[start] != ';')
        --start;
    // Stopped at 0: no statement starts before the first write, so the local
    // goes to the start of the text rather than one character into it.
    if (start > 0)
        ++start;
    start = SkipSpace(fragment, start);
    fragment.insert(start, kLocalColor);
    // The local went in ahead of this position, so it moves by the same length.
    end += std::strlen(kLocalColor);
    // The fogged colour is copied back to the real output: "{gl_FragColor=c;}" becomes a local
    // declaration, "_patchFragColor=c;", the fog line and "gl_FragColor = _patchFragColor;".
    fragment.insert(end, std::string(kFragmentFog[room ? 1 : 0]) + name + " = _patchFragColor;\n");
    return true;
}
