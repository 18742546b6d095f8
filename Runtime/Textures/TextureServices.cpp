/*
 * Connects the texture classes to the engine by filling in function pointers.
 * InstallTextureServices writes three hooks straight into the caller's table, then replaces the
 * texture entries in the graphics reload and quality settings tables. Two small adapters add a
 * fixed argument or an extra step to the texture calls behind them.
 */
#include "Runtime/Textures/TextureServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
void ReleaseRenderTextureResources()
{
    RenderTexture::ReleaseAll();
    CurrentGfxDeviceOrNull().DropStateCache();
}

void ReloadAllTextures(bool unload, bool reload)
{
    Texture::ReloadAll(unload, reload, false);
}
} // namespace

void InstallTextureServices(EngineServiceHooks& hooks)
{
    hooks.uploadQueuedTextures = &Texture2D::UploadQueuedTextures;
    hooks.destroyPooledRenderTextures = &TempRenderTexturePool::DestroyAll;
    hooks.releaseRenderTextureResources = &ReleaseRenderTextureResources;

    // Read, change and set back: a table built from scratch would lose entries set by other code.
    GraphicsReloadFunctions reload = GetGraphicsReloadFunctions();
    reload.reloadAllTextures = &ReloadAllTextures;
    reload.recreateAllRenderTextures = &RenderTexture::ReleaseAll;
    SetGraphicsReloadFunctions(reload);

    QualitySettingsHooks quality = GetQualitySettingsHooks();
    quality.setAnisotropicFilteringMode = &Texture::SetAnisotropicFilteringMode;
    quality.setGlobalMipSkip = &Texture::SetGlobalMipSkip;
    SetQualitySettingsHooks(quality);
}
