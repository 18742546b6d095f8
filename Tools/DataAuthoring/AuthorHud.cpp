/*
 * Builds the play scene's heads-up display by attaching scripts to nodes, making plain coloured
 * pictures and a clip, and joining them through script fields set by name. Scripts and assets
 * enter `out` as soon as they are made, but the new root objects enter it only after every link
 * has succeeded. A false return can therefore leave `out` holding scripts and pictures, though no
 * roots from here.
 */
#include "Tools/DataAuthoring/AuthorHud.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
// Null from either step reaches the caller. The script asset is listed before the attachment, so
// it stays in `out.scripts` even when attaching fails.
Object* Attach(const PlaySceneInputs& inputs, GameObject& go, const char* className, PlaySceneObjects& out)
{
    MonoScript* script = MakeScriptAsset(*inputs.monoManager, inputs.dataFolder, "Assembly-CSharp.dll", className);
    if (script == nullptr)
        return nullptr;
    out.scripts.push_back(ScriptAssetObject(script));
    return AttachStoredScript(go, script, className);
}

// Only a picture that was made is listed, so `out.assets` gets no null from here; the caller must
// still test the result.
Texture2D* Picture(const char* name, const ColorRGBAf& colour, PlaySceneObjects& out)
{
    Texture2D* picture = SolidTexture(name, colour, HudLook::kPictureSize);
    if (picture != nullptr)
        out.assets.push_back(picture);
    return picture;
}

// A node whose Animation holds one clip, played only when asked.
GameObject* MakeRestartEffect(PlaySceneObjects& out)
{
    GameObject* effect = MakeNode("RestartEffect", nullptr);
    if (effect == nullptr || MakeNode("Arrow", effect) == nullptr)
        return nullptr;
    // The clip names its target "Arrow", which must match the child node made above.
    AnimationClip* clip = MakeBobClip("restart", HudLook::kRestartClipLength, kWrapModeDefault, "Arrow", 0.0f);
    out.assets.push_back(clip);
    Animation* animation = static_cast<Animation*>(AddComponentReported(*effect, "Animation"));
    if (animation == nullptr)
        return nullptr;
    SetAuthoredClips(*animation, {clip}, false);
    return effect;
}
} // namespace

bool AddPlaySceneHud(const PlaySceneInputs& inputs, GameObject& hud, Object& broadcaster, Object& sound,
                     PlaySceneObjects& out, Object*& display)
{
    display = Attach(inputs, hud, "GameHud", out);
    Object* panel = Attach(inputs, hud, "ScorePanel", out);
    GameObject* flash = MakeNode("PhotoFlash", nullptr);
    GameObject* restart = MakeRestartEffect(out);
    // The photo poll runs whether the display shows or not.
    GameObject* photos = MakeNode("PhotoCapture", nullptr);
    // The order of the tests matters: `photos` is known to be non-null before a script is attached
    // to it. That script's pointer is not kept, as no field set here refers to it.
    if (display == nullptr || panel == nullptr || flash == nullptr || restart == nullptr || photos == nullptr ||
        Attach(inputs, *photos, "PhotoCapture", out) == nullptr)
        return false;
    bool ok = true;
    for (int i = 0; i < HudLook::kPanelPictureCount; ++i)
    {
        const float* c = HudLook::kPanelColours[i];
        Texture2D* picture = Picture(HudLook::kPanelFields[i], ColorRGBAf(c[0], c[1], c[2], 1.0f), out);
        // One name serves as both the picture's name and the panel's field. For i = 3, a (0.8,
        // 0.8, 0.1) picture goes to "plateMissTexture". After a failure, later pictures are still
        // made and listed but no longer linked.
        ok = ok && picture != nullptr && SetScriptObjectField(*panel, HudLook::kPanelFields[i], picture);
    }
    const float* d = HudLook::kDimColour;
    Texture2D* dim = Picture("HudDim", ColorRGBAf(d[0], d[1], d[2], d[3]), out);
    ok = ok && dim != nullptr && SetScriptObjectField(*display, "dimTexture", dim);

    // The shutter flash plays its picture once and hides itself.
    flash->SetSelfActiveInternal(false);
    Object* overlay = Attach(inputs, *flash, "FrameSequenceOverlay", out);
    const float* f = HudLook::kFlashColour;
    Texture2D* flashPicture = Picture("PhotoFlash", ColorRGBAf(f[0], f[1], f[2], 1.0f), out);
    ok = ok && overlay != nullptr && flashPicture != nullptr &&
         SetScriptObjectArrayField(*overlay, "frames", {flashPicture});

    // The display's links come last, when both ends of each exist. The broadcaster and the sound
    // are the caller's objects and are only referred to.
    ok = ok && SetScriptObjectField(*display, "scorePanel", panel) &&
         SetScriptObjectField(*display, "restartAnimated", restart) &&
         SetScriptObjectField(*display, "flashObject", flash) &&
         SetScriptObjectField(*display, "broadcaster", &broadcaster) && SetScriptObjectField(*display, "sound", &sound);
    if (!ok)
        return false;
    // `hud` is not listed here, since it came from the caller.
    out.roots.push_back(flash);
    out.roots.push_back(restart);
    out.roots.push_back(photos);
    return true;
}
