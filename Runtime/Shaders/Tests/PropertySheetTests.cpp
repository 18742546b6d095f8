/*
 * Drives property sheets, texture environments and device bindings through a fake texture and a
 * recording device, and checks the values, sources, user counts and error reports that come back.
 * Most tests first build a ShaderWorld, which makes the recording device current and creates the
 * global sheet that lookups fall back to. Texture puts are followed from the sheet into its
 * environment, the companion vectors and the texture's own user list. The steps within a test
 * build on each other, so moving a put changes the values expected after it. Object lifetimes
 * matter as well: sheets, textures and devices are destroyed in a chosen order to see what the
 * survivors still refer to.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace ShaderScript;

namespace
{
// A texture as the sheets see it, with a size and sampling values of our choosing.
class SheetTexture final : public PropertySheetTexture
{
public:
    SheetTexture(GfxTextureId id, int dimension, int width, int height)
        : id(id), dimension(dimension), width(width), height(height)
    {
    }
    GfxTextureId GetTextureID() const override { return id; }
    int GetTextureDimension() const override { return dimension; }
    int GetGLWidth() const override { return width; }
    int GetGLHeight() const override { return height; }
    // The reciprocal of the size, so a 256 by 128 texture gives 1/256 and 1/128. Width and height
    // must not be zero.
    float GetTexelSizeX() const override { return 1.0f / float(width); }
    float GetTexelSizeY() const override { return 1.0f / float(height); }
    float GetUVScaleX() const override { return uvScale[0]; }
    float GetUVScaleY() const override { return uvScale[1]; }
    float GetMipBias() const override { return mipBias; }

    GfxTextureId id;
    int dimension, width, height;
    // Changing this or mipBias after the texture is bound reaches its environments through
    // PropagateUVScale or PropagateMipBias, which the tests call themselves.
    float uvScale[2] = {1.0f, 1.0f};
    float mipBias = 0.0f;
};

// Records the texture-unit calls that bindings make.
class BindingDevice : public NullGfxDevice
{
public:
    // One recorded call. The fields are filled by position in BindTextureToUnit, so their order
    // must match the braces there.
    struct Bind
    {
        int stage, unit, sampler;
        GfxTextureId texture;
        int dimension;
        float mipBias;
    };
    std::vector<Bind> binds;
    std::vector<int> transformUnits;
    void BindTextureToUnit(int stage, int unit, int sampler, GfxTextureId texture, int dimension,
                           float mipBias) override
    {
        binds.push_back(Bind{stage, unit, sampler, texture, dimension, mipBias});
    }
    void SetTextureUnitTransform(int unit, int, int, bool, const Matrix4x4f&) override
    {
        // Only the unit number is kept, because the tests ask which units got a transform and not
        // what it was.
        transformUnits.push_back(unit);
    }
};

// Globals made and a device current for the test's length.
struct ShaderWorld
{
    // As a member, the device is built before the constructor body makes it current and destroyed
    // after the destructor body has finished with it.
    BindingDevice device;
    ShaderWorld()
    {
        SetCurrentGfxDevice(&device);
        InitGlobals();
    }
    ~ShaderWorld()
    {
        // Cleanup runs while the device is still current. The current pointer is cleared next,
        // before the member it points to is destroyed.
        CleanupGlobals();
        SetCurrentGfxDevice(nullptr);
    }
};

// Reads a vector by name through the normal lookup. Passing null as the second argument leaves the
// source unreported.
Vector4f VectorOf(const PropertySheet& sheet, const char* name)
{
    return Vector4f(sheet.GetVectorPointer(FastPropertyName::InternName(name), nullptr));
}

// Counts change notifications, so a test can tell whether a sheet informed its owner and how
// often.
struct Owner : PropertySheetOwner
{
    int changes = 0;
    void MarkPropertiesChanged() override { ++changes; }
};
} // namespace

// Each table row runs one lookup on its own sheet and returns a pointer to the value found. The
// device and global sheet are filled once beforehand and shared by the rows, which is how a row
// can show where its value came from.
TEST(PropertySheet, LookupsReportValueAndSource)
{
    ShaderWorld world;
    const int color = FastPropertyName::InternName("_Color");
    const int matrix = FastPropertyName::InternName("_Matrix");
    const int count = FastPropertyName::InternName("_Count");
    int timeIndex = -1, worldToCamera = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_Time", timeIndex));
    ASSERT_TRUE(FindBuiltinMatrixParam("_WorldToCamera", worldToCamera));
    // The vector table is written at the matrix's index on purpose. The same built-in ID then
    // reads 9 as a float and 3 as a matrix, which shows which table was used.
    world.device.GetBuiltinParams().Vector(worldToCamera) = Vector4f(9, 8, 7, 6);
    world.device.GetBuiltinParams().Matrix(worldToCamera).GetPtr()[0] = 3.0f;
    // A built-in ID is the kind's bits combined with the index in that kind's table.
    const int builtinMatrixId = int(kShaderPropBuiltinMatrix | uint32_t(worldToCamera));
    // The sixteen values become 0 to 15, so an element equals its own index, while the eight are
    // all 2. One read is enough to tell the arrays apart.
    std::vector<float> sixteen(16), eight(8, 2.0f);
    for (int i = 0; i < 16; ++i)
        sixteen[i] = float(i);
    gGlobalPropertySheet->PutFloatArray(matrix, 16, sixteen.data());
    gGlobalPropertySheet->PutInt(count, 5);

    struct Case
    {
        const char* what;
        // The returned pointer is read after the call ends, so it must point into the sheet, the
        // globals, the device or static storage, not at a local of the lambda.
        std::function<const float*(PropertySheet&, int&, int&)> run; // value, count, source
        float value;
        // A count of 0 means the row does not check it.
        int count, source;
    };
    const Case cases[] = {
        {"component on an absent vector",
         [&](PropertySheet& s, int&, int& src)
         {
             // Writing one component of a vector that does not exist yet creates it with the other
             // three at 0.
             s.PutVectorComponent(color, 2, 7.0f);
             const float* v = s.GetVectorPointer(color, &src);
             EXPECT_EQ(Vector4f(v), Vector4f(0, 0, 7, 0));
             return v + 2;
         },
         7.0f, 0, kSourceSheet},
        {"16 floats over 8 move to the buffer's end",
         [&](PropertySheet& s, int& n, int& src)
         {
             s.PutFloatArray(matrix, 8, eight.data());
             s.PutFloatArray(matrix, 16, sixteen.data());
             // The 8 old floats stay in the buffer and 16 are added behind them, giving 24. The
             // lookup then has to find the new position, where element 1 is 1 and not 2.
             EXPECT_EQ(s.FloatBufferSize(), 24u);
             int stored = 0;
             EXPECT_FLOAT_EQ(s.FindArray(matrix, stored)[1], 1.0f);
             EXPECT_EQ(stored, 16);
             return s.GetArrayPointer(matrix, 16, &n, &src) + 15;
         },
         15.0f, 16, kSourceSheet},
        {"8 floats over 16 overwrite in place; 16 wanted then comes from the global sheet",
         [&](PropertySheet& s, int& n, int& src)
         {
             s.PutFloatArray(matrix, 16, sixteen.data());
             s.PutFloatArray(matrix, 8, eight.data());
             // The buffer keeps its 16 floats, but the recorded length drops to 8, and that length
             // decides later lookups.
             EXPECT_EQ(s.FloatBufferSize(), 16u);
             int stored = 0;
             EXPECT_FLOAT_EQ(s.FindArray(matrix, stored)[0], 2.0f);
             EXPECT_EQ(stored, 8);
             // The sheet's own array no longer has the 16 floats wanted, so the global one is
             // used. Element 1 is 1 there, where the sheet's would be 2.
             return s.GetArrayPointer(matrix, 16, &n, &src) + 1;
         },
         1.0f, 16, kSourceGlobal},
        {"20 wanted takes a stored array of any length",
         [&](PropertySheet& s, int& n, int& src)
         {
             s.PutFloatArray(matrix, 8, eight.data());
             // A request for 16 passes over an 8-float array, but a request for 20 accepts it and
             // reports its real length, 8.
             return s.GetArrayPointer(matrix, 20, &n, &src);
         },
         2.0f, 8, kSourceSheet},
        {"20 wanted of a built-in matrix reports 16",
         [&](PropertySheet& s, int& n, int& src) { return s.GetArrayPointer(builtinMatrixId, 20, &n, &src); }, 3.0f,
         16, kSourceBuiltin},
        {"20 wanted of nothing is the identity, 16",
         [&](PropertySheet& s, int& n, int& src)
         { return s.GetArrayPointer(FastPropertyName::InternName("_None"), 20, &n, &src) + 5; },
         1.0f, 16, kSourceDefault},
        {"no property reads 0",
         [&](PropertySheet& s, int&, int& src) { return s.GetFloatPointer(-1, &src); }, 0.0f, 0, kSourceNoProperty},
        {"a built-in matrix ID read as a float is the vector of its index",
         [&](PropertySheet& s, int&, int& src) { return s.GetFloatPointer(builtinMatrixId, &src); }, 9.0f, 0,
         kSourceBuiltin},
        {"a stored zero int counts as absent",
         [&](PropertySheet& s, int&, int& src)
         {
             s.PutInt(count, 0);
             // The row must return a float pointer but the value is an int, so it is converted
             // into a static that outlives the call.
             static float asFloat;
             asFloat = float(*s.GetIntPointer(count, &src));
             return &asFloat;
         },
         5.0f, 0, kSourceGlobal},
    };
    for (const Case& c : cases)
    {
        // A fresh sheet for each row keeps the buffer sizes of 24 and 16 independent of the rows
        // before. It also stays alive until the returned pointer has been read.
        PropertySheet sheet;
        int n = 0, source = -1;
        const float* value = c.run(sheet, n, source);
        EXPECT_FLOAT_EQ(*value, c.value) << c.what;
        EXPECT_EQ(source, c.source) << c.what;
        if (c.count)
        {
            EXPECT_EQ(n, c.count) << c.what;
        }
    }
    // A built-in ID past its table or without a device is the default, never out of bounds.
    PropertySheet sheet;
    int source = -1;
    EXPECT_FLOAT_EQ(*sheet.GetFloatPointer(int(kShaderPropBuiltinVector | 0x3FFFFFFFu), &source), 0.0f);
    EXPECT_EQ(source, kSourceDefault);
    EXPECT_EQ(*sheet.GetIntPointer(-1, &source), 0);
    EXPECT_EQ(source, kSourceNoProperty);
}

TEST(PropertySheet, QueriesAndFootprint)
{
    ShaderWorld world;
    PropertySheet sheet;
    const int tint = FastPropertyName::InternName("_Tint");
    sheet.MarkColorProperty(tint);
    EXPECT_TRUE(sheet.IsColorProperty(tint));
    EXPECT_FALSE(sheet.HasProperty(tint)); // a colour mark alone is no value
    // The first put returns true and the second false, although the second stores a different
    // colour. The result therefore does not say whether the value changed.
    EXPECT_TRUE(sheet.PutVectorValues(tint, 1, 0, 0, 1));
    EXPECT_FALSE(sheet.PutVector(tint, Vector4f(0, 1, 0, 1)));
    EXPECT_TRUE(sheet.HasProperty(tint));
    // FindInt gives a readable 0 here and not null, even though no int was put under this ID,
    // whereas FindArray on the same ID gives null.
    EXPECT_EQ(*sheet.FindInt(tint), 0);
    int n = -1;
    EXPECT_EQ(sheet.FindArray(tint, n), nullptr);
    const float m[16] = {};
    sheet.PutFloat(1, 1.0f);
    sheet.PutFloatArray(2, 16, m);
    sheet.PutInt(3, 1);
    // Even a null texture creates the entry and its two companion vectors, which is why three
    // vectors are counted below.
    sheet.PutTexture(FastPropertyName::InternName("_MainTex"), nullptr);
    // 16 buffer floats, 3 vectors (the tint and two companions), 1 array, 1 texture, 1+1+1 eight-byte entries.
    EXPECT_EQ(sheet.MemorySize(), 172 + 16 + 20 * 3 + 12 + 16 + 8 * 3);
}

TEST(PropertySheet, TexturePropertiesCarryTheirCompanions)
{
    ShaderWorld world;
    PropertySheet sheet;
    const int mainTex = FastPropertyName::InternName("_MainTex");
    // This reference is used up to the point where a second texture property is added, and not
    // after it.
    TexEnvEntry& entry = sheet.GetOrCreateTexEnvEntry(mainTex);
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(entry.texEnv->GetDeclaredDimension(), kTexEnvDimAny);
    EXPECT_EQ(entry.texEnv->GetOwnerSheet(), &sheet);

    SheetTexture texture(21, kTexDim2D, 256, 128);
    texture.uvScale[0] = 0.5f;
    sheet.PutTexture(mainTex, &texture);
    // The texel size vector holds 1/width, 1/height, width and height, in that order.
    EXPECT_EQ(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1.0f / 256, 1.0f / 128, 256, 128));
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(0.5f, 1, 0, 0)); // the texture's UV scale
    EXPECT_EQ(entry.texEnv->GetBoundTextureID(), 21);
    EXPECT_EQ(texture.GetPropertySheetUserCount(), 1);

    // Placement: a full put sets offset then scale; a component put scales by the UV scale.
    sheet.PutTextureFull(mainTex, &texture, 2, 3, 0.25f, 0.5f);
    // The stored scale is multiplied by the texture's UV scale of 0.5 and 1: 2 * 0.5 = 1 and 3 * 1
    // = 3. The offsets are passed through unscaled.
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(1.0f, 3, 0.25f, 0.5f));
    sheet.PutTextureScaleOffsetComponent(mainTex, 0, 4.0f);
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(2.0f, 3, 0.25f, 0.5f));
    // The environment's matrix keeps the plain scale of 4, while "_ST" shows it multiplied by the
    // UV scale, 4 * 0.5 = 2.
    EXPECT_EQ(entry.texEnv->GetMatrix().matrix.GetPtr()[0], 4.0f);

    // A raw device texture with its own placement.
    sheet.PutTextureWithPlacement(mainTex, 33, 64, 32, 1.0f / 64, 1.0f / 32, 0.5f, 0.25f);
    EXPECT_EQ(entry.texEnv->GetBoundTextureID(), 33);
    EXPECT_EQ(entry.texEnv->GetBoundDimension(), kTexDim2D);
    EXPECT_EQ(texture.GetPropertySheetUserCount(), 0); // no texture object holds it now
    EXPECT_EQ(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    // The earlier scale of 4 and 3 and the offsets survive the change of texture. Only the UV
    // scale is new, so 4 * 0.5 = 2 and 3 * 0.25 = 0.75.
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(2.0f, 0.75f, 0.25f, 0.5f));

    // A companion named like a built-in vector is the device's vector.
    int whiteTexel = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("white_TexelSize", whiteTexel));
    sheet.PutTexture(FastPropertyName::InternName("white"), &texture);
    EXPECT_EQ(world.device.GetBuiltinParams().Vector(whiteTexel), Vector4f(1.0f / 256, 1.0f / 128, 256, 128));
}

// The global sheet outlives devices: a texture put after the device was
// replaced writes the built-in companion of the device now current, never
// the memory of the one destroyed.
TEST(PropertySheet, BuiltinCompanionsFollowTheCurrentDevice)
{
    ShaderWorld world;
    InitBuiltinParamNameTables();
    int clipTexel = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_GUIClipTexture_TexelSize", clipTexel));
    const int clip = FastPropertyName::InternName("_GUIClipTexture");
    PropertySheet sheet;
    SheetTexture small(5, kTexDim2D, 16, 8), large(6, kTexDim2D, 512, 256);
    {
        auto first = std::make_unique<BindingDevice>();
        SetCurrentGfxDevice(first.get());
        sheet.PutTexture(clip, &small);
        EXPECT_EQ(first->GetBuiltinParams().Vector(clipTexel), Vector4f(1.0f / 16, 1.0f / 8, 16, 8));
        // The current pointer is cleared before the scope ends and destroys the device, so the
        // next put finds no device and not a dangling one.
        SetCurrentGfxDevice(nullptr);
    }
    sheet.PutTexture(clip, &large); // no device: nothing to write
    BindingDevice second;
    SetCurrentGfxDevice(&second);
    sheet.PutTexture(clip, &small);
    // The two sizes differ, so the values expected below can only come from this later put.
    sheet.PutTexture(clip, &large);
    EXPECT_EQ(second.GetBuiltinParams().Vector(clipTexel), Vector4f(1.0f / 512, 1.0f / 256, 512, 256));
    // A copied sheet writes to the same device vector, because this companion lives in the device
    // and not in either sheet.
    PropertySheet copy(sheet);
    copy.PutTexture(clip, &small);
    EXPECT_EQ(second.GetBuiltinParams().Vector(clipTexel), Vector4f(1.0f / 16, 1.0f / 8, 16, 8));
    // The second device is destroyed before the outer world, so the world's own device must be
    // current again for its cleanup.
    SetCurrentGfxDevice(&world.device);
}

TEST(PropertySheet, MismatchedDimensionsReportTwiceAndStayAssigned)
{
    ShaderWorld world;
    PropertySheet sheet;
    const int mainTex = FastPropertyName::InternName("_MainTex");
    // This makes the property a 2D one, so that the cube map below does not match it.
    sheet.GetOrCreateTexEnvEntry(mainTex).texEnv->SetDimensions(kTexEnvDimNone, kTexDim2D);
    SheetTexture cube(40, kTexDimCUBE, 16, 16);
    {
        ReportCapture capture;
        sheet.PutTexture(mainTex, &cube);
        // One report names the property and the other does not. Neither text contains the other,
        // so each is counted separately.
        EXPECT_EQ(capture.Count("Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"), 1);
        EXPECT_EQ(capture.Count("Error assigning cubemap texture to 2D texture property: Dimensions must match"), 1);
    }
    ShaderTexEnv* env = sheet.FindTexEnv(mainTex);
    // The mismatch is reported but does not stop the assignment: the ID, the texture object and
    // the cube dimension are all taken over.
    EXPECT_EQ(env->GetBoundTextureID(), 40);
    EXPECT_EQ(env->GetTexture(), &cube);
    EXPECT_EQ(env->GetBoundDimension(), kTexDimCUBE);

    // "any" takes every dimension.
    const int anyTex = FastPropertyName::InternName("_AnyTex");
    SheetTexture flat(41, kTexDim2D, 4, 4), volume(42, kTexDim3D, 4, 4);
    ReportCapture capture;
    sheet.PutTexture(anyTex, &cube);
    sheet.PutTexture(anyTex, &flat);
    sheet.PutTextureFull(anyTex, &volume, 1, 1, 0, 0);
    EXPECT_EQ(capture.Count("Error"), 0);
    // Each put takes the environment off the previous texture's user list, so only the last
    // texture, the volume, still counts it.
    EXPECT_EQ(flat.GetPropertySheetUserCount(), 0);
    EXPECT_EQ(volume.GetPropertySheetUserCount(), 1);
}

TEST(PropertySheet, EmptyTexturePropertiesFallBack)
{
    ShaderWorld world;
    const int mainTex = FastPropertyName::InternName("_MainTex");
    const int standIn = FastPropertyName::InternName("_StandIn");
    SheetTexture stand(50, kTexDim2D, 8, 8), own(51, kTexDim2D, 8, 8);
    gGlobalPropertySheet->PutTexture(standIn, &stand);

    PropertySheet sheet;
    TexEnvEntry& entry = sheet.PutTexture(mainTex, &own);
    sheet.PutTexture(mainTex, nullptr);
    EXPECT_EQ(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(own.GetPropertySheetUserCount(), 0);
    int source = -1;
    EXPECT_EQ(sheet.GetTexEnv(mainTex, kTexDim2D, &source), &ShaderScript::gDefaultTexEnvs[kTexDim2D]);
    EXPECT_EQ(source, kSourceDefault);

    // With a stand-in named: the global sheet's environment of it while the
    // entry binds nothing, and the entry itself once it binds the stand-in's texture.
    gGlobalPropertySheet->PutTexture(standIn, nullptr);
    entry.texEnv->SetDefaultTextureName(standIn);
    sheet.PutTexture(mainTex, nullptr);
    EXPECT_EQ(entry.texEnv->GetBoundTextureID(), 0);
    gGlobalPropertySheet->PutTexture(standIn, &stand);
    // The global sheet has the texture again, but the entry still binds 0. The substitute is
    // picked up during a put, so the lookup goes to the global environment until the put is
    // repeated.
    EXPECT_EQ(sheet.GetTexEnv(mainTex, kTexDim2D, &source), gGlobalPropertySheet->FindTexEnv(standIn));
    EXPECT_EQ(source, kSourceGlobal);
    sheet.PutTexture(mainTex, nullptr);
    // The substitute is bound without a dimension: only "any" takes the entry itself.
    EXPECT_EQ(entry.texEnv->GetBoundTextureID(), 50);
    EXPECT_EQ(sheet.GetTexEnv(mainTex, kTexEnvDimAny, &source), entry.texEnv);
    EXPECT_EQ(source, kSourceSheet);
    EXPECT_EQ(sheet.GetTexEnv(mainTex, kTexDim2D, &source), gGlobalPropertySheet->FindTexEnv(standIn));
    EXPECT_EQ(source, kSourceGlobal);
    EXPECT_EQ(sheet.GetTexEnv(mainTex, kTexDimCUBE, &source), &ShaderScript::gDefaultTexEnvs[kTexDimCUBE]);
    EXPECT_EQ(source, kSourceDefault);

    // A property only the global sheet has.
    EXPECT_EQ(sheet.GetTexEnv(standIn, kTexEnvDimAny, &source), gGlobalPropertySheet->FindTexEnv(standIn));
    EXPECT_EQ(source, kSourceGlobal);
    // Starting from 0 makes it visible that the failed lookup further down really writes -1 to
    // both outputs.
    int dimension = 0, texGen = 0;
    sheet.GetTexEnvDimensionAndTexGen(standIn, dimension, texGen);
    EXPECT_EQ(dimension, kTexDim2D);
    EXPECT_EQ(texGen, kTexGenDisabled);
    sheet.GetTexEnvDimensionAndTexGen(FastPropertyName::InternName("_Nowhere"), dimension, texGen);
    EXPECT_EQ(dimension, -1);
    EXPECT_EQ(texGen, -1);

    // A built-in texture binds from the device once it has a texture.
    int lightmap = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("rarod_Lightmap", lightmap));
    const int lightmapId = int(kShaderPropBuiltinTexture | uint32_t(lightmap));
    world.device.GetBuiltinParams().TexEnv(lightmap).SetTexture(&stand, nullptr, -1);
    EXPECT_EQ(sheet.GetTexEnv(lightmapId, kTexDim2D, &source), &world.device.GetBuiltinParams().TexEnv(lightmap));
    EXPECT_EQ(source, kSourceBuiltin);
    // The texture was declared after the world and is destroyed before its device, so the device's
    // environment lets go of it here.
    world.device.GetBuiltinParams().TexEnv(lightmap).SetTexture(nullptr, nullptr, -1);
}

// Scales within a small tolerance of 1 and offsets within one of 0 are stored as exactly 1 and 0,
// which is why exact comparison works. The placement holds scale x, scale y, offset x and offset
// y.
TEST(ShaderTexEnv, PlacementSnapsToIdentity)
{
    ShaderTexEnv env;
    env.SetScale(1.0000005f, 1.0f);
    EXPECT_EQ(env.GetPlacement()[0], 1.0f);
    EXPECT_TRUE(env.IsIdentity());
    env.SetOffset(0.0000005f, 0.0f);
    EXPECT_EQ(env.GetPlacement()[2], 0.0f);
    EXPECT_TRUE(env.IsIdentity());

    env.SetScale(2.0f, 1.0f);
    EXPECT_FALSE(env.IsIdentity());
    EXPECT_EQ(env.GetMatrix().matrix.GetPtr()[0], 2.0f);
    // The scale is reset so that the offset alone makes the next placement differ from the
    // identity.
    env.ResetPlacement();
    EXPECT_TRUE(env.IsIdentity());
    env.SetOffset(0.0f, 0.5f);
    EXPECT_FALSE(env.IsIdentity());
    // The translation sits in elements 12 to 14 of the matrix, so the y offset is element 13.
    EXPECT_EQ(env.GetMatrix().matrix.GetPtr()[13], 0.5f);
    EXPECT_EQ(env.GetPlacement()[3], 0.5f);
}

TEST(ShaderTexEnv, BindingsCarryTheUVScaleAndADefaultDimension)
{
    ShaderWorld world;
    ShaderTexEnv env;
    SheetTexture texture(60, kTexDim2D, 8, 8);
    env.SetTexture(&texture, nullptr, -1);
    env.SetUVScale(0.5f, 0.25f);
    env.SetTexGen(kTexGenSphereMap);
    TexEnvBinding binding;
    env.FillBinding(3, nullptr, binding);
    EXPECT_EQ(binding.texture, 60);
    EXPECT_EQ(binding.sampler, 3);
    EXPECT_EQ(binding.Dimension(), kTexDim2D);
    EXPECT_EQ(binding.TexGen(), kTexGenSphereMap);
    EXPECT_FALSE(binding.IsIdentity());
    // The placement scale is still 1, so the diagonal holds the UV scale alone: 0.5 and 0.25. The
    // z element stays 1.
    EXPECT_EQ(binding.matrix[0], 0.5f);
    EXPECT_EQ(binding.matrix[5], 0.25f);
    EXPECT_EQ(binding.matrix[10], 1.0f);

    // Nothing bound and declared "any": the 2D default.
    ShaderTexEnv empty;
    // The binding from above is reused, so texture 60 and its non-identity matrix must be
    // overwritten and not merely left at their initial state.
    empty.FillBinding(0, nullptr, binding);
    EXPECT_EQ(binding.Dimension(), kTexDim2D);
    EXPECT_EQ(binding.texture, 0);
    EXPECT_TRUE(binding.IsIdentity());

    // A matrix property of the sheet is never the identity.
    PropertySheet sheet;
    const int matrixId = FastPropertyName::InternName("_TexMatrix");
    float scaled[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    sheet.PutFloatArray(matrixId, 16, scaled);
    ShaderTexEnv fromProperty;
    fromProperty.FromPropertyDefault("white", "_TexMatrix", kTexDim2D, kTexGenDisabled);
    EXPECT_EQ(fromProperty.GetDefaultTextureName(), FastPropertyName::InternName("white"));
    // The matrix is looked up by name in the sheet passed here, so the scale of 4 comes from the
    // property and not from the environment's placement.
    fromProperty.FillBinding(0, &sheet, binding);
    EXPECT_FALSE(binding.IsIdentity());
    EXPECT_EQ(binding.matrix[0], 4.0f);

    // Units past 7 get the texture but no fixed-function transform.
    ApplyTexEnvBinding(8, 1, binding);
    ApplyTexEnvBinding(7, 0, binding);
    ASSERT_EQ(world.device.binds.size(), 2u);
    EXPECT_EQ(world.device.binds[0].stage, 2);
    EXPECT_EQ(world.device.binds[0].unit, 8);
    EXPECT_EQ(world.device.binds[0].sampler, 1);
    EXPECT_EQ(world.device.binds[0].dimension, kTexDim2D);
    EXPECT_EQ(world.device.transformUnits, std::vector<int>{7});
}

TEST(ShaderTexEnv, DimensionSupportFollowsTheCapabilities)
{
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // The capabilities are shared by the whole process, so they are saved here and put back at the
    // end. The checks use EXPECT because a failing ASSERT would return before the restore.
    const GfxDeviceCaps saved = caps;
    caps.has3DTexture = false;
    // A maximum size of 0 counts as having no cube maps, while 2D and "any" stay supported
    // whatever these two fields say.
    caps.maxCubeMapSize = 0;
    EXPECT_FALSE(IsTextureDimensionSupported(kTexDim3D));
    EXPECT_FALSE(IsTextureDimensionSupported(kTexDimCUBE));
    EXPECT_TRUE(IsTextureDimensionSupported(kTexDim2D));
    EXPECT_TRUE(IsTextureDimensionSupported(kTexEnvDimAny));
    caps.has3DTexture = true;
    caps.maxCubeMapSize = 1024;
    EXPECT_TRUE(IsTextureDimensionSupported(kTexDim3D));
    EXPECT_TRUE(IsTextureDimensionSupported(kTexDimCUBE));
    caps = saved;
}

TEST(PropertySheet, CopiesHoldTheSameTexturesThroughNewEnvironments)
{
    ShaderWorld world;
    const int mainTex = FastPropertyName::InternName("_MainTex");
    SheetTexture texture(70, kTexDim2D, 32, 32);
    Owner owner;
    // The sheets in this test are allocated with new because their last Release destroys them. A
    // new sheet starts with one reference.
    PropertySheet* source = new PropertySheet();
    source->SetOwner(&owner);
    source->PutFloat(1, 2.0f);
    source->PutTextureFull(mainTex, &texture, 2, 2, 0, 0);
    source->MarkColorProperty(5);

    PropertySheet* copy = new PropertySheet(*source);
    EXPECT_EQ(copy->GetOwner(), nullptr);
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_FLOAT_EQ(*copy->GetFloatPointer(1, nullptr), 2.0f);
    EXPECT_TRUE(copy->IsColorProperty(5));
    ShaderTexEnv* copied = copy->FindTexEnv(mainTex);
    ASSERT_NE(copied, nullptr);
    // The copy gets an environment of its own that points back to the copy. Both environments use
    // the same texture, which therefore counts two users.
    EXPECT_NE(copied, source->FindTexEnv(mainTex));
    EXPECT_EQ(copied->GetOwnerSheet(), copy);
    EXPECT_EQ(copied->GetTexture(), &texture);
    EXPECT_EQ(texture.GetPropertySheetUserCount(), 2);
    EXPECT_EQ(VectorOf(*copy, "_MainTex_ST"), Vector4f(2, 2, 0, 0));

    // The copy's UV scale reaches its own "_ST" only; the source's owner hears of its own.
    copied->SetUVScale(0.5f, 0.5f);
    EXPECT_EQ(VectorOf(*copy, "_MainTex_ST"), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(VectorOf(*source, "_MainTex_ST"), Vector4f(2, 2, 0, 0));
    EXPECT_EQ(owner.changes, 0);
    texture.mipBias = 1.5f;
    // The new bias reaches both environments, but the owner counts one change because only the
    // source has an owner.
    texture.PropagateMipBias();
    EXPECT_EQ(owner.changes, 1);
    EXPECT_EQ(copied->GetMipBias(), 1.5f);

    // The last reference destroys the sheet and its environments leave the texture.
    copy->Retain();
    copy->Release();
    EXPECT_EQ(texture.GetPropertySheetUserCount(), 2);
    copy->Release();
    EXPECT_EQ(texture.GetPropertySheetUserCount(), 1);
    EXPECT_EQ(texture.GetPropertySheetUser(0), source->FindTexEnv(mainTex));
    // An environment remembers its position in the texture's user list, and the two must still
    // agree after another user has been removed.
    EXPECT_EQ(texture.GetPropertySheetUser(0)->GetUserIndex(), 0);
    source->Release();
    EXPECT_EQ(texture.GetPropertySheetUserCount(), 0);
}

TEST(PropertySheet, ATextureGoneFirstLeavesNothingBehind)
{
    ShaderWorld world;
    PropertySheet sheet;
    const int mainTex = FastPropertyName::InternName("_MainTex");
    {
        SheetTexture texture(80, kTexDim2D, 4, 4);
        sheet.PutTexture(mainTex, &texture);
        gGlobalPropertySheet->PutTexture(mainTex, &texture);
        EXPECT_EQ(texture.GetPropertySheetUserCount(), 2);
    }
    // Destroying the texture clears the pointer in both environments that used it, while the
    // entries themselves remain in their sheets.
    EXPECT_EQ(sheet.FindTexEnv(mainTex)->GetTexture(), nullptr);
    EXPECT_EQ(gGlobalPropertySheet->FindTexEnv(mainTex)->GetTexture(), nullptr);
}

TEST(ShaderTexEnv, ClearingLeavesTheOldTexturesUserList)
{
    ShaderWorld world;
    PropertySheet sheet;
    const int mainTex = FastPropertyName::InternName("_MainTex");
    SheetTexture texture(90, kTexDim2D, 4, 4);
    sheet.PutTexture(mainTex, &texture);
    sheet.PutTexture(mainTex, nullptr);
    EXPECT_EQ(texture.GetPropertySheetUserCount(), 0);
    texture.mipBias = 2.0f;
    texture.uvScale[0] = 0.5f;
    // The environment has left the user list, so neither call may reach it. Otherwise its bias
    // would become 2 and the x scale of "_ST" would become 0.5.
    texture.PropagateMipBias();
    texture.PropagateUVScale();
    EXPECT_EQ(sheet.FindTexEnv(mainTex)->GetMipBias(), 0.0f);
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(1, 1, 0, 0));
}
