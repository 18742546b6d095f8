/*
 * Builds the pages around play as objects with scripts, then links them by writing object
 * references into the scripts' fields. AddPlayScenePages first creates every page through a
 * PageMaker, then the help layouts and the menu artwork, and only then wires the pages to each
 * other, because the links run in both directions. PageMaker keeps one `ok` flag that a failed
 * script or field clears, so the wiring can run on without a test after each call and be judged at
 * the end. Clips and textures go to `out.assets`, parentless objects to `out.roots`.
 */
#include "Tools/DataAuthoring/AuthorPlayPages.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorPictures.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
// Wraps script attaching and field setting so that a failure is remembered instead of handled on
// the spot. Its methods accept the null components that earlier failures return, so a caller may
// chain them freely and test `ok` afterwards.
class PageMaker
{
  public:
    PageMaker(const PlaySceneInputs& inputs, PlaySceneObjects& out)
        : m_Language(inputs.language), m_Out(out),
          m_Attacher(*inputs.monoManager, inputs.dataFolder, "Assembly-CSharp.dll", out.scripts)
    {
    }

    // A root object, inactive unless asked, with the script on it.
    Component* Page(const char* name, const char* className, bool active = false, GameObject* parent = nullptr)
    {
        GameObject* go = MakeNode(name, parent);
        if (go == nullptr)
            return Fail();
        // The active state is set before the script is attached, so an inactive page's object is
        // already off when its behaviour arrives.
        go->SetSelfActiveInternal(active);
        // A child page is reached through its parent, so it must not be listed as a root as well.
        if (parent == nullptr)
            m_Out.roots.push_back(go);
        return Script(*go, className);
    }

    Component* Script(GameObject& go, const char* className)
    {
        Component* behaviour = m_Attacher.Attach(go, className);
        return behaviour != nullptr ? behaviour : Fail();
    }

    void Field(Component* behaviour, const char* field, Object* value)
    {
        // A null behaviour counts as a failure here, not as a reason to skip quietly: a page that
        // could not be made also fails each link that starts from it.
        if (behaviour == nullptr || !SetScriptObjectField(*behaviour, field, value))
            ok = false;
    }

    // The shared references every page takes.
    void Services(Component* page, const PlayScreenParts& parts, bool broadcaster)
    {
        Field(page, "sound", parts.sound);
        Field(page, "language", m_Language);
        if (broadcaster)
            Field(page, "broadcaster", parts.broadcaster);
    }

    Component* Fail()
    {
        ok = false;
        return nullptr;
    }

    // Starts true and is only ever cleared, so a later success cannot hide an earlier failure.
    bool ok = true;

  private:
    Object* m_Language;
    PlaySceneObjects& m_Out;
    ScriptAttacher m_Attacher;
};

// Passes null through, so a page that failed to build can still stand in a link expression; its
// failure is already held in PageMaker's flag.
GameObject* ObjectOf(Component* c)
{
    return c != nullptr ? &c->GetGameObject() : nullptr;
}

// A legacy clip moving its object through the keys' positions.
AnimationClip* MakeMoveClip(const std::string& name, int wrapMode, const Keyframe<Vector3f>* keys, int count)
{
    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    clip->SetName(name.c_str());
    clip->SetAnimationType(AnimationClip::kLegacy);
    clip->SetWrapMode(wrapMode);
    // The curve's path stays unset, so it drives the object that carries the Animation itself, not
    // a child.
    Vector3Curve move;
    move.curve.SetKeys(keys, count);
    clip->GetPositionCurves().push_back(move);
    clip->ClipWasModified();
    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return clip;
}

// The front's loop: up by the sway and back, from the middle of the screen.
AnimationClip* MakeSwayClip()
{
    const float length = PlayPagesLook::kFrontClipLength;
    // With a length of 2 seconds and a sway of 0.01 the keys are y 0.5 at 0 s, 0.51 at 1 s and 0.5
    // at 2 s. The first and last keys are equal, so the loop closes without a jump. The curve
    // replaces the whole local position, so each key repeats x 0.5 and the depth 1 that
    // MakeArtGroup gives the front.
    Keyframe<Vector3f> keys[3] = {Keyframe<Vector3f>(0.0f, Vector3f(0.5f, 0.5f, 1.0f)),
                                  Keyframe<Vector3f>(length / 2, Vector3f(0.5f, 0.5f + PlayPagesLook::kFrontSway, 1.0f)),
                                  Keyframe<Vector3f>(length, Vector3f(0.5f, 0.5f, 1.0f))};
    return MakeMoveClip("MenuFront", kWrapModeLoop, keys, 3);
}

// The help page's arrangements under the page, each waiting inactive with
// its six pictures; the page wakes the device's one.
bool AddHelpLayouts(Component* help, PageMaker& m, PlaySceneObjects& out)
{
    GameObject* page = ObjectOf(help);
    if (page == nullptr)
        return false;
    // The background is plain; the two steps carry words, once per language.
    std::vector<Texture2D*> own[3];
    for (int i = 0; i < 3; ++i)
    {
        // Picture 0 is one plain texture. Pictures 1 and 2 take marks 0 and 1, hence the index i -
        // 1, and come back as a list of textures.
        const float* c = HelpPageLook::kColours[i];
        const std::string name = "Help" + std::to_string(i);
        const ColorRGBAf colour(c[0], c[1], c[2], 1.0f);
        if (i == 0)
            own[i] = {SolidTexture(name, colour, PlayPagesLook::kPictureSize)};
        else
            own[i] = LocalizedPictures(name, 256, 128, colour, HelpPageLook::kMarks[i - 1], HelpPageLook::kMarkAspect);
        if (own[i].empty() || own[i][0] == nullptr)
            return false;
        out.assets.insert(out.assets.end(), own[i].begin(), own[i].end());
    }
    // Maps a child's index to its own pictures: child 0 to set 0, child 2 to set 1 and child 3 to
    // set 2. A null entry leaves the GUITexture without a picture at this point. The pointers
    // refer to `own`, which must not be resized or go out of scope while the loops run.
    const std::vector<Texture2D*>* const ownOf[6] = {&own[0], nullptr, &own[1], &own[2], nullptr, nullptr};
    for (int l = 0; l < 3; ++l)
    {
        // The same string names the layout's node and the field of the help script that receives
        // it, so kLayoutFields must match the script's field names exactly.
        GameObject* layout = MakeNode(HelpPageLook::kLayoutFields[l], page);
        if (layout == nullptr)
            return false;
        layout->SetSelfActiveInternal(false);
        m.Field(help, HelpPageLook::kLayoutFields[l], layout);
        for (int i = 0; i < 6; ++i)
        {
            const float* r = HelpPageLook::kLayouts[l][i];
            GameObject* child = MakeNode(("Picture" + std::to_string(i)).c_str(), layout);
            GUITexture* picture = child ? static_cast<GUITexture*>(AddComponentReported(*child, "GUITexture")) : nullptr;
            if (picture == nullptr)
                return false;
            // The child is off inside a layout that is off too, so both have to be activated
            // before the picture shows.
            child->SetSelfActiveInternal(false);
            // The background behind the others.
            const float z = i == 0 ? 0.0f : 1.0f;
            Transform& t = *child->QueryComponent<Transform>();
            t.SetLocalPosition(Vector3f(r[0], r[1], z));
            t.SetLocalScale(Vector3f(r[2], r[3], 1.0f));
            if (ownOf[i] != nullptr)
                picture->SetTexture(ownOf[i]->front());
            // A set with several textures needs a script to choose among them; the front one set
            // above is only the picture it starts with. The plain background has a single texture
            // and gets no script.
            if (ownOf[i] != nullptr && ownOf[i]->size() > 1)
            {
                Component* localized = m.Script(*child, "LocalizedTexture");
                if (localized == nullptr ||
                    !SetScriptObjectArrayField(*localized, "textures",
                                               std::vector<Object*>(ownOf[i]->begin(), ownOf[i]->end())))
                    return false;
            }
            // The background stays still, so it gets no Animation and no clip.
            if (i == 0)
                continue;
            Animation* animation = static_cast<Animation*>(AddComponentReported(*child, "Animation"));
            if (animation == nullptr)
                return false;
            // The last key is the resting place set above, and the first lies kRise below it. For
            // picture 1 of the first layout, y runs from 0.8 - 0.03 = 0.77 up to 0.8 in 0.4
            // seconds. Each layout places its pictures differently, so a clip cannot be shared
            // between layouts.
            const Keyframe<Vector3f> keys[2] = {Keyframe<Vector3f>(0.0f, Vector3f(r[0], r[1] - HelpPageLook::kRise, z)),
                                                Keyframe<Vector3f>(HelpPageLook::kStepClipLength, Vector3f(r[0], r[1], z))};
            // The layout and picture digits keep the names distinct: "HelpStep01" to "HelpStep25",
            // fifteen clips in all.
            AnimationClip* rise = MakeMoveClip("HelpStep" + std::to_string(l) + std::to_string(i), kWrapModeDefault, keys, 2);
            out.assets.push_back(rise);
            SetAuthoredClips(*animation, {rise}, false);
        }
    }
    return true;
}

// A menu artwork group: a full-screen background and, in front of it, the
// foreground that plays its clip when the menu shows.
GameObject* MakeArtGroup(const char* name, AnimationClip* clip, PageMaker& m)
{
    GameObject* group = MakeNode(name, nullptr);
    GameObject* back = group ? MakeNode("Back", group) : nullptr;
    GameObject* front = group ? MakeNode("Front", group) : nullptr;
    // The short-circuit order matters: both children are known to exist before a component is
    // added to either.
    if (back == nullptr || front == nullptr || AddComponentReported(*back, "GUITexture") == nullptr ||
        AddComponentReported(*front, "GUITexture") == nullptr)
    {
        m.Fail();
        return nullptr;
    }
    group->SetSelfActiveInternal(false);
    back->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0.0f));
    // GUI textures are layered by z, so 1 puts the front over the background at 0. The clip writes
    // this position too, and its keys must keep the same depth.
    front->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.5f, 0.5f, 1.0f));
    Animation* animation = static_cast<Animation*>(AddComponentReported(*front, "Animation"));
    if (animation == nullptr)
    {
        m.Fail();
        return nullptr;
    }
    SetAuthoredClips(*animation, {clip}, false);
    return group;
}
} // namespace

bool AddPlayScenePages(const PlaySceneInputs& inputs, const PlayScreenParts& parts, PlaySceneObjects& out)
{
    PageMaker m(inputs, out);

    // The fade draws over every page.
    Component* fader = m.Page("ScreenFade", "ScreenFader", true);
    // The service script sits on the same object as the fader and is then given a reference to it.
    // The menu's "fader" field takes the service, not the ScreenFader.
    GameObject* fadeObject = ObjectOf(fader);
    Component* fadeService = fadeObject ? m.Script(*fadeObject, "ScreenFadeService") : nullptr;
    const float* c = PlayPagesLook::kFadeColour;
    Texture2D* cover = SolidTexture("ScreenFade", ColorRGBAf(c[0], c[1], c[2], 1.0f), PlayPagesLook::kPictureSize);
    if (cover == nullptr)
        return false;
    out.assets.push_back(cover);
    m.Field(fader, "fadeTexture", cover);
    m.Field(fadeService, "fader", fader);

    Component* link = m.Page("SessionLink", "SessionLink", true);
    m.Field(link, "arSession", parts.arSession);
    m.Page("PageFlow", "DownloadFlowController", true);

    Component* menu = m.Page("MainMenu", "MainMenuScreen", true);
    Component* settings = m.Page("Settings", "SettingsScreen");
    Component* legal = m.Page("Legal", "LegalScreen");
    Component* reset = m.Page("Reset", "ResetProgressScreen");
    Component* root = m.Page("DownloadPages", "DownloadPagesRoot");
    GameObject* rootObject = ObjectOf(root);
    // The test on `rootObject` is needed because Page treats a null parent as a request for a root
    // object: without it, these pages would be listed as roots of the scene when their own root
    // had failed.
    Component* getPage = rootObject ? m.Page("GetPage", "DownloadGetPage", false, rootObject) : nullptr;
    Component* choicePage = rootObject ? m.Page("ChoicePage", "DownloadChoicePage", false, rootObject) : nullptr;
    Component* forwardPage = rootObject ? m.Page("ForwardPage", "DownloadForwardPage", false, rootObject) : nullptr;
    Component* playPage = rootObject ? m.Page("PlayPage", "DownloadPlayPage", false, rootObject) : nullptr;
    Component* printPage = rootObject ? m.Page("PrintPage", "DownloadPrintPage", false, rootObject) : nullptr;
    Component* getImage = m.Page("GetImage", "GetImageScreen");
    Component* markerDisplay = m.Page("MarkerDisplay", "MarkerDisplayScreen");
    Component* help = m.Page("Help", "TimedSequenceScreen");
    // The layouts hang under the help page, so building stops here if anything has failed so far.
    // Later failures are collected until the final test.
    if (!m.ok || !AddHelpLayouts(help, m, out))
        return false;

    // One clip serves all three artwork groups, so it is recorded as an asset once, outside the
    // loop.
    AnimationClip* sway = MakeSwayClip();
    out.assets.push_back(sway);
    // Each pair is the group's node name and the menu field that receives the group.
    const char* const groups[3][2] = {{"MenuArtTablet", "artTablet"}, {"MenuArtPhone", "artPhone"},
                                      {"MenuArtTall", "artTall"}};
    for (const auto& group : groups)
    {
        GameObject* art = MakeArtGroup(group[0], sway, m);
        if (art == nullptr)
            return false;
        out.roots.push_back(art);
        m.Field(menu, group[1], art);
    }
    m.Field(menu, "fader", fadeService);
    m.Field(menu, "downloadObject", rootObject);
    m.Field(menu, "settingsObject", ObjectOf(settings));
    m.Field(menu, "broadcaster", parts.broadcaster);
    m.Field(menu, "sound", parts.sound);

    // The last argument tells whether the page's script is also given the broadcaster. The
    // settings, legal, reset and numbered pages are not.
    m.Services(settings, parts, false);
    m.Field(settings, "backTarget", ObjectOf(menu));
    m.Field(settings, "resetTarget", ObjectOf(reset));
    m.Field(settings, "aboutTarget", ObjectOf(legal));
    for (Component* page : {legal, reset})
    {
        m.Services(page, parts, false);
        // Legal and reset go back to the settings page that opened them, and settings goes back to
        // the menu.
        m.Field(page, "backTarget", ObjectOf(settings));
    }

    m.Field(root, "menuScreen", ObjectOf(menu));
    m.Field(root, "broadcaster", parts.broadcaster);
    m.Field(root, "sound", parts.sound);
    // The root's field names do not follow the pages' own names: "page2" is the choice page and
    // "page5" the print page.
    const std::pair<const char*, Component*> numbered[] = {
        {"firstPage", getPage}, {"page2", choicePage}, {"page3", forwardPage}, {"page4", playPage}, {"page5", printPage}};
    for (const auto& page : numbered)
    {
        m.Services(page.second, parts, false);
        m.Field(root, page.first, ObjectOf(page.second));
    }
    m.Field(getPage, "root", root);
    // The get page leads to the choice page, which branches. The device branch runs through the
    // forward page to the play page, and the printer branch goes straight to the print page. The
    // get, play and print pages also hold the root itself.
    m.Field(getPage, "nextPage", ObjectOf(choicePage));
    m.Field(choicePage, "devicePage", ObjectOf(forwardPage));
    m.Field(choicePage, "printerPage", ObjectOf(printPage));
    m.Field(forwardPage, "nextPage", ObjectOf(playPage));
    m.Field(playPage, "root", root);
    m.Field(printPage, "root", root);

    m.Services(getImage, parts, true);
    m.Field(getImage, "nextScreen", ObjectOf(markerDisplay));
    m.Services(markerDisplay, parts, true);
    m.Services(help, parts, true);
    // Together with the link above this gives the chain help, get-image, marker display.
    m.Field(help, "nextScreen", ObjectOf(getImage));

    // The displays leave to the menu and the help page; the scan display's
    // get-image button opens the get-image screen.
    m.Field(parts.hud, "menuObject", ObjectOf(menu));
    // The three displays come from the caller through `parts`. A null one makes Field clear `ok`,
    // so they must have been built before this function is called.
    m.Field(parts.scanHud, "menuObject", ObjectOf(menu));
    m.Field(parts.scanHud, "getImageObject", ObjectOf(getImage));
    m.Field(parts.hud, "helpObject", ObjectOf(help));
    m.Field(parts.scanHud, "helpObject", ObjectOf(help));
    m.Field(parts.gameOverScreen, "homeObject", ObjectOf(menu));
    if (!m.ok)
        ErrorString("The play scene's pages could not be wired");
    return m.ok;
}
