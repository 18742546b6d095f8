/*
 * Builds the list of built-in engine objects, each paired with its local ID. Shader sources are
 * read first and stored as text; those with a mapped name are also listed in the script mapper.
 * The text shader found among them then goes into the material of a dynamic font, which carries
 * its font file's bytes and takes its metrics from FreeType. A failure is reported where the file
 * is read and comes back as a null or empty result, which each caller passes on.
 */
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"
#include <fstream>
#include <iterator>
#include <sstream>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
// The font's size, its ascent and its line height all derive from this, so changing it keeps them
// in step.
const int kBuiltinFontSize = 16;

// The tables below fill this by position, so a new or moved field means editing each row.
struct ShaderRow
{
    const char* file;
    int localID;
    // The name the script mapper lists it under (the tool cannot parse a
    // shader without fixed-function passes); null: found by its file name.
    const char* mappedName;
};
// Rows are made in this order. The font shader's row has to stay in this table, because the loop
// over it is where the shader is picked out by its ID.
const ShaderRow kShaders[] = {{"Shadow-ScreenBlur.shader", 60, "Hidden/Shadow-ScreenBlur"},
                              {"Shadow-ScreenBlurRotated.shader", 67, "Hidden/Shadow-ScreenBlurRotated"},
                              {"Internal-Halo.shader", 105, nullptr},
                              {"Internal-BlitCopy.shader", 66, "Hidden/BlitCopy"},
                              {"Internal-Flare.shader", 102, nullptr},
                              {"Internal-GUITextureClip.shader", 9000, nullptr},
                              {"Internal-GUITextureClipText.shader", 9001, nullptr},
                              {"Internal-GUITexture.shader", 9002, nullptr},
                              {"Internal-GUITextureBlit.shader", 9003, nullptr},
                              {"Font.shader", kBuiltinFontShaderLocalID, nullptr}};
// The cameras' depth textures and the light pre-pass.
const ShaderRow kRenderLoopShaders[] = {
    {"Camera-DepthTexture.shader", 61, "Hidden/Camera-DepthTexture"},
    {"Camera-DepthNormalTexture.shader", 62, "Hidden/Camera-DepthNormalTexture"},
    {"Internal-PrePassLighting.shader", 63, "Hidden/Internal-PrePassLighting"},
    {"Internal-PrePassCollectShadows.shader", 64, "Hidden/Internal-PrePassCollectShadows"},
    {"Internal-CombineDepthNormals.shader", 65, nullptr}};

// Returns a shader holding the whole source, or null after a report when the file is missing or
// empty.
Shader* ReadShader(const std::string& folder, const char* file)
{
    const std::string path = folder + "/" + file;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that did not open leaves the stream failed, while an empty one fails only the
    // insertion into the text, so both tests are needed.
    if (!in || text.str().empty())
    {
        ErrorStringMsg("Could not read the shader source '%s'", path.c_str());
        return nullptr;
    }
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    // The text is passed as a C string, so it ends at the first zero byte.
    shader->SetScriptText(EngineString(text.str().c_str()));
    return shader;
}

// Ascent and line height at the font size, from the face's own metrics.
bool ReadFaceMetrics(const std::vector<char>& bytes, float& ascent, float& lineHeight)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    // FreeType reads the face from the caller's bytes without copying them, so they must outlive
    // it. The units test guards the divisions below, as a face without scalable outlines can have
    // zero.
    bool ok = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                                 &face) == 0 &&
              face->units_per_EM > 0;
    if (ok)
    {
        // Font units are scaled to pixels: with 2048 units per em, an ascender of 1536 gives 16 *
        // 1536 / 2048 = 12.
        ascent = float(kBuiltinFontSize) * float(face->ascender) / float(face->units_per_EM);
        lineHeight = float(kBuiltinFontSize) * float(face->height) / float(face->units_per_EM);
    }
    // The face goes before the library, which would otherwise destroy it along with itself.
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}
} // namespace

// The file is read and measured before any object is created, so a bad font file leaves nothing
// behind.
DynamicFontAsset MakeDynamicFontAsset(const char* name, const char* fontFile, Shader* fontShader)
{
    std::ifstream in(fontFile, std::ios::binary);
    // The extra parentheses stop this from being parsed as a function declaration. A file that
    // cannot be opened gives no bytes and is caught below.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    float ascent = 0.0f, lineHeight = 0.0f;
    if (bytes.empty() || !ReadFaceMetrics(bytes, ascent, lineHeight))
    {
        ErrorStringMsg("Could not read the font face '%s'", fontFile);
        return {};
    }
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetName("Font Texture");
    texture->AllocateImage(1, 1, kTexFormatAlpha8, 0, 1, 0);

    Rarod::Material* material = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemBaseObject);
    material->SetName("Font Material");
    material->SetShader(fontShader);
    material->SetTexture(FastPropertyName::InternName("_MainTex"), texture);

    Font* font = static_cast<Font*>(CreateObjectOfClass(CLASS_Font, 0, kMemFont, kCreateObjectDefault));
    font->SetDefaults();
    font->SetName(name);
    font->SetConvertCase(kDynamicFontConvertCase);
    font->SetFontSize(kBuiltinFontSize);
    font->SetAscent(ascent);
    font->SetLineSpacing(lineHeight);
    font->SetCharacterPadding(1);
    // The face itself travels in the font, not the path it was read from.
    font->GetFontData().assign(bytes.begin(), bytes.end());
    font->GetFontNamesRef().push_back(name);
    font->GetTextureRef() = PPtr<Texture>(texture);
    font->GetDefaultMaterialRef() = PPtr<Rarod::Material>(material);
    return {font, material, texture};
}

std::vector<std::pair<Object*, int>> MakeBuiltinResources(const std::string& shaderFolder, ScriptMapper* mapper)
{
    std::vector<std::pair<Object*, int>> out;
    Shader* fontShader = nullptr;
    // Shared by both tables: makes the row's shader, adds it to the list, and maps it only when
    // both a name and a mapper exist. Null tells the caller to give up.
    auto add = [&](const ShaderRow& row) {
        Shader* shader = ReadShader(shaderFolder, row.file);
        if (shader != nullptr)
            out.emplace_back(shader, row.localID);
        if (shader != nullptr && row.mappedName != nullptr && mapper != nullptr)
            mapper->AddShader(shader, EngineString(row.mappedName));
        return shader;
    };
    for (const ShaderRow& row : kShaders)
    {
        Shader* shader = add(row);
        if (shader == nullptr)
            return {};
        if (row.localID == kBuiltinFontShaderLocalID)
            fontShader = shader;
    }
    for (const ShaderRow& row : kRenderLoopShaders)
        if (add(row) == nullptr)
            return {};

    // This has to follow the shader loops, since the font's material needs the text shader they
    // found.
    DynamicFontAsset arial = MakeDynamicFontAsset("Arial", kBuiltinFontFile, fontShader);
    if (arial.font == nullptr)
        return {};
    out.emplace_back(arial.material, kBuiltinFontMaterialLocalID);
    out.emplace_back(arial.font, 10102);
    out.emplace_back(arial.texture, 10103);
    return out;
}
