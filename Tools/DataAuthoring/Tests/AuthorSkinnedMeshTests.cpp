// Figures skinned from parts, baked through the engine's own skinning: at
// rest they give back their parts, a turned bone carries its part, and a
// bent part follows its two bones in proportion along its length.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorSkinnedMesh.h"

namespace
{
// Two bones, "Root" and "Top" above it; a tall part bent from one to the
// other, and a ball on the top bone alone, beside it.
FigureDesc TwoBoneDesc()
{
    FigureDesc d;
    d.tiles = {{ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), FigureTile::kPlain},
               {ColorRGBAf(0, 0, 1, 1), ColorRGBAf(0, 1, 0, 1), FigureTile::kStripes}};
    d.bones = {{"Root", -1, Vector3f(0, 0, 0)}, {"Top", 0, Vector3f(0, 2, 0)}};
    FigurePart bent;
    bent.centre = Vector3f(0, 1, 0);
    bent.radii = Vector3f(0.5f, 1, 0.5f);
    bent.bone = 0;
    bent.bendBone = 1;
    FigurePart ball;
    ball.centre = Vector3f(3, 2, 0);
    ball.radii = Vector3f(0.3f, 0.3f, 0.3f);
    ball.tile = 1;
    ball.bone = 1;
    d.parts = {bent, ball};
    d.segments = 8;
    return d;
}

std::vector<Vector3f> Positions(Mesh& mesh)
{
    std::vector<Vector3f> p(mesh.GetVertexCount());
    mesh.CopyVertices(p.data());
    return p;
}

void ExpectNear(const Vector3f& a, const Vector3f& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}
} // namespace

TEST(AuthoredSkinnedFigure, BakesToItsPartsAtRestAndFollowsItsBonesWhenTheyTurn)
{
    EnsureEngineClassesRegistered();
    const FigureDesc desc = TwoBoneDesc();
    // The skeleton stands off the origin and the renderer's object is turned,
    // so the mesh is not in the space its parts are given in.
    GameObject* skeleton = MakeNode("Skeleton", nullptr);
    GameObject* drawn = MakeNode("Drawn", nullptr);
    skeleton->QueryComponent<Transform>()->SetWorldPosition(Vector3f(10, 0, 0));
    drawn->QueryComponent<Transform>()->SetWorldPosition(Vector3f(10, 0, 0));
    drawn->QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0, 90, 0));
    Rarod::Material* material = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemBaseObject);
    const SkinnedFigure figure =
        MakeSkinnedFigure("Two", desc, *skeleton, *drawn, *material, AABB(Vector3f(0, 1, 0), Vector3f(4, 2, 4)));
    ASSERT_NE(figure.renderer, nullptr);
    ASSERT_EQ(figure.bones.size(), 2u);
    EXPECT_EQ(FigureBonePath(desc, 1), "Root/Top");
    Transform& top = *figure.bones[1]->QueryComponent<Transform>();
    EXPECT_EQ(top.GetParent(), figure.bones[0]->QueryComponent<Transform>());
    ExpectNear(top.GetWorldPosition(), Vector3f(10, 2, 0), "the top bone's rest place");

    Mesh& mesh = *figure.mesh;
    const std::vector<Vector3f> rest = Positions(mesh);
    const auto& skin = mesh.GetSkin();
    ASSERT_EQ(skin.size(), rest.size());
    ASSERT_EQ(mesh.GetBindposes().size(), 2u);
    // The ball's vertices stand at x' = 3 +- 0.3 in the parts' space; the
    // renderer's object turns that onto -z.
    Transform& drawnTransform = *drawn->QueryComponent<Transform>();
    size_t ballVertices = 0;
    for (size_t v = 0; v < rest.size(); ++v)
    {
        EXPECT_NEAR(skin[v].weight[0] + skin[v].weight[1] + skin[v].weight[2] + skin[v].weight[3], 1.0f, 1e-5f);
        const Vector3f world = drawnTransform.TransformPoint(rest[v]);
        if (world.x > 12.5f)
        {
            ++ballVertices;
            EXPECT_EQ(skin[v].boneIndex[0], 1);
            EXPECT_FLOAT_EQ(skin[v].weight[0], 1.0f);
        }
    }
    EXPECT_GT(ballVertices, 0u);

    Mesh* baked = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    figure.renderer->BakeIntoMesh(*baked);
    const std::vector<Vector3f> atRest = Positions(*baked);
    ASSERT_EQ(atRest.size(), rest.size());
    for (size_t v = 0; v < rest.size(); ++v)
        ExpectNear(atRest[v], rest[v], "vertex " + std::to_string(v) + " at rest");

    // The top bone turned a quarter about z (its own pivot, at world (10, 2, 0)).
    const Quaternionf quarter = EulerToQuaternion(Vector3f(0, 0, float(M_PI) / 2));
    top.SetLocalRotation(quarter);
    figure.renderer->BakeIntoMesh(*baked);
    const std::vector<Vector3f> turned = Positions(*baked);
    for (size_t v = 0; v < rest.size(); ++v)
    {
        const Vector3f world = drawnTransform.TransformPoint(rest[v]);
        const Vector3f pivot(10, 2, 0);
        const Vector3f carried = pivot + RotateVectorByQuat(quarter, world - pivot);
        const float w = skin[v].boneIndex[0] == 1 ? skin[v].weight[0] : skin[v].weight[1];
        // Positions blend linearly with the weights (linear skinning).
        const Vector3f expected = world * (1 - w) + carried * w;
        ExpectNear(drawnTransform.TransformPoint(turned[v]), expected, "vertex " + std::to_string(v) + " turned");
    }

    Texture2D* texture = MakeFigureTexture("Two", desc, 8);
    // Two tiles take a 2 x 2 atlas of 8-pixel tiles; each tile's own colour at its corner's grain.
    ASSERT_EQ(texture->GetImageWidth(), 16);
    ASSERT_EQ(texture->GetImageHeight(), 16);
    const uint8_t* pixels = texture->GetImageData();
    EXPECT_GT(pixels[0], 200);
    EXPECT_LT(pixels[2], 20);
    const uint8_t* blue = pixels + 4 * (8 + 1);
    EXPECT_LT(blue[0], 20);

    for (Object* o : {static_cast<Object*>(texture), static_cast<Object*>(baked), static_cast<Object*>(material)})
        DestroyObjectChecked(o, true);
    DestroyGameObjectHierarchy(*drawn);
    DestroyGameObjectHierarchy(*skeleton);
    DestroyObjectChecked(&mesh, true);
}
