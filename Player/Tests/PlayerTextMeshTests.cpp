// The second level's title as the player loads it from the authored data: a
// text mesh in the built-in font, its renderer drawing the component's own
// mesh with the font's material, laid out where the layout and the character
// size put it (five characters and the layout's closing quad).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Player/Tests/PlayerScriptTestSupport.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/Misc/TextMeshLayout.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataAuthoring/AuthorTextMesh.h"

using namespace scripttest;

namespace
{
// Whether every vertex of the text mesh is the layout's point (x, y) at
// (k (x + o.x), k (o.y - y), 0) for the middle-centre anchor and centred lines.
bool PlacedFromTheLayout(TextMesh& text, Font& font)
{
    TextMeshLayout* layout = TextMeshLayout::Get(UTF16String(LevelTitleLook::kText), &font, LevelTitleLook::kAnchor,
                                                 LevelTitleLook::kAlignment, 0.0f, 4.0f, 1.0f, true, false,
                                                 ColorRGBA32(255, 255, 255, 255), 0, 0);
    const Rectf r = layout->GetRect();
    // Anchor 4 of (0, 0, -w, 2h): x at -w / 2, y at h / 2; centring adds w / 2.
    const float ox = -r.width * 0.5f + r.width * 0.5f, oy = (2.0f * r.height - r.height) * 0.5f;
    const float k = LevelTitleLook::kCharacterSize * font.GetPixelScale();
    const uint32_t n = layout->GetMesh()->GetVertexCount();
    if (n == 0 || text.GetMesh()->GetVertexCount() != n)
        return false;
    dynamic_array<Vector3f> source(n, Vector3f(0, 0, 0), kMemGeometryTemp), placed(n, Vector3f(0, 0, 0), kMemGeometryTemp);
    layout->GetMesh()->CopyVertices(source.data());
    text.GetMesh()->CopyVertices(placed.data());
    for (uint32_t v = 0; v < n; ++v)
        if (std::fabs(placed[v].x - k * (source[v].x + ox)) > 1e-4f || std::fabs(placed[v].y - k * (oy - source[v].y)) > 1e-4f ||
            placed[v].z != 0.0f)
            return false;
    return true;
}

class PlayerTextMeshTest : public testing::Test
{
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
} // namespace

TEST_F(PlayerTextMeshTest, TheSecondLevelsTitleIsLaidOutInTheBuiltinFont)
{
    EXPECT_EXIT(
        {
            StartPlayer("title");
            // The host tests start no graphics: the font texture goes to a device without pixels.
            if (!HasGfxDevice())
                SetCurrentGfxDevice(new NullGfxDevice());
            PreloadLevelOperation* operation = LoadLevelAsync("level1", "", 1, kLoadLevelReplace, true);
            PreloadManagerInstance().WaitForAllOperations();
            operation->DropReference();
            dynamic_array<Object*> found;
            FindObjectsOfClass(CLASS_TextMesh, &found, false);
            if (found.size() != 1)
            {
                Report("text meshes " + std::to_string(found.size()));
                std::_Exit(0);
            }
            TextMesh& text = *static_cast<TextMesh*>(found[0]);
            Object* builtinFont = ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Font, "Arial.ttf");
            Object* builtinMaterial =
                ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Material, "Arial.ttf");
            MeshRenderer* renderer =
                static_cast<MeshRenderer*>(text.GetGameObject().FindComponentOfExactClass(CLASS_MeshRenderer));
            Font* font = text.GetFont();
            const bool ownMesh = renderer != nullptr && renderer->GetMeshReference() == text.GetMesh()->GetInstanceID();
            const bool fontMaterial = renderer != nullptr && renderer->GetMaterialCount() == 1 &&
                                      builtinMaterial != nullptr &&
                                      renderer->MaterialAt(0).GetInstanceID() == builtinMaterial->GetInstanceID();
            Report(std::string("text ") + text.GetText().c_str() + " font " +
                   (font != nullptr && font == builtinFont && font->IsDynamic() ? "builtin" : "other") + " material " +
                   (fontMaterial ? "the font's" : "other") + " mesh " + (ownMesh ? "own" : "other") + " vertices " +
                   std::to_string(text.GetMesh()->GetVertexCount()) + " placed " +
                   (font != nullptr && PlacedFromTheLayout(text, *font) ? "yes" : "no"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "text ARENA font builtin material the font's mesh own vertices 24 placed yes\n");
}
