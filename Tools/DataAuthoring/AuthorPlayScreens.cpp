/*
 * Builds the pictures, hint objects and clips of the scan display and the game-over screen, and
 * stores them in the fields of scripts that must already exist. AddPlayScreens checks those
 * scripts, then passes one ScreenMaker through AddScanHud and AddGameOver, which append to the
 * caller's PlaySceneObjects as they go. A failure is latched in the maker's ok flag and most steps
 * carry on after it, so one run can report several problems. A false result can therefore leave
 * the output partly filled.
 */
#include "Tools/DataAuthoring/AuthorPlayScreens.h"
#include <map>
#include <string>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
const char* const kAssembly = "Assembly-CSharp.dll";

// The resource paths the game-over screen loads (keys are lower case).
const char* const kPanelBackTallResource = "textures/gameover/panelbacktall";
const char* const kPanelFrontTallResource = "textures/gameover/panelfronttall";
const char* const kFallbackBannerResource = "textures/gameover/fallbackbanner";

// A hint group's name and its second hint's clips; the first hint plays
// the same pair in every group.
struct HintGroup
{
    const char* name;
    const char* field;
    const char* enter;
    const char* exit;
    const float* rest; // the second hint's
};
// A row ties a group's object to the display's field that receives it. The second hint rests at a
// different place in each group, so its clips differ and need names of their own.
const HintGroup kHintGroups[] = {
    {"HintsTablet", "hintsTablet", "HintEnterTablet", "HintExitTablet", PlayScreensLook::kHintBRest[0]},
    {"HintsPhone", "hintsPhone", "HintEnterPhone", "HintExitPhone", PlayScreensLook::kHintBRest[1]},
    {"HintsTall", "hintsTall", "HintEnterTall", "HintExitTall", PlayScreensLook::kHintBRest[2]}};
// HintClip runs anew for each group, so these names are carried by three separate pairs of clips
// with the same motion, as the first hint rests at one place in all groups.
const char* const kFirstHintClips[2] = {"HintEnter", "HintExit"};

class ScreenMaker
{
  public:
    // Both arguments are kept by reference and must outlive the maker.
    ScreenMaker(const PlaySceneInputs& inputs, PlaySceneObjects& out) : m_Inputs(inputs), m_Out(out) {}

    // One script asset a class, however many objects carry it.
    Object* Script(GameObject& go, const char* className)
    {
        // The reference points into the map, so assigning to it below fills the cache. A class
        // that failed leaves a null entry, and the next request for it tries again.
        MonoScript*& script = m_Scripts[className];
        if (script == nullptr)
        {
            script = MakeScriptAsset(*m_Inputs.monoManager, m_Inputs.dataFolder, kAssembly, className);
            if (script != nullptr)
                m_Out.scripts.push_back(ScriptAssetObject(script));
        }
        // A missing script asset skips the attaching and ends in the same report as a failed
        // attachment.
        Object* behaviour = script != nullptr ? AttachStoredBehaviour(go, script) : nullptr;
        if (behaviour == nullptr)
            return Fail("Could not add the script %s", className);
        return behaviour;
    }

    // A null behaviour just marks the failure, so the result of a failed Script call can be passed
    // on without a check at each field.
    void Field(Object* behaviour, const char* field, Object* value)
    {
        if (behaviour == nullptr || !SetScriptObjectField(*behaviour, field, value))
            ok = false;
    }

    Texture2D* Picture(PlayScreensLook::Picture which, const char* name)
    {
        // A kind listed in kMarked is drawn with its mark; one without a row becomes a plain
        // texture of its colour.
        const PlayScreensLook::Marked* marked = nullptr;
        for (const PlayScreensLook::Marked& row : PlayScreensLook::kMarked)
            if (row.picture == which)
                marked = &row;
        Texture2D* picture = marked != nullptr ? MarkedPicture(name, PlayScreensLook::Colour(which), marked->spec)
                                               : SolidTexture(name, PlayScreensLook::Colour(which), PlayScreensLook::kSize);
        if (picture == nullptr)
            return static_cast<Texture2D*>(Fail("Could not make the picture %s", name));
        m_Out.assets.push_back(picture);
        return picture;
    }

    // A picture with words in every language, for LocalizedName's paths or
    // a LocalizedTexture; empty after a report.
    std::vector<Texture2D*> Pictures(PlayScreensLook::Picture which, const char* name)
    {
        for (const PlayScreensLook::Marked& row : PlayScreensLook::kMarked)
            if (row.picture == which)
            {
                PictureMark mark{row.spec.icon, row.spec.caption};
                // The four shown values are an array, which cannot be set in the braces above from
                // another array, so they are copied on their own.
                std::copy(row.spec.shown, row.spec.shown + 4, mark.shown);
                std::vector<Texture2D*> pictures = LocalizedPictures(name, row.spec.width, row.spec.height,
                                                                     PlayScreensLook::Colour(which), mark, row.spec.aspect);
                if (pictures.empty())
                    ok = false;
                // With no pictures this inserts nothing, and the empty vector returned tells the
                // caller of the failure.
                m_Out.assets.insert(m_Out.assets.end(), pictures.begin(), pictures.end());
                return pictures;
            }
        ok = false;
        return {};
    }

    // The object's GUI texture shows the picture of the player's language:
    // the language selector sends its index to the LocalizedTexture.
    void Localize(GameObject& go, const std::vector<Texture2D*>& pictures)
    {
        // The pictures must stay in the order LocalizedPictures gave them, since a language's
        // index selects its picture.
        Object* localized = Script(go, "LocalizedTexture");
        if (localized == nullptr ||
            !SetScriptObjectArrayField(*localized, "textures", std::vector<Object*>(pictures.begin(), pictures.end())))
            ok = false;
    }

    // A frame in the picture's colour around a clear middle.
    Texture2D* Frame(PlayScreensLook::Picture which, const char* name)
    {
        // Large enough that, stretched over the panel, its border stays a
        // thin line and does not fade what lies inside it.
        const int n = PlayScreensLook::kFrameSize, border = PlayScreensLook::kFrontBorder;
        Texture2D* picture = SolidTexture(name, PlayScreensLook::Colour(which), n);
        if (picture == nullptr)
            return static_cast<Texture2D*>(Fail("Could not make the picture %s", name));
        m_Out.assets.push_back(picture);
        // Pixels take four bytes with alpha last, and only alpha is cleared. With n = 8 and a
        // border of 1, the first cleared pixel is (1, 1), whose alpha is byte 4 * (1 * 8 + 1) + 3
        // = 39.
        uint8_t* pixels = picture->GetImageData();
        for (int y = border; y < n - border; ++y)
            for (int x = border; x < n - border; ++x)
                pixels[4 * (y * n + x) + 3] = 0;
        return picture;
    }

    // Moves its object along x from `from` to `to` at the height y.
    AnimationClip* HintClip(const char* name, float from, float to, float y)
    {
        AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
        // Hint refers to the clip through a PPtr, which finds its object by instance ID, so the ID
        // must be given first.
        AssignNewInstanceID(clip);
        clip->SetName(name);
        clip->SetAnimationType(AnimationClip::kLegacy);
        clip->SetWrapMode(kWrapModeDefault);
        Vector3Curve move;
        const float length = PlayScreensLook::kHintClipLength;
        // A position curve drives x, y and z together, so both keys repeat the rest height and the
        // depth of 1 that Hint sets; other values would make the hint jump when the clip starts.
        Keyframe<Vector3f> keys[2] = {Keyframe<Vector3f>(0.0f, Vector3f(from, y, 1)),
                                      Keyframe<Vector3f>(length, Vector3f(to, y, 1))};
        // All tangents equal the average speed, which makes the curve a straight line without
        // easing. Going from 1.5 to 0.5 in 0.5 s gives a slope of -2 a second.
        const Vector3f slope((to - from) / length, 0, 0);
        keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = slope;
        move.curve.SetKeys(keys, 2);
        clip->GetPositionCurves().push_back(move);
        clip->ClipWasModified();
        clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Out.assets.push_back(clip);
        return clip;
    }

    // A hint picture under its group, at rest at `rest` (x, y, width,
    // height of the screen), that plays nothing until the display asks: it
    // enters from `enterSide` and leaves to the other side.
    bool Hint(GameObject& group, const char* name, const char* enter, const char* exit, const float* rest,
              float enterSide, const std::vector<Texture2D*>& textures)
    {
        // The first language's picture is shown until another is chosen; an empty set gives null
        // and fails the check below.
        Texture2D* texture = textures.empty() ? nullptr : textures[0];
        GameObject* hint = MakeNode(name, &group);
        Animation* animation = hint != nullptr ? static_cast<Animation*>(AddComponentReported(*hint, "Animation")) : nullptr;
        GUITexture* picture = hint != nullptr ? static_cast<GUITexture*>(AddComponentReported(*hint, "GUITexture")) : nullptr;
        // Fail returns null, so the comparison yields false after the report.
        if (animation == nullptr || picture == nullptr || texture == nullptr)
            return Fail("Could not make the hint %s", name) != nullptr;
        Transform& t = *hint->QueryComponent<Transform>();
        t.SetLocalPosition(Vector3f(rest[0], rest[1], 1));
        t.SetLocalScale(Vector3f(rest[2], rest[3], 1));
        picture->SetTexture(texture);
        Localize(*hint, textures);
        // A side of 1 enters from the right and -1 from the left. With a rest x of 0.5, a travel
        // of 1.2 and side 1, the hint comes in from 1.7 to 0.5 and leaves from 0.5 to -0.7.
        const float travel = enterSide * PlayScreensLook::kHintTravel;
        AnimationClip* in = HintClip(enter, rest[0] + travel, rest[0], rest[1]);
        AnimationClip* out = HintClip(exit, rest[0], rest[0] - travel, rest[1]);
        Animation::Clips clips;
        clips.push_back(PPtr<AnimationClip>(in));
        clips.push_back(PPtr<AnimationClip>(out));
        animation->SetClips(clips);
        animation->SetPlayAutomatically(false);
        // The enter clip starts a whole travel away from the rest place, so playing must not
        // depend on the hint being visible.
        animation->SetCullingMode(Animation::kCulling_AlwaysAnimate);
        return true;
    }

    // The format must take exactly one string. Returning null lets a caller report and return in
    // one statement.
    Object* Fail(const char* format, const char* name)
    {
        ErrorStringMsg(format, name);
        ok = false;
        return nullptr;
    }

    // Starts true and is only ever cleared, so a later success cannot hide an earlier failure.
    bool ok = true;

  private:
    const PlaySceneInputs& m_Inputs;
    PlaySceneObjects& m_Out;
    std::map<std::string, MonoScript*> m_Scripts;
};

// The two sets of hint pictures are made once and shared by the three groups.
void AddScanHud(ScreenMaker& m, const PlayScreenParts& parts)
{
    Object* hud = parts.scanHud;
    const std::vector<Texture2D*> first = m.Pictures(PlayScreensLook::kHintA, "HintA");
    const std::vector<Texture2D*> second = m.Pictures(PlayScreensLook::kHintB, "HintB");
    for (const HintGroup& row : kHintGroups)
    {
        GameObject* group = MakeNode(row.name, parts.scan);
        if (group == nullptr ||
            !m.Hint(*group, "HintA", kFirstHintClips[0], kFirstHintClips[1], PlayScreensLook::kHintARest, 1.0f, first) ||
            !m.Hint(*group, "HintB", row.enter, row.exit, row.rest, -1.0f, second))
        {
            // Hint clears the flag itself, but a group that could not be made does not, so it is
            // cleared here for both cases. Returning leaves the display's remaining fields unset.
            m.ok = false;
            return;
        }
        // The display wakes the group of the device.
        group->SetSelfActiveInternal(false);
        m.Field(hud, row.field, group);
    }
    m.Field(hud, "broadcaster", parts.broadcaster);
    m.Field(hud, "sound", parts.sound);
    m.Field(hud, "pausedBehaviour", parts.arSession);
    m.Field(hud, "dimTexture", m.Picture(PlayScreensLook::kDim, "Dim"));
}

// The card is made first because the screen's resultsCard field refers to it. If it fails, its
// pictures are still made, and the Field calls keep the result false.
void AddGameOver(ScreenMaker& m, const PlayScreenParts& parts, const PlaySceneInputs& inputs, PlaySceneObjects& out)
{
    Object* screen = parts.gameOverScreen;
    Object* card = m.Script(*parts.gameOver, "ResultsCard");
    m.Field(card, "slotHitTexture", m.Picture(PlayScreensLook::kSlotHit, "SlotHit"));
    m.Field(card, "slotComboTexture", m.Picture(PlayScreensLook::kSlotCombo, "SlotCombo"));
    m.Field(card, "slotMissTexture", m.Picture(PlayScreensLook::kSlotMiss, "SlotMiss"));
    m.Field(card, "scorePlateTexture", m.Picture(PlayScreensLook::kScorePlate, "ScorePlate"));

    m.Field(screen, "broadcaster", parts.broadcaster);
    m.Field(screen, "sound", parts.sound);
    m.Field(screen, "resultsCard", card);
    m.Field(screen, "prevArrowTexture", m.Picture(PlayScreensLook::kPrevArrow, "PrevArrow"));
    m.Field(screen, "nextArrowTexture", m.Picture(PlayScreensLook::kNextArrow, "NextArrow"));
    m.Field(screen, "panelBackTexture", m.Picture(PlayScreensLook::kPanelBack, "PanelBack"));
    // The front has a clear middle, so it can lie over the back picture without hiding it.
    m.Field(screen, "panelFrontTexture", m.Frame(PlayScreensLook::kPanelFront, "PanelFront"));
    m.Field(screen, "bannerEdgeTexture", m.Picture(PlayScreensLook::kBannerEdge, "BannerEdge"));
    m.Field(screen, "gameOverClip", inputs.click);
    m.Field(screen, "perfectClip", inputs.shutter);

    // These pictures are found by resource path instead of through a field. An entry is added even
    // when its picture failed, but m.ok is false by then.
    out.resources.emplace_back(kPanelBackTallResource, m.Picture(PlayScreensLook::kPanelBackTall, "PanelBackTall"));
    out.resources.emplace_back(kPanelFrontTallResource, m.Frame(PlayScreensLook::kPanelFrontTall, "PanelFrontTall"));
    const std::vector<Texture2D*> banners = m.Pictures(PlayScreensLook::kFallbackBanner, "FallbackBanner");
    // The loop index is the language, so a banner's position in the vector decides its path. A
    // failed set adds no entries.
    for (size_t language = 0; language < banners.size(); ++language)
        out.resources.emplace_back(LocalizedName(kFallbackBannerResource, int(language)), banners[language]);
}
} // namespace

// Beyond the three parts checked here, parts.gameOver and inputs.monoManager must be set, as both
// are dereferenced further on.
bool AddPlayScreens(const PlaySceneInputs& inputs, const PlayScreenParts& parts, PlaySceneObjects& out)
{
    if (parts.gameOverScreen == nullptr || parts.scanHud == nullptr || parts.arSession == nullptr)
    {
        // Returning here leaves the output untouched.
        ErrorString("The play screens need the game-over screen, the scan display and the AR session");
        return false;
    }
    // Sharing one maker shares its script cache, so the six hints carry a single LocalizedTexture
    // script asset.
    ScreenMaker m(inputs, out);
    AddScanHud(m, parts);
    AddGameOver(m, parts, inputs, out);
    return m.ok;
}
