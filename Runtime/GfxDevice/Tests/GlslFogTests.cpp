/*
 * Checks fog added to GLSL source, first as text and then as drawn pixels. The plain tests feed
 * strings to the patch helpers and compare the rewritten shaders, without a GL context. The
 * fixture tests build a whole program, put fog values into the shared program state, and let
 * ApplyUniforms pick the variant and send its parameters. A quad is then drawn and its centre
 * pixel compared with the fog formula worked out on the CPU. Fog state must be set before
 * ApplyUniforms, and ApplyUniforms must run before the draw.
 */
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/Tests/GlesProgramTestSupport.h"
#include "Runtime/GfxDevice/opengles20/GlslFogPatch.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"

namespace
{
const std::string kVertex = "attribute vec4 _glesVertex;\nvoid main() {\n  gl_Position = _glesVertex;\n}\n";
const std::string kFragment = "void main() {\n  gl_FragColor = vec4(1.0);\n}\n";

bool Has(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}
} // namespace

TEST(GlslFogPatch, HelpersReadTheTextAsWritten)
{
    // White space before the # and inside the directive is accepted, but a missing number or a
    // comment ahead of the directive gives 0.
    EXPECT_EQ(GLSLVersionOf(" \n#  version   300 es\nvoid"), 300);
    EXPECT_EQ(GLSLVersionOf("#version\n"), 0);
    EXPECT_EQ(GLSLVersionOf("// c\n#version 300 es\n"), 0);
    EXPECT_EQ(GLSLVersionOf(""), 0);
    const std::string directives = "\n#version 100\n  #define A 1\r\nvoid main";
    EXPECT_EQ(SkipLeadingDirectives(directives, 0), directives.find("void"));
    // The text is ten characters long, so skipping its only directive ends at the end of the text.
    EXPECT_EQ(SkipLeadingDirectives("#define A\n", 0), 10u);
    std::string text = "a = 1;\n\nb";
    size_t p = 0;
    EXPECT_TRUE(SkipPastStatement(text, p));
    // The statement ends after six characters and the two line breaks are skipped too, which
    // leaves p on the b at 8. With no further semicolon the next call fails and moves p to the
    // end, 9.
    EXPECT_EQ(p, 8u);
    EXPECT_FALSE(SkipPastStatement(text, p));
    EXPECT_EQ(p, text.size());
    std::string replaced = "xx x xxx";
    ReplaceAll(replaced, "x", "xx");
    // Six x become twelve: the inserted text is not searched again, or a replacement that contains
    // its own pattern would never finish.
    EXPECT_EQ(replaced, "xxxx xx xxxxxx");
}

TEST(GlslFogPatch, PatchTable)
{
    {
        std::string v = "#version 300 es\n" + kVertex, f = "#version 300 es\n" + kFragment;
        // The last argument picks the form. With true the vertex shader passes a premultiplied
        // colour and a vec4 factor; with false it passes one float and the fragment shader holds
        // the fog colour.
        ASSERT_TRUE(PatchGLSLFog(v, f, 1, true));
        EXPECT_EQ(v.find("#version 300 es\nuniform highp vec4 _rarod_FogParams;\nuniform lowp vec4 _rarod_FogColor;\n"
                         "out lowp vec4 _rarod_FogColorPreMul;\nout lowp vec4 _rarod_FogVar;\n"),
                  0u)
            << v;
        EXPECT_TRUE(Has(f, "in lowp vec4 _rarod_FogColorPreMul;\nin lowp vec4 _rarod_FogVar;\n"));
    }
    {
        std::string v = "// first\n#version 300 es\n" + kVertex, f = kFragment;
        // The comment ahead of #version makes the version count as 0, so the declarations use
        // varying and go to the very start of the text.
        ASSERT_TRUE(PatchGLSLFog(v, f, 2, false));
        EXPECT_EQ(v.find("uniform highp vec4 _rarod_FogParams;\nvarying lowp float _rarod_FogVar;\n"), 0u) << v;
        EXPECT_EQ(f.find("uniform lowp vec4 _rarod_FogColor;\nvarying lowp float _rarod_FogVar;\n"), 0u) << f;
        EXPECT_TRUE(Has(v, "  gl_Position = _glesVertex;\n  float _patchFog = _rarod_FogParams.y * gl_Position.z;\n"
                           "  _rarod_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n}"));
        EXPECT_TRUE(Has(f, "void main() {\n  lowp vec4 _patchFragColor;\n_patchFragColor = vec4(1.0);\n"
                           "  _patchFragColor.rgb = mix (_rarod_FogColor.rgb, _patchFragColor.rgb, _rarod_FogVar); "
                           "gl_FragColor = _patchFragColor;\n}"))
            << f;
    }
    {
        // gl_FragData[0] wins over gl_FragColor, and later reads use the local.
        std::string v = kVertex;
        std::string f = "void main() {\n  gl_FragColor = vec4(0.5);\n  gl_FragData[0] = gl_FragData[0] * 2.0;\n}\n";
        ASSERT_TRUE(PatchGLSLFog(v, f, 3, true));
        // The local is declared right after the last statement before the first use of
        // gl_FragData[0], and the earlier write to gl_FragColor stays as it was.
        EXPECT_TRUE(Has(f, "gl_FragColor = vec4(0.5);\n  lowp vec4 _patchFragColor;\n_patchFragColor = "
                           "_patchFragColor * 2.0;\n  _patchFragColor = _patchFragColor * _rarod_FogVar + "
                           "_rarod_FogColorPreMul; gl_FragData[0] = _patchFragColor;\n}"))
            << f;
        // Mode 3 differs from mode 2 in squaring the exponent before exp2.
        EXPECT_TRUE(Has(v, "_patchFog = _patchFog * _patchFog;\n"));
    }
    {
        std::string v = "attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex;", f = kFragment;
        // Patching is refused when the vertex main has no closing brace, when gl_Position is never
        // written, or when the fragment shader writes no colour.
        EXPECT_FALSE(PatchGLSLFog(v, f, 1, true));
        std::string noPosition = "void main() {}\n", f2 = kFragment;
        EXPECT_FALSE(PatchGLSLFog(noPosition, f2, 1, true));
        std::string v3 = kVertex, noColor = "void main() {}\n";
        EXPECT_FALSE(PatchGLSLFog(v3, noColor, 1, true));
    }
    {
        // No statement before the first use: the local goes to the start of
        // the text, not into its first word.
        std::string v = kVertex, f = "#define OUT gl_FragColor\nvoid main() { OUT = vec4(1.0); }\n";
        ASSERT_TRUE(PatchGLSLFog(v, f, 1, true));
        EXPECT_EQ(f.find("lowp vec4 _patchFragColor;\n#define OUT _patchFragColor\n"), 0u) << f;
    }
    // Modes without a fog formula still get the declarations and the local colour, but no factor
    // is computed and the colour is written unblended.
    for (int mode : {0, 4})
    {
        std::string v = kVertex, f = kFragment;
        ASSERT_TRUE(PatchGLSLFog(v, f, mode, true));
        EXPECT_TRUE(Has(v, "uniform highp vec4 _rarod_FogParams;\n")) << mode;
        EXPECT_FALSE(Has(v, "_rarod_FogVar =")) << mode;
        EXPECT_TRUE(Has(f, "gl_FragColor = _patchFragColor;\n")) << mode;
    }
    GfxDeviceCaps saved = GetGfxDeviceCaps();
    // Fog needs two varyings: with a limit of 8, six leave room (6 + 2 = 8) and seven do not (7 +
    // 2 = 9). The caps are global and no fixture restores them here, so the test does it itself.
    GetGfxDeviceCaps().gles20MaxVaryings = 8;
    std::string six;
    for (int i = 0; i < 6; ++i)
        six += "varying vec4 v" + std::to_string(i) + ";\n";
    EXPECT_EQ(CountVaryings(six), 6);
    EXPECT_TRUE(HasRoomForFogVaryings(six));
    EXPECT_FALSE(HasRoomForFogVaryings(six + "varying vec4 v6;\n"));
    GetGfxDeviceCaps() = saved;
}

namespace
{
// The last vector sent to each uniform location.
std::map<GLint, std::array<float, 4>> g_Sent;
void RecordUniform4fv(GLint location, GLsizei count, const GLfloat* values)
{
    g_Sent[location] = {values[0], values[1], values[2], values[3]};
    DefaultGlesCalls().Uniform4fv(location, count, values);
}

class GlslFog : public GlesProgramTest
{
protected:
    // The returned program belongs to m_Sub, so it is valid until the next Make or TearDown. The
    // result is null if the factory gave another type.
    GlslGpuProgramGLES20* Make()
    {
        m_Sub = std::make_unique<ShaderScript::SubProgram>();
        const std::string text = "!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform vec4 _FogTestColor;\n"
                                 "varying lowp vec4 v_color;\nvoid main() {\n  gl_Position = _glesVertex;\n"
                                 "  v_color = _FogTestColor;\n}\n#endif\n#ifdef FRAGMENT\nvarying lowp vec4 v_color;\n"
                                 "void main() {\n  gl_FragColor = v_color;\n}\n#endif\n";
        GpuProgram* program = MakeGpuProgramFromSource(m_Sub.get(), text.c_str(), nullptr, nullptr);
        m_Sub->SetProgram(program);
        m_Sheet.PutVectorValues(FastPropertyName::InternName("_FogTestColor"), kColor[0], kColor[1], kColor[2],
                                kColor[3]);
        return dynamic_cast<GlslGpuProgramGLES20*>(program);
    }
    void TearDown() override
    {
        // Deleting the program needs the context, which the base TearDown destroys.
        m_Sub.reset();
        GlesProgramTest::TearDown();
    }

    static constexpr float kColor[4] = {0.9f, 0.6f, 0.3f, 1.0f};
    std::unique_ptr<ShaderScript::SubProgram> m_Sub;
    ShaderScript::PropertySheet m_Sheet;
};
} // namespace

TEST_F(GlslFog, LinearExpAndExp2FogInBothForms)
{
    const float z = 0.5f;
    const float fogColor[4] = {0.1f, 0.2f, 0.8f, 1.0f};
    // The shader has one varying of its own. A limit of 32 leaves room for the two fog varyings; a
    // limit of 2 does not (1 + 2 = 3) and forces the single-float form.
    for (int maxVaryings : {32, 2})
    {
        GetGfxDeviceCaps().gles20MaxVaryings = maxVaryings;
        GlslGpuProgramGLES20* program = Make();
        ASSERT_NE(program, nullptr);
        for (int mode = 1; mode <= 3; ++mode)
        {
            GfxFogParams& fog = GetGlesProgramState().fog;
            fog.mode = mode;
            std::copy(fogColor, fogColor + 4, fog.color);
            fog.start = -0.5f;
            fog.end = 1.5f;
            fog.density = 1.3f;
            ASSERT_EQ(program->ApplyUniforms(&m_Sheet), mode) << "varyings " << maxVaryings;
            // At z = 0.5 the factors are (1.5 - 0.5) / 2 = 0.5 for mode 1, exp(-0.65), about 0.52,
            // for mode 2 and exp(-0.4225), about 0.66, for mode 3. The first channel in mode 1 is
            // then 0.9 * 0.5 + 0.1 * 0.5 = 0.5.
            const float factor = mode == 1   ? (fog.end - z) / (fog.end - fog.start)
                                 : mode == 2 ? std::exp(-fog.density * z)
                                             : std::exp(-(fog.density * z) * (fog.density * z));
            DrawQuad(z);
            float pixel[4];
            ReadCentre(pixel);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(pixel[i], kColor[i] * factor + fogColor[i] * (1 - factor), 2.0f / 255)
                    << "mode " << mode << " varyings " << maxVaryings << " channel " << i;
            EXPECT_FALSE(program->VariantFailed(mode));
        }
    }
}

TEST_F(GlslFog, EqualRangeAndModesOutsideTheVariants)
{
    Gles().Uniform4fv = &RecordUniform4fv;
    g_Sent.clear();
    GlslGpuProgramGLES20* program = Make();
    ASSERT_NE(program, nullptr);
    GfxFogParams& fog = GetGlesProgramState().fog;
    fog.mode = 1;
    // An empty range would make the linear formula divide by zero; the linear terms in z and w are
    // expected to be 0 instead.
    fog.start = fog.end = 3.0f;
    fog.density = 2.0f;
    ASSERT_EQ(program->ApplyUniforms(&m_Sheet), 1);
    ASSERT_GE(program->FogParamsLocation(1), 0);
    const std::array<float, 4> params = g_Sent[program->FogParamsLocation(1)];
    // The shader uses exp2, so the density is scaled to give powers of e: by 1 / sqrt(ln 2) in x,
    // which gets squared, and by 1 / ln 2 in y.
    EXPECT_FLOAT_EQ(params[0], 2.0f * 1.2011224f);
    EXPECT_FLOAT_EQ(params[1], 2.0f * 1.442695f);
    EXPECT_EQ(params[2], 0.0f);
    EXPECT_EQ(params[3], 0.0f);

    fog.mode = 7;
    // A mode with no variant falls back to program 0, which draws the plain colour.
    EXPECT_EQ(program->ApplyUniforms(&m_Sheet), 0);
    EXPECT_EQ(GetGlesProgramState().currentProgram, program->GLProgram(0));
    DrawQuad(0.5f);
    float pixel[4];
    ReadCentre(pixel);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(pixel[i], kColor[i], 1.5f / 255);
}
