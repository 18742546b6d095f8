// The authored built-in resources read back as the player reads them: the
// screen-space shadow blur and GUI shaders by name, and "Arial.ttf" as a
// dynamic font over Liberation Sans with its material and texture, rendering
// what FreeType renders.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"

namespace
{
// The class is part of the key: "Arial.ttf" names a font, a material and a texture, told apart
// only by classID. The result is a plain Object, so callers cast it and thereby check the type as
// well.
Object* Builtin(int classID, const char* name)
{
    return ResourceManager::FindBuiltinResource(ResourceManagerInstance(), classID, name);
}
} // namespace

// The managers are set up first, then the resources are looked up by name, and last the font's
// rendering of one glyph is compared with a separate FreeType rendering of the source font file.
// The lookups depend on the redirect and the registration made at the top.
TEST(AuthoredBuiltinResources, TheBuiltinFontRendersWhatFreeTypeRenders)
{
    EnsureEngineClassesRegistered();
    CreatePathNamePersistentManager();
    InitializeDynamicFonts();
    // Everything below keeps using kBuiltinResourcesPath, while the redirect points that path at
    // the authored file in the test data.
    PersistentManagerInstance().SetPathRedirect(kBuiltinResourcesPath,
                                                std::string(RAROD_TEST_DATA_DIR "/rarod default resources").c_str());
    ResourceManagerInstance().RegisterBuiltinResources();

    for (const char* name : {"Internal-GUITexture.shader", "Internal-GUITextureClip.shader",
                             "Internal-GUITextureBlit.shader", "Internal-GUITextureClipText.shader", "Font.shader",
                             "Internal-Flare.shader"})
        EXPECT_NE(dynamic_cast<Shader*>(Builtin(CLASS_Shader, name)), nullptr) << name;
    // The shaders the engine asks the mapper for by name, at their rows' local IDs.
    const struct
    {
        const char* file;
        int localID;
        // The name the shader itself reports, which differs from the file name used to look it up:
        // "Internal-BlitCopy.shader" reports "Hidden/BlitCopy".
        const char* shaderName;
    } blurs[] = {{"Shadow-ScreenBlur.shader", 60, "Hidden/Shadow-ScreenBlur"},
                 {"Shadow-ScreenBlurRotated.shader", 67, "Hidden/Shadow-ScreenBlurRotated"},
                 {"Internal-BlitCopy.shader", 66, "Hidden/BlitCopy"},
                 {"Camera-DepthTexture.shader", 61, "Hidden/Camera-DepthTexture"},
                 {"Camera-DepthNormalTexture.shader", 62, "Hidden/Camera-DepthNormalTexture"},
                 {"Internal-PrePassLighting.shader", 63, "Hidden/Internal-PrePassLighting"},
                 {"Internal-PrePassCollectShadows.shader", 64, "Hidden/Internal-PrePassCollectShadows"},
                 {"Internal-CombineDepthNormals.shader", 65, "Hidden/Internal-CombineDepthNormals"}};
    for (const auto& blur : blurs)
    {
        Shader* shader = dynamic_cast<Shader*>(Builtin(CLASS_Shader, blur.file));
        ASSERT_NE(shader, nullptr) << blur.file;
        EXPECT_EQ(std::string(shader->GetShaderName().c_str()), blur.shaderName);
        // Two routes must lead to one object: the lookup by name, and the path with the row's
        // local ID. A shader stored under another row's ID would pass the name checks and fail
        // here.
        EXPECT_EQ(PersistentManagerInstance().InstanceIDForPathAndLocalID(kBuiltinResourcesPath, blur.localID),
                  shader->GetInstanceID())
            << blur.file;
    }

    Font* font = dynamic_cast<Font*>(Builtin(CLASS_Font, "Arial.ttf"));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    // Stored as ["Arial"]; loading puts the data's own family first.
    const Font::FontNames& names = font->GetFontNames();
    // Searched for anywhere in the list, since its position depends on the family name put in
    // front.
    EXPECT_NE(std::find(names.begin(), names.end(), "Arial"), names.end());
    std::ifstream in(kBuiltinFontFile, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With both end iterators given, std::equal also compares the lengths, so truncated or padded
    // font data fails too.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), font->GetFontData().begin(), font->GetFontData().end()));
    Rarod::Material* material = dynamic_cast<Rarod::Material*>(Builtin(CLASS_Material, "Arial.ttf"));
    ASSERT_NE(material, nullptr);
    // Compares identity, not content: the font must refer to the very material that the lookup by
    // name returns, and likewise for the texture below.
    EXPECT_EQ(font->GetDefaultMaterialRef().Resolve(), material);
    EXPECT_EQ(static_cast<Texture*>(font->GetTextureRef()), Builtin(CLASS_Texture2D, "Arial.ttf"));
    EXPECT_GT(font->GetAscent(), 10.0f);
    EXPECT_GT(font->GetLineSpacing(0), font->GetAscent());

    // 'g' at the font's size: the same coverage FreeType gives for the file.
    RenderedGlyph glyph;
    ASSERT_TRUE(font->RenderGlyph('g', 0, 0, glyph));
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kBuiltinFontFile, 0, &face), 0);
    // A width of 0 tells FreeType to use the height for both. The size and the load flags come
    // from the font itself, so both renderings share the same scale and hinting.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(font->GetFontSize()));
    ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_RENDER | GetFreeTypeLoadFlags(font->GetFontRenderingMode())), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // The loop below indexes both bitmaps with the glyph's width and rows, so a size mismatch has
    // to stop the test before it.
    ASSERT_EQ(glyph.width, int(bitmap.width));
    ASSERT_EQ(glyph.rows, int(bitmap.rows));
    // Counts pixels whose coverage differs by more than one level: 120 against 121 is accepted,
    // 120 against 122 is counted. Each bitmap is stepped by its own pitch, as row padding may
    // differ.
    int wrong = 0;
    for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x)
            wrong += std::abs(int(glyph.bitmap[y * glyph.pitch + x]) - int(bitmap.buffer[y * bitmap.pitch + x])) > 1;
    EXPECT_EQ(wrong, 0);
    // Two empty bitmaps would agree with no wrong pixels, so the glyph must also have a real area.
    EXPECT_GT(glyph.width * glyph.rows, 20);
    // The bitmap belongs to the face's glyph slot, so the face is released only after the last
    // comparison, and the library after the face.
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The manager is reached through a global accessor, so what was registered above is dropped
    // here and not left for a later test.
    ResourceManagerInstance().Clear();
    PersistentManagerInstance().SetPathRedirect(kBuiltinResourcesPath, "");
}
