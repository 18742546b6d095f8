#include "Tools/DataAuthoring/AuthorPages.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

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
            ++n;
            Texture2D* picture =
                SolidTexture(path.substr(path.find_last_of('/') + 1), PagePictureLook::Colour(n), PagePictureLook::kSize);
            if (picture == nullptr)
                return false;
            out.assets.push_back(picture);
            // The container's keys are lower case, as the loader looks them
            // up (the device folders are not).
            std::string key = path;
            for (char& c : key)
                c = ToLowerAscii(c);
            resources.GetContainer().insert(std::make_pair(EngineString(key.c_str()), PPtr<Object>(picture)));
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
        if (picture == nullptr || !SetScriptObjectField(*behaviour, fields[i], picture))
            return false;
        shared.Add(picture);
    }
    level.AddHierarchy(*popup);
    return true;
}
