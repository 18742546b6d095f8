/*
 * Builds the game's own data: fonts, language texts, the startup scene, the skins and the
 * pictures, all collected in GameData. Style names and resource paths are mostly read from static
 * tables in the game's assembly, so the data follows the names the scripts use; the tables here
 * decide how each style looks. MakeGameData has to run before AddGameServices, which puts its
 * fonts and texts into the fields of the service scripts.
 */
#include "Tools/DataAuthoring/AuthorGame.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"
#include "Tools/DataAuthoring/AuthorMenu.h"
#include "Tools/DataAuthoring/AuthorPages.h"
#include "Tools/DataAuthoring/AuthorPictures.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

// The order matters: English comes first because its keys are the measure for the other files, and
// the texts are handed to the language selector in this order.
const char* const kLanguageFiles[kPictureLanguageCount] = {"English", "Russian", "Chinese",    "Dutch",
                                                           "French",  "German",  "Italian",    "Japanese",
                                                           "Korean",  "Portuguese", "Spanish"};

namespace
{

// The splash objects in the loader's field order, with the picture set each uses.
struct SplashRow
{
    // Must be the name of a field of the StartupLoader script, since the splash object is stored
    // there by name; `name` is only what the object is called.
    const char* field;
    const char* name;
    int set;
};
const SplashRow kSplashes[] = {{"tabletStandardSplash", "Splash Tablet", 2},
                               {"tabletRetinaSplash", "Splash Tablet Retina", 2},
                               {"phoneStandardSplash", "Splash Phone", 0},
                               {"phoneRetina35Splash", "Splash Phone Retina", 0},
                               {"phone4InchSplash", "Splash Phone 4-inch", 1}};
// The loader's path tables, one per picture set.
const char* const kSplashPathTables[] = {"PhoneSplashPaths", "Phone4InchSplashPaths", "TabletSplashPaths"};

const char* const kGameAssembly = "Assembly-CSharp.dll";

// Texts drawn over pictures: a background of their own would hide them.
bool IsTextOnlyStyle(const std::string& name)
{
    // Names are compared whole, so a new style of this kind has to be listed here exactly, or
    // MakeSkins gives it a solid background.
    for (const char* text : {"GameOverResultsText", "ResultsSlotNumber", "ScanHint", "PageText", "PageSmallText",
                             "PageButtonLabel", "MarkerLabel", "LegalTitle"})
        if (name == text)
            return true;
    return false;
}

// A text drawn in its style's own box keeps an inner margin from the box's
// edges: a third of the class's readable text size, the same width on every
// class's screen (3 px on the 320 x 480 phone), by class in the order of the
// skins' paths.
constexpr int kBoxedTextPadding[5] = {3, 6, 6, 3, 5};
bool IsBoxedTextStyle(const std::string& name)
{
    // For these styles MakeSkins sets the padding anew for each class; other styles keep their
    // default.
    for (const char* boxed : {"LegalBody", "ResetMessage", "PopupMessage", "GetImageTitle"})
        if (name == boxed)
            return true;
    return false;
}

// What a button style's picture shows, and the shape it is drawn in (width
// over height); styles not listed carry a caption the script draws, or text.
struct StyleMarkRow
{
    const char* name;
    PictureIcon icon;
    const char* caption;
    // Also sets the picture's width: its height is 128 pixels, and the width is 128 times this
    // before PictureSide adjusts it.
    float aspect;
    // The displays' corner buttons hang a fifth of their side off the
    // screen: right of the right column, below the bottom row and left of
    // the left column.
    enum Edge
    {
        // The values are indexes into kShownParts, so both must keep the same order.
        kInside,
        kRightColumn,
        kRightCorner,
        kLeftColumn,
        kLeftCorner
    } edge = kInside;
};
// The part of a picture that stays on screen, as left, top, right and bottom fractions. A button
// in the right corner shows {0, 0, 0.8, 0.8}: its right and lower fifths hang off the screen.
const float kShownParts[5][4] = {{0, 0, 1, 1}, {0, 0, 0.8f, 1}, {0, 0, 0.8f, 0.8f}, {0.2f, 0, 1, 1}, {0.2f, 0, 1, 0.8f}};
// StylePicture and StyleMark both search this table by name and take the first match, so a second
// row for a name would have no effect.
const StyleMarkRow kStyleMarks[] = {
    {"MenuPlay", PictureIcon::kPlay, "PICTURE_PLAY", 1},
    {"MenuSettings", PictureIcon::kSettings, "PICTURE_SETTINGS", 1},
    {"MenuShare", PictureIcon::kShare, "PICTURE_SHARE", 1},
    {"MenuDownload", PictureIcon::kDownload, "PICTURE_MARKER", 1},
    {"SettingsBack", PictureIcon::kBack, "", 1},
    // The switches show their sign alone: a word would stay English in
    // every language.
    {"SettingsMusicOn", PictureIcon::kMusicOn, "", 2},
    {"SettingsMusicOff", PictureIcon::kMusicOff, "", 2},
    {"SettingsSoundOn", PictureIcon::kSoundOn, "", 2},
    {"SettingsSoundOff", PictureIcon::kSoundOff, "", 2},
    {"SettingsLeaderboards", PictureIcon::kLeaderboards, "", 1},
    {"SettingsAchievements", PictureIcon::kAchievements, "", 1},
    {"LegalBack", PictureIcon::kBack, "", 1},
    {"ResetBack", PictureIcon::kBack, "", 1},
    {"GameOverInterstitialClose", PictureIcon::kClose, "", 1},
    {"GameOverRefresh", PictureIcon::kRestart, "", 1},
    {"GameOverLeaderboard", PictureIcon::kLeaderboards, "", 1.67f},
    {"GameOverAchievements", PictureIcon::kAchievements, "", 1.67f},
    {"GameOverHome", PictureIcon::kHome, "", 1.67f},
    {"HudRestart", PictureIcon::kRestart, "", 1, StyleMarkRow::kLeftCorner},
    {"HudPause", PictureIcon::kPause, "", 1, StyleMarkRow::kRightCorner},
    {"HudResume", PictureIcon::kPlay, "", 1, StyleMarkRow::kRightCorner},
    {"HudHelp", PictureIcon::kHelp, "", 1, StyleMarkRow::kRightColumn},
    {"HudSoundOn", PictureIcon::kSoundOn, "", 1, StyleMarkRow::kRightColumn},
    {"HudSoundOff", PictureIcon::kSoundOff, "", 1, StyleMarkRow::kRightColumn},
    {"HudHome", PictureIcon::kHome, "", 1, StyleMarkRow::kRightColumn},
    {"HudPhoto", PictureIcon::kPhoto, "", 1, StyleMarkRow::kLeftColumn},
    {"GetImagePlayButton", PictureIcon::kPlay, "", 1},
    {"MarkerClose", PictureIcon::kClose, "", 0.9f},
    {"ScanPause", PictureIcon::kPause, "", 1, StyleMarkRow::kRightCorner},
    {"ScanResume", PictureIcon::kPlay, "", 1, StyleMarkRow::kRightCorner},
    {"ScanHelp", PictureIcon::kHelp, "", 1, StyleMarkRow::kRightColumn},
    {"ScanSoundOn", PictureIcon::kSoundOn, "", 1, StyleMarkRow::kRightColumn},
    {"ScanSoundOff", PictureIcon::kSoundOff, "", 1, StyleMarkRow::kRightColumn},
    {"ScanHome", PictureIcon::kHome, "", 1, StyleMarkRow::kRightColumn},
    {"PageIconButton", PictureIcon::kNext, "", 1},
    {"PageClose", PictureIcon::kClose, "", 0.9f},
    {"PagePlayButton", PictureIcon::kPlay, "", 1},
    {"SequencePlay", PictureIcon::kPlay, "", 1},
};

// A style's background: its own steady colour with its mark, its words in
// `language`.
Texture2D* StylePicture(const std::string& name, int language = 0, const std::string& pictureName = std::string())
{
    // A given picture name wins; without one, language 0 (English) keeps the plain style name and
    // the others get a localized one. An aspect of 2 asks for a picture 256 by 128, so the mark is
    // not stretched when the button is drawn in that shape.
    for (const StyleMarkRow& row : kStyleMarks)
        if (name == row.name)
            return MarkedPicture(!pictureName.empty() ? pictureName : language == 0 ? name : LocalizedName(name, language),
                                 PictureSide(128.0f * row.aspect),
                                 128, GameStyleLook::Colour(name), StyleMark(name), row.aspect, language);
    // One flat colour looks the same at any stretch, so 8 by 8 pixels are enough.
    return SolidTexture(name, GameStyleLook::Colour(name), 8);
}

// The menu buttons' pictures carry words: the skins hold the English one,
// the resources every language's at the paths the menu lists.
bool MakeMenuButtonPictures(const std::string& dataFolder, ResourceManager& resources, GameData& out)
{
    const std::string game = dataFolder + "/Managed/" + kGameAssembly;
    const std::vector<std::string> paths = StaticStringArray(game.c_str(), "MainMenuScreen", "ButtonPicturePaths");
    // An empty table counts as a failure, so a missing or renamed field in the assembly stops the
    // work instead of leaving the menu without pictures.
    if (paths.empty())
        return false;
    for (const std::string& path : paths)
        for (int language = 0; language < kPictureLanguageCount; ++language)
        {
            // The last part of the path must be a style's name, since the mark and colour are
            // found by it. A path without a slash is used whole, because the failed search plus
            // one gives position 0.
            const std::string name = path.substr(path.find_last_of('/') + 1);
            Texture2D* picture = StylePicture(name, language, LocalizedName(name, language));
            if (picture == nullptr)
                return false;
            // Both the path and the picture's name carry the language, so the pictures of one
            // button do not share a key.
            AddResource(resources, LocalizedName(path, language), picture, out);
        }
    return true;
}

std::string ManagedPath(const std::string& dataFolder, const char* assembly)
{
    return dataFolder + "/Managed/" + assembly;
}

bool ReadText(const std::string& path, std::string& text)
{
    // Binary mode hands over the bytes as they are; the line endings are dealt with in
    // CheckLanguageTexts.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    // A file that does not open and one with nothing in it are both failures.
    if (!in || text.empty())
    {
        ErrorStringMsg("Could not read the language texts '%s'", path.c_str());
        return false;
    }
    return true;
}

// A language file as the game reads it: groups of three lines, a key
// (capitals, digits and '_'), its text, an empty line. With reference keys
// (English's), the file must give each once and no other. False with every
// fault on standard error, by file and line.
bool CheckLanguageTexts(const std::string& path, const std::string& text, const std::vector<std::string>* reference,
                        std::vector<std::string>& keys)
{
    // The whole text is split first, so a group can look ahead to its text and its empty line by
    // index.
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        // Files with Windows line endings keep a carriage return before each newline; left in
        // place, it would spoil the key test and make empty lines look filled.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    bool ok = true;
    // Takes line numbers counted from 1 and only clears `ok`, so that the check goes on and one
    // run shows as many faults as it can.
    auto fault = [&](size_t line, const std::string& what) {
        std::fprintf(stderr, "rarod-author-data: %s line %zu: %s\n", path.c_str(), line, what.c_str());
        ok = false;
    };
    // Each key with the line where it first stood.
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < lines.size(); i += 3)
    {
        const std::string& key = lines[i];
        const bool isKey = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
        if (!isKey)
        {
            fault(i + 1, "'" + key.substr(0, 40) + "' is no text key (a key, its text, then an empty line)");
            break; // the groups after it are out of step
        }
        // A missing text leaves the groups in step, so the loop goes on after reporting it.
        if (i + 1 >= lines.size() || lines[i + 1].empty())
            fault(i + 2, "no text for " + key);
        // The file's last group may end without its empty line. Anywhere else a filled third line
        // means the groups have shifted, and later reports would be noise.
        if (i + 2 < lines.size() && !lines[i + 2].empty())
        {
            fault(i + 3, "expected an empty line after the text of " + key);
            break;
        }
        if (const auto it = seen.find(key); it != seen.end())
            fault(i + 1, key + " is given twice (first at line " + std::to_string(it->second) + ")");
        else if (reference != nullptr && std::find(reference->begin(), reference->end(), key) == reference->end())
            fault(i + 1, "unknown key " + key + " (English.txt has no such text)");
        // emplace leaves an existing entry alone, so a third use of a key is still reported
        // against the first.
        seen.emplace(key, i + 1);
        keys.push_back(key);
    }
    // Missing keys have no line of their own and are reported just past the end. After an early
    // stop above, the keys that were not reached are listed here as well.
    if (reference != nullptr)
        for (const std::string& key : *reference)
            if (seen.count(key) == 0)
                fault(lines.size() + 1, "no text for " + key + " (English.txt has one)");
    return ok;
}

bool MakeSkins(Object& monoManager, const std::string& dataFolder, ResourceManager& resources, GameData& out)
{
    // Makes ten skins: two families of styles, each for five screen classes. A family's styles and
    // pictures are made once and its five skins share them; only font size and padding change
    // between classes.
    MonoScript* skinScript = MakeScriptAsset(monoManager, dataFolder, "RarodEngine.dll", "GUISkin", "RarodEngine", true);
    if (skinScript == nullptr)
        return false;
    out.scripts.push_back(ScriptAssetObject(skinScript));
    const std::string game = ManagedPath(dataFolder, kGameAssembly);
    struct Family
    {
        const char* names;
        const char* paths;
        const int* fontSizes; // by class, in the order of the paths
    };
    const Family families[] = {{"MenuStyleNames", "MenuSkinPaths", kMenuSkinFontSize},
                               {"GameStyleNames", "GameSkinPaths", kGameSkinFontSize}};
    for (const Family& family : families)
    {
        const std::vector<std::string> names = StaticStringArray(game.c_str(), "GuiStyleCatalog", family.names);
        const std::vector<std::string> paths = StaticStringArray(game.c_str(), "FontLoader", family.paths);
        // The font sizes and kBoxedTextPadding are indexed by the position of the path, so exactly
        // five paths are required.
        if (names.empty() || paths.size() != 5)
            return false;
        std::vector<GUIStyle> styles;
        for (const std::string& name : names)
        {
            GUIStyle style;
            style.m_Name = name.c_str();
            // Touch areas over pictures and text drawn over pictures draw
            // no background of their own.
            if (!name.ends_with("Transparent") && !IsTextOnlyStyle(name))
            {
                Texture2D* picture = StylePicture(name);
                if (picture == nullptr)
                    return false;
                // Recorded without a resource path: the picture is reached through the skins that
                // refer to it, not by a key.
                out.resourceAssets.push_back(picture);
                // The style stores the picture by instance ID. Normal and pressed show the same
                // one, so a button does not change its background while it is touched.
                style.m_States[GUIStyle::kNormal].background = picture->GetInstanceID();
                style.m_States[GUIStyle::kActive].background = picture->GetInstanceID();
            }
            style.m_States[GUIStyle::kNormal].textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
            style.m_Alignment = 4; // middle centre
            style.m_WordWrap = 1;
            styles.push_back(style);
        }
        for (size_t c = 0; c < paths.size(); ++c)
        {
            const std::string& path = paths[c];
            // `styles` and `names` run in step, one style for each name. The list is reused from
            // class to class, so whatever depends on the class has to be written again on every
            // round.
            for (size_t i = 0; i < styles.size(); ++i)
            {
                styles[i].m_FontSize = family.fontSizes[c];
                if (IsBoxedTextStyle(names[i]))
                {
                    const int p = kBoxedTextPadding[c];
                    styles[i].m_Padding = RectOffset{p, p, p, p};
                }
            }
            // The skin is named after the last part of its path, while the whole path becomes its
            // resource key.
            Object* skin = MakeScriptableAsset(skinScript, path.substr(path.find_last_of('/') + 1).c_str());
            if (skin == nullptr || !SetScriptStyleArrayField(*skin, "m_CustomStyles", styles))
                return false;
            AddResource(resources, path, skin, out);
        }
    }
    return true;
}

bool MakeStartupScene(Object& monoManager, const std::string& dataFolder, ResourceManager& resources, GameData& out)
{
    // The splash pictures, three a set, at the loader's own paths.
    const std::string game = ManagedPath(dataFolder, kGameAssembly);
    // Nine pictures in all: three sets with three bands each, and the index of a path in its table
    // is the index of the band.
    for (int set = 0; set < 3; ++set)
    {
        const std::vector<std::string> paths = StaticStringArray(game.c_str(), "StartupLoader", kSplashPathTables[set]);
        if (paths.size() != 3)
            return false;
        for (int i = 0; i < 3; ++i)
        {
            Texture2D* picture = MarkedPicture(paths[size_t(i)], 256, 128, SplashLook::Colour(set, i), SplashLook::Mark(i),
                                               SplashLook::kBandAspect[set]);
            if (picture == nullptr)
                return false;
            AddResource(resources, paths[size_t(i)], picture, out);
        }
    }

    GameObject* camera = MakeNode("Main Camera", nullptr);
    // The camera only clears the screen to black; the GUILayer beside it is what draws the splash
    // objects' GUITextures.
    Camera* view = static_cast<Camera*>(AddComponentByName(*camera, "Camera", nullptr));
    if (view == nullptr || AddComponentByName(*camera, "GUILayer", nullptr) == nullptr)
        return false;
    view->SetClearFlags(Camera::kClearSolidColor);
    view->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    out.startupRoots.push_back(camera);

    MonoScript* loaderScript = MakeScriptAsset(monoManager, dataFolder, kGameAssembly, "StartupLoader");
    if (loaderScript == nullptr)
        return false;
    out.scripts.push_back(ScriptAssetObject(loaderScript));
    GameObject* startup = MakeNode("Startup", nullptr);
    Object* loader = AttachStoredBehaviour(*startup, loaderScript);
    // The loader must exist before the splash objects are made, as each of them is stored in one
    // of its fields.
    if (loader == nullptr)
        return false;
    out.startupRoots.push_back(startup);
    // Each splash object waits inactive with three picture bands, child 0 at
    // the bottom of the screen.
    for (const SplashRow& row : kSplashes)
    {
        GameObject* splash = MakeNode(row.name, nullptr);
        // Switched off at the parent, which hides its three bands too while they stay active
        // themselves.
        splash->SetSelfActiveInternal(false);
        for (int child = 0; child < 3; ++child)
        {
            GameObject* band = MakeNode(("Picture " + std::to_string(child)).c_str(), splash);
            Transform* t = band->QueryComponent<Transform>();
            // A GUITexture is placed in screen fractions from 0 to 1. The bands' centres lie at
            // 1/6, 1/2 and 5/6 of the height and each is a third high, so together they fill the
            // screen without a gap.
            t->SetWorldPosition(Vector3f(0.5f, (float(child) + 0.5f) / 3.0f, 0.0f));
            t->SetLocalScale(Vector3f(1.0f, 1.0f / 3.0f, 1.0f));
            // The component is added without a picture; the pictures made above lie in the
            // resources at the loader's paths.
            if (AddComponentByName(*band, "GUITexture", nullptr) == nullptr)
                return false;
        }
        if (!SetScriptObjectField(*loader, row.field, splash))
            return false;
        out.startupRoots.push_back(splash);
    }
    return true;
}
} // namespace

PictureMark StyleMark(const std::string& name)
{
    // A style without a row gets the mark's default values, with no failure reported.
    PictureMark mark;
    for (const StyleMarkRow& row : kStyleMarks)
        if (name == row.name)
        {
            mark.icon = row.icon;
            mark.caption = row.caption;
            // Copies the four fractions that belong to the row's edge, so the mark can be fitted
            // to the part that stays visible.
            std::copy(kShownParts[row.edge], kShownParts[row.edge] + 4, mark.shown);
            // The menu's small buttons stand 76 px wide on the 320-px phone:
            // a caption of 16 of their 128 pixels is 9.5 px there, the
            // readable floor. Every other class shows them at that
            // physical size or larger.
            if (!mark.caption.empty())
                mark.smallestCaption = 16;
        }
    return mark;
}

void AddResource(ResourceManager& resources, const std::string& path, Object* asset, GameData& out)
{
    // Keys are stored in lower case, so paths that differ only in case mean the same resource. The
    // asset is also recorded in resourceAssets here, so callers must not add it a second time.
    std::string key = path;
    for (char& c : key)
        c = ToLowerAscii(c);
    resources.GetContainer().insert(std::make_pair(EngineString(key.c_str()), PPtr<Object>(asset)));
    out.resourceAssets.push_back(asset);
}

Texture2D* SolidTexture(const std::string& name, const ColorRGBAf& colour, int size)
{
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetName(name.c_str());
    // Returns null when the image cannot be allocated, which the callers here turn into a failure
    // of the whole step.
    if (!texture->AllocateImage(size, size, kTexFormatRGBA32, 0, 1))
        return nullptr;
    // SetPixels takes a full block, one colour for each of the size x size pixels.
    std::vector<ColorRGBAf> pixels(size_t(size) * size_t(size), colour);
    texture->SetPixels(0, 0, size, size, int(pixels.size()), pixels.data(), 0, 0);
    return texture;
}

namespace
{
std::string& LanguageFolderSetting()
{
    // Kept inside the function so that it exists on first use, whatever the order of start-up. The
    // reference lets the setter below write to the same string.
    static std::string folder;
    return folder;
}
} // namespace

std::string GameLanguageFolder()
{
    // An empty setting means the folder built into the program, so setting an empty string brings
    // that one back. MakeGameData asks again for each file, so the folder has to be set before it
    // starts.
    const std::string& folder = LanguageFolderSetting();
    return folder.empty() ? std::string(RAROD_GAME_LANGUAGES_DIR) : folder;
}

void SetGameLanguageFolder(const std::string& folder)
{
    LanguageFolderSetting() = folder;
}

DynamicFontAsset MakeCjkFontAsset(const CjkFace& face, Shader* fontShader)
{
    // Starts from the same Latin font file as the main font; the face of the other script enters
    // only as one more name in the font's list. A font that could not be made is returned as it
    // is, for the caller to test.
    DynamicFontAsset font = MakeDynamicFontAsset("Liberation Sans", kGameFontFile, fontShader);
    if (font.font != nullptr)
        static_cast<Font*>(font.font)->GetFontNamesRef().push_back(face.face);
    return font;
}

bool MakeGameData(Object& monoManager, const std::string& dataFolder, Shader* fontShader, ResourceManager& resources,
                  GameData& out)
{
    const DynamicFontAsset latin = MakeDynamicFontAsset("Liberation Sans", kGameFontFile, fontShader);
    const DynamicFontAsset cyrillic = MakeDynamicFontAsset("DejaVu Sans", kCyrillicFontFile, fontShader);
    // The faces are taken by position: Chinese, Japanese, Korean. Reordering kCjkFaces would swap
    // the fonts between languages.
    const DynamicFontAsset chinese = MakeCjkFontAsset(kCjkFaces[0], fontShader);
    const DynamicFontAsset japanese = MakeCjkFontAsset(kCjkFaces[1], fontShader);
    const DynamicFontAsset korean = MakeCjkFontAsset(kCjkFaces[2], fontShader);
    // Each font brings three assets: itself, its material and its texture. When a later font
    // fails, those of the earlier ones are already in the output.
    for (const DynamicFontAsset* font : {&latin, &cyrillic, &chinese, &japanese, &korean})
    {
        if (font->font == nullptr)
            return false;
        out.assets.insert(out.assets.end(), {font->font, font->material, font->texture});
    }
    out.latinFont = latin.font;
    out.cyrillicFont = cyrillic.font;
    out.chineseFont = chinese.font;
    out.japaneseFont = japanese.font;
    out.koreanFont = korean.font;

    std::vector<std::string> englishKeys; // kLanguageFiles starts with English
    for (const char* language : kLanguageFiles)
    {
        std::string text;
        const std::string path = GameLanguageFolder() + "/" + language + ".txt";
        std::vector<std::string> keys;
        if (!ReadText(path, text) ||
            !CheckLanguageTexts(path, text, englishKeys.empty() ? nullptr : &englishKeys, keys))
            return false;
        if (englishKeys.empty())
            englishKeys = keys;
        TextAsset* asset =
            static_cast<TextAsset*>(CreateObjectOfClass(CLASS_TextAsset, 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName(language);
        asset->SetScriptText(EngineString(text.c_str()));
        out.assets.push_back(asset);
        // Goes both into the general assets, so that it is stored, and into the ordered list for
        // the language selector.
        out.languageTexts.push_back(asset);
    }
    // The steps stop at the first that fails, and what the earlier ones made stays in `out`.
    return MakeStartupScene(monoManager, dataFolder, resources, out) && MakeSkins(monoManager, dataFolder, resources, out) &&
           MakePagePictures(dataFolder, resources, out) && MakeMenuPictures(dataFolder, resources, out) &&
           MakeMenuButtonPictures(dataFolder, resources, out);
}

bool AddGameServices(Object& monoManager, const std::string& dataFolder, GameData& data,
                     std::vector<GameObject*>& roots, Object*& language)
{
    // Both scripts sit on this one object. It joins the roots only at the end, so a failure does
    // not leave a half-filled object in the scene.
    GameObject* services = MakeNode("GameServices", nullptr);
    // Records the script asset and attaches it; null means that either step failed.
    auto attach = [&](const char* className) -> Object* {
        MonoScript* script = MakeScriptAsset(monoManager, dataFolder, kGameAssembly, className);
        if (script == nullptr)
            return nullptr;
        data.scripts.push_back(ScriptAssetObject(script));
        return AttachStoredBehaviour(*services, script);
    };
    Object* fonts = attach("FontLoader");
    // Needs the fonts that MakeGameData stored in `data`, each for the loader's field of the same
    // name.
    if (fonts == nullptr || !SetScriptObjectField(*fonts, "latinFont", data.latinFont) ||
        !SetScriptObjectField(*fonts, "cyrillicFont", data.cyrillicFont) ||
        !SetScriptObjectField(*fonts, "chineseFont", data.chineseFont) ||
        !SetScriptObjectField(*fonts, "japaneseFont", data.japaneseFont) ||
        !SetScriptObjectField(*fonts, "koreanFont", data.koreanFont))
        return false;
    // Handed back to the caller through the reference, and already set when the next test fails,
    // so it is meaningful only after a true result.
    language = attach("LanguageSelector");
    if (language == nullptr || !SetScriptObjectFieldsOfClass(*language, "RarodEngine", "TextAsset", data.languageTexts))
        return false;
    roots.push_back(services);
    return true;
}
