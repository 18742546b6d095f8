#include "Tools/DataAuthoring/AuthorMenu.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorPictures.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
// The n-th picture of the table: odd ones are backgrounds with the creature
// at the bottom, even ones the foreground's band across the top with the
// game's name, clear below it.
Texture2D* MenuPicture(const std::string& name, int n)
{
    const float aspect = MenuPictureLook::kAspects[(n - 1) / 2];
    const ColorRGBAf colour = MenuPictureLook::Colour(n);
    const ColorRGBAf black(0, 0, 0, 1);
    const bool back = n % 2 == 1;
    PictureCanvas canvas(128, 256, back ? colour : ColorRGBAf(colour.r, colour.g, colour.b, 0.0f), aspect);
    const float band = MenuPictureLook::kBand;
    if (back)
        canvas.Icon(PictureIcon::kCreature, 0.4f * aspect, 1.0f - band / 2, 0.2f * aspect, band / 2.2f, black);
    else
    {
        // The name in the ink that stands out from the band: white on
        // every class's band, where black read at 2.2 to 3.7 to 1.
        canvas.FillBox(0, 0, aspect, band, colour);
        if (!canvas.Caption("RAROD", 0.1f * aspect, band / 4, 0.8f * aspect, band / 2, PictureCanvas::InkFor(colour)))
            return nullptr;
    }
    return canvas.MakeTexture(name);
}
} // namespace

bool MakeMenuPictures(const std::string& dataFolder, ResourceManager& resources, GameData& out)
{
    const std::string game = dataFolder + "/Managed/Assembly-CSharp.dll";
    const std::vector<std::string> paths = StaticStringArray(game.c_str(), "MainMenuScreen", "ArtworkPaths");
    if (paths.size() != 6)
    {
        ErrorStringMsg("The menu's artwork lists %d pictures, not six", int(paths.size()));
        return false;
    }
    int n = 0;
    for (const std::string& path : paths)
    {
        Texture2D* picture = MenuPicture(path.substr(path.find_last_of('/') + 1), ++n);
        if (picture == nullptr)
        {
            ErrorStringMsg("Could not make the menu picture %s", path.c_str());
            return false;
        }
        AddResource(resources, path, picture, out);
    }
    return true;
}
