/*
 * Compiles a combined GLSL text into a program, finds its uniforms and sends them values at each
 * draw. The constructor splits the text, links variant 0 and fills its parameter set; fog variants
 * are patched from the kept sources and linked when a draw first asks for their mode. Each variant
 * has its own GL program, parameter set and value cache, because uniform locations differ between
 * linked programs. ApplyUniforms ties this together: it picks the variant, makes it current and
 * sends values, textures and fog, and the index it returns tells the caller which set and cache to
 * go on with.
 */
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GpuProgramParamSet.h"
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/opengles20/GlslFogPatch.h"
#include "Runtime/GfxDevice/opengles20/GlslMacroBudget.h"
#include "Runtime/Utilities/LogAssert.h"

// ---------------------------------------------------------------------------
// Uniform value cache

void UniformValueCache::Allocate(const GpuProgramParamSet& set, int extraA, int extraB)
{
    // Sizes the table by the highest location among the single vectors, the scale slot and the two
    // extra locations: a highest location of 7 gives 8 entries. Arrays and matrices get no entry
    // of their own. With all locations at -1 the count is 0 and Set sends everything it is given.
    Free();
    int largest = std::max(extraA, extraB);
    for (const GpuValueParam& p : set.Values())
        if (p.rows == 1 && p.arraySize == 1)
            largest = std::max(largest, int(p.location));
    largest = std::max(largest, int(set.Slots().slots[BuiltinParamSlots::kScaleSlot].location));
    count = largest + 1;
    values = static_cast<float(*)[4]>(RAROD_MALLOC_ALIGNED(kMemShader, sizeof(float[4]) * size_t(count), 16));
    // NaN differs from every value, so the first set of each entry is sent.
    const float unknown = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < count; ++i)
        for (float& f : values[i])
            f = unknown;
}

void UniformValueCache::Free()
{
    if (values)
        RAROD_FREE(kMemShader, values);
    values = nullptr;
    count = 0;
}

// Sends a vector only if it differs from the one last sent to that location. The owning program
// must be current, and each GL program needs its own cache, since the comparison trusts that
// nothing else wrote the uniform. Location -1 is ignored, and locations past the table are sent
// without being remembered.
void UniformValueCache::Set(int location, const float* v, int size)
{
    if (location < 0)
        return;
    if (location < count)
    {
        float* entry = values[location];
        // Only the first size components are compared. A NaN never equals itself, so such a value
        // is sent every time.
        bool same = true;
        for (int i = 0; i < size; ++i)
            same = same && entry[i] == v[i];
        if (same)
            return;
        std::memcpy(entry, v, sizeof(float) * size_t(size));
    }
    switch (size)
    {
    case 1: GLES_CALL(Uniform1fv, location, 1, v); break;
    case 2: GLES_CALL(Uniform2fv, location, 1, v); break;
    case 3: GLES_CALL(Uniform3fv, location, 1, v); break;
    default: GLES_CALL(Uniform4fv, location, 1, v); break;
    }
}

// ---------------------------------------------------------------------------
// Shader text blocks

namespace
{
bool EndsTag(const std::string& text, size_t p)
{
    return p >= text.size() || std::strchr(" \t\r\n\v\f", text[p]) != nullptr;
}
} // namespace

void ExtractShaderBlock(const char* tag, const std::string& text, std::string& block, std::string* rest)
{
    // Both outputs are cleared before the text is read, so neither may be the same string as the
    // text. If the tag or its #endif is missing, both stay empty.
    block.clear();
    if (rest)
        rest->clear();
    const std::string opening = std::string("#ifdef ") + tag;
    size_t start = text.find(opening);
    // "#ifdef VERTEX" must not match inside "#ifdef VERTEXLIGHT_ON".
    while (start != std::string::npos && !EndsTag(text, start + opening.size()))
        start = text.find(opening, start + 1);
    if (start == std::string::npos)
        return;
    const size_t bodyStart = start + opening.size();
    size_t scan = bodyStart;
    int depth = 1;
    size_t endif = std::string::npos;
    // "#if" also matches #ifdef and #ifndef. For "#ifdef VERTEX a #ifdef X b #endif c #endif" the
    // inner opening raises the depth to 2, the first #endif lowers it to 1 and the second ends the
    // block, so the body keeps the inner pair whole.
    while (depth > 0)
    {
        endif = text.find("#endif", scan);
        if (endif == std::string::npos)
            return;
        const size_t nestedIf = text.find("#if", scan);
        if (nestedIf != std::string::npos && nestedIf < endif)
        {
            ++depth;
            scan = nestedIf + 1;
        }
        else
        {
            --depth;
            scan = endif + 1;
        }
    }
    block = text.substr(bodyStart, endif - bodyStart);
    if (rest)
    {
        *rest = text.substr(0, start);
        // Skips the six characters of "#endif" and the one after it, normally the line break.
        if (endif + 7 < text.size())
            rest->append(text, endif + 7, std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// Compiling, logs and attributes

void PrintGLSLLog(uint32_t object, int kind, const char* source)
{
    // GL cuts a longer log to this size. With an empty log nothing is printed, not even the
    // source.
    char log[4096];
    GLsizei length = 0;
    log[0] = '\0';
    if (kind == kGLSLLogShader)
        GLES_CALL(GetShaderInfoLog, object, sizeof(log), &length, log);
    else
        GLES_CALL(GetProgramInfoLog, object, sizeof(log), &length, log);
    if (log[0] == '\0')
        return;
    if (source)
    {
        ConsolePrintf("-------- GLSL source: \n");
        ConsolePrintLongText(source);
    }
    ConsolePrintf("-------- GLSL error: %s\n\n", log);
}

bool CompileGLSLShader(uint32_t shader, const char* source)
{
    // The driver expands macros without a bound: a text they blow up never reaches it.
    std::string expansionError;
    // On this path the shader object receives no source and stays uncompiled; it is still the
    // caller's to delete.
    if (!GLSLMacroExpansionFits(source, expansionError))
    {
        ConsolePrintf("-------- GLSL source: \n");
        ConsolePrintLongText(source);
        ConsolePrintf("-------- GLSL error: %s\n\n", expansionError.c_str());
        return false;
    }
    GLES_CALL(ShaderSource, shader, 1, &source, nullptr);
    GLES_CALL(CompileShader, shader);
    GLint status = 0;
    GLES_CALL(GetShaderiv, shader, GL_COMPILE_STATUS, &status);
    if (status)
        return true;
    PrintGLSLLog(shader, kGLSLLogShader, source);
    return false;
}

namespace
{
// Name in the shader, attribute location, channel name and target slot. The entry with location -1
// takes up slot 4 without an attribute, so from TexCoord on the location is the slot minus 2.
const GLSLAttribute kAttributes[] = {
    {"_glesVertex", 0, "Vertex", 1},
    {"_glesColor", 1, "Color", 2},
    {"_glesNormal", 2, "Normal", 3},
    {"_gles_unused__", -1, "", 4},
    {"_glesMultiTexCoord0", 3, "TexCoord", 5},
    {"_glesMultiTexCoord1", 4, "TexCoord1", 6},
    {"_glesMultiTexCoord2", 5, "TexCoord2", 7},
    {"_glesMultiTexCoord3", 6, "TexCoord3", 8},
    {"_glesMultiTexCoord4", 7, "TexCoord4", 9},
    {"_glesMultiTexCoord5", 8, "TexCoord5", 10},
    {"_glesMultiTexCoord6", 9, "TexCoord6", 11},
    {"_glesMultiTexCoord7", 10, "TexCoord7", 12},
};

int CountOf(const char* text, const char* what)
{
    int n = 0;
    for (const char* p = std::strstr(text, what); p; p = std::strstr(p + 1, what))
        ++n;
    return n;
}
} // namespace

const GLSLAttribute* GLSLAttributeTable(int& count)
{
    count = int(std::size(kAttributes));
    return kAttributes;
}

// Must run before the program is linked, since glBindAttribLocation takes effect only at the next
// link. Attributes are recognised by finding their names anywhere in the source.
void BindGLSLVertexAttributes(const char* vertexSource, ChannelBindings& bindings, uint32_t program)
{
    const int maxAttributes = GetGfxDeviceCaps().gles20MaxAttributes;
    for (const GLSLAttribute& a : kAttributes)
    {
        if (std::strstr(vertexSource, a.name) == nullptr)
            continue;
        if (a.location >= maxAttributes)
        {
            ErrorString("Shader uses too many vertex attributes for this platform");
            return;
        }
        if (a.location < 0)
            continue;
        GLES_CALL(BindAttribLocation, program, GLuint(a.location), a.name);
        const int channel = VertexInputChannelFromName(a.channel);
        if (channel >= 0)
            bindings.Bind(channel, a.targetSlot);
    }
    // A single mention of TANGENT is not enough: the attribute is bound only when the name appears
    // at least twice.
    if (CountOf(vertexSource, "TANGENT") < 2)
        return;
    // Tangents take the first free slot from TexCoord2 on. If slot 7 is taken and 8 is free, they
    // go to slot 8, which is location 6.
    for (int slot = 7; slot <= 11; ++slot)
        if (bindings.channels[slot] == ChannelBindings::kUnbound)
        {
            bindings.Bind(kVertexChannelTangent, slot);
            GLES_CALL(BindAttribLocation, program, GLuint(slot - 2), "_glesTANGENT");
            return;
        }
}

// Gives another program the attribute locations of a linked one, so the same vertex setup serves
// both. The source must already be linked and the target must not be, or the bindings wait for its
// next link.
void CopyGLSLAttributeLocations(uint32_t to, uint32_t from)
{
    GLint count = 0;
    GLES_CALL(GetProgramiv, from, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        GLES_CALL(GetActiveAttrib, from, GLuint(i), sizeof(name), &length, &size, &type, name);
        const GLint location = GLES_CALL(GetAttribLocation, from, name);
        // Built-in inputs such as gl_VertexID report -1 and cannot be bound.
        if (location >= 0)
            GLES_CALL(BindAttribLocation, to, GLuint(location), name);
    }
}

// Writes at most two digits and a terminator, so the buffer needs three characters and the index
// must stay below 100. 7 gives "7" and 12 gives "12"; the result points at the terminator.
char* WriteArrayIndexSuffix(char* out, int index)
{
    if (index >= 10)
        *out++ = char('0' + (index / 10) % 10);
    *out++ = char('0' + index % 10);
    *out = '\0';
    return out;
}

// ---------------------------------------------------------------------------
// Built-in uniform names

namespace
{
struct BuiltinNamePair
{
    std::string glsl;
    std::string parameter;
};
// Filled once and not changed afterwards, which keeps the string pointers returned by
// LookupGLSLBuiltinName valid.
std::vector<BuiltinNamePair>& BuiltinNames()
{
    static std::vector<BuiltinNamePair> table;
    return table;
}
} // namespace

void InitGLSLBuiltinNameTable()
{
    std::vector<BuiltinNamePair>& t = BuiltinNames();
    if (!t.empty())
        return;
    t.push_back({"gl_ProjectionMatrix", "glstate_matrix_projection"});
    t.push_back({"gl_NormalMatrix", "_glesNormalMatrix"});
    t.push_back({"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"});
    t.push_back({"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"});
    t.push_back({"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"});
    t.push_back({"gl_ModelViewMatrix", "glstate_matrix_modelview0"});
    for (int i = 0; i < 8; ++i)
        t.push_back({"gl_TextureMatrix" + std::to_string(i), "glstate_matrix_texture" + std::to_string(i)});
    const char* const fields[4] = {".diffuse", ".position", ".spotDirection", ".atten"};
    // Yields pairs such as "_glesLightSource[2].atten" with "rarod_LightAtten2".
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 4; ++i)
        {
            const std::string n = std::to_string(i);
            const std::string parameter = f == 0   ? "rarod_LightColor" + n
                                          : f == 1 ? "rarod_LightPosition" + n
                                          : f == 2 ? "glstate_light" + n + "_spotDirection"
                                                   : "rarod_LightAtten" + n;
            t.push_back({"_glesLightSource[" + n + "]" + fields[f], parameter});
        }
    t.push_back({"_glesLightModel.ambient", "glstate_lightmodel_ambient"});
}

// Needs an exact match and returns null for a name outside the table, which lets the caller keep
// the uniform's own name.
const char* LookupGLSLBuiltinName(const char* name)
{
    InitGLSLBuiltinNameTable();
    for (const BuiltinNamePair& pair : BuiltinNames())
        if (pair.glsl == name)
            return pair.parameter.c_str();
    return nullptr;
}

// ---------------------------------------------------------------------------
// The program

GlslGpuProgramGLES20::GlslGpuProgramGLES20(ShaderScript::SubProgram* subProgram, const char* text,
                                           UsedPropertyList* used)
    : m_SubProgram(subProgram)
{
    // Without a sub-program from the caller, the object makes its own to hold the parameter sets
    // and deletes it in the destructor.
    if (m_SubProgram == nullptr)
        m_SubProgram = m_OwnSubProgram = new ShaderScript::SubProgram();
    m_SubProgram->InitParameterSets(true);
    m_Kind = kGpuProgramKindGLSLES20;
    // An empty text is not marked unsupported: program 0 stays 0 and ApplyUniforms returns early.
    if (text == nullptr || *text == '\0')
        return;
    if (!CompileBaseProgram(text))
    {
        m_NotSupported = true;
        return;
    }
    GpuProgramParamSet& set = ParamSet(0);
    FillParamsFromUniforms(m_Programs[0], set, used);
    // Each sampler takes one texture unit, so a program needing more than eight, or more than the
    // device has, cannot be drawn with.
    if (int(set.Textures().size()) > std::min(GetGfxDeviceCaps().maxTexUnits, 8))
        m_NotSupported = true;
    // The base program has no fog uniforms, hence the two -1 locations.
    m_Caches[0].Allocate(set, -1, -1);
}

GlslGpuProgramGLES20::~GlslGpuProgramGLES20()
{
    for (int v = 0; v < kVariantCount; ++v)
    {
        DeleteVariant(v);
        m_Caches[v].Free();
    }
    delete m_OwnSubProgram;
}

GpuProgramParamSet& GlslGpuProgramGLES20::ParamSet(int variant) const
{
    return *m_SubProgram->ParamSet(variant);
}

// Also cleans up a half-built variant, because each name is checked on its own. The names are
// zeroed at the end, so a second call does nothing and GetProgramForFogMode sees no program.
void GlslGpuProgramGLES20::DeleteVariant(int v)
{
    if (m_VertexShaders[v])
        GLES_CALL(DeleteShader, m_VertexShaders[v]);
    if (m_FragmentShaders[v])
        GLES_CALL(DeleteShader, m_FragmentShaders[v]);
    if (m_Programs[v])
    {
        if (GetGlesProgramState().currentProgram == m_Programs[v])
            ForgetCurrentProgram();
        GLES_CALL(DeleteProgram, m_Programs[v]);
    }
    m_VertexShaders[v] = m_FragmentShaders[v] = m_Programs[v] = 0;
}

bool GlslGpuProgramGLES20::CompileBaseProgram(const std::string& text)
{
    m_Programs[0] = GLES_CALL(CreateProgram);
    std::string vertexBlock, remainder, fragmentBlock, common;
    // The second extraction works on what the first left over. Text outside both blocks ends up in
    // common and is put in front of each stage, so shared declarations are written once.
    ExtractShaderBlock("VERTEX", text, vertexBlock, &remainder);
    ExtractShaderBlock("FRAGMENT", remainder, fragmentBlock, &common);
    const std::string vertex = common + vertexBlock;
    const std::string fragment = common + fragmentBlock;
    if (LinkVariant(0, vertex, fragment, m_SubProgram->Bindings()))
    {
        // Kept for the fog variants, which are patched from these texts. After a failure m_Source
        // stays empty, and GetProgramForFogMode uses that to refuse variants.
        m_VertexSource.assign(vertex.data(), vertex.size());
        m_Source.assign(fragment.data(), fragment.size());
        return true;
    }
    PrintGLSLLog(m_Programs[0], kGLSLLogProgram, nullptr);
    const uint32_t shaders[2] = {m_VertexShaders[0], m_FragmentShaders[0]};
    const char* const titles[2] = {"Vertex Shader:\n", "Fragment Shader:\n"};
    for (int i = 0; i < 2; ++i)
    {
        if (shaders[i] == 0)
            continue;
        // The reported length counts the terminator and is 0 for a shader without source; the
        // buffer gets at least one byte.
        GLint length = 0;
        GLES_CALL(GetShaderiv, shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
        std::string source(size_t(std::max(length, 1)), '\0');
        GLsizei written = 0;
        GLES_CALL(GetShaderSource, shaders[i], GLsizei(source.size()), &written, source.data());
        source.resize(size_t(written));
        ConsolePrintf("%s", titles[i]);
        ConsolePrintLongText(source.c_str());
    }
    return false;
}

bool GlslGpuProgramGLES20::CompileVariantVertexShader(int v, const std::string& source, ChannelBindings& bindings)
{
    m_VertexShaders[v] = GLES_CALL(CreateShader, GL_VERTEX_SHADER);
    // Variant 0 chooses the attribute locations; the others copy them from its linked program so
    // that vertex bindings do not depend on the fog mode. Both must happen before LinkVariant
    // links.
    if (v == 0)
        BindGLSLVertexAttributes(source.c_str(), bindings, m_Programs[v]);
    else
        CopyGLSLAttributeLocations(m_Programs[v], m_Programs[0]);
    if (CompileGLSLShader(m_VertexShaders[v], source.c_str()))
        return true;
    ConsolePrintf("GLES20: failed to compile vertex shader:\n%s\n", source.c_str());
    return false;
}

bool GlslGpuProgramGLES20::CompileVariantFragmentShader(int v, const std::string& source)
{
    m_FragmentShaders[v] = GLES_CALL(CreateShader, GL_FRAGMENT_SHADER);
    std::string text = source;
    const char* precision = GetGfxDeviceCaps().gles20HasHighpFloatInFragment ? "precision highp float;\n"
                                                                              : "precision mediump float;\n";
    // Fragment shaders in GLSL ES have no default float precision, so one is added. It has to come
    // after the directives, since #version must be first and #extension must precede other code.
    const size_t at = SkipLeadingDirectives(text, 0);
    if (at >= text.size())
        text = precision; // nothing but directives: no shader follows them
    else
        text.insert(at, precision);
    if (CompileGLSLShader(m_FragmentShaders[v], text.c_str()))
        return true;
    ConsolePrintf("GLES20: failed to compile fragment shader:\n%s\n", text.c_str());
    return false;
}

// On failure the names created so far stay in the arrays, where DeleteVariant or the failure log
// can find them.
bool GlslGpuProgramGLES20::LinkVariant(int v, const std::string& vertex, const std::string& fragment,
                                       ChannelBindings& bindings)
{
    if (!CompileVariantVertexShader(v, vertex, bindings))
        return false;
    if (!CompileVariantFragmentShader(v, fragment))
        return false;
    GLES_CALL(AttachShader, m_Programs[v], m_VertexShaders[v]);
    GLES_CALL(AttachShader, m_Programs[v], m_FragmentShaders[v]);
    GLES_CALL(LinkProgram, m_Programs[v]);
    GLint status = 0;
    GLES_CALL(GetProgramiv, m_Programs[v], GL_LINK_STATUS, &status);
    return status != 0;
}

void GlslGpuProgramGLES20::FillParamsFromUniforms(uint32_t program, GpuProgramParamSet& set, UsedPropertyList* used)
{
    // The program must be current because the sampler loop below writes uniforms with glUniform1i.
    UseProgramCached(program);
    GLint count = 0;
    GLES_CALL(GetProgramiv, program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[1024];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        GLES_CALL(GetActiveUniform, program, GLuint(i), sizeof(name), &length, &size, &type, name);
        // Fog uniforms stay out of the property parameters; ApplyUniforms sends them through their
        // own locations.
        if (std::strcmp(name, "_rarod_FogParams") == 0 || std::strcmp(name, "_rarod_FogColor") == 0)
            continue;
        // Looked up before the array suffix is edited out of name below.
        const char* builtin = LookupGLSLBuiltinName(name);
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        const GLint location = GLES_CALL(GetUniformLocation, program, name);

        length = GLsizei(std::strlen(name));
        const bool zeroSuffix = length >= 4 && std::strcmp(name + length - 3, "[0]") == 0;
        if (size > 1 || zeroSuffix)
        {
            // WriteArrayIndexSuffix writes two digits at most. Elements past the cap get no
            // parameter.
            if (size > 99)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                size = 99;
            }
        }
        std::string base = name;
        // "_Foo[0]" becomes base "_Foo" and name "_Foo0": the bracket is overwritten with 0 and
        // the rest cut off.
        if (zeroSuffix)
        {
            base.resize(size_t(length - 3));
            name[length - 3] = '0';
            name[length - 2] = '\0';
        }
        const char* parameter = builtin ? builtin : name;

        int rows = 0, columns = 0;
        switch (type)
        {
        case GL_FLOAT: rows = 1; columns = 1; break;
        case GL_FLOAT_VEC2: rows = 1; columns = 2; break;
        case GL_FLOAT_VEC3: rows = 1; columns = 3; break;
        case GL_FLOAT_VEC4: rows = 1; columns = 4; break;
        case GL_FLOAT_MAT3: rows = 3; columns = 3; break;
        case GL_FLOAT_MAT4: rows = 4; columns = 4; break;
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
        case GL_SAMPLER_2D_SHADOW_EXT:
            // The sampler is given the index its texture is about to take in the set, and
            // ApplyUniforms later binds texture i to unit i. The value must therefore be read
            // before AddTextureParam extends the list.
            GLES_CALL(Uniform1i, location, GLint(set.Textures().size()));
            set.AddTextureParam(parameter, location, -1, type == GL_SAMPLER_CUBE ? kTexDimCUBE : kTexDim2D, used);
            continue;
        default: continue;
        }
        auto add = [&](const char* param, GLint at) {
            if (rows == 1)
                set.AddVectorParam(param, at, columns, used);
            else
                set.AddMatrixParam(param, at, rows, columns, used);
        };
        if (size == 1)
        {
            add(parameter, location);
            continue;
        }
        // Every element becomes a parameter of its own: an array _Foo of size 3 yields _Foo0,
        // _Foo1 and _Foo2. Locations are asked for by name, such as "_Foo[2]", because ES 2.0 does
        // not promise that they are consecutive.
        for (int e = 0; e < size; ++e)
        {
            char element[1100];
            char suffix[4];
            WriteArrayIndexSuffix(suffix, e);
            std::snprintf(element, sizeof(element), "%s[%d]", base.c_str(), e);
            const GLint at = GLES_CALL(GetUniformLocation, program, element);
            add((base + suffix).c_str(), at);
        }
    }
}

// Returns the variant to draw with, building it on first use. Any failure returns 0, so the draw
// goes on with the unfogged base program.
int GlslGpuProgramGLES20::GetProgramForFogMode(int mode)
{
    // A mode from outside (an asset) above exp2 draws without fog.
    if (mode <= kFogDisabled || mode > kFogExp2)
        return 0;
    // A failed mode is remembered, which saves patching and compiling it again at every draw.
    if (m_VariantFailed[mode] || m_Source.empty())
        return 0;
    if (m_Programs[mode])
        return mode;
    // Works on copies, because patching alters the texts even when it fails and other modes need
    // the originals.
    std::string vertex(m_VertexSource.data(), m_VertexSource.size());
    std::string fragment(m_Source.data(), m_Source.size());
    if (!PatchGLSLFog(vertex, fragment, mode, HasRoomForFogVaryings(vertex)))
    {
        m_VariantFailed[mode] = true;
        return 0;
    }
    m_Programs[mode] = GLES_CALL(CreateProgram);
    if (!LinkVariant(mode, vertex, fragment, m_SubProgram->Bindings()))
    {
        // Without this the nonzero program name would pass for a finished variant on the next
        // call.
        DeleteVariant(mode);
        m_VariantFailed[mode] = true;
        return 0;
    }
    GpuProgramParamSet& set = ParamSet(mode);
    FillParamsFromUniforms(m_Programs[mode], set, nullptr);
    // A fog uniform the linker dropped reports -1, which the cache's allocation and Set both
    // tolerate.
    m_FogParamsLocation[mode] = GLES_CALL(GetUniformLocation, m_Programs[mode], "_rarod_FogParams");
    m_FogColorLocation[mode] = GLES_CALL(GetUniformLocation, m_Programs[mode], "_rarod_FogColor");
    m_Caches[mode].Allocate(set, m_FogParamsLocation[mode], m_FogColorLocation[mode]);
    return mode;
}

// The program that owns the set's locations must be current. Single vectors go through the cache
// and cost no GL call when unchanged; matrices and arrays are sent each time.
void SendGLSLValueParams(GpuProgramParamSet& set, UniformValueCache& cache, const ShaderScript::PropertySheet& sheet)
{
    for (const GpuValueParam& p : set.Values())
    {
        if (p.rows == 1 && p.arraySize == 1)
        {
            const float* v = p.columns == 1 ? sheet.GetFloatPointer(p.propertyId, nullptr)
                                            : sheet.GetVectorPointer(p.propertyId, nullptr);
            switch (p.columns)
            {
            case 1: cache.Set1(p.location, v); break;
            case 2: cache.Set2(p.location, v); break;
            case 3: cache.Set3(p.location, v); break;
            default: cache.Set4(p.location, v); break;
            }
            continue;
        }
        int got = 0;
        const float* m = sheet.GetArrayPointer(p.propertyId, 16, &got, nullptr);
        if (p.rows == 3 && p.columns == 3)
        {
            // The sheet is asked for a 4x4 layout of 16 floats, so a 3x3 takes the first three of
            // each group of four and skips indices 3, 7 and 11.
            const float m3[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
            GLES_CALL(UniformMatrix3fv, p.location, 1, GL_FALSE, m3);
        }
        else
            GLES_CALL(UniformMatrix4fv, p.location, 1, GL_FALSE, m);
    }
}

// Returns the variant in use, which the caller needs for the matching ParamSet and Cache. 0 means
// the base variant, or no program at all.
int GlslGpuProgramGLES20::ApplyUniforms(const ShaderScript::PropertySheet* sheet)
{
    if (m_Programs[0] == 0)
        return 0;
    if (sheet == nullptr)
        sheet = &ShaderScript::GlobalPropertySheet();
    const GfxFogParams& fog = GetGlesProgramState().fog;
    // The mode is read from the shared program state, so fog must be set there before the draw.
    // The returned variant can be 0 although a mode is on.
    const int v = GetProgramForFogMode(fog.mode);
    // Comes before any value is sent, since glUniform writes to whichever program is current.
    UseProgramCached(m_Programs[v]);
    GpuProgramParamSet& set = ParamSet(v);
    set.Finalize();
    SendGLSLValueParams(set, m_Caches[v], *sheet);
    const std::vector<GpuTextureParam>& textures = set.Textures();
    for (size_t i = 0; i < textures.size(); ++i)
    {
        // When the sheet has nothing for the property, the default binding is applied to the unit
        // all the same.
        TexEnvBinding binding;
        if (ShaderTexEnv* env = sheet->GetTexEnv(textures[i].propertyId, textures[i].dimension, nullptr))
            env->FillBinding(-1, sheet, binding);
        ApplyTexEnvBinding(int(i), -1, binding);
    }
    // Variant 0 has no fog uniforms, and its two locations are not set.
    if (v > 0)
    {
        m_Caches[v].Set4(m_FogColorLocation[v], fog.color);
        float z = 0.0f, w = 0.0f;
        if (fog.mode == kFogLinear)
        {
            const float range = fog.end - fog.start;
            const float e = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
            z = -e;
            w = fog.end * e;
        }
        // 1.442695 is 1 / ln 2 and 1.2011224 is its square root, so exp2 in the patched shader
        // gives a natural exponential. Density 0.5 at depth 2 makes the exponent -1.442695 and the
        // factor about 0.37, which is e to the power -1.
        const float params[4] = {fog.density * 1.2011224f, fog.density * 1.442695f, z, w};
        m_Caches[v].Set4(m_FogParamsLocation[v], params);
    }
    return v;
}
