#pragma once
// The engine's own resources in "Library/rarod default resources" beyond the
// spot cookie: the screen-space shadow blur, GUI and text shaders (as source
// the player compiles) and the built-in "Arial.ttf", a dynamic font over
// Liberation Sans with its material and texture.
#include <string>
#include <utility>
#include <vector>

class Object;
class Font;
class Shader;
class Texture2D;
namespace Rarod { class Material; }

// A dynamic font over a font file, with the material and texture it draws
// with; all null after an error (reported).
struct DynamicFontAsset
{
    Font* font = nullptr;
    Rarod::Material* material = nullptr;
    Texture2D* texture = nullptr;
};
DynamicFontAsset MakeDynamicFontAsset(const char* name, const char* fontFile, Shader* fontShader);

// The built-in text shader's local ID in the resources file.
const int kBuiltinFontShaderLocalID = 10101;
class ScriptMapper;
// The built-in font's material's local ID in the file.
constexpr int kBuiltinFontMaterialLocalID = 10100;

// The path of the Liberation Sans file the built-in font carries.
inline constexpr const char* kBuiltinFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// (object, local ID) pairs; empty after an error (reported). The mapper, when
// given, lists the shaders the player finds by shader name (the blur's).
std::vector<std::pair<Object*, int>> MakeBuiltinResources(const std::string& shaderFolder,
                                                          ScriptMapper* mapper = nullptr);
