/*
 * Checks the generator that turns a FixedFunctionKey into GLSL ES vertex and fragment shader text.
 * The first tests need no GL context: they set key fields, build the text, and compare it or
 * search it for exact lines. The fixture tests pass the same two texts through compile and link,
 * and the last one draws a quad and reads its centre pixel back. There, values travel from the key
 * into the text, from the device's built-in parameters into uniforms through ApplyUniforms, and
 * only then into the draw, so a changed parameter needs another ApplyUniforms.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesProgramTestSupport.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionShaderGLES20.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
const uint32_t kScale1 = 1;
const uint32_t kModulateTexture =
    MakeCombiner(kCombinerModulate, kCombinerSourceTexture, kCombinerOperandColor, kCombinerSourcePrevious,
                 kCombinerOperandColor, kScale1);
const uint32_t kReplaceTexture =
    MakeCombiner(kCombinerReplace, kCombinerSourceTexture, kCombinerOperandColor, 0, 0, kScale1);

bool Has(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}
// Resumes one character after each hit, so overlapping matches count separately: "aa" in "aaa"
// gives 2.
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Leaves the other fields at their defaults, so two keys made here differ in their combiner words
// alone. The ordering test depends on that.
FixedFunctionKey OneUnit(uint32_t color, uint32_t alpha)
{
    FixedFunctionKey key;
    key.unitCount = 1;
    key.colorCombiners[0] = color;
    key.alphaCombiners[0] = alpha;
    return key;
}
} // namespace

TEST(FixedFunctionShader, PlainKeyTexts)
{
    FixedFunctionKey key;
    // The whole text is compared, so a change in spacing or declaration order fails too. The
    // normal is declared although this unlit body does not read it.
    EXPECT_EQ(BuildFixedFunctionVertexShader(key),
              "uniform highp mat4 glstate_matrix_mvp;\n"
              "attribute highp vec4 _glesVertex;\n"
              "attribute mediump vec3 _glesNormal;\n"
              "attribute lowp vec4 _glesColor;\n"
              "varying lowp vec4 v_color;\n"
              "\nvoid main()\n{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    vec4 vertexColor = _glesColor;\n"
              "    v_color = vertexColor;\n"
              "}\n");
    EXPECT_EQ(BuildFixedFunctionFragmentShader(key), "varying lowp vec4 v_color;\n"
                                                     "\nvoid main()\n{\n"
                                                     "    lowp vec4 color = v_color;\n"
                                                     "    gl_FragColor = color;\n"
                                                     "}\n");
}

TEST(FixedFunctionShader, LightingTexts)
{
    FixedFunctionKey key;
    key.lighting = 1;
    std::string text = BuildFixedFunctionVertexShader(key);
    EXPECT_TRUE(Has(text, "    vec3 color        = _glesFrontMaterial.emission.rgb + _glesFrontMaterial.ambient.rgb * "
                          "_glesLightModel.ambient.rgb;\n    float alpha = _glesFrontMaterial.diffuse.a;\n"));
    // With lighting on but no lights, the colour is just emission plus ambient, so neither a
    // lighting helper nor an eye-space position is written.
    EXPECT_FALSE(Has(text, "computeLighting"));
    EXPECT_FALSE(Has(text, "eyePosition"));

    key.lightCount = 5;
    // Each light takes four bits, with light 0 lowest. Read from the right, 0x22210 gives 0, 1, 2,
    // 2, 2, where 0 is spot, 1 directional and 2 point.
    key.lightTypes = 0x22210; // spot, directional, point, point, point
    text = BuildFixedFunctionVertexShader(key);
    EXPECT_TRUE(Has(text, "uniform vec4 rarod_LightAtten3;\n"));
    EXPECT_TRUE(Has(text, "    color += computeSpotLight(light0, eyePosition, eyeNormal, vertexColor);\n"));
    EXPECT_TRUE(Has(text, "    color += computeDirLight(light1, eyeNormal, vertexColor);\n"));
    EXPECT_TRUE(Has(text, "    color += computePointLight(light3, eyePosition, eyeNormal, vertexColor);\n"));
    // The key asks for five lights but the text stops at light3, so the generator caps the count
    // at four instead of writing a fifth.
    EXPECT_FALSE(Has(text, "light4"));
    EXPECT_TRUE(Has(text, "uniform highp mat4 glstate_matrix_modelview0;\n"));
    EXPECT_TRUE(Has(text, "pow(HdotN, _glesFrontMaterial.shininess)"));
}

TEST(FixedFunctionShader, CombinerTexts)
{
    std::string text = BuildFixedFunctionFragmentShader(OneUnit(kModulateTexture, kModulateTexture));
    // Equal colour and alpha words merge into one rgba assignment. A count of exactly 1 also rules
    // out the same line being written for each part.
    EXPECT_EQ(Count(text, "        color = (texture).rgba * (prev).rgba;\n"), 1) << text;

    const uint32_t addConstantAlpha = MakeCombiner(kCombinerAdd, kCombinerSourceConstant, kCombinerOperandOneMinusAlpha,
                                                   kCombinerSourcePrimary, kCombinerOperandAlpha, 2);
    // Different words split the stage into an rgb line and an alpha line. The scale of 2 shows up
    // as a trailing factor, while a scale of 1 adds nothing to the colour line.
    text = BuildFixedFunctionFragmentShader(OneUnit(kModulateTexture, addConstantAlpha));
    EXPECT_TRUE(Has(text, "        color.rgb = (texture).rgb * (prev).rgb;\n")) << text;
    EXPECT_TRUE(Has(text, "        color.a = ((vec4(1.0) - _glesTextureEnvColor0).a + (v_color).a) * float(2.0);\n"))
        << text;

    const uint32_t dot3 = MakeCombiner(kCombinerDot3, kCombinerSourceTexture, kCombinerOperandColor,
                                       kCombinerSourcePrevious, kCombinerOperandColor, 4);
    text = BuildFixedFunctionFragmentShader(OneUnit(dot3, kReplaceTexture));
    // The inner 4.0 and the 0.5 offsets belong to the standard dot3 formula, which maps 0..1
    // colours to -1..1 vectors. The outer float(4.0) is the scale given in the combiner word.
    EXPECT_TRUE(Has(text, "        color = vec4(vec3(4.0 * dot((texture).rgb - vec3(0.5), (prev).rgb - vec3(0.5))), "
                          "(texture).a) * float(4.0);\n"))
        << text;
    // The dot3 colour part assigns all four channels, so the alpha combiner needs a line of its
    // own to replace the alpha.
    EXPECT_TRUE(Has(text, "        color.a = (texture).a;\n"));
    text = BuildFixedFunctionFragmentShader(OneUnit(kReplaceTexture, dot3));
    EXPECT_FALSE(Has(text, "color.a =")) << "a dot3 alpha part writes nothing";

    FixedFunctionKey alpha;
    alpha.alphaFunction = kFuncGreater;
    // The shader tests for failure, so the comparison is the inverse of the key's function:
    // greater becomes `<=`. An alpha equal to the reference is therefore discarded.
    EXPECT_TRUE(Has(BuildFixedFunctionFragmentShader(alpha),
                    "    gl_FragColor = color;\n    if (color.a <=_glesAlphaTestReference)\n        discard;\n}\n"));
    alpha.alphaFunction = kFuncNever;
    EXPECT_TRUE(Has(BuildFixedFunctionFragmentShader(alpha), "        discard;\n"));
    // A test that passes everything needs no code, so not even the reference uniform is declared.
    alpha.alphaFunction = kFuncAlways;
    EXPECT_FALSE(Has(BuildFixedFunctionFragmentShader(alpha), "_glesAlphaTestReference"));

    FixedFunctionKey cube;
    cube.unitCount = 1;
    cube.cubeMap[0] = 1;
    // Reflection is worked out from the eye-space position and normal, which brings in the
    // modelview matrix. The texture matrix is declared as well, though nothing here sets
    // textureMatrixBits.
    cube.texGen[0] = kTexGenCubeReflect;
    text = BuildFixedFunctionVertexShader(cube);
    EXPECT_TRUE(Has(text, "uniform highp mat4 glstate_matrix_modelview0;\n"));
    EXPECT_TRUE(Has(text, "uniform highp mat4 glstate_matrix_texture0;\n"));
    EXPECT_TRUE(Has(text, "    v_texCoord0 = reflect(eyePosition.xyz * eyePosition.w, n);\n"));
}

TEST(FixedFunctionShader, UnsupportedCombinerPartsAreReportedAndReplaced)
{
    // Has to exist before the emit calls, because the counts at the end cover what is reported
    // while it is listening.
    ReportCapture capture;
    std::string text;
    // The bits from 13 up pick the three-argument function. The key table below uses 0 there for
    // lerp and 1 for multiply-add; 2 is unsupported, so the text falls back to mix() and a report
    // is made.
    EmitCombinerStage(text, 0, kCombinerThreeArgument | (2u << 13) | (1u << 24), kCombinerWhole);
    EXPECT_TRUE(Has(text, "        color = mix(")) << text;
    text.clear();
    // Operation 10 sits in the bits from 8 up. The unsupported operation becomes white at the
    // width of the requested part, here a vec3 for the colour part.
    EmitCombinerStage(text, 0, (10u << 8) | (1u << 24), kCombinerColorPart);
    EXPECT_EQ(text, "        color.rgb = vec3(1.0);\n");
    text.clear();
    // An unknown source is replaced by white before the operand is applied, so the swizzle is
    // still appended.
    EmitCombinerArgument(text, 0, kCombinerWhole, 0, 5);
    EXPECT_EQ(text, "(vec4(1.0)).rgba");
    EXPECT_EQ(capture.Count("Combiner function not supported by OpenGLES, defaulting to LERP!"), 1);
    EXPECT_EQ(capture.Count("Error: Unsupported combiner operation 10"), 1);
    EXPECT_EQ(capture.Count("Error: Unsupported combiner source 5\n"), 1);
}

TEST(FixedFunctionShader, OrdersSeparateVertexAndFragmentParts)
{
    FixedFunctionKey a = OneUnit(kModulateTexture, kModulateTexture);
    FixedFunctionKey b = OneUnit(kReplaceTexture, kModulateTexture);
    // Neither key is less than the other, which makes them equivalent: the combiners play no part
    // in the vertex order, so both keys can share one vertex shader.
    EXPECT_FALSE(FixedFunctionKey::LessVertex(a, b));
    EXPECT_FALSE(FixedFunctionKey::LessVertex(b, a));
    // Which key sorts first depends on the constants' values, so the test asks only that exactly
    // one of the two comparisons is true.
    EXPECT_NE(FixedFunctionKey::LessFragment(a, b), FixedFunctionKey::LessFragment(b, a));
    EXPECT_NE(FixedFunctionKey::LessProgram(a, b), FixedFunctionKey::LessProgram(b, a));
    FixedFunctionKey lit = a;
    lit.lighting = 1;
    EXPECT_TRUE(FixedFunctionKey::LessVertex(a, lit));
    EXPECT_FALSE(FixedFunctionKey::LessFragment(a, lit));
    EXPECT_FALSE(FixedFunctionKey::LessFragment(lit, a));
    // The program order has to see a difference in either part. Here only the vertex side differs,
    // and that is enough.
    EXPECT_TRUE(FixedFunctionKey::LessProgram(a, lit));
    FixedFunctionKey fogged = a;
    fogged.fogMode = -1; // signed: below no fog
    EXPECT_TRUE(FixedFunctionKey::LessVertex(fogged, a));
}

namespace
{
// Collects the shader names it creates and deletes them in TearDown, so they outlive the program
// object that Build returns.
class FixedFunctionProgram : public GlesProgramTest
{
protected:
    // Compiles and links the key's texts; null when a step failed.
    std::unique_ptr<FixedFunctionProgramGLES20> Build(const FixedFunctionKey& key)
    {
        const GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
        // Recorded before compiling, so that the early return on a failed compile still leaves
        // both names for TearDown to delete.
        m_Shaders.push_back(vs);
        m_Shaders.push_back(fs);
        const std::string vertex = BuildFixedFunctionVertexShader(key);
        const std::string fragment = BuildFixedFunctionFragmentShader(key);
        if (!CompileGLSLShader(vs, vertex.c_str()) || !CompileGLSLShader(fs, fragment.c_str()))
            return nullptr;
        return std::make_unique<FixedFunctionProgramGLES20>(vs, fs);
    }
    void TearDown() override
    {
        // Without a context no GL call may be made. The deletes run before the base TearDown,
        // while m_Context is still known to be set.
        if (m_Context)
            for (GLuint s : m_Shaders)
                glDeleteShader(s);
        GlesProgramTest::TearDown();
    }
    // Changes the device's value only; a program sees it after its next ApplyUniforms. A failed
    // ASSERT here leaves this helper but does not stop the calling test.
    void SetBuiltinVector(const char* name, float x, float y, float z, float w)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        m_Device->Device().GetBuiltinParams().Vector(index) = Vector4f(x, y, z, w);
    }
    void LoadIdentityMvp(FixedFunctionProgramGLES20& program)
    {
        const BuiltinParamSlots::Slot& mvp = program.ParamSet().Slots().slots[0];
        // GL silently ignores an upload to location -1, so the quad would be drawn with whatever
        // matrix was there. The upload also goes to the program in use, which must therefore be
        // this one.
        ASSERT_GE(mvp.location, 0);
        glUniformMatrix4fv(mvp.location, 1, GL_FALSE, Matrix4x4f::Identity().GetPtr());
    }
    std::vector<GLuint> m_Shaders;
};
} // namespace

TEST_F(FixedFunctionProgram, KeyTableCompilesAndLinks)
{
    std::vector<std::pair<const char*, FixedFunctionKey>> keys;
    // Starts each entry from a default key, so no setting leaks from one entry to the next. The
    // edit parameter is generic because every lambda has its own type.
    auto add = [&](const char* name, auto edit) {
        FixedFunctionKey key;
        edit(key);
        keys.emplace_back(name, key);
    };
    add("plain", [](FixedFunctionKey&) {});
    add("lit without lights", [](FixedFunctionKey& k) { k.lighting = 1; });
    add("spot and directional", [](FixedFunctionKey& k) {
        k.lighting = 1;
        k.lightCount = 2;
        k.lightTypes = 0x10;
        k.colorMaterialAmbientDiffuse = 1;
        k.colorMaterialEmission = 1;
    });
    add("five point lights, no specular", [](FixedFunctionKey& k) {
        k.lighting = 1;
        k.specular = 0;
        k.lightCount = 5;
        k.lightTypes = 0x22222;
    });
    add("all directional", [](FixedFunctionKey& k) {
        k.lighting = 1;
        k.lightCount = 1;
        k.lightTypes = 1;
        k.allDirectional = 1;
    });
    add("two units with combiners", [](FixedFunctionKey& k) {
        k.unitCount = 2;
        k.colorCombiners[0] = k.alphaCombiners[0] = kModulateTexture;
        k.colorCombiners[1] = MakeCombiner(kCombinerAddSigned, kCombinerSourceTexture, kCombinerOperandOneMinusColor,
                                           kCombinerSourceConstant, kCombinerOperandAlpha, 2);
        k.alphaCombiners[1] = MakeCombiner(kCombinerSubtract, kCombinerSourcePrevious, kCombinerOperandAlpha,
                                           kCombinerSourcePrimary, kCombinerOperandOneMinusAlpha, 4);
        // Each unit has two bits: 0x3 << 2 is 0xC, which fills the pair of unit 1 and leaves that
        // of unit 0 clear.
        k.textureMatrixBits = 0x3 << 2; // unit 1 projective
    });
    add("dot3 and three-argument combiners", [](FixedFunctionKey& k) {
        k.unitCount = 3;
        k.colorCombiners[0] = k.alphaCombiners[0] = MakeCombiner(kCombinerDot3RGBA, 1, 0, 0, 0, 1);
        k.colorCombiners[1] = MakeCombiner(kCombinerDot3, 1, 0, 3, 0, 1);
        k.alphaCombiners[1] = kReplaceTexture;
        // multiply-add: texture * previous alpha + constant
        k.colorCombiners[2] = k.alphaCombiners[2] = (1u << 24) | (1u << 16) | kCombinerThreeArgument | (1u << 13) | 2u;
    });
    add("lerp", [](FixedFunctionKey& k) {
        k.unitCount = 1;
        k.colorCombiners[0] = (1u << 24) | (1u << 16) | kCombinerThreeArgument | (2u << 8);
        k.alphaCombiners[0] = kReplaceTexture;
    });
    add("texgen object", [](FixedFunctionKey& k) {
        k.unitCount = 1;
        k.texGen[0] = kTexGenObject;
        k.textureMatrixBits = 1;
        k.colorCombiners[0] = k.alphaCombiners[0] = kModulateTexture;
    });
    add("cube reflect", [](FixedFunctionKey& k) {
        k.unitCount = 1;
        k.cubeMap[0] = 1;
        k.texGen[0] = kTexGenCubeReflect;
        k.colorCombiners[0] = k.alphaCombiners[0] = kModulateTexture;
    });
    for (int fog = 1; fog <= 3; ++fog)
        add("fog", [fog](FixedFunctionKey& k) {
            k.fogMode = int8_t(fog);
            k.constantColor = 1;
        });
    add("alpha test", [](FixedFunctionKey& k) { k.alphaFunction = kFuncGEqual; });
    add("alpha never", [](FixedFunctionKey& k) { k.alphaFunction = kFuncNever; });

    for (const auto& entry : keys)
    {
        // A fresh capture for each key ties the printed text to that key alone.
        ReportCapture capture;
        std::unique_ptr<FixedFunctionProgramGLES20> program = Build(entry.second);
        const std::string& printed = capture.Stop();
        // A failed build ends the whole test, because the next line uses the program. The later
        // checks let the loop go on to the remaining keys.
        ASSERT_NE(program, nullptr) << entry.first << "\n" << printed;
        EXPECT_NE(program->GLProgram(), 0u) << entry.first << "\n" << printed;
        // Success is not enough: a key whose shaders compile and link but still cause a report
        // fails here.
        EXPECT_TRUE(printed.empty()) << entry.first << "\n" << printed;
    }
}

TEST_F(FixedFunctionProgram, ConstantColourTimesGreyTextureAndAlphaTest)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char grey[4] = {128, 128, 128, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    // The default minification filter expects mipmaps. With the single level uploaded here the
    // texture would be incomplete and would sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    FixedFunctionKey key = OneUnit(kModulateTexture, kModulateTexture);
    key.constantColor = 1;
    key.alphaFunction = kFuncGreater;
    std::unique_ptr<FixedFunctionProgramGLES20> program = Build(key);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GLProgram(), 0u);
    SetBuiltinVector("_glesAlphaTestReference", 0.5f, 0, 0, 0);

    // A constant attribute value serves all vertices while no array is enabled at that location.
    // With a single texel, any coordinate reads the same grey.
    glVertexAttrib4f(3, 0.5f, 0.5f, 0.0f, 1.0f); // _glesMultiTexCoord0
    SetBuiltinVector("_glesFFColor", 0.2f, 0.4f, 0.6f, 1.0f);
    program->ApplyUniforms(nullptr);
    LoadIdentityMvp(*program);
    DrawQuad(0.0f);
    float pixel[4];
    ReadCentre(pixel);
    // Grey 128 is about 0.502, so the expected colour is near (0.100, 0.201, 0.301). The tolerance
    // is two steps of an 8-bit channel. Alpha is 1.0 * 1.0, above the 0.5 reference, so the
    // fragment is kept.
    const float g = 128.0f / 255.0f;
    EXPECT_NEAR(pixel[0], 0.2f * g, 2.0f / 255);
    EXPECT_NEAR(pixel[1], 0.4f * g, 2.0f / 255);
    EXPECT_NEAR(pixel[2], 0.6f * g, 2.0f / 255);

    // Alpha 0.4 * 1.0 (the texture's alpha) is not greater than 0.5.
    SetBuiltinVector("_glesFFColor", 0.2f, 0.4f, 0.6f, 0.4f);
    program->ApplyUniforms(nullptr);
    DrawQuad(0.0f);
    ReadCentre(pixel);
    // Zero shows that the fragment was discarded: a drawn one would have red near 0.1 and alpha
    // near 0.4.
    EXPECT_EQ(pixel[0], 0.0f);
    EXPECT_EQ(pixel[3], 0.0f);
    glDeleteTextures(1, &texture);
}
