// The graphics classes as scripts see them, over the device without pixels:
// textures, meshes, materials on renderers, gradients, the screen, bone
// weights, cameras and the GL calls' clear masks.
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/GUIElements/GUILayer.h"
#include "Runtime/GUIElements/GUITexture.h"
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include "Platform/ScreenManager.h"
#include "Platform/SystemInfo.h"
#include "Runtime/GraphicsScripting/Tests/GraphicsScriptingTestSupport.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/MatrixStack.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Textures/Texture2D.h"
#include <jpeglib.h>

namespace
{
// Notes the clears it is asked for.
class ClearRecordingDevice : public NullGfxDevice
{
public:
    // Keeps the whole history of masks but just the latest colour, depth and stencil. All four
    // colour components are read, so the caller must pass an array of at least four floats.
    void ClearTargets(uint32_t flags, const float* color, float depth, int stencil) override
    {
        masks.push_back(flags);
        lastColor = ColorRGBAf(color[0], color[1], color[2], color[3]);
        lastDepth = depth;
        lastStencil = stencil;
    }
    std::vector<uint32_t> masks;
    ColorRGBAf lastColor{0, 0, 0, 0};
    float lastDepth = 0;
    // Starts at a value that the bindings don't pass, so a test expecting 0 fails if no clear
    // arrived.
    int lastStencil = -1;
};

// Gives each test a recording device, a window of known size and a list of objects to destroy. The
// tests drive the bindings through managed probe methods and compare what the script sees with the
// native objects.
class GraphicsBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        // Without the probe assembly no managed call could run, so the assertion stops the setup
        // here and the test body is skipped.
        ASSERT_NE(nullptr, GraphicsProbeImage());
        // The caps are process-wide and are copied by value, because a test may change them, as
        // the dynamic font test does with maxTextureSize. TearDown writes the copy back.
        m_SavedCaps = GetGfxDeviceCaps();
        SetCurrentGfxDevice(&m_Device);
        // The camera and GUI tests depend on this size: it puts the screen centre at (512, 384)
        // and makes the aspect 4/3.
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 1024, 768));
        CameraManagerInstance().SetCurrentCamera(nullptr);
    }

    void TearDown() override
    {
        // Destroys the newest objects first. The i-- > 0 form lets an unsigned index reach 0
        // without wrapping, and an empty list ends at once. Each ID is looked up again because
        // destroying one object may have taken another with it.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectChecked(object, true);
        // Comes after the objects are destroyed, so that they go while a device is still set. The
        // device is a member of the fixture and must not stay current once the fixture is gone.
        SetCurrentGfxDevice(nullptr);
        GetGfxDeviceCaps() = m_SavedCaps;
    }

    // Remembers the instance ID and not the pointer, so an object that is destroyed early does no
    // harm in TearDown. Null passes through untouched, which lets the caller wrap a failed cast
    // and assert on the result.
    template <class T> T* Track(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    Texture2D* MadeTexture(int width, int height)
    {
        // Probe arguments follow Mono's invoke convention: value types are passed by address and
        // objects by their own pointer.
        MonoObject* twin = ProbeValue("Texture", {&width, &height});
        return Track(dynamic_cast<Texture2D*>(ManagedObjectToNative(twin)));
    }

    Mesh* MadeQuad()
    {
        return Track(dynamic_cast<Mesh*>(ManagedObjectToNative(ProbeValue("Quad", {}))));
    }

    static int LiveCount(int classID)
    {
        dynamic_array<Object*> objects;
        FindObjectsOfClass(classID, &objects, true);
        return int(objects.size());
    }

    // Only the game object is tracked, since its camera is destroyed along with it.
    Camera* MakeCamera(const char* name, float depth)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Camera* camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
        camera->SetDepth(depth);
        // The camera is taken out and added again once its depth is set, so that the manager
        // places it with the new depth known.
        CameraManagerInstance().RemoveCamera(*camera);
        CameraManagerInstance().AddCamera(*camera);
        return camera;
    }

    // The recorder is built by hand, so it needs an instance ID of its own before it joins the
    // object. The supported messages are refreshed last, when the recorder is already among the
    // components they are gathered from.
    void AddRecorderTo(Camera& camera)
    {
        RenderMessageRecorder* recorder = RAROD_NEW(RenderMessageRecorder, kMemBaseObject);
        AssignNewInstanceID(recorder);
        camera.GetGameObject().AddComponentInternal(recorder);
        camera.GetGameObject().RefreshSupportedMessages();
    }

    ClearRecordingDevice m_Device;
    GfxDeviceCaps m_SavedCaps;
    std::vector<int> m_Objects;
};

// Compares channel by channel with an absolute tolerance. A NaN in either colour makes the
// comparison false, so it can't pass as equal.
bool SameColor(const ColorRGBAf& a, const ColorRGBAf& b, float tolerance = 1e-6f)
{
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance && std::fabs(a.a - b.a) <= tolerance;
}

// A JPEG of RGB pixels at the best quality.
std::vector<uint8_t> MakeJpeg(int width, int height, const std::vector<uint8_t>& rgb)
{
    return imagefixture::EncodeJpeg(width, height, 3, rgb.data(), false, 100);
}
} // namespace

TEST_F(GraphicsBindingTest, AnOversizedTextureRaisesAndLeavesNoObject)
{
    // Counted before the refused call, so that a texture object left behind by the failure shows
    // as a difference.
    const int before = LiveCount(CLASS_Texture2D);
    int width = 20000, height = 4;
    ReportCapture capture;
    MonoObject* answer = ProbeValue("MakeTexture", {&width, &height});
    capture.Stop();
    EXPECT_EQ("Failed to create texture because of invalid parameters.", ManagedText(answer));
    EXPECT_EQ(before, LiveCount(CLASS_Texture2D));
    // The same probe succeeds with a small width, which shows that the size was the reason for the
    // refusal and not the probe itself.
    width = 16;
    EXPECT_EQ("made", ManagedText(ProbeValue("MakeTexture", {&width, &height})));
}

TEST_F(GraphicsBindingTest, PixelsRoundTripThroughApplyAndMipShiftsAreBounded)
{
    Texture2D* texture = MadeTexture(4, 4);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    std::vector<ColorRGBAf> colors;
    // Each channel holds a whole 8-bit step and runs differently. Pixel 1 is 1, 16, 254 and 201 in
    // steps of 1/255, so swapped channels or shifted pixels don't compare equal.
    for (int i = 0; i < 16; ++i)
        colors.push_back(ColorRGBAf(i / 255.0f, (16 * i) / 255.0f, 1.0f - i / 255.0f, (200 + i) / 255.0f));
    MonoObject* back = ProbeValue("RoundTrip", {texture ? ManagedWrapperOf(texture) : nullptr,
                                                ManagedValues<ColorRGBAf>("Color", colors)});
    const std::vector<ColorRGBAf> read = ArrayValues<ColorRGBAf>(back);
    ASSERT_EQ(colors.size(), read.size());
    // Half an 8-bit step of tolerance absorbs float rounding but not a value that is off by one
    // step.
    for (size_t i = 0; i < colors.size(); ++i)
        EXPECT_TRUE(SameColor(colors[i], read[i], 0.5f / 255.0f)) << i;
    // Shows that the probe's write went on to the device and didn't stop at the pixels in memory.
    EXPECT_TRUE(texture->IsUploaded());

    // 8 >> 3 = 1 and 4 >> 3 = 0 raised to 1; a level of 40 reads one texel.
    Texture2D* small = MadeTexture(8, 4);
    int mip = 3;
    EXPECT_EQ(1, Unboxed<int>(ProbeValue("MipPixelCount", {ManagedWrapperOf(small), &mip})));
    Texture2D* large = MadeTexture(256, 128);
    mip = 40;
    EXPECT_EQ(1, Unboxed<int>(ProbeValue("Pixels32Count", {ManagedWrapperOf(large), &mip})));
    // Level 1 halves both sides of 256 by 128, so 128 * 64 = 8192 pixels are expected.
    mip = 1;
    EXPECT_EQ(128 * 64, Unboxed<int>(ProbeValue("Pixels32Count", {ManagedWrapperOf(large), &mip})));
}

TEST_F(GraphicsBindingTest, ARefusedBlockGivesTheTexturesMessageAndAnEmptyArray)
{
    Texture2D* texture = MadeTexture(8, 4);
    // The count is the number of pixels the script receives: 8 by 4 gives 32, 3 by 2 gives 6 and a
    // refused block 0. The sides of 100000 multiply to 10^10, more than 32 bits hold, so that
    // refusal has to come from comparing the sides and not from a wrapped product.
    struct Case
    {
        int x, y, w, h;
        const char* message;
        int count;
    } cases[] = {
        {0, 0, 8, 4, nullptr, 32},
        {2, 1, 3, 2, nullptr, 6},
        {0, 0, -2, 4, "Width and height must be positive", 0},
        {0, 0, 9, 4, "Texture rectangle is out of bounds (0 + 9 > 8)", 0},
        {0, 0, 100000, 100000, "Texture rectangle is out of bounds", 0},
        {-1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)", 0},
    };
    for (Case& c : cases)
    {
        ReportCapture capture;
        const int count =
            Unboxed<int>(ProbeValue("BlockCount", {ManagedWrapperOf(texture), &c.x, &c.y, &c.w, &c.h}));
        // Stopping the capture yields its text, and it happens before the expectations so that
        // their own output isn't part of what is compared.
        const std::string log = capture.Stop();
        EXPECT_EQ(c.count, count) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        // A case without a message requires an empty log, so an accepted block that reports
        // something fails too.
        if (c.message != nullptr)
            EXPECT_NE(std::string::npos, log.find(c.message)) << log;
        else
            EXPECT_EQ("", log);
    }
}

TEST_F(GraphicsBindingTest, AnUnreadableTextureRaisesWithItsNameAndKeepsItsPixels)
{
    Texture2D* texture = MadeTexture(2, 2);
    texture->SetName("Marker");
    // Two by two pixels of four bytes make the 16 bytes that are copied here and compared at the
    // end.
    std::vector<uint8_t> before(texture->GetImageData(), texture->GetImageData() + 16);
    // Changing one byte makes the content differ from what the texture was created with, so a
    // texture that was merely reset to its first state would be noticed.
    before[0] = 77;
    memcpy(texture->GetImageData(), before.data(), before.size());
    // The flag goes down after the marker is in place; from here on the script has to be turned
    // away.
    texture->SetIsReadable(false);
    MonoObject* answer = ProbeValue("WriteUnreadable", {ManagedWrapperOf(texture)});
    EXPECT_EQ("Texture 'Marker' is not readable, the texture memory can not be accessed from scripts. You can make "
              "the texture readable in the Texture Import Settings.",
              ManagedText(answer));
    EXPECT_EQ(0, memcmp(before.data(), texture->GetImageData(), before.size()));
}

TEST_F(GraphicsBindingTest, LoadImageTakesPngAndJpegAndAnswersTrueForThePlaceholderOfTheRest)
{
    Texture2D* texture = MadeTexture(2, 2);
    MonoObject* twin = ManagedWrapperOf(texture);

    std::vector<uint8_t> rgba(6 * 5 * 4);
    // The cast keeps the low eight bits, so the pattern wraps: byte 36 is 252 and byte 37 is 259 -
    // 256 = 3. Neighbouring bytes differ, which keeps the image from being flat.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 7);
    // The row pitch is given in bytes: 6 pixels of 4 bytes, 24 in all, with no padding between
    // rows.
    ImageView view(kTexFormatRGBA32, 6, 5, 6 * 4, rgba.data());
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(EncodeImageAsPNG(view, png));
    {
        ReportCapture capture; // the JPEG decoder declines the PNG first
        EXPECT_TRUE(Unboxed<MonoBoolean>(ProbeValue("Load", {twin, ManagedBytes(png.data(), png.size())})));
    }
    // Each load in this test ends in a new size, from 2x2 to 6x5, 9x7 and 8x8, so a load that did
    // nothing can't pass for a success.
    EXPECT_EQ(6, texture->GetImageWidth());
    EXPECT_EQ(5, texture->GetImageHeight());

    const std::vector<uint8_t> jpeg = MakeJpeg(9, 7, std::vector<uint8_t>(9 * 7 * 3, 128));
    EXPECT_TRUE(Unboxed<MonoBoolean>(ProbeValue("Load", {twin, ManagedBytes(jpeg.data(), jpeg.size())})));
    EXPECT_EQ(9, Unboxed<int>(ProbeValue("Width", {twin})));
    EXPECT_EQ(7, Unboxed<int>(ProbeValue("Height", {twin})));

    // Nine bytes that neither decoder accepts. The call still answers true, and the texture
    // becomes the 8x8 placeholder, so a script can't tell a bad file from the return value.
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ReportCapture capture;
    EXPECT_TRUE(Unboxed<MonoBoolean>(ProbeValue("Load", {twin, ManagedBytes(garbage, sizeof(garbage))})));
    capture.Stop();
    EXPECT_EQ(8, texture->GetImageWidth());
    EXPECT_EQ(8, texture->GetImageHeight());
}

TEST_F(GraphicsBindingTest, MeshChannelsRoundTripAndAbsentChannelsAreEmpty)
{
    Mesh* mesh = MadeQuad();
    ASSERT_NE(nullptr, mesh);
    MonoObject* twin = ManagedWrapperOf(mesh);
    const std::vector<Vector3f> vertices = ArrayValues<Vector3f>(ProbeValue("Vertices", {twin}));
    // The size is asserted before vertex 3 is read, because reading past a shorter array would
    // crash the run where a plain failure is wanted.
    ASSERT_EQ(4u, vertices.size());
    EXPECT_EQ(Vector3f(1, 1, 0), vertices[3]);
    EXPECT_EQ(Vector2f(1, 0), ArrayValues<Vector2f>(ProbeValue("Uv", {twin}))[1]);
    // These six indices are the quad's two triangles. Other tests compare against the same list to
    // show that a refused call left them alone.
    EXPECT_EQ((std::vector<int32_t>{0, 2, 1, 2, 3, 1}), ArrayValues<int32_t>(ProbeValue("Triangles", {twin})));
    // A channel the mesh doesn't have reads as an empty array. The same two channels are filled
    // further down and must then come back whole.
    EXPECT_TRUE(ArrayValues<Vector3f>(ProbeValue("Normals", {twin})).empty());
    EXPECT_TRUE(ArrayValues<Vector2f>(ProbeValue("Uv1", {twin})).empty());

    const std::vector<Vector3f> normals(4, Vector3f(0, 0, -1));
    ProbeValue("SetNormals", {twin, ManagedValues<Vector3f>("Vector3", normals)});
    EXPECT_EQ(normals, ArrayValues<Vector3f>(ProbeValue("Normals", {twin})));
    const std::vector<Vector2f> uv1 = {Vector2f(0.5f, 0), Vector2f(0, 0.5f), Vector2f(1, 1), Vector2f(0.25f, 0.75f)};
    ProbeValue("SetUv1", {twin, ManagedValues<Vector2f>("Vector2", uv1)});
    EXPECT_EQ(uv1, ArrayValues<Vector2f>(ProbeValue("Uv1", {twin})));
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(10, 20, 30, 40));
    // One vertex differs from the rest, so the comparison also catches vertices in the wrong order
    // and not just wrong channels.
    colors[2] = ColorRGBA32(255, 0, 128, 1);
    ProbeValue("SetColors32", {twin, ManagedValues<ColorRGBA32>("Color32", colors)});
    const std::vector<ColorRGBA32> back = ArrayValues<ColorRGBA32>(ProbeValue("Colors32", {twin}));
    ASSERT_EQ(4u, back.size());
    EXPECT_EQ(0, memcmp(colors.data(), back.data(), sizeof(ColorRGBA32) * 4));

    // Weights come first and bone indices second, four of each. The weights add up to 1, 0.5 +
    // 0.25 + 0.25 + 0, and the used indices differ from one another, so a swapped pair would show.
    BoneInfluence weight{{0.5f, 0.25f, 0.25f, 0}, {1, 2, 3, 0}};
    std::vector<BoneInfluence> weights(4, weight);
    const std::vector<BoneInfluence> weightsBack =
        ArrayValues<BoneInfluence>(ProbeValue("BoneWeights", {twin, ManagedValues<BoneInfluence>("BoneWeight", weights)}));
    ASSERT_EQ(4u, weightsBack.size());
    // Comparing bytes works because the struct holds just four 32-bit floats and four 32-bit
    // integers, with no padding whose content could differ.
    EXPECT_EQ(0, memcmp(weights.data(), weightsBack.data(), sizeof(BoneInfluence) * 4));
}

TEST_F(GraphicsBindingTest, AnUnreadableMeshLogsWhatWasRefusedAndChangesNothing)
{
    Mesh* mesh = MadeQuad();
    mesh->SetName("Creature");
    // The refusals are logged and not raised, so the three probes below run on and one capture
    // gathers all their messages.
    mesh->SetIsReadable(false);
    MonoObject* twin = ManagedWrapperOf(mesh);
    ReportCapture capture;
    EXPECT_TRUE(ArrayValues<Vector3f>(ProbeValue("Normals", {twin})).empty());
    EXPECT_TRUE(ArrayValues<Vector3f>(ProbeValue("Vertices", {twin})).empty());
    ProbeValue("SetTriangles", {twin, ManagedInts({0, 1, 2})});
    const std::string log = capture.Stop();
    EXPECT_NE(std::string::npos, log.find("Not allowed to access normals on mesh 'Creature'")) << log;
    EXPECT_NE(std::string::npos, log.find("Not allowed to access vertices on mesh 'Creature'")) << log;
    EXPECT_NE(std::string::npos, log.find("Not allowed to access triangles on mesh 'Creature'")) << log;
    // The triangles have to be readable again before they can be checked. Six indices are the
    // quad's own; had the refused write gone through there would be three.
    mesh->SetIsReadable(true);
    EXPECT_EQ(6u, ArrayValues<int32_t>(ProbeValue("Triangles", {twin})).size());
}

TEST_F(GraphicsBindingTest, SubmeshMessagesStripsAndARefusedTriangleArrayKeepsTheSubmeshes)
{
    Mesh* mesh = MadeQuad();
    MonoObject* twin = ManagedWrapperOf(mesh);
    // The quad has one submesh, so index 1 is the first one out of bounds, and the script gets 0
    // for its topology.
    int one = 1, minusOne = -1, two = 2;
    {
        ReportCapture capture;
        EXPECT_EQ(0, Unboxed<int>(ProbeValue("Topology", {twin, &one})));
        ProbeValue("SetSubMeshCount", {twin, &minusOne});
        const std::string log = capture.Stop();
        EXPECT_NE(std::string::npos, log.find("Failed getting topology. Submesh index is out of bounds.")) << log;
        EXPECT_NE(std::string::npos, log.find("subMeshCount can't be set to negative value")) << log;
    }
    EXPECT_EQ(1, Unboxed<int>(ProbeValue("SubMeshCount", {twin})));

    // A second submesh makes the next check sharp: an accepted triangle array brings the count
    // back to 1, so a count that stays at 2 shows the refused one touched nothing.
    ProbeValue("SetSubMeshCount", {twin, &two});
    {
        ReportCapture capture;
        // Index 9 points past the quad's four vertices, so the whole array is refused and not just
        // its last entry.
        ProbeValue("SetTriangles", {twin, ManagedInts({0, 1, 9})});
        capture.Stop();
    }
    EXPECT_EQ(2, Unboxed<int>(ProbeValue("SubMeshCount", {twin})));
    EXPECT_EQ((std::vector<int32_t>{0, 2, 1, 2, 3, 1}), ArrayValues<int32_t>(ProbeValue("Triangles", {twin})));
    ProbeValue("SetTriangles", {twin, ManagedInts({0, 1, 2})});
    EXPECT_EQ(1, Unboxed<int>(ProbeValue("SubMeshCount", {twin})));

    // A strip of four vertices gives two triangles. The second would be 1, 2, 3, but its first two
    // corners are swapped to 2, 1, 3 so that both wind the same way.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 1, 3}),
              ArrayValues<int32_t>(ProbeValue("Strip", {twin, ManagedInts({0, 1, 2, 3})})));
}

TEST_F(GraphicsBindingTest, MeshFilterTakesAndGivesItsMesh)
{
    GameObject* go = CreateGameObjectWithComponents("Filtered", "Transform", "MeshFilter", nullptr);
    m_Objects.push_back(go->GetInstanceID());
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    ASSERT_NE(nullptr, filter);
    Mesh* mesh = MadeQuad();
    ProbeValue("SetFilterMesh", {ManagedWrapperOf(filter), ManagedWrapperOf(mesh)});
    EXPECT_EQ(mesh->GetInstanceID(), filter->GetMeshReference().GetInstanceID());
    // Compares managed pointers: the script must get the same wrapper object for the mesh and not
    // a second one.
    EXPECT_EQ(ManagedWrapperOf(mesh), ProbeValue("FilterMesh", {ManagedWrapperOf(filter)}));
    // Null takes the mesh away, and the getter answers null instead of raising.
    ProbeValue("SetFilterMesh", {ManagedWrapperOf(filter), nullptr});
    EXPECT_EQ(nullptr, ProbeValue("FilterMesh", {ManagedWrapperOf(filter)}));
}

TEST_F(GraphicsBindingTest, SkinnedRendererTakesItsBonesMeshAndBoundsAndBakesThePose)
{
    GameObject* go = CreateGameObjectWithComponents("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    m_Objects.push_back(go->GetInstanceID());
    SkinnedMeshRenderer* skin = go->QueryComponent<SkinnedMeshRenderer>();
    ASSERT_NE(nullptr, skin);
    MonoObject* twin = ManagedWrapperOf(skin);
    Transform* bones[2];
    for (int b = 0; b < 2; ++b)
    {
        GameObject* bone = CreateGameObjectWithComponents("Bone", "Transform", nullptr);
        m_Objects.push_back(bone->GetInstanceID());
        bones[b] = bone->QueryComponent<Transform>();
    }
    // Moves just the second bone, so that the baked vertices show which bone each of them follows.
    bones[1]->SetWorldPosition(Vector3f(5, 0, 0));
    Mesh* mesh = Track(dynamic_cast<Mesh*>(ManagedObjectToNative(ProbeValue("SkinnedQuad", {}))));
    ASSERT_NE(nullptr, mesh);

    // Builds the Transform[] a script would pass. Null entries stay null, which the later call
    // uses to test a missing bone.
    auto transforms = [](std::vector<Transform*> list) {
        MonoArray* array = mono_array_new(mono_domain_get(), GetEngineClass("Transform", false), list.size());
        for (size_t i = 0; i < list.size(); ++i)
            mono_array_setref(array, i, list[i] != nullptr ? ManagedWrapperOf(list[i]) : nullptr);
        return array;
    };
    int quality = 2;
    ProbeValue("Skin", {twin, ManagedWrapperOf(mesh), transforms({bones[0], bones[1]}), ManagedWrapperOf(bones[1]),
                        &quality});
    // The values are read from the native renderer first and then through the script getters, so a
    // setter and a getter that are wrong in the same way can't cancel out.
    ASSERT_EQ(2u, skin->GetBones().size());
    EXPECT_EQ(bones[1]->GetInstanceID(), skin->GetBones()[1].GetInstanceID());
    EXPECT_EQ(bones[1]->GetInstanceID(), skin->GetRootBone().GetInstanceID());
    EXPECT_EQ(2, skin->GetQuality());
    EXPECT_EQ(mesh, skin->GetMesh());
    const std::vector<MonoObject*> back = ArrayValues<MonoObject*>(ProbeValue("Bones", {twin}));
    EXPECT_EQ((std::vector<MonoObject*>{ManagedWrapperOf(bones[0]), ManagedWrapperOf(bones[1])}), back);
    EXPECT_EQ(ManagedWrapperOf(bones[1]), ProbeValue("RootBone", {twin}));
    EXPECT_EQ(2, Unboxed<int>(ProbeValue("Quality", {twin})));
    EXPECT_EQ(ManagedWrapperOf(mesh), ProbeValue("SkinMesh", {twin}));
    EXPECT_TRUE(Unboxed<bool>(ProbeValue("SkinNormals", {twin})));
    // Both values are tried, so a property stuck at either one is caught.
    for (bool value : {true, false})
    {
        EXPECT_EQ(value, Unboxed<bool>(ProbeValue("Offscreen", {twin, &value})));
        EXPECT_EQ(value, skin->GetUpdateWhenOffscreen());
    }
    // The centre and the extent have different numbers on each axis, so a swap of the two vectors
    // or of their components would show.
    AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 0.25f, 2));
    const AABB bounds = Unboxed<AABB>(ProbeValue("LocalBounds", {twin, &box}));
    EXPECT_EQ(box.GetCenter(), bounds.GetCenter());
    EXPECT_EQ(box.GetExtent(), bounds.GetExtent());

    // The top row follows the second bone; the root bone is left as it was.
    const std::vector<Vector3f> baked = ArrayValues<Vector3f>(ProbeValue("Baked", {twin}));
    ASSERT_EQ(4u, baked.size());
    // The lower two vertices stay with the first bone at x = 0 and 1. The upper two sit at the
    // same x but follow the second bone, so they move by 5 to x = 5 and 6.
    const Vector3f expected[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(5, 1, 0), Vector3f(6, 1, 0)};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_NEAR(expected[v].x, baked[size_t(v)].x, 1e-5f) << v;
        EXPECT_NEAR(expected[v].y, baked[size_t(v)].y, 1e-5f) << v;
    }
    EXPECT_EQ(bones[1]->GetInstanceID(), skin->GetRootBone().GetInstanceID());
    // Uses Probe and not ProbeValue, because here the exception is the expected result and its
    // class has to be read.
    EXPECT_EQ("NullReferenceException", Probe("BakeInto", {twin, nullptr}).exceptionClass);

    // A null element is a null bone; null arrays and roots empty the references.
    ProbeValue("Skin", {twin, ManagedWrapperOf(mesh), transforms({nullptr, bones[0]}), nullptr, &quality});
    EXPECT_EQ((std::vector<MonoObject*>{nullptr, ManagedWrapperOf(bones[0])}),
              ArrayValues<MonoObject*>(ProbeValue("Bones", {twin})));
    EXPECT_EQ(nullptr, ProbeValue("RootBone", {twin}));
    // The mesh is null as well this time, so the mesh, the bones and the root are cleared in a
    // single call.
    ProbeValue("Skin", {twin, nullptr, nullptr, nullptr, &quality});
    EXPECT_TRUE(skin->GetBones().empty());
    EXPECT_EQ(nullptr, ProbeValue("SkinMesh", {twin}));
}

TEST_F(GraphicsBindingTest, CombineMeshesPlacesTwoFiltersMeshesUnderTheirTransforms)
{
    MeshFilter* filters[2];
    // The second place differs from the first in x and z, so a combine that ignored the transforms
    // would leave both quads on top of each other.
    const Vector3f places[2] = {Vector3f(0, 0, 0), Vector3f(10, 0, -2)};
    for (int i = 0; i < 2; ++i)
    {
        GameObject* go = CreateGameObjectWithComponents(i ? "B" : "A", "Transform", "MeshFilter", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetWorldPosition(places[i]);
        filters[i] = go->QueryComponent<MeshFilter>();
        filters[i]->SetMesh(MadeQuad());
    }
    Mesh* combined = Track(dynamic_cast<Mesh*>(
        ManagedObjectToNative(ProbeValue("Combine", {ManagedWrapperOf(filters[0]), ManagedWrapperOf(filters[1])}))));
    ASSERT_NE(nullptr, combined);
    const std::vector<Vector3f> vertices = ArrayValues<Vector3f>(ProbeValue("Vertices", {ManagedWrapperOf(combined)}));
    ASSERT_EQ(8u, vertices.size());
    EXPECT_EQ(Vector3f(1, 1, 0), vertices[3]);
    // The second quad's vertices follow the first one's four, so index 7 is its vertex 3: (1, 1,
    // 0) moved by (10, 0, -2) gives (11, 1, -2).
    EXPECT_EQ(Vector3f(11, 1, -2), vertices[7]);
    // Two quads of six indices each.
    EXPECT_EQ(12u, ArrayValues<int32_t>(ProbeValue("Triangles", {ManagedWrapperOf(combined)})).size());
}

TEST_F(GraphicsBindingTest, SettingTheMaterialReplacesOnlyTheFirstOrMakesOne)
{
    GameObject* go = CreateGameObjectWithComponents("Shown", "Transform", "MeshRenderer", nullptr);
    m_Objects.push_back(go->GetInstanceID());
    Renderer* renderer = dynamic_cast<Renderer*>(go->FindComponentOfExactClass(CLASS_MeshRenderer));
    ASSERT_NE(nullptr, renderer);
    // Three materials fill the renderer and the fourth is the replacement, so each slot can be
    // told apart by its instance ID.
    Rarod::Material* materials[4];
    for (Rarod::Material*& m : materials)
        m = Track(Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemShader));
    renderer->SetMaterialCount(3);
    for (int i = 0; i < 3; ++i)
        renderer->SetMaterialAt(MaterialReference(materials[i]), i);
    ProbeValue("SetMaterial", {ManagedWrapperOf(renderer), ManagedWrapperOf(materials[3])});
    ASSERT_EQ(3, renderer->GetMaterialCount());
    EXPECT_EQ(materials[3]->GetInstanceID(), renderer->GetMaterial(0).GetInstanceID());
    EXPECT_EQ(materials[1]->GetInstanceID(), renderer->GetMaterial(1).GetInstanceID());
    EXPECT_EQ(materials[2]->GetInstanceID(), renderer->GetMaterial(2).GetInstanceID());

    // With no slots there is no first material to replace, so setting one has to grow the renderer
    // to a single slot.
    renderer->SetMaterialCount(0);
    ProbeValue("SetMaterial", {ManagedWrapperOf(renderer), ManagedWrapperOf(materials[1])});
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(materials[1]->GetInstanceID(), renderer->GetMaterial(0).GetInstanceID());

    // Checked before the renderer is disabled, so that the later false is known to come from the
    // flag and not from some other missing condition.
    EXPECT_TRUE(renderer->ShouldBeInScene());
    MonoBoolean off = 0;
    ProbeValue("SetEnabled", {ManagedWrapperOf(renderer), &off});
    EXPECT_FALSE(renderer->GetEnabled());
    EXPECT_FALSE(renderer->ShouldBeInScene());
}

// The colour of t on a two-key gradient, computed as the 16-bit time and
// the 8-bit fraction say: c0 + floor((c1 - c0) * f / 256).
int ExpectedChannel(int c0, int c1, float t)
{
    // Adding 0.5 rounds to the nearest 16-bit step: 0.5 becomes 32768, and 1 becomes 65535.
    const uint32_t time = uint32_t(t * 65535.0f + 0.5f);
    // The shifted value still fits 32 bits, since 65535 << 16 is 4294901760. Dividing by 65535 and
    // not by 65536 lets the end time reach a full 65536.
    const uint32_t fraction = (time << 16) / 65535u;
    // Keeps 8 bits of fraction: 0.5 gives 128 and 0.25 gives 64. The end gives 256, so the second
    // key's colour is reached exactly.
    const int f = int(fraction >> 8);
    // For 0 to 255 at one half this is 255 * 128 / 256 = 127.5, so 127. The floor matters for
    // falling channels: -127.5 goes to -128, where an integer division would stop at -127.
    return c0 + int(std::floor(double(c1 - c0) * f / 256.0));
}

namespace
{
// The managed CharacterInfo as it lies.
struct ScriptCharacterInfo
{
    // Arrays and boxed values are read straight into this struct, so the order and width of its
    // fields have to follow the managed one. The native CharacterInfo also has lastUsedInFrame,
    // which has no place here.
    int32_t index;
    Rectf uv, vert;
    float width;
    int32_t size, style;
    bool flipped;
};

MonoString* Utf16Text(const std::u16string& text)
{
    // The cast only renames the type, as char16_t and mono_unichar2 are both 16 bits wide. The
    // length counts those units and not bytes.
    return mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(text.data()),
                                 int32_t(text.size()));
}

// Gives count characters from the first on, so (0x21, 94) ends at 0x7E. Each code becomes one
// 16-bit unit, so the range must stay below 0x10000 and clear of the surrogates.
std::u16string CodeRange(int from, int count)
{
    std::u16string text;
    for (int c = from; c < from + count; ++c)
        text.push_back(char16_t(c));
    return text;
}
} // namespace

TEST_F(GraphicsBindingTest, ScriptFontsAreNamedAndKeepMaterialNamesAndCharacters)
{
    MonoString* name = CreateManagedStringFromUtf8("Probe Font");
    MonoObject* twin = ProbeValue("NewFont", {name});
    Font* font = Track(dynamic_cast<Font*>(ManagedObjectToNative(twin)));
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ("Probe Font", font->GetName());
    EXPECT_NE(0, font->GetInstanceID());
    EXPECT_FALSE(font->IsPersistent());
    // A null name is allowed and gives a font with an empty name, not an exception.
    Font* unnamed = Track(dynamic_cast<Font*>(ManagedObjectToNative(ProbeValue("NewFont", {nullptr}))));
    ASSERT_NE(nullptr, unnamed);
    EXPECT_STREQ("", unnamed->GetName());

    Rarod::Material* material = Track(Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemShader));
    // The probe sets the material and returns what the getter then gives, so one call covers both
    // directions.
    EXPECT_EQ(ManagedWrapperOf(material), ProbeValue("FontMaterial", {twin, ManagedWrapperOf(material)}));
    EXPECT_EQ(material->GetInstanceID(), font->GetDefaultMaterialRef().GetInstanceID());
    EXPECT_EQ(nullptr, ProbeValue("FontMaterial", {twin, nullptr}));
    EXPECT_EQ(0, font->GetDefaultMaterialRef().GetInstanceID());

    // Names belong to dynamic fonts only.
    MonoArray* names = mono_array_new(mono_domain_get(), mono_get_string_class(), 1);
    mono_array_setref(names, 0, CreateManagedStringFromUtf8("DejaVu Sans"));
    {
        ReportCapture capture;
        // This font isn't dynamic, so the names are refused and the list stays empty. The message
        // is counted to show that one assignment reports once.
        EXPECT_TRUE(ArrayValues<MonoObject*>(ProbeValue("FontNames", {twin, names})).empty());
        EXPECT_EQ(1, capture.Count("Font.names can only be set for dynamic fonts."));
    }

    // The table goes in without the frame word and comes back as it went.
    int index = 'A';
    float width = 7.5f;
    ProbeValue("Characters", {twin, ProbeValue("OneCharacter", {&index, &width})});
    ASSERT_EQ(1u, font->GetCharacterInfos().size());
    const CharacterInfo& stored = font->GetCharacterInfos()[0];
    EXPECT_EQ(uint32_t('A'), stored.index);
    // The height is negative and must survive unchanged; code that tidied the rectangle would
    // break the match here and for vert below.
    EXPECT_EQ(Rectf(0.25f, 0.5f, 0.125f, -0.25f), stored.uv);
    EXPECT_EQ(Rectf(1, -2, 6, -8), stored.vert);
    EXPECT_EQ(7.5f, stored.width);
    EXPECT_EQ(0, stored.lastUsedInFrame);
    EXPECT_TRUE(stored.flipped);
    // Passing null leaves the table alone and just reads it, so what comes back is what the
    // previous call stored.
    const std::vector<ScriptCharacterInfo> back = ArrayValues<ScriptCharacterInfo>(ProbeValue("Characters", {twin, nullptr}));
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ('A', back[0].index);
    EXPECT_EQ(stored.vert, back[0].vert);
    EXPECT_EQ(7.5f, back[0].width);
    EXPECT_TRUE(back[0].flipped);

    // A managed char is 16 bits wide, so the characters are passed as uint16_t by address.
    uint16_t a = 'A', b = 'B';
    EXPECT_TRUE(Unboxed<bool>(ProbeValue("HasCharacter", {twin, &a})));
    EXPECT_FALSE(Unboxed<bool>(ProbeValue("HasCharacter", {twin, &b})));
    int defaultSize = 0;
    const ScriptCharacterInfo info = Unboxed<ScriptCharacterInfo>(ProbeValue("CharacterOf", {twin, &a, &defaultSize}));
    EXPECT_EQ('A', info.index);
    EXPECT_EQ(stored.uv, info.uv);
    EXPECT_EQ(stored.vert, info.vert);
    // A single character's width comes back multiplied by the font's kerning, while the table
    // above returned the stored 7.5 as it was.
    EXPECT_EQ(font->GetKerning() * 7.5f, info.width);
    EXPECT_TRUE(info.flipped);
    // A character the font lacks gives null, which lets the script tell it from a character with
    // zero width.
    EXPECT_EQ(nullptr, ProbeValue("CharacterOf", {twin, &b, &defaultSize}));
}

namespace
{
// The rebuild callback captures nothing, so it reaches the font and counts its calls through these
// two globals.
Font* g_NestedFont = nullptr;
int g_MeshRebuilds = 0;
} // namespace

TEST_F(GraphicsBindingTest, ADynamicFontsRebuildCallsTheScriptCallbackOnceEvenWhenNested)
{
    InitializeDynamicFonts();
    // Fixes the largest texture size so that the outcome doesn't depend on the null device's caps.
    // TearDown restores the old value.
    GetGfxDeviceCaps().maxTextureSize = 4096;
    Texture2D* texture = Track(CreateTexture2DObject(kDefaultAwakeFromLoad));
    Font* font = Track(dynamic_cast<Font*>(CreateObjectOfClass(CLASS_Font, 0, kMemBaseObject, kCreateObjectDefault)));
    font->SetDefaults();
    font->SetConvertCase(kDynamicFontConvertCase);
    font->SetFontSize(16);
    // Reads an installed system font. If the file is missing the data stays empty, and the
    // assertion after it stops the test before anything is built from it.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    font->GetFontData().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(font->GetFontData().empty());
    font->GetFontNamesRef().push_back("DejaVu Sans");
    font->GetTextureRef() = PPtr<Texture>(texture);
    // Comes after the font data, names and texture are set, so that the font wakes with the
    // complete state a loaded one would have.
    font->AwakeAfterLoad(kDidLoadFromDisk);
    MonoObject* twin = ManagedWrapperOf(font);
    EXPECT_EQ((std::vector<std::string>{"DejaVu Sans"}),
              [&] {
                  std::vector<std::string> out;
                  for (MonoObject* n : ArrayValues<MonoObject*>(ProbeValue("FontNames", {twin, nullptr})))
                      out.push_back(ManagedText(n));
                  return out;
              }());
    ProbeValue("WatchRebuilds", {twin});

    // Characters that fit: no rebuild.
    const std::u16string latin = CodeRange(0x21, 94) + CodeRange(0xC0, 192);
    // The frame counter is set by hand, so the test decides which requests share a frame. The
    // overflowing request below comes one frame later, at 101.
    PlayerLoopFrameCounter = 100;
    ProbeValue("Request", {twin, Utf16Text(latin)});
    EXPECT_EQ(0, Unboxed<int>(ProbeValue("Rebuilds", {})));
    uint16_t a = 'a';
    int size = 0;
    const ScriptCharacterInfo info = Unboxed<ScriptCharacterInfo>(ProbeValue("CharacterOf", {twin, &a, &size}));
    EXPECT_EQ('a', info.index);
    EXPECT_GT(info.width, 0.0f);
    EXPECT_GT(info.uv.width, 0.0f);
    int other = 40;
    // Glyphs are kept per size: the same letter at 40 isn't there until it is requested at that
    // size, as the next line does.
    EXPECT_EQ(nullptr, ProbeValue("CharacterOf", {twin, &a, &other}));
    ProbeValue("RequestSized", {twin, Utf16Text(u"a"), &other});
    EXPECT_EQ(40, Unboxed<ScriptCharacterInfo>(ProbeValue("CharacterOf", {twin, &a, &other})).size);

    // The next frame's characters overflow the texture; while the text meshes
    // rebuild, one of them asks for more than the texture holds, which
    // rebuilds it again inside the first rebuild.
    g_NestedFont = font;
    g_MeshRebuilds = 0;
    SetTextMeshRebuildFunction([] {
        // Only the first run asks for more characters. Without the counter the nested rebuild
        // would request again from inside itself.
        if (g_MeshRebuilds++ == 0)
        {
            // 94 + 192 + 250 = 536 characters in one request, which are the earlier 286 and the
            // 250 that caused the outer rebuild.
            const std::u16string all = CodeRange(0x21, 94) + CodeRange(0xC0, 192) + CodeRange(0x400, 250);
            g_NestedFont->RequestCharacters(reinterpret_cast<const uint16_t*>(all.data()), int(all.size()), 0, 0,
                                            nullptr);
        }
    });
    PlayerLoopFrameCounter = 101;
    ProbeValue("Request", {twin, Utf16Text(CodeRange(0x21, 10) + CodeRange(0x400, 250))});
    // The callback is removed before the expectations, so a later test can't run it on a font that
    // has been destroyed.
    SetTextMeshRebuildFunction(nullptr);
    // The meshes are rebuilt twice, once for the outer and once for the nested pass, while the
    // script's callback below is counted once.
    EXPECT_EQ(2, g_MeshRebuilds);
    EXPECT_EQ(512, font->GetTexHeight());
    EXPECT_EQ(1, Unboxed<int>(ProbeValue("Rebuilds", {})));
}

TEST_F(GraphicsBindingTest, GradientsEvaluateInEightBitStepsAndRefuseBadKeys)
{
    MonoObject* gradient = ProbeValue("BlackToWhite", {});
    // The gradient is known just to this native function while the probes allocate managed memory.
    // The pinned handle keeps it alive and in place until it is freed at the end.
    const uint32_t handle = NewPinnedGCHandle(gradient);
    // The middle gives 127 and not 128 because the fraction is cut down to whole steps. The times
    // -3 and 7 lie outside the gradient and have to give its end colours, 0 and 255.
    struct Case
    {
        float t;
        int expected;
    } cases[] = {{0.5f, 127}, {-3.0f, 0}, {0.0f, 0}, {1.0f, 255}, {0.25f, ExpectedChannel(0, 255, 0.25f)}, {7.0f, 255}};
    for (Case& c : cases)
    {
        const ColorRGBAf color = Unboxed<ColorRGBAf>(ProbeValue("Evaluate", {gradient, &c.t}));
        EXPECT_FLOAT_EQ(c.expected / 255.0f, color.r) << c.t;
        EXPECT_FLOAT_EQ(c.expected / 255.0f, color.b) << c.t;
        EXPECT_FLOAT_EQ(1.0f, color.a) << c.t;
    }
    // Checks the helper against a number worked out by hand, so that it can't agree with the
    // engine by sharing a mistake.
    EXPECT_EQ(127, ExpectedChannel(0, 255, 0.5f));

    const std::vector<GradientColorKey> keys = ArrayValues<GradientColorKey>(ProbeValue("ColorKeys", {gradient}));
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(255.0f, keys[0].color.a);
    EXPECT_EQ(1.0f, keys[1].time);

    // Nine keys are refused, the old ones kept; a missing alpha array refuses both.
    int nine = 9;
    ColorRGBAf red(1, 0, 0, 1);
    {
        ReportCapture capture;
        ProbeValue("SetColorKeys", {gradient, &nine, &red});
        ProbeValue("SetKeysWithoutAlpha", {gradient, &red});
        const std::string log = capture.Stop();
        EXPECT_NE(std::string::npos, log.find("Max number of color keys is 8 (given 9)")) << log;
        EXPECT_NE(std::string::npos, log.find("SetKeys: Invalid input AlphaKey array")) << log;
    }
    float half = 0.5f;
    // The gradient still runs from black to white: had either refused call taken effect, the green
    // channel would come from red keys and be 0.
    EXPECT_FLOAT_EQ(127 / 255.0f, Unboxed<ColorRGBAf>(ProbeValue("Evaluate", {gradient, &half})).g);

    int one = 1;
    // With a single key there is nothing to blend between, so the colour must be the same before,
    // at and after its time.
    ProbeValue("SetColorKeys", {gradient, &one, &red});
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f})
    {
        const ColorRGBAf color = Unboxed<ColorRGBAf>(ProbeValue("Evaluate", {gradient, &t}));
        EXPECT_TRUE(SameColor(red, color)) << t;
    }
    FreeGCHandle(handle);
}

TEST_F(GraphicsBindingTest, ScreenSizeAutorotationBitsAndSleepTimeout)
{
    // The manager may already exist from an earlier test in the same process, so one is created
    // only when there is none.
    if (ScreenManagerExists() == nullptr)
        CreateScreenManager();
    // Width and height differ, so getters that were swapped would fail.
    ScreenManagerInstance().SetScreenSize(640, 960);
    EXPECT_EQ(640, Unboxed<int>(ProbeValue("ScreenWidth", {})));
    EXPECT_EQ(960, Unboxed<int>(ProbeValue("ScreenHeight", {})));
    MonoBoolean portrait = 1, upsideDown = 0, left = 1, right = 0;
    ProbeValue("SetAutorotation", {&portrait, &upsideDown, &left, &right});
    // Two of the four flags are on and two off, so a setter wired to the wrong orientation gives a
    // different mask.
    EXPECT_EQ(kAutorotateToPortrait | kAutorotateToLandscapeLeft, ScreenManagerInstance().GetAutorotationMask());
    EXPECT_FALSE(Unboxed<MonoBoolean>(ProbeValue("PortraitUpsideDown", {})));
    upsideDown = 1;
    ProbeValue("SetAutorotation", {&portrait, &upsideDown, &left, &right});
    EXPECT_TRUE(Unboxed<MonoBoolean>(ProbeValue("PortraitUpsideDown", {})));

    // The idle timer is shared by the whole process, so its state is saved here and put back at
    // the end.
    const bool saved = IsIdleTimerEnabled();
    // A timeout of -1 switches the idle timer off, and 0 switches it on again.
    int never = -1, zero = 0;
    ProbeValue("SetSleepTimeout", {&never});
    EXPECT_FALSE(IsIdleTimerEnabled());
    ProbeValue("SetSleepTimeout", {&zero});
    EXPECT_TRUE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(saved);
}

// The hash as the bone indices and the weights' bit patterns give it.
int ExpectedBoneWeightHash(const float w[4], const int32_t i[4])
{
    int32_t b[4];
    // Copies the bit patterns of the weights; converting the floats to integers would turn 0.5
    // into 0.
    memcpy(b, w, sizeof(b));
    // Left shifts go through uint32_t so that bits pushed out of the top are well defined. Right
    // shifts stay signed and keep the sign: with the test's indices, 3 << 2 is 12, -100 >> 2 is
    // -25 and 12 >> 1 is 6.
    return i[0] ^ int32_t(uint32_t(i[1]) << 2) ^ (i[2] >> 2) ^ (i[3] >> 1) ^ int32_t(uint32_t(b[0]) << 5) ^
           int32_t(uint32_t(b[1]) << 4) ^ (b[2] >> 4) ^ (b[3] >> 3);
}

TEST_F(GraphicsBindingTest, BoneWeightHashAndEquality)
{
    // Negative weights and indices are included because they show whether the right shifts carry
    // the sign bit in; positive values would give the same hash either way.
    float w[4] = {0.5f, -0.25f, 0.125f, -3.0f};
    int32_t i[4] = {-7, 3, -100, 12};
    MonoObject* weight = ProbeValue("Weight", {&w[0], &w[1], &w[2], &w[3], &i[0], &i[1], &i[2], &i[3]});
    // A value type is passed as a pointer to its data, so the boxed result is unboxed for the
    // first argument. The one it is compared with goes in as an object and stays boxed.
    void* value = mono_object_unbox(weight);
    EXPECT_EQ(ExpectedBoneWeightHash(w, i), Unboxed<int>(ProbeValue("Hash", {value})));

    MonoObject* same = ProbeValue("Weight", {&w[0], &w[1], &w[2], &w[3], &i[0], &i[1], &i[2], &i[3]});
    EXPECT_TRUE(Unboxed<MonoBoolean>(ProbeValue("Same", {value, same})));
    // Changes just the last bone index, from 12 to 4, so an equality that skipped the final field
    // would be caught.
    int other = 4;
    MonoObject* differentBone = ProbeValue("Weight", {&w[0], &w[1], &w[2], &w[3], &i[0], &i[1], &i[2], &other});
    EXPECT_FALSE(Unboxed<MonoBoolean>(ProbeValue("Same", {value, differentBone})));
    float heavier = 0.75f;
    MonoObject* differentWeight = ProbeValue("Weight", {&heavier, &w[1], &w[2], &w[3], &i[0], &i[1], &i[2], &i[3]});
    EXPECT_FALSE(Unboxed<MonoBoolean>(ProbeValue("Same", {value, differentWeight})));
    // A boxed int is a different type, so the comparison has to answer false and not raise.
    EXPECT_FALSE(Unboxed<MonoBoolean>(ProbeValue("Same", {value, mono_value_box(mono_domain_get(), mono_get_int32_class(), &other)})));
}

TEST_F(GraphicsBindingTest, ClearMasksAndInvalidateStateKeepsTheMatrices)
{
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    ColorRGBAf arg = color;
    MonoBoolean yes = 1, no = 0;
    // The first flag is depth and the second colour. The three calls give 6, 7 and 1, and the
    // expected order shows that the flags aren't swapped on the way.
    ProbeValue("Clear", {&yes, &no, &arg});
    ProbeValue("Clear", {&yes, &yes, &arg});
    ProbeValue("Clear", {&no, &yes, &arg});
    EXPECT_EQ((std::vector<uint32_t>{6, 7, 1}), m_Device.masks);
    EXPECT_TRUE(SameColor(color, m_Device.lastColor));
    // The probe isn't given a depth, so the 1 comes from the managed side of the call.
    EXPECT_EQ(1.0f, m_Device.lastDepth);
    EXPECT_EQ(0, m_Device.lastStencil);

    Matrix4x4f model, view, projection;
    model.SetIdentity();
    // Each matrix departs from the identity in an element of its own, so restoring one in place of
    // another would fail the comparison.
    model.m_Data[12] = 3;
    view.SetIdentity();
    view.m_Data[13] = -2;
    projection.SetIdentity();
    projection.m_Data[0] = 0.5f;
    // The view goes in before the model, because loading a view resets the model matrix.
    m_Device.LoadViewMatrix(view);
    m_Device.LoadModelMatrix(model);
    m_Device.LoadProjectionMatrix(projection);
    // A script's own push stays where it was.
    GetModelMatrixStack().Push(model);
    GetViewMatrixStack().Push(view);
    GetProjectionMatrixStack().Push(projection);
    // Taken from the model stack alone and compared with all three below, so the test expects the
    // stacks to start equally deep.
    const int depth = GetModelMatrixStack().Depth();
    ProbeValue("Invalidate", {});
    EXPECT_EQ(0, memcmp(&model, &m_Device.ModelMatrix(), sizeof(model)));
    EXPECT_EQ(0, memcmp(&view, &m_Device.ViewMatrix(), sizeof(view)));
    EXPECT_EQ(0, memcmp(&projection, &m_Device.ProjectionMatrix(), sizeof(projection)));
    for (MatrixStack* stack : {&GetModelMatrixStack(), &GetViewMatrixStack(), &GetProjectionMatrixStack()})
    {
        EXPECT_EQ(depth, stack->Depth());
        // Takes off the matrix this test pushed, so the shared stacks are left for the next test
        // as they were found.
        stack->Pop();
    }
}

TEST_F(GraphicsBindingTest, CamerasListOnscreenThenOffscreenAndMainIsTheFirstTagged)
{
    // The cameras have different depths, so their order among those on the screen is fixed: A at 0
    // comes before B at 1.
    Camera* a = MakeCamera("A", 0);
    Camera* b = MakeCamera("B", 1);
    RenderTexture* texture = Track(static_cast<RenderTexture*>(
        CreateObjectOfClass(CLASS_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault)));
    texture->SetDefaults();
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // With a render texture as its target, A is listed after B although its depth is lower. Taking
    // the target away puts it back in front.
    ProbeValue("Target", {ManagedWrapperOf(a), ManagedWrapperOf(texture)});
    std::vector<MonoObject*> all = ArrayValues<MonoObject*>(ProbeValue("All", {}));
    EXPECT_EQ((std::vector<MonoObject*>{ManagedWrapperOf(b), ManagedWrapperOf(a)}), all);
    ProbeValue("Target", {ManagedWrapperOf(a), nullptr});
    all = ArrayValues<MonoObject*>(ProbeValue("All", {}));
    EXPECT_EQ((std::vector<MonoObject*>{ManagedWrapperOf(a), ManagedWrapperOf(b)}), all);

    // Neither camera carries the tag yet, so there is no main camera and the script gets null.
    EXPECT_EQ(nullptr, ProbeValue("Main", {}));
    b->GetGameObject().SetTagIndex(kMainCameraTag);
    EXPECT_EQ(ManagedWrapperOf(b), ProbeValue("Main", {}));

    float near = 0.5f, far = 250.0f;
    ColorRGBAf background(0.1f, 0.2f, 0.3f, 1.0f);
    ProbeValue("Setup", {ManagedWrapperOf(a), &near, &far, &background});
    EXPECT_EQ(250.0f, Unboxed<float>(ProbeValue("Far", {ManagedWrapperOf(a)})));
    EXPECT_TRUE(SameColor(background, Unboxed<ColorRGBAf>(ProbeValue("Background", {ManagedWrapperOf(a)}))));
    // No clear flags are passed from here; the probe's Setup sets them.
    EXPECT_EQ(2, a->GetClearFlags());
    // The camera has no target of its own any more, so its pixel rectangle covers the window given
    // in SetUp.
    const Rectf rect = Unboxed<Rectf>(ProbeValue("PixelRect", {ManagedWrapperOf(a)}));
    EXPECT_EQ(1024.0f, rect.width);
    EXPECT_EQ(768.0f, rect.height);
}

TEST_F(GraphicsBindingTest, ScreenPointToRayMatchesThePerspectiveOfTheCamera)
{
    Camera* camera = MakeCamera("Eye", 0);
    // A near plane at 1 makes the ray origins easy to check: z must be 1, and x equals the slope
    // of the ray.
    camera->SetNear(1.0f);
    camera->SetFov(60.0f);
    struct ManagedRay
    {
        // The boxed managed ray is read into this struct, so the origin has to come before the
        // direction.
        Vector3f origin, direction;
    };
    // The camera looks down +z from the origin (view space -z flipped); a
    // point at the right edge and the vertical centre sees tan(30) * aspect.
    const float aspect = 1024.0f / 768.0f;
    // Half of the 60 degree field of view. The tangent is about 0.577, and with the aspect of 4/3
    // the slope at the right edge is about 0.770.
    const float t = std::tan(30.0f * 3.14159265f / 180.0f);
    // The second case sits on the right edge and the third at the bottom centre, where a negative
    // y shows that screen y grows upwards. The first has a z of 5, which must not affect the ray.
    struct Case
    {
        Vector3f screen;
        Vector3f direction;
    } cases[] = {{Vector3f(512, 384, 5), Vector3f(0, 0, 1)},
                 {Vector3f(1024, 384, 0), Normalize(Vector3f(t * aspect, 0, 1))},
                 {Vector3f(512, 0, 0), Normalize(Vector3f(0, -t, 1))}};
    for (Case& c : cases)
    {
        const ManagedRay ray = Unboxed<ManagedRay>(ProbeValue("PointRay", {ManagedWrapperOf(camera), &c.screen}));
        EXPECT_NEAR(c.direction.x, ray.direction.x, 1e-4f);
        EXPECT_NEAR(c.direction.y, ray.direction.y, 1e-4f);
        EXPECT_NEAR(c.direction.z, ray.direction.z, 1e-4f);
        // The origin lies on the near plane along the ray.
        EXPECT_NEAR(1.0f, ray.origin.z, 1e-4f);
        // At z = 1 the ray's x is its direction's x divided by z, about 0.770 for the right edge.
        EXPECT_NEAR(c.direction.x / c.direction.z, ray.origin.x, 1e-3f);
    }
}

TEST_F(GraphicsBindingTest, CameraRenderFromAScriptRunsTheCamerasRenderOnce)
{
    Camera* camera = MakeCamera("Eye", 0);
    AddRecorderTo(*camera);
    // The log is shared by all recorders and outlives a test, so it is emptied before the render.
    RenderMessageRecorder::Log().clear();
    ProbeValue("Render", {ManagedWrapperOf(camera)});
    // Comparing the whole list shows the order of the messages and also that none of them was sent
    // twice.
    EXPECT_EQ((std::vector<std::string>{"Eye.OnPreCull", "Eye.OnPreRender", "Eye.OnPostRender"}),
              RenderMessageRecorder::Log());
}

TEST_F(GraphicsBindingTest, GUITexturesAndLayersFromScripts)
{
    GameObject* cameraObject = CreateGameObjectWithComponents("GUI Camera", "Transform", "Camera", "GUILayer", nullptr);
    Track(cameraObject);
    GameObject* elementObject = CreateGameObjectWithComponents("Element", "Transform", "GUITexture", nullptr);
    Track(elementObject);
    elementObject->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
    // With no scale in x and y, the element's size comes from the pixel inset alone: 20 by 20
    // pixels around the middle of the 1024 by 768 window, from (502, 374) to (522, 394).
    elementObject->QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 0, 1));
    GUITexture* element = static_cast<GUITexture*>(elementObject->FindComponentOfExactClass(CLASS_GUITexture));
    element->SetPixelInset(Rectf(-10, -10, 20, 20));
    GUILayer* layer = static_cast<GUILayer*>(cameraObject->FindComponentOfExactClass(CLASS_GUILayer));
    // The inset and the transform were changed just before, so the pending changes are applied
    // before the layer is asked for hits.
    ApplyPendingGUIElementChanges();

    const ColorRGBAf color = Unboxed<ColorRGBAf>(ProbeValue("GUITextureColor", {ManagedWrapperOf(element)}));
    EXPECT_EQ(color.r, 0.5f);
    EXPECT_EQ(color.a, 0.5f);

    Texture2D* texture = MadeTexture(4, 4);
    // The probe returns the texture that was set before the swap, so the first call gives null and
    // the next one gives the texture set here.
    EXPECT_EQ(ProbeValue("SwapGUITexture", {ManagedWrapperOf(element), ManagedWrapperOf(texture)}), nullptr);
    EXPECT_EQ(element->GetTexture(), texture);
    EXPECT_EQ(ProbeValue("SwapGUITexture", {ManagedWrapperOf(element), nullptr}), ManagedWrapperOf(texture));
    EXPECT_EQ(element->GetTexture(), nullptr) << "null is allowed";

    // The first point is the middle of the element; the second, near a corner of the screen, lies
    // well outside it and must hit nothing.
    Vector3f centre(512, 384, 0), corner(5, 5, 0);
    EXPECT_EQ(ProbeValue("HitTest", {ManagedWrapperOf(layer), &centre}), ManagedWrapperOf(element));
    EXPECT_EQ(ProbeValue("HitTest", {ManagedWrapperOf(layer), &corner}), nullptr);

    ReportCapture capture;
    ProbeValue("DrawNullTexture", {});
    // Drawing without a texture is reported once and doesn't raise, so a script that does so keeps
    // running.
    EXPECT_EQ(capture.Count("DrawGUITexture: texture is null"), 1);
}
