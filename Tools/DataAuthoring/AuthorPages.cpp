/*
 * Makes a texture for each resource path that the script assembly's string tables list, and builds
 * the popup object with its script and three solid textures. The last part of a path selects a row
 * of PagePictureLook, which decides between marker, sheet and marked picture; a name without a row
 * becomes a plain colour. One running number over the tables picks the colours, so the order of
 * tables and paths is part of the result. The first failure stops the work, and what was added
 * before it stays added.
 */
#include "Tools/DataAuthoring/AuthorPages.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include <opencv2/imgproc.hpp>
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorMarker.h"
#include "Tools/DataAuthoring/AuthorPictures.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
// The marker picture scaled into the canvas's pixels (x, y, width, height
// from the top left).
void DrawMarker(PictureCanvas& canvas, int x, int y, int width, int height)
{
    // Drawn on first use and kept, because the marker and sheet pictures scale the same image.
    static const cv::Mat marker = RarodMarkerPicture();
    cv::Mat scaled;
    // Area averaging keeps fine detail from breaking up when the marker shrinks; linear filtering
    // serves equal or larger sizes.
    cv::resize(marker, scaled, cv::Size(width, height), 0, 0, width < marker.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
        {
            // OpenCV keeps blue first and the canvas takes red first, so the channels are swapped
            // here.
            const cv::Vec3b bgr = scaled.at<cv::Vec3b>(row, col);
            canvas.Put(x + col, y + row, ColorRGBAf(float(bgr[2]) / 255.0f, float(bgr[1]) / 255.0f, float(bgr[0]) / 255.0f));
        }
}

// A page picture: the marker itself, the marker on its printed sheet, or
// the picture's colour with its mark in the words of `language`.
Texture2D* PagePicture(const std::string& name, const ColorRGBAf& colour, int language)
{
    const PagePictureLook::Row* row = PagePictureLook::Find(name);
    if (row == nullptr)
        return SolidTexture(name, colour, PagePictureLook::kSize);
    if (row->kind == PagePictureLook::kMarker || row->kind == PagePictureLook::kSheet)
    {
        const bool sheet = row->kind == PagePictureLook::kSheet;
        const PictureSpec& spec = row->spec;
        PictureCanvas canvas(spec.width, spec.height, sheet ? ColorRGBAf(1, 1, 1, 1) : colour, spec.aspect);
        // The printed sheet keeps its top third for the page's title and
        // icon, which stand on it: the marker, square as shown, fills the
        // rest within a margin, so nothing is drawn over it.
        const int mx = sheet ? spec.width * 7 / 50 : 0;
        const int side = spec.width - 2 * mx;
        // The pixel height that makes the marker square once the picture is stretched to its
        // aspect. For the 256 x 256 sheet at 0.8 the margin is 35, the side 186, the height 148
        // and the top 89, so the marker ends at row 237.
        const int down = int(float(side) * spec.aspect * float(spec.height) / float(spec.width));
        const int top = sheet ? spec.height * 7 / 20 : (spec.height - down) / 2;
        DrawMarker(canvas, mx, top, side, down);
        Texture2D* picture = canvas.MakeTexture(name);
        if (picture == nullptr)
            ErrorStringMsg("Could not make the picture %s", name.c_str());
        return picture;
    }
    const bool worded = IsCaptionKey(row->spec.caption);
    return MarkedPicture(worded ? LocalizedName(name, language) : name, colour, row->spec, language);
}

// A picture with words is made once per language, at the path with the
// language's code.
bool CarriesWords(const std::string& name)
{
    // This test has to agree with `worded` in PagePicture, or a picture would be registered under
    // a path whose suffix its texture name lacks.
    const PagePictureLook::Row* row = PagePictureLook::Find(name);
    return row != nullptr && row->kind == PagePictureLook::kMarked && IsCaptionKey(row->spec.caption);
}
} // namespace

bool MakePagePictures(const std::string& dataFolder, ResourceManager& resources, GameData& out)
{
    struct Table
    {
        const char* className;
        const char* field;
    };
    const Table tables[] = {{"SettingsScreen", "BackgroundPaths"},
                            {"SettingsScreen", "FlagPaths"},
                            {"GetImageScreen", "TexturePaths"},
                            {"TimedSequenceScreen", "TexturePaths"},
                            // Appended so the pictures above keep their colours.
                            {"DownloadPagesRoot", "TexturePaths"},
                            {"DownloadGetPage", "TexturePaths"},
                            {"DownloadChoicePage", "TexturePaths"},
                            {"DownloadForwardPage", "TexturePaths"},
                            {"DownloadPlayPage", "TexturePaths"},
                            {"DownloadPrintPage", "TexturePaths"},
                            {"MarkerDisplayScreen", "TexturePaths"}};
    const std::string game = dataFolder + "/Managed/Assembly-CSharp.dll";
    int n = 0;
    for (const Table& table : tables)
    {
        const std::vector<std::string> paths = StaticStringArray(game.c_str(), table.className, table.field);
        if (paths.empty())
        {
            ErrorStringMsg("The page pictures of %s.%s are not listed", table.className, table.field);
            return false;
        }
        for (const std::string& path : paths)
        {
            // Counted once for a path, before the split into languages, so a picture keeps one
            // colour in all its languages and a further language would not shift the colours after
            // it.
            ++n;
            const std::string name = path.substr(path.find_last_of('/') + 1);
            if (!CarriesWords(name))
            {
                Texture2D* picture = PagePicture(name, PagePictureLook::Colour(n), 0);
                if (picture == nullptr)
                    return false;
                AddResource(resources, path, picture, out);
                continue;
            }
            for (int language = 0; language < kPictureLanguageCount; ++language)
            {
                Texture2D* picture = PagePicture(name, PagePictureLook::Colour(n), language);
                if (picture == nullptr)
                    return false;
                // The path takes the same suffix as the texture's name, so "picture1" in language
                // 1 is registered with "_ru" at its end.
                AddResource(resources, LocalizedName(path, language), picture, out);
            }
        }
    }
    return true;
}

bool AddPopupObject(FileAuthor& mainData, FileAuthor& shared, FileAuthor& level, Object& monoManager,
                    const std::string& dataFolder)
{
    MonoScript* script = MakeScriptAsset(monoManager, dataFolder, "Assembly-CSharp.dll", "InfoPopup");
    if (script == nullptr)
        return false;
    mainData.Add(ScriptAssetObject(script));
    GameObject* popup = MakeNode("PopupObject", nullptr);
    Object* behaviour = AttachStoredBehaviour(*popup, script);
    if (behaviour == nullptr)
        return false;
    const char* const fields[] = {"panelTexture", "buttonTexture", "buttonPressedTexture"};
    for (int i = 0; i < 3; ++i)
    {
        const float* c = PagePictureLook::kPopupColours[i];
        Texture2D* picture = SolidTexture(fields[i], ColorRGBAf(c[0], c[1], c[2], 1.0f), PagePictureLook::kSize);
        // The same string names the texture and the script's field, so a field renamed in
        // InfoPopup must be renamed in the list above too.
        if (picture == nullptr || !SetScriptObjectField(*behaviour, fields[i], picture))
            return false;
        shared.Add(picture);
    }
    // Reached only when the behaviour holds all three pictures, so a failure leaves the level
    // without a popup.
    level.AddHierarchy(*popup);
    return true;
}
