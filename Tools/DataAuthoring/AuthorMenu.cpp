#include "Tools/DataAuthoring/AuthorMenu.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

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
        Texture2D* picture =
            SolidTexture(path.substr(path.find_last_of('/') + 1), MenuPictureLook::Colour(++n), MenuPictureLook::kSize);
        if (picture == nullptr)
            return false;
        out.assets.push_back(picture);
        resources.GetContainer().insert(std::make_pair(EngineString(path.c_str()), PPtr<Object>(picture)));
    }
    return true;
}
