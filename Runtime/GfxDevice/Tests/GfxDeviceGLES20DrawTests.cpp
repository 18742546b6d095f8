/*
 * Sets state on the ES 2.0 device, lets a flush or a real draw carry it to the GL, and checks what
 * arrives. Results are read back in four ways: as pixels, as uniforms of the linked program, as
 * built-in shader parameters, and as the key from which fixed-function programs are generated.
 * Expected matrices come from the small helpers below, so an error in the engine's matrix code
 * cannot cancel itself out. Tests share the fixture's device, and some also change global
 * capabilities or vertex-colour state, which they put back themselves.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLES20TestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesCallRecorder.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"

namespace
{
// The product a * b, element (r, c) at r + 4c, written out here rather than
// taken from the engine's matrix code.
Matrix4x4f Mul(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Row r of a times column c of b. For the translation element out[12] this is
            // a[0]*b[12] + a[4]*b[13] + a[8]*b[14] + a[12]*b[15], so b is applied to a point first
            // and a second.
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[r + 4 * k] * b[k + 4 * c];
            out[r + 4 * c] = sum;
        }
    return out;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Uniform scale s, then translation t.
Matrix4x4f ScaleTranslate(float s, float tx, float ty, float tz)
{
    Matrix4x4f m = Identity();
    m[0] = m[5] = m[10] = s;
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
    return m;
}

Matrix4x4f Transposed(const Matrix4x4f& m)
{
    Matrix4x4f t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c + 4 * r] = m[r + 4 * c];
    return t;
}

void ExpectMatrix(const Matrix4x4f& expected, const float* actual, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-4f) << what << " element " << i;
}

// Both stages live in one text, split by the VERTEX and FRAGMENT conditionals. The tint goes
// unchanged to the pixel, so the colour read back is the uniform's value, and the warp acts before
// the mvp, so it shows as the size of the quad.
const char* const kTintProgram = "!!GLES\n"
                                 "#ifdef VERTEX\n"
                                 "attribute vec4 _glesVertex;\n"
                                 "uniform mat4 glstate_matrix_mvp;\n"
                                 "uniform mat4 _Warp;\n"
                                 "uniform vec4 _Tint;\n"
                                 "varying lowp vec4 v_color;\n"
                                 "void main() { gl_Position = glstate_matrix_mvp * (_Warp * _glesVertex); "
                                 "v_color = _Tint; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "varying lowp vec4 v_color;\n"
                                 "void main() { gl_FragColor = v_color; }\n"
                                 "#endif\n";

// Reads every built-in object matrix, so that none is optimised away.
const char* const kMatrixProgram =
    "!!GLES\n"
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 glstate_matrix_modelview0;\n"
    "uniform mat4 glstate_matrix_transpose_modelview0;\n"
    "uniform mat4 glstate_matrix_invtrans_modelview0;\n"
    "uniform mat4 _Object2World;\n"
    "uniform mat4 _World2Object;\n"
    "uniform mat4 glstate_matrix_texture0;\n"
    "uniform mat4 glstate_matrix_texture1;\n"
    "uniform mat3 _glesNormalMatrix;\n"
    "uniform vec4 rarod_Scale;\n"
    "varying lowp vec4 v_color;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "  v_color = glstate_matrix_modelview0 * _glesVertex + glstate_matrix_transpose_modelview0 * _glesVertex\n"
    "    + glstate_matrix_invtrans_modelview0 * _glesVertex + _Object2World * _glesVertex\n"
    "    + _World2Object * _glesVertex + glstate_matrix_texture0 * _glesVertex\n"
    "    + glstate_matrix_texture1 * _glesVertex + vec4(_glesNormalMatrix * _glesVertex.xyz, 0.0) + rarod_Scale;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "varying lowp vec4 v_color;\n"
    "void main() { gl_FragColor = v_color; }\n"
    "#endif\n";

// Adds shader programs to the device fixture and keeps their sub-programs alive for as long as the
// device may have them bound.
class DeviceDrawTest : public DeviceGLES20Test
{
protected:
    void TearDown() override
    {
        // The order matters: unbind while the sub-programs still exist, then free them, then let
        // the base class delete the device. The pointer is null when the base SetUp found no
        // context.
        if (m_Gfx != nullptr)
            m_Gfx->BindShaderPrograms(nullptr, nullptr);
        m_Subs.clear();
        DeviceGLES20Test::TearDown();
    }

    // Compiles the text and binds it the way a shader pass does.
    GlslGpuProgramGLES20* BindProgram(const char* text, const ShaderScript::PropertySheet* sheet)
    {
        m_Subs.push_back(std::make_unique<ShaderScript::SubProgram>());
        ShaderScript::SubProgram* sub = m_Subs.back().get();
        GpuProgram* program = MakeGpuProgramFromSource(sub, text, nullptr, nullptr);
        sub->SetProgram(program);
        // Only the slot at index 1 is filled; the null entries are the program kinds this pass
        // does not have.
        ShaderScript::SubProgram* programs[kProgramKindCount] = {nullptr, sub, nullptr, nullptr, nullptr, nullptr};
        m_Gfx->BindShaderPrograms(programs, sheet);
        // The cast gives null when the text did not produce a GLSL ES program, which is why
        // callers assert on the result before using it.
        return dynamic_cast<GlslGpuProgramGLES20*>(program);
    }

    // Reads a uniform back from the linked program. The count must match the declared type: 16 for
    // a mat4, 9 for a mat3, 4 for a vec4.
    std::vector<float> Uniform(GlslGpuProgramGLES20& program, const char* name, int count = 16)
    {
        const GLuint gl = program.GLProgram(0);
        const GLint location = glGetUniformLocation(gl, name);
        EXPECT_GE(location, 0) << name;
        // The filler -99 makes a failed read visible. With location -1 the GL call raises an error
        // and writes nothing, so the comparisons that follow fail on -99 instead of passing on
        // zeros.
        std::vector<float> values(size_t(count), -99.0f);
        glGetUniformfv(gl, location, values.data());
        return values;
    }

    // The bottom-left pixel. Read together with the centre, it tells a full-screen quad from a
    // shrunken one.
    std::vector<int> Corner()
    {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    std::vector<std::unique_ptr<ShaderScript::SubProgram>> m_Subs;
};
} // namespace

TEST_F(DeviceDrawTest, BoundProgramDrawsAMeshAndPerDrawValuesLastOneDraw)
{
    const int tint = FastPropertyName::InternName("_Tint");
    const int warp = FastPropertyName::InternName("_Warp");
    ShaderScript::PropertySheet sheet;
    // The sheet holds the lasting values, red and no warp. The quad below has no vertex colours,
    // so red can only come from here.
    sheet.PutVectorValues(tint, 1, 0, 0, 1);
    sheet.PutFloatArray(warp, 16, Identity().GetPtr());
    GlslGpuProgramGLES20* program = BindProgram(kTintProgram, &sheet);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GLProgram(0), 0u);
    EXPECT_TRUE(m_Gfx->HasBoundShaderProgram());
    VBO* quad = MakeQuad(0.0f);

    ClearBlack();
    Draw(*quad);
    EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255}));

    // A vector and a half-size warp for one draw; a matrix for the vector
    // parameter is ignored.
    PerDrawProperties block;
    block.AddVector(tint, Vector4f(0, 1, 0, 1));
    // Scaling by 0.5 puts the quad's corners at ±0.5 in clip space: the centre turns green while
    // the corner pixel, near -1, keeps the cleared 0, 0, 0, 0.
    block.AddMatrix(warp, ScaleTranslate(0.5f, 0, 0, 0));
    m_Gfx->SetPerDrawProperties(&block);
    ClearBlack();
    Draw(*quad);
    EXPECT_EQ(Centre(), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Corner(), (std::vector<int>{0, 0, 0, 0}));

    // No new block is set before this draw, so both values must fall back to the sheet: red again,
    // and covering the corner again.
    ClearBlack();
    Draw(*quad);
    EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Corner(), (std::vector<int>{255, 0, 0, 255}));

    PerDrawProperties wrongType;
    // The first four elements of this matrix are 0, so if it were wrongly written to the vec4
    // tint, the centre would come out black instead of the sheet's red.
    wrongType.AddMatrix(tint, ScaleTranslate(0.0f, 0, 0, 0));
    m_Gfx->SetPerDrawProperties(&wrongType);
    ClearBlack();
    Draw(*quad);
    EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255}));

    // A pass without a GLSL program goes back to the generated programs.
    m_Gfx->BindShaderPrograms(nullptr, nullptr);
    EXPECT_FALSE(m_Gfx->HasBoundShaderProgram());
}

// Checks the per-object matrices a program receives, first with plain normals and then with
// uniform-scale normalisation. FlushStateForDraw is called without a draw, so the uniforms can be
// read with no mesh involved.
TEST_F(DeviceDrawTest, ObjectMatricesFollowTheModelViewAndNormalizeMode)
{
    GlslGpuProgramGLES20* program = BindProgram(kMatrixProgram, nullptr);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GLProgram(0), 0u);

    // A perspective shape, with -1 in element 11 and 0 in element 15, combined with a rotated and
    // shifted view. Products taken in the wrong order or transposed then give different numbers,
    // which identity-like matrices would hide.
    Matrix4x4f projection = Identity();
    projection[0] = 0.5f;
    projection[5] = 2.0f;
    projection[10] = -1.1f;
    projection[11] = -1.0f;
    projection[14] = -0.2f;
    projection[15] = 0.0f;
    Matrix4x4f view = Identity();
    view[0] = 0;
    view[1] = 1;
    view[4] = -1;
    view[5] = 0; // 90 degrees about z
    view[12] = 1;
    view[13] = 2;
    view[14] = -5;
    const Matrix4x4f model = ScaleTranslate(2.0f, 0.5f, 0.0f, 0.25f);
    m_Gfx->LoadProjectionMatrix(projection);
    m_Gfx->LoadViewMatrix(view);
    m_Gfx->SetModelMatrixWithKind(model, kNormalizeNone);
    m_Gfx->FlushStateForDraw(0);
    // The view maps (x, y, z) to (1 - y, x + 2, z - 5) and the model maps p to 2p + (0.5, 0,
    // 0.25), so the combined translation is (1, 2.5, -4.75) and the first column is (0, 2, 0).
    const Matrix4x4f mv = Mul(view, model);
    ExpectMatrix(Mul(projection, mv), Uniform(*program, "glstate_matrix_mvp").data(), "mvp");
    ExpectMatrix(mv, Uniform(*program, "glstate_matrix_modelview0").data(), "modelview");
    ExpectMatrix(Transposed(mv), Uniform(*program, "glstate_matrix_transpose_modelview0").data(), "transpose");
    ExpectMatrix(model, Uniform(*program, "_Object2World").data(), "object2world");
    // Inverse of scale 2 then translate: scale 0.5 and the translation undone.
    ExpectMatrix(ScaleTranslate(0.5f, -0.25f, 0.0f, -0.125f), Uniform(*program, "_World2Object").data(),
                 "world2object");
    // The program does not declare a view-projection uniform, so this one is read from the
    // device's parameters.
    ExpectMatrix(Mul(projection, view), m_Gfx->GetBuiltinParams().Matrix(kShaderMatViewProj).GetPtr(),
                 "view-projection");

    // Normalize mode 1: the upper 3x3 parts are divided by the object scale first.
    m_Gfx->LoadViewMatrix(Identity());
    m_Gfx->SetModelMatrixWithKind(model, kNormalizeUniformScale);
    m_Gfx->SetObjectScaleParam(0.5f);
    m_Gfx->FlushStateForDraw(0);
    // The model's scale of 2 times the parameter 0.5 gives 1, while its translation stays (0.5, 0,
    // 0.25). Undoing that takes the full -0.5 and -0.25, not half of them as in the first part.
    // With the view now the identity, the modelview equals the model, so this one matrix serves
    // both checks below.
    const Matrix4x4f inverse = ScaleTranslate(1.0f, -0.5f, 0.0f, -0.25f);
    ExpectMatrix(inverse, Uniform(*program, "_World2Object").data(), "world2object, mode 1");
    ExpectMatrix(Transposed(inverse), Uniform(*program, "glstate_matrix_invtrans_modelview0").data(),
                 "invtrans, mode 1");
    EXPECT_EQ(Uniform(*program, "_glesNormalMatrix", 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The scale parameter travels in w; x, y and z stay 0.
    EXPECT_EQ(Uniform(*program, "rarod_Scale", 4), (std::vector<float>{0, 0, 0, 0.5f}));
}

// Checks the matrix that unit 0 hands to a program for each texgen mode, with a rotated, scaled
// and shifted modelview so that each factor leaves its mark.
TEST_F(DeviceDrawTest, TextureMatricesByTexGenMode)
{
    GlslGpuProgramGLES20* program = BindProgram(kMatrixProgram, nullptr);
    ASSERT_NE(program, nullptr);
    GLuint name = 0;
    glGenTextures(1, &name);
    const GfxTextureId id = m_Gfx->NewTextureId();
    TextureIdMap::UpdateTexture(id, name);
    // Unit 0 gets a texture so that its matrix counts, while unit 1 stays without one and serves
    // as the control.
    m_Gfx->BindTextureToUnit(2, 0, 0, id, kTexDim2D, 0);

    Matrix4x4f view = Identity();
    view[0] = 0;
    view[1] = 1;
    view[4] = -1;
    view[5] = 0;
    view[12] = 3;
    view[13] = -1;
    const Matrix4x4f model = ScaleTranslate(2.0f, 1.0f, 1.0f, 0.0f);
    m_Gfx->LoadViewMatrix(view);
    m_Gfx->LoadModelMatrix(model);
    const Matrix4x4f mv = Mul(view, model);
    // Sphere mapping works on directions, so the modelview's translation, here (2, 0, 0), must not
    // take part.
    Matrix4x4f rotation = mv;
    rotation[12] = rotation[13] = rotation[14] = 0;
    const Matrix4x4f unit = ScaleTranslate(3.0f, 0.1f, 0.2f, 0.0f);

    // The modelview's first column has length 2. A unit normal therefore gives x = 0.25 * (-2 *
    // ny) + 0.5 = 0.5 - 0.5 * ny, which keeps the coordinate within 0..1 before the unit's own
    // matrix is applied.
    Matrix4x4f sphere = Identity(); // x, y by 0.5 / |first column| = 0.25, z by 0, moved by 0.5
    sphere[0] = sphere[5] = 0.25f;
    sphere[10] = 0;
    sphere[12] = sphere[13] = 0.5f;
    Matrix4x4f cube = mv; // first three columns by 1 / |model's first column| = 0.5
    for (int i = 0; i < 12; ++i)
        cube[i] *= 0.5f;
    cube[12] = cube[13] = cube[14] = 0;

    struct Case
    {
        int mode;
        bool identity;
        Matrix4x4f expected;
        const char* what;
    };
    // In the sphere-map and eye-linear rows the unit's matrix stands on the left, so it acts after
    // the generated coordinates. The two cube rows leave it out altogether. The first row passes
    // the same non-identity matrix with the identity flag set, and the flag must win.
    const Case cases[] = {
        {kTexGenDisabled, true, Identity(), "none, identity"},
        {kTexGenDisabled, false, unit, "none"},
        {kTexGenObject, false, unit, "object"},
        {kTexGenSphereMap, false, Mul(unit, Mul(sphere, rotation)), "sphere map"},
        {kTexGenEyeLinear, false, Mul(unit, mv), "eye linear"},
        {kTexGenCubeReflect, false, cube, "cube reflect"},
        {kTexGenCubeNormal, false, cube, "cube normal"},
    };
    for (const Case& c : cases)
    {
        m_Gfx->SetTextureUnitTransform(0, kTexDim2D, c.mode, c.identity, unit);
        m_Gfx->FlushStateForDraw(0);
        ExpectMatrix(c.expected, Uniform(*program, "glstate_matrix_texture0").data(), c.what);
        // Unit 1 is not in use: always the identity.
        ExpectMatrix(Identity(), Uniform(*program, "glstate_matrix_texture1").data(), c.what);
    }
    // A stored identity flag wins over a stored matrix.
    m_Gfx->SetTextureUnitTransform(0, kTexDim2D, kTexGenDisabled, false, unit);
    m_Gfx->State().units[0].identityMatrix = true;
    m_Gfx->FlushStateForDraw(0);
    ExpectMatrix(Identity(), Uniform(*program, "glstate_matrix_texture0").data(), "identity flag");

    {
        // The capture spans both the setter and the flush, so the unknown mode may be reported by
        // either of them but only once in total.
        ReportCapture capture;
        m_Gfx->SetTextureUnitTransform(0, kTexDim2D, 9, false, unit);
        m_Gfx->FlushStateForDraw(0);
        EXPECT_EQ(capture.Count("Unknown TexGen mode 9"), 1) << capture.Stop();
    }
    // The texgen tests answer false while a program is bound.
    m_Gfx->SetTextureUnitTransform(0, kTexDim2D, kTexGenEyeLinear, true, unit);
    EXPECT_FALSE(m_Gfx->UnitUsesPositionTexGen(0));
    EXPECT_FALSE(m_Gfx->AnyUnitUsesPositionTexGen());
    m_Gfx->DestroyTexture(id);
}

TEST_F(DeviceDrawTest, FogParametersAndDrawnFog)
{
    // Held by reference, so each check below sees the values of the latest flush.
    const BuiltinShaderParams& p = m_Gfx->GetBuiltinParams();
    GfxFogParams fog;
    fog.mode = kFogLinear;
    // Equal start and end give a zero range. The linear terms must then be 0 rather than the
    // result of a division by zero.
    fog.start = fog.end = 5;
    fog.density = 0.5f;
    m_Gfx->FogOn(fog);
    m_Gfx->FlushStateForDraw(0);
    // The factor 1.442695 equals 1 / ln 2 and 1.2011224 is its square root. They let a shader use
    // powers of two: 2^-(y * d) is exp(-density * d), and 2^-((x * d)^2) is exp(-(density * d)^2).
    EXPECT_FLOAT_EQ(p.Vector(117).x, 0.5f * 1.2011224f);
    EXPECT_FLOAT_EQ(p.Vector(117).y, 0.5f * 1.442695f);
    EXPECT_EQ(p.Vector(117).z, 0.0f);
    EXPECT_EQ(p.Vector(117).w, 0.0f);
    fog.start = 1;
    fog.end = 3;
    m_Gfx->FogOn(fog);
    m_Gfx->FlushStateForDraw(0);
    // z is -1 / (end - start) = -1/2 and w is end / (end - start) = 3/2, so w + z * d runs from 1
    // at distance 1 to 0 at distance 3.
    EXPECT_FLOAT_EQ(p.Vector(117).z, -0.5f);
    EXPECT_FLOAT_EQ(p.Vector(117).w, 1.5f);
    m_Gfx->FogOff();
    EXPECT_EQ(m_Gfx->Fog().mode, kFogDisabled);
    EXPECT_EQ(m_Gfx->Fog().density, 0.0f);
    // The fog mode is kept both in the device and in the shared program state, and FogOff must
    // clear both.
    EXPECT_EQ(GetGlesProgramState().fog.mode, kFogDisabled);

    // Exp fog on a red quad at clip depth 0.5: f = exp(-density * z).
    fog.mode = kFogExp;
    fog.density = 2.0f;
    fog.color[0] = 0;
    fog.color[1] = 0;
    fog.color[2] = 1;
    fog.color[3] = 1;
    m_Gfx->FogOn(fog);
    const uint8_t red[4] = {255, 0, 0, 255};
    VBO* quad = MakeQuad(0.5f, red);
    ClearBlack();
    Draw(*quad);
    // f is exp(-1), about 0.368. Red fades to about 94 of 255 and the blue fog fills in about 161.
    const float f = std::exp(-2.0f * 0.5f);
    ExpectCentre(f, 0.0f, 1.0f - f, "exp fog");
    EXPECT_FLOAT_EQ(p.Vector(116).z, 1.0f);
}

// Checks fixed-function lighting by pixel colour. Specular is black and colour material is off, so
// only emission, ambient and diffuse contribute.
TEST_F(DeviceDrawTest, LitQuadFromADirectionalLight)
{
    const float ambient[4] = {1, 1, 1, 1};
    const float diffuse[4] = {0.5f, 0.25f, 0.125f, 1};
    const float specular[4] = {0, 0, 0, 1};
    const float emission[4] = {0.1f, 0.1f, 0.1f, 1};
    const float lightAmbient[4] = {0.2f, 0.1f, 0.0f, 1};
    m_Gfx->SetFixedLighting(true, false, kColorMaterialDisabled);
    m_Gfx->SetMaterialColors(ambient, diffuse, specular, emission, 0.5f);
    m_Gfx->SetAmbientColor(lightAmbient);
    m_Gfx->SetActiveLightCount(1);
    GfxVertexLight light;
    light.type = 1;
    light.position[2] = -1; // shining along -z: towards the quad's +z normal
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1;
    m_Gfx->SetVertexLight(0, light);
    VBO* quad = MakeQuad(0.0f);
    ClearBlack();
    Draw(*quad);
    // emission + ambient * light ambient + N.L * diffuse * light colour
    ExpectCentre(0.1f + 0.2f + 0.5f, 0.1f + 0.1f + 0.25f, 0.1f + 0.0f + 0.125f, "lit");
    EXPECT_EQ(m_Gfx->GetBuiltinParams().Vector(114).x, 64.0f); // shininess x 128

    // Half as bright with the normal at 60 degrees from the light.
    VBO* tilted = MakeQuad(0.0f, nullptr, std::sin(float(M_PI / 3)), 0.0f, 0.5f);
    ClearBlack();
    Draw(*tilted);
    ExpectCentre(0.1f + 0.2f + 0.25f, 0.1f + 0.1f + 0.125f, 0.1f + 0.0f + 0.0625f, "lit at 60 degrees");
}

TEST_F(DeviceDrawTest, MaterialShininessIsClampedAndOnlyDiffuseKeepsItsAlpha)
{
    // Shininess within 0..1 before x 128; a value past 1 or below 0 would
    // widen or whiten the highlight.
    const float shininess[][2] = {{2.0f, 128.0f}, {1.0f, 128.0f}, {0.5f, 64.0f}, {0.0f, 0.0f}, {-0.5f, 0.0f}};
    // None of the four alphas is 1, so a colour whose alpha was not replaced by 1 shows up at
    // once. Only the diffuse alpha, 0.5, may come through.
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 0.25f};
    const float diffuse[4] = {0.5f, 0.25f, 0.125f, 0.5f};
    const float specular[4] = {1, 1, 1, 0.0f};
    const float emission[4] = {0, 0, 0, 0.75f};
    m_Gfx->SetFixedLighting(true, false, kColorMaterialDisabled);
    m_Gfx->SetActiveLightCount(0);
    VBO* quad = MakeQuad(0.0f);
    const BuiltinShaderParams& p = m_Gfx->GetBuiltinParams();
    for (const auto& c : shininess)
    {
        m_Gfx->SetMaterialColors(ambient, diffuse, specular, emission, c[0]);
        ClearBlack();
        Draw(*quad);
        EXPECT_EQ(p.Vector(114).x, c[1]) << c[0];
        EXPECT_EQ(p.Vector(110).w, 1.0f) << "emission";
        EXPECT_EQ(p.Vector(111).w, 1.0f) << "ambient";
        EXPECT_EQ(p.Vector(112).w, 0.5f) << "diffuse";
        EXPECT_EQ(p.Vector(113).w, 1.0f) << "specular";
    }
}

// Counts shader and program creation to show what the generated-program cache shares, and checks
// the drawn colour so that a wrongly shared program is noticed too.
TEST_F(DeviceDrawTest, GeneratedProgramsAreSharedAndCombinersReuseTheVertexShader)
{
    const uint8_t orange[4] = {255, 128, 0, 255};
    VBO* quad = MakeQuad(0.0f, orange);
    size_t vertex = 0, fragment = 0, programs = 0;
    GlesCallRecorder gl;
    ClearBlack();
    Draw(*quad);
    Draw(*quad);
    // Two identical draws cost one vertex shader, one fragment shader and one program; the second
    // draw finds them in the cache.
    EXPECT_EQ(gl.Count("CreateShader"), 2);
    EXPECT_EQ(gl.Count("CreateProgram"), 1);
    GeneratedProgramCacheSizes(vertex, fragment, programs);
    EXPECT_EQ(programs, 1u);

    // Passes the vertex colour through unchanged. The second stage differs from it only in the
    // colour combiner and the constant, which halves red.
    TexEnvStageDesc replace;
    replace.colorCombiner = replace.alphaCombiner =
        MakeCombiner(kCombinerReplace, kCombinerSourcePrimary, kCombinerOperandColor, 0, 0, 1);
    TexEnvStageDesc modulate = replace;
    modulate.colorCombiner = MakeCombiner(kCombinerModulate, kCombinerSourcePrimary, kCombinerOperandColor,
                                          kCombinerSourceConstant, kCombinerOperandColor, 1);
    modulate.constantColor.SetValue(0.5f, 1.0f, 1.0f, 1.0f);
    TextureCombinersHandle* first = m_Gfx->MakeTextureCombiners(1, &replace);
    TextureCombinersHandle* second = m_Gfx->MakeTextureCombiners(1, &modulate);

    gl.Clear();
    m_Gfx->ApplyTextureCombiners(first, nullptr);
    EXPECT_EQ(m_Gfx->State().unitsInUse, 1);
    ClearBlack();
    Draw(*quad);
    // Going from no units to one changes the vertex shader as well as the fragment shader, so both
    // are made anew.
    EXPECT_EQ(gl.Count("CreateShader"), 2);
    ExpectCentre(1.0f, 128 / 255.0f, 0.0f, "replace");

    gl.Clear();
    m_Gfx->ApplyTextureCombiners(second, nullptr);
    ClearBlack();
    Draw(*quad);
    // The unit count is unchanged and only the combiner differs, so the vertex shader is reused
    // and just a fragment shader is compiled.
    EXPECT_EQ(gl.Count("CreateShader"), 1);
    EXPECT_EQ(gl.Count("CreateShader", GL_FRAGMENT_SHADER), 1);
    ExpectCentre(0.5f, 128 / 255.0f, 0.0f, "modulate by the unit's constant colour");
    GeneratedProgramCacheSizes(vertex, fragment, programs);
    // The totals over the three kinds of draw: vertex shaders 1 + 1 + 0, fragment shaders 1 + 1 +
    // 1, and one program for each pairing.
    EXPECT_EQ(vertex, 2u);
    EXPECT_EQ(fragment, 3u);
    EXPECT_EQ(programs, 3u);

    // After a lost context everything is made again.
    {
        ReportCapture quiet; // the resource layers are not installed here
        m_Gfx->RecreateGpuResources();
    }
    GeneratedProgramCacheSizes(vertex, fragment, programs);
    // The sizes are unsigned, so a sum of 0 means that each of the three caches is empty.
    EXPECT_EQ(vertex + fragment + programs, 0u);
    m_Gfx->FreeTextureCombiners(first);
    m_Gfx->FreeTextureCombiners(second);
}

// Builds keys straight from device state, without drawing, to check how each piece of state is
// reduced to the fields that select a generated program.
TEST_F(DeviceDrawTest, FixedFunctionKeyFields)
{
    struct AlphaCase
    {
        int function;
        bool qcom;
        int keyByte;
    };
    // Always, never and disabled all give 0 in the key. Greater gives 5, but 0 once the capability
    // flag is on, because the alpha test is then left to GL state rather than to the shader.
    const AlphaCase alphaCases[] = {{kFuncAlways, false, 0},  {kFuncNever, false, 0},  {kFuncDisabled, false, 0},
                                    {kFuncGreater, false, 5}, {kFuncLEqual, false, 4}, {kFuncGreater, true, 0}};
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    for (const AlphaCase& c : alphaCases)
    {
        caps.gles20HasAlphaTestQCOM = c.qcom;
        GfxBlendDesc desc;
        desc.alphaTest = c.function;
        GlesCallRecorder gl; // the context has no GL_ALPHA_TEST
        // Swallowing these calls keeps the enum from raising an error in a context that does not
        // know it.
        gl.Swallow("Enable", 0x0BC0);
        gl.Swallow("Disable", 0x0BC0);
        m_Gfx->ApplyBlendState(m_Gfx->MakeBlendState(desc), 0.5f);
        FixedFunctionKey key;
        BuildFixedFunctionKey(m_Gfx->State(), key, 0);
        EXPECT_EQ(key.alphaFunction, c.keyByte) << c.function << " " << c.qcom;
    }
    // The capabilities are global, so the flag is put back before other code builds keys from it.
    caps.gles20HasAlphaTestQCOM = false;

    // Fog modes outside 0-3 (from an asset) draw without fog.
    const int fogModes[][2] = {{-1, 0}, {0, 0}, {1, 1}, {3, 3}, {4, 0}, {7, 0}, {-5, 0}};
    for (const auto& mode : fogModes)
    {
        FixedFunctionKey key;
        BuildFixedFunctionKey(m_Gfx->State(), key, mode[0]);
        EXPECT_EQ(key.fogMode, mode[1]) << mode[0];
    }

    // A unit's matrix bits: used (not the identity, or texgen), then projective.
    m_Gfx->State().unitsInUse = 2;
    Matrix4x4f projective = Identity();
    // The bottom-right element is no longer 1, so w needs a divide and the matrix counts as
    // projective.
    projective[15] = 2;
    m_Gfx->SetTextureUnitTransform(0, kTexDim2D, kTexGenDisabled, false, projective);
    m_Gfx->SetTextureUnitTransform(1, kTexDimCUBE, kTexGenCubeReflect, true, projective);
    m_Gfx->State().units[1].dimension = kTexDimCUBE; // as a cube-map bind leaves it
    {
        FixedFunctionKey key;
        BuildFixedFunctionKey(m_Gfx->State(), key, 0);
        EXPECT_EQ(key.unitCount, 2);
        // Each unit has two bits. Unit 0 sets 1 and 2, and unit 1 sets 4. Unit 1 was given the
        // same projective matrix but flagged as identity, so its projective bit, 8, stays clear.
        EXPECT_EQ(key.textureMatrixBits, 0x7u); // unit 0 used and projective, unit 1 used by its texgen
        EXPECT_EQ(key.cubeMap[1], 1);
        EXPECT_EQ(key.texGen[1], kTexGenCubeReflect);
    }
    m_Gfx->State().unitsInUse = 0;

    // Lights, colour material and the vertex-colour flag.
    m_Gfx->SetFixedLighting(true, true, kColorMaterialAmbientAndDiffuse);
    m_Gfx->SetActiveLightCount(2);
    GfxVertexLight point;
    point.type = 2;
    GfxVertexLight directional;
    directional.type = 1;
    m_Gfx->SetVertexLight(0, directional);
    m_Gfx->SetVertexLight(1, point);
    // Stands for a mesh without vertex colours, which is what sets constantColor below. The flag
    // lives outside the device state, so it is set back to true afterwards.
    SetVertexColorPresentGLES20(false);
    FixedFunctionKey key;
    BuildFixedFunctionKey(m_Gfx->State(), key, 0);
    EXPECT_EQ(key.lighting, 1);
    EXPECT_EQ(key.lightCount, 2);
    // Four bits per light: type 1 of light 0 in the low digit and type 2 of light 1 in the next.
    // The second light also makes allDirectional 0.
    EXPECT_EQ(key.lightTypes, 0x21u);
    EXPECT_EQ(key.allDirectional, 0);
    EXPECT_EQ(key.specular, 1);
    EXPECT_EQ(key.colorMaterialAmbientDiffuse, 1);
    EXPECT_EQ(key.colorMaterialEmission, 0);
    EXPECT_EQ(key.constantColor, 1);
    SetVertexColorPresentGLES20(true);

    // Mode 3 is not a supported colour-material mode: it is reported once and sets neither flag,
    // so the key matches that of a disabled mode in these fields.
    m_Gfx->SetFixedLighting(true, false, 3);
    {
        ReportCapture capture;
        FixedFunctionKey other;
        BuildFixedFunctionKey(m_Gfx->State(), other, 0);
        EXPECT_EQ(capture.Count("Unsupported color material mode"), 1) << capture.Stop();
        EXPECT_EQ(other.colorMaterialAmbientDiffuse + other.colorMaterialEmission, 0);
    }
    // Two lights are still active and emission is still requested, but with lighting off neither
    // may reach the key. Otherwise unlit draws that differ only in unused light state would need
    // separate programs.
    m_Gfx->SetFixedLighting(false, true, kColorMaterialEmission);
    FixedFunctionKey unlit;
    BuildFixedFunctionKey(m_Gfx->State(), unlit, 0);
    EXPECT_EQ(unlit.lighting, 0);
    EXPECT_EQ(unlit.lightCount, 0);
    EXPECT_EQ(unlit.colorMaterialEmission, 0);
    EXPECT_EQ(unlit.specular, 1); // the cleared value
}
