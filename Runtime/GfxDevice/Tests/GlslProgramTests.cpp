/*
 * Checks how one text holding a tagged vertex block and a tagged fragment block becomes a linked
 * GL program. The fixture replaces three entries of the GL call table with recorders that note the
 * call and pass it on, so a test can look both at what the driver was given and at what GL then
 * answers. Make builds the program and hands it to m_Sub, which replaces the one before. Limits in
 * the global caps are changed ahead of the Make they are meant to affect, and the base TearDown
 * puts caps and call table back. Failures are read from captured reports, since a failed build
 * still returns a program object that says it is not supported.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/Tests/GlesProgramTestSupport.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Calls seen by the GL layer during a test.
struct Recorded
{
    int uniform4fv = 0;
    std::vector<std::pair<GLuint, std::string>> attribBinds;
    // In the order of compiling: the vertex source first, then the fragment source.
    std::vector<std::string> shaderSources;
};
// Global because the call table holds plain function pointers, which cannot carry a fixture along.
Recorded g_Recorded;

void RecordUniform4fv(GLint location, GLsizei count, const GLfloat* values)
{
    ++g_Recorded.uniform4fv;
    DefaultGlesCalls().Uniform4fv(location, count, values);
}
void RecordBindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{
    g_Recorded.attribBinds.emplace_back(index, name);
    DefaultGlesCalls().BindAttribLocation(program, index, name);
}
void RecordShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    // Keeps the first string only and reads it up to its terminating zero, without looking at the
    // lengths.
    g_Recorded.shaderSources.emplace_back(strings[0]);
    DefaultGlesCalls().ShaderSource(shader, count, strings, lengths);
}

class GlslProgram : public GlesProgramTest
{
protected:
    void SetUp() override
    {
        GlesProgramTest::SetUp();
        // A skip in the base SetUp returns from that function only. Going on would install the
        // recorders, and the base TearDown leaves early without a context, so they would stay in
        // the table for later tests.
        if (IsSkipped())
            return;
        g_Recorded = Recorded();
        Gles().Uniform4fv = &RecordUniform4fv;
        Gles().BindAttribLocation = &RecordBindAttribLocation;
        Gles().ShaderSource = &RecordShaderSource;
    }

    // Adds the language tag in front of the text and, when used is given, has the property IDs the
    // program reads collected there. The pointer dies with m_Sub, at the next Make or in TearDown.
    GlslGpuProgramGLES20* Make(const std::string& text, UsedPropertyList* used = nullptr)
    {
        m_Sub = std::make_unique<ShaderScript::SubProgram>();
        GpuProgram* program = MakeGpuProgramFromSource(m_Sub.get(), ("!!GLES" + text).c_str(), nullptr, used);
        m_Sub->SetProgram(program);
        return dynamic_cast<GlslGpuProgramGLES20*>(program);
    }

    void TearDown() override
    {
        // The program's GL objects must go while the context still exists, so this comes before
        // the base TearDown.
        m_Sub.reset();
        GlesProgramTest::TearDown();
    }

    // Gives the location of the first recorded bind of the name, or -1 when it was never bound.
    // Records add up over all programs made in one test.
    int AttribBoundAt(const char* name) const
    {
        for (const auto& bind : g_Recorded.attribBinds)
            if (bind.second == name)
                return int(bind.first);
        return -1;
    }

    std::unique_ptr<ShaderScript::SubProgram> m_Sub;
};

// Relies on SCALE and SCALE_F from kCommon, so it compiles only if the text outside the blocks is
// put in front of it. The inner #if with its own #endif also makes the block splitter count
// nesting.
const char* const kVertexBlock = "#ifdef VERTEX\n"
                                 "attribute vec4 _glesVertex;\n"
                                 "uniform vec4 _GlslTint;\n"
                                 "varying lowp vec4 v_color;\n"
                                 "void main() {\n"
                                 "#if SCALE > 1\n"
                                 "  gl_Position = _glesVertex * 2.0;\n"
                                 "#else\n"
                                 "  gl_Position = _glesVertex;\n"
                                 "#endif\n"
                                 "  v_color = _GlslTint * SCALE_F;\n"
                                 "}\n"
                                 "#endif\n";
const char* const kFragmentBlock = "#ifdef FRAGMENT\n"
                                   "varying lowp vec4 v_color;\n"
                                   "void main() {\n"
                                   "  gl_FragColor = v_color;\n"
                                   "}\n"
                                   "#endif\n";
const char* const kCommon = "#define SCALE 1\n#define SCALE_F 1.0\n";
} // namespace

TEST(GlslShaderBlocks, TagsNestingAndMissingEnd)
{
    std::string block, rest;
    // The tag must match as a whole word, so VERTEXLIGHT_ON is passed over and stays in the rest.
    // The inner #endif belongs to the block; the outer one ends it and is dropped along with its
    // line break.
    ExtractShaderBlock("VERTEX", "a\n#ifdef VERTEXLIGHT_ON\nx\n#endif\n#ifdef VERTEX\nv\n#if A\ni\n#endif\n#endif\nz",
                       block, &rest);
    EXPECT_EQ(block, "\nv\n#if A\ni\n#endif\n");
    EXPECT_EQ(rest, "a\n#ifdef VERTEXLIGHT_ON\nx\n#endif\nz");
    // Without a matching block both outputs are emptied, so nothing is left over from the call
    // before and the rest is not the input text.
    ExtractShaderBlock("VERTEX", "#ifdef VERTEXLIGHT_ON\nx\n#endif\n", block, &rest);
    EXPECT_EQ(block, "");
    EXPECT_EQ(rest, "");
    // A block that is never closed counts as no block at all.
    ExtractShaderBlock("VERTEX", "#ifdef VERTEX\nv\n", block, &rest);
    EXPECT_EQ(block, "");
    EXPECT_EQ(rest, "");
    // The closing #endif may be the last thing in the text, with no line break after it.
    ExtractShaderBlock("FRAGMENT", "c\n#ifdef FRAGMENT\nf\n#endif", block, &rest);
    EXPECT_EQ(block, "\nf\n");
    EXPECT_EQ(rest, "c\n");
}

TEST_F(GlslProgram, BlocksLinkInEitherOrderAndDrawTheSame)
{
    const int tint = FastPropertyName::InternName("_GlslTint");
    const float tintValue[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    ShaderScript::PropertySheet sheet;
    sheet.PutVectorValues(tint, tintValue[0], tintValue[1], tintValue[2], tintValue[3]);
    // In the second order the shared defines stand after the fragment block, yet both shaders must
    // still get them.
    const std::string orders[2] = {std::string(kCommon) + kVertexBlock + kFragmentBlock,
                                   std::string(kFragmentBlock) + kCommon + kVertexBlock + "// after\n"};
    for (const std::string& text : orders)
    {
        UsedPropertyList used;
        GlslGpuProgramGLES20* program = Make(text, &used);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported()) << text;
        EXPECT_EQ(program->Kind(), 6);
        EXPECT_NE(program->GLProgram(0), 0u);
        // The defines stand outside both blocks, so finding them in each source shows that the
        // rest was copied to both.
        EXPECT_NE(program->VertexSource().find("#define SCALE 1"), std::string::npos);
        EXPECT_NE(program->Source().find("#define SCALE 1"), std::string::npos);
        EXPECT_TRUE(used.Contains(tint));
        // Fog is off in the fixture, so the plain variant 0 is chosen.
        EXPECT_EQ(program->ApplyUniforms(&sheet), 0);
        DrawQuad(0.0f);
        float pixel[4];
        ReadCentre(pixel);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pixel[i], tintValue[i], 1.5f / 255) << i;
        EXPECT_EQ(m_Sub->Bindings().channels[1], kVertexChannelVertex);
    }
}

TEST_F(GlslProgram, AttributeLocationsFollowTheTable)
{
    const std::string text = "#ifdef VERTEX\n"
                             "// _glesMultiTexCoord1 is named only here\n"
                             "attribute vec4 _glesVertex;\n"
                             "attribute vec4 _glesTANGENT;\n"
                             "void main() { gl_Position = _glesVertex + _glesTANGENT; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";
    GlslGpuProgramGLES20* program = Make(text);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(AttribBoundAt("_glesVertex"), 0);
    // Names are looked for in the raw text, so even one in a comment is bound. GL allows binding a
    // name that is no active attribute.
    EXPECT_EQ(AttribBoundAt("_glesMultiTexCoord1"), 4);
    EXPECT_EQ(AttribBoundAt("_glesTANGENT"), 5);
    EXPECT_EQ(AttribBoundAt("_gles_unused__"), -1);
    // Asks the linked program itself, which proves that the bind came before the link.
    EXPECT_EQ(glGetAttribLocation(program->GLProgram(0), "_glesTANGENT"), 5);
    const ChannelBindings& bindings = m_Sub->Bindings();
    // Binding slots are numbered apart from GL locations: the attributes at locations 4 and 5 fill
    // slots 6 and 7.
    EXPECT_EQ(bindings.channels[6], kVertexChannelTexCoord1);
    EXPECT_EQ(bindings.channels[7], kVertexChannelTangent);

    // The text names just three attributes, but two of them have locations 4 and 5, outside a
    // limit of 4. That is reported once and the build goes on.
    GetGfxDeviceCaps().gles20MaxAttributes = 4;
    ReportCapture capture;
    GlslGpuProgramGLES20* limited = Make(text);
    EXPECT_EQ(capture.Count("Shader uses too many vertex attributes for this platform"), 1);
    ASSERT_NE(limited, nullptr);
    EXPECT_NE(limited->GLProgram(0), 0u); // still built
}

TEST_F(GlslProgram, ArraysSplitIntoNumberedParameters)
{
    // Indexing by a uniform keeps the compiler from telling which elements are unused, so it
    // cannot drop some of them from the array.
    auto text = [](int size) {
        return "#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform vec4 lights[" + std::to_string(size) +
               "];\nuniform int pick;\nvoid main() { gl_Position = _glesVertex + lights[pick]; }\n#endif\n"
               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";
    };
    GlslGpuProgramGLES20* program = Make(text(4));
    ASSERT_NE(program, nullptr);
    GpuProgramParamSet& set = program->ParamSet(0);
    ASSERT_EQ(set.Values().size(), 4u) << "the int uniform is not recorded";
    for (int i = 0; i < 4; ++i)
    {
        const std::string element = "lights[" + std::to_string(i) + "]";
        // The property name is the array name with the index appended, lights0 to lights3, while
        // GL knows the same element as lights[0] to lights[3].
        const GpuValueParam* p = set.FindValueParam(FastPropertyName::InternName(("lights" + std::to_string(i)).c_str()));
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->location, glGetUniformLocation(program->GLProgram(0), element.c_str()));
        EXPECT_EQ(p->columns, 4);
    }

    ReportCapture capture;
    // 120 vectors still fit the 128 that ES 2.0 guarantees a vertex shader, so the program builds
    // and only the recording is cut short.
    GlslGpuProgramGLES20* big = Make(text(120));
    EXPECT_EQ(capture.Count("GLSL: array sizes larger than 99 not supported"), 1);
    ASSERT_NE(big, nullptr);
    GpuProgramParamSet& bigSet = big->ParamSet(0);
    // The first 99 elements are kept, which makes lights98 the last one and leaves lights99
    // without a parameter.
    EXPECT_EQ(bigSet.Values().size(), 99u);
    EXPECT_NE(bigSet.FindValueParam(FastPropertyName::InternName("lights98")), nullptr);
    EXPECT_EQ(bigSet.FindValueParam(FastPropertyName::InternName("lights99")), nullptr);
}

TEST_F(GlslProgram, SamplersTakeUnitsInOrderAndTooManyAreNotSupported)
{
    const std::string text = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n"
                             "#endif\n#ifdef FRAGMENT\nuniform sampler2D _TexA;\nuniform samplerCube _TexB;\n"
                             "void main() { gl_FragColor = texture2D(_TexA, vec2(0.5)) + textureCube(_TexB, "
                             "vec3(1.0)); }\n#endif\n";
    GlslGpuProgramGLES20* program = Make(text);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    const std::vector<GpuTextureParam>& textures = program->ParamSet(0).Textures();
    ASSERT_EQ(textures.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        GLint unit = -1;
        // Reads back the unit stored in the program: it equals the position in the texture list.
        glGetUniformiv(program->GLProgram(0), textures[i].location, &unit);
        EXPECT_EQ(unit, i);
        EXPECT_EQ(textures[i].sampler, -1);
        // GL does not promise an order for active uniforms, so the expected dimension follows from
        // the property and not from the index.
        EXPECT_EQ(textures[i].dimension,
                  textures[i].propertyId == FastPropertyName::InternName("_TexB") ? kTexDimCUBE : kTexDim2D);
    }
    // Two samplers exceed one unit. The program is linked all the same, so being supported is
    // decided apart from the GL build.
    GetGfxDeviceCaps().maxTexUnits = 1;
    GlslGpuProgramGLES20* limited = Make(text);
    ASSERT_NE(limited, nullptr);
    EXPECT_FALSE(limited->IsSupported());
    EXPECT_NE(limited->GLProgram(0), 0u);
}

TEST_F(GlslProgram, CompileAndLinkFailuresPrintTheirTexts)
{
    {
        ReportCapture capture;
        GlslGpuProgramGLES20* program =
            Make(std::string(kCommon) + kVertexBlock + "#ifdef FRAGMENT\nvoid main() { gl_FragColor = undefinedThing; }\n#endif\n");
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsSupported());
        // The empty line comes from the line break after the block's #ifdef, which stays part of
        // the block. The precision line follows the leading directives and is highp because the
        // fixture's caps allow it.
        EXPECT_EQ(capture.Count("GLES20: failed to compile fragment shader:\n#define SCALE 1\n#define SCALE_F 1.0\n\nprecision highp float;\n"), 1);
        EXPECT_EQ(capture.Count("-------- GLSL error: "), 1);
        EXPECT_TRUE(program->Source().empty());
    }
    {
        ReportCapture capture;
        // Each shader is valid alone; the varying is vec2 in one and vec3 in the other, so the
        // failure comes at the link and both sources are printed.
        GlslGpuProgramGLES20* program = Make("#ifdef VERTEX\nattribute vec4 _glesVertex;\nvarying vec2 v_mismatch;\n"
                                             "void main() { gl_Position = _glesVertex; v_mismatch = vec2(1.0); }\n"
                                             "#endif\n#ifdef FRAGMENT\nvarying vec3 v_mismatch;\n"
                                             "void main() { gl_FragColor = vec4(v_mismatch, 1.0); }\n#endif\n");
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsSupported());
        const std::string& text = capture.Stop();
        EXPECT_NE(text.find("-------- GLSL error: "), std::string::npos) << text;
        const size_t vertex = text.find("Vertex Shader:\n");
        const size_t fragment = text.find("Fragment Shader:\n");
        ASSERT_NE(vertex, std::string::npos) << text;
        ASSERT_NE(fragment, std::string::npos) << text;
        EXPECT_LT(vertex, fragment);
        // The search starts at the fragment heading, so the source has to be printed below its own
        // heading.
        EXPECT_NE(text.find("varying vec3 v_mismatch;", fragment), std::string::npos);
    }
}

TEST_F(GlslProgram, PrecisionFollowsTheLeadingDirectives)
{
    // Must be set before Make, which writes the precision line into the source.
    GetGfxDeviceCaps().gles20HasHighpFloatInFragment = false;
    // GLSL ES wants #extension ahead of any other code, while the varying needs the default
    // precision already set. The line therefore belongs between the last leading directive and the
    // first declaration.
    GlslGpuProgramGLES20* program =
        Make(std::string(kCommon) + kVertexBlock + "#ifdef FRAGMENT\n#extension GL_OES_standard_derivatives : enable\n"
                                         "#define HALF 0.5\nvarying lowp vec4 v_color;\n"
                                         "void main() { gl_FragColor = v_color * HALF; }\n#endif\n");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    ASSERT_EQ(g_Recorded.shaderSources.size(), 2u);
    EXPECT_EQ(g_Recorded.shaderSources[1].find("#define SCALE 1\n#define SCALE_F 1.0\n\n#extension GL_OES_standard_derivatives : enable\n#define HALF 0.5\n"
                                               "precision mediump float;\nvarying"),
              0u)
        << g_Recorded.shaderSources[1];
}

TEST_F(GlslProgram, FragmentOfDirectivesOnlyBecomesThePrecisionLine)
{
    ReportCapture capture;
    GlslGpuProgramGLES20* program = Make(std::string(kCommon) + kVertexBlock + "#ifdef FRAGMENT\n#define X 1\n#endif\n");
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    ASSERT_EQ(g_Recorded.shaderSources.size(), 2u);
    // With no code after the directives the whole text is replaced, shared defines included. What
    // remains has no main, so the program cannot link and the line shows up in the link report.
    EXPECT_EQ(g_Recorded.shaderSources[1], "precision highp float;\n");
    EXPECT_EQ(capture.Count("Fragment Shader:\nprecision highp float;\n"), 1) << capture.Stop();
}

TEST_F(GlslProgram, UnchangedVectorIsSentOnce)
{
    GlslGpuProgramGLES20* program = Make(std::string(kCommon) + kVertexBlock + kFragmentBlock);
    ASSERT_NE(program, nullptr);
    const float tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    ShaderScript::PropertySheet sheet;
    sheet.PutVectorValues(FastPropertyName::InternName("_GlslTint"), tint[0], tint[1], tint[2], tint[3]);
    program->ApplyUniforms(&sheet);
    program->ApplyUniforms(&sheet);
    // The tint is the only vec4 uniform in the text, so the count is that of its sends: the second
    // ApplyUniforms finds the same value and skips the call.
    EXPECT_EQ(g_Recorded.uniform4fv, 1);
    // Only the first component differs, which must be enough to send the whole vector again.
    const float other[4] = {0.5f, 0.2f, 0.3f, 0.4f};
    sheet.PutVectorValues(FastPropertyName::InternName("_GlslTint"), other[0], other[1], other[2], other[3]);
    program->ApplyUniforms(&sheet);
    EXPECT_EQ(g_Recorded.uniform4fv, 2);
}

TEST_F(GlslProgram, OtherES2KindAndForgettingADeletedProgram)
{
    // Takes the place of the fixture's device. When it leaves scope the current device becomes
    // null, not the fixture's one, so the program is deleted inside this test.
    ScopedDevice other(10);
    GlslGpuProgramGLES20* program = Make(std::string(kCommon) + kVertexBlock + kFragmentBlock);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    // A null sheet is accepted, and the program still becomes the current one.
    program->ApplyUniforms(nullptr);
    EXPECT_EQ(GetGlesProgramState().currentProgram, program->GLProgram(0));
    // A later program may get the deleted one's name: the cache must not skip it.
    m_Sub.reset();
    EXPECT_EQ(GetGlesProgramState().currentProgram, uint32_t(GlesProgramState::kUnknownProgram));
}

// Definitions that double each other (in object-like and function-like
// macros, or down to nothing) are refused before the driver, which would
// expand them in full, sees them; the check itself stays small.
TEST_F(GlslProgram, MacroBombsNeverReachTheDriver)
{
    std::string doubling, calls = "#define D0(x) x x\n", empty;
    // Each level names the one below twice. M40 would give 2^40 copies of its base text, about 1.1
    // trillion. The calls grow faster, as each level squares the one before: D0 makes 2 copies, D1
    // 4, D2 16, D3 256.
    for (int i = 1; i <= 40; ++i)
    {
        doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
        calls += "#define D" + std::to_string(i) + "(x) D" + std::to_string(i - 1) + "(D" + std::to_string(i - 1) +
                 "(x))\n";
        // These expand to no tokens at all, so a bound on the output alone would not stop them;
        // the bound on steps covers that work.
        empty += "#define E" + std::to_string(i) + " E" + std::to_string(i - 1) + " E" + std::to_string(i - 1) + "\n";
    }
    // The three texts use their macros in different places: in an #if condition, inside a function
    // body and as bare text between declarations.
    const struct
    {
        const char* name;
        std::string text;
    } bombs[] = {
        {"doubling defines", "#define M0 1.0 +\n" + doubling + "#if M40 0.0 > 0.0\n#endif\n"},
        {"doubling calls", calls + "float f() { return D40(1.0 +) 0.0; }\n"},
        {"doubling to nothing", "#define E0\n" + empty + "E40\n"},
    };
    for (const auto& bomb : bombs)
    {
        // Cleared for each text, so that an empty source list below speaks of this text alone.
        g_Recorded = Recorded();
        ReportCapture capture;
        GlslGpuProgramGLES20* program = nullptr;
        // Measures how far peak memory rises during the build, which would show a check that
        // expands the macros in full itself.
        const size_t growth = imagefixture::PeakResidentGrowth([&] {
            program = Make(kCommon + bomb.text + kVertexBlock + "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
        });
        capture.Stop();
        ASSERT_NE(program, nullptr) << bomb.name;
        EXPECT_FALSE(program->IsSupported()) << bomb.name;
        // Neither shader was handed over, not even the harmless fragment shader.
        EXPECT_TRUE(g_Recorded.shaderSources.empty()) << bomb.name;
        EXPECT_EQ(capture.Count("-------- GLSL error: the macros expand the source beyond 1000000 tokens or 2000000 "
                                "steps\n"),
                  1)
            << bomb.name;
        EXPECT_EQ(capture.Count("GLES20: failed to compile vertex shader:\n"), 1) << bomb.name;
        // The bound is 100 MiB.
        EXPECT_LT(growth, size_t(100) << 20) << bomb.name;
    }
    // Within the bounds a text of macros still compiles.
    GlslGpuProgramGLES20* program = Make(kCommon + std::string("#define M0 1.0 +\n") + doubling.substr(0, doubling.find("#define M11")) +
                                         kVertexBlock + "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(M10 0.0); }\n#endif\n");
    // Cut before M11, the chain ends at M10, which gives 2^10 = 1024 copies of two tokens. That is
    // 2048 tokens, far below the million allowed.
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
}
