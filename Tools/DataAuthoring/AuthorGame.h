#pragma once
// The game's own data: the start-up scene (level 0) with the splash pictures
// of the three device sets, the ten skins with every style of the screens'
// catalogue, the Latin and Cyrillic fonts and the eleven language texts.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Tools/DataAuthoring/AuthorPictures.h"

class Object;
class Shader;
class ResourceManager;
class Texture2D;
namespace Rarod { class GameObject; }

// The splash pictures: three sets (3.5-inch phones, 4-inch phones, tablets)
// of three colours; picture i goes to the splash object's child 2 - i. The
// back is plain, the logo shows the creature and the title the game's name.
struct SplashLook
{
    static PictureMark Mark(int picture)
    {
        const PictureMark marks[3] = {{}, {PictureIcon::kCreature, ""}, {PictureIcon::kNone, "RAROD"}};
        return marks[picture];
    }
    // A band's width over its height on the sets' screens.
    static constexpr float kBandAspect[3] = {2.0f, 1.69f, 2.25f};
    static ColorRGBAf Colour(int set, int picture)
    {
        static const float k[3][3][3] = {{{0.8f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.2f}, {0.2f, 0.2f, 0.8f}},
                                         {{0.8f, 0.8f, 0.2f}, {0.2f, 0.8f, 0.8f}, {0.8f, 0.2f, 0.8f}},
                                         {{1.0f, 0.6f, 0.2f}, {0.6f, 0.2f, 1.0f}, {0.2f, 1.0f, 0.6f}}};
        return ColorRGBAf(k[set][picture][0], k[set][picture][1], k[set][picture][2], 1.0f);
    }
};

// Every custom style's normal and active backgrounds: a picture of a steady
// colour of the style's name, so each button has its own look; a button's
// picture carries its icon or caption in the middle, clear of a margin of
// PictureCanvas::kMargin of its shorter side.
struct GameStyleLook
{
    static ColorRGBAf Colour(const std::string& name)
    {
        uint32_t h = 2166136261u;
        for (char c : name)
            h = (h ^ uint8_t(c)) * 16777619u;
        const ColorRGBAf c(float(h & 0xff) / 255.0f, float((h >> 8) & 0xff) / 255.0f,
                           float((h >> 16) & 0xff) / 255.0f, 1.0f);
        // The grounds the scripts draw their white text on plainly (the
        // others' captions are outlined) are dark enough for it.
        return name == "PopupMessage" || name == "ResetMessage" ? PictureCanvas::UnderWhiteText(c) : c;
    }
};

// Font sizes the authored skins' custom styles carry, menu and game, so a
// style shows which skin it came from.
// By device class (non-retina phone, retina phone, 4-inch phone, tablet,
// retina tablet): the retina phone's sizes at each class's scale.
constexpr int kMenuSkinFontSize[5] = {12, 24, 24, 24, 48};
constexpr int kGameSkinFontSize[5] = {16, 32, 32, 32, 64};

struct GameData
{
    std::vector<Object*> assets;     // for the shared assets file
    // Assets that scripts load by path and nothing else references: they go
    // to the resources file, which is read only when a script asks.
    std::vector<Object*> resourceAssets;
    std::vector<Object*> scripts;    // script assets, for the main data file
    std::vector<Rarod::GameObject*> startupRoots;
    Object* latinFont = nullptr;
    Object* cyrillicFont = nullptr;
    // The Latin font that names one face of the CJK collection after its
    // own, for Chinese, Japanese and Korean.
    Object* chineseFont = nullptr;
    Object* japaneseFont = nullptr;
    Object* koreanFont = nullptr;
    std::vector<Object*> languageTexts; // in language index order
};

// Makes it all and lists the skins and splash pictures in the resource
// table. False after a report.
// The CJK collection holds one face per script: each CJK language's font is
// the game's Latin one naming its own script's face after it, so that its
// characters take their script's shapes and its Latin letters and digits
// the game's font. In the order Chinese, Japanese, Korean.
struct CjkFace
{
    const char* language; // its language file's name
    const char* face;
};
constexpr CjkFace kCjkFaces[] = {
    {"Chinese", "Noto Sans CJK SC"}, {"Japanese", "Noto Sans CJK JP"}, {"Korean", "Noto Sans CJK KR"}};
struct DynamicFontAsset;
DynamicFontAsset MakeCjkFontAsset(const CjkFace& face, Shader* fontShader);

bool MakeGameData(Object& monoManager, const std::string& dataFolder, Shader* fontShader, ResourceManager& resources,
                  GameData& out);

// The second level's presentation services (the font owner with both fonts,
// the language selector with the eleven texts), as roots of that level;
// their script assets go to data.scripts; `language` receives the selector.
bool AddGameServices(Object& monoManager, const std::string& dataFolder, GameData& data,
                     std::vector<Rarod::GameObject*>& roots, Object*& language);

// Lists the asset under its path (lowered, as the loader looks paths up) in
// the resource table and among the resource assets.
void AddResource(ResourceManager& resources, const std::string& path, Object* asset, GameData& out);

// A square RGBA picture of one colour; null when it cannot be made.
Texture2D* SolidTexture(const std::string& name, const ColorRGBAf& colour, int size);

// The mark a skin style's picture carries (its icon, its caption's key, the
// part shown); no icon and no caption for a style of a plain colour.
PictureMark StyleMark(const std::string& name);

// The language texts' folder: the one set, or the source tree's.
// The language files' names (without ".txt"), in language index order.
extern const char* const kLanguageFiles[kPictureLanguageCount];
std::string GameLanguageFolder();
void SetGameLanguageFolder(const std::string& folder);
