/*
 * Runs a camera's image effects as a chain, each reading the texture that the one before it wrote,
 * and provides the full-target blits they draw with. Prepare takes two textures from the pool
 * before rendering. DoRender then runs the opaque list and later the final list, alternating
 * between textures until the last effect writes the destination, and the final stage returns what
 * is still held. ReleaseTextures does that for a render that stopped early. The global chain state
 * lets a blit made inside an effect find the source's depth buffer.
 */
#include "Runtime/Camera/ImageFilters.h"
#include <algorithm>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kRTFormatARGB32 = 0;
const int kRTFormatHalfARGB = 2;

// The running chain, so that a blit into the chain's destination shares
// the source's depth buffer; saved and restored by every chain, so a chain
// started from inside an effect leaves the outer one intact.
struct ChainState
{
    bool inside = false;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
};
// One state serves every ImageFilters object, which is why DoRender has to save and restore it.
ChainState g_Chain;

PPtr<Rarod::Material> g_CopyMaterial;

int MainTexID()
{
    static const int id = FastPropertyName::InternName("_MainTex");
    return id;
}

bool FiltersCanRun()
{
    // The chain's textures take the camera's pixel size, which need not be a power of two.
    return GetGfxDeviceCaps().npotRT != 0 && RenderTexture::IsUsable();
}

int ComponentPosition(Behaviour* behaviour)
{
    GameObject* go = behaviour != nullptr ? behaviour->GetGameObjectPtr() : nullptr;
    // The -1 for a missing behaviour or game object sorts such a filter ahead of those with a real
    // position.
    return go != nullptr ? go->GetComponentIndex(behaviour) : -1;
}

// The destination's surfaces (made when it has none): inside a chain, the
// chain's destination of the source's size draws over the source's depth.
RenderTexture* TargetSurfaces(RenderTexture* texture, RenderSurfaceRef& color, RenderSurfaceRef& depth)
{
    // Null surfaces with a null result stand for the back buffer in BlitMaterial, or for a texture
    // that couldn't be created.
    color = nullptr;
    depth = nullptr;
    RenderTexture* created = texture != nullptr ? texture->EnsureCreated() : nullptr;
    if (created == nullptr)
        return nullptr;
    color = created->GetColorSurface();
    depth = created->GetDepthSurface();
    RenderTexture* source = g_Chain.source;
    // Only the chain's final destination qualifies, not the textures in between. The sizes must
    // match for colour and depth to be bound together, and the source must be created before its
    // depth surface is asked for.
    if (g_Chain.inside && created == g_Chain.destination && source != nullptr &&
        source->GetWidth() == created->GetWidth() && source->GetHeight() == created->GetHeight() &&
        source->EnsureCreated() != nullptr)
        depth = source->GetDepthSurface();
    return created;
}

void ReleaseUnlessKept(RenderTexture* texture, const ImageFilters& filters, RenderTexture* destination)
{
    // The first and second textures belong to the ImageFilters object and the destination to the
    // caller, so only a temporary made by the chain goes back here.
    if (texture != nullptr && texture != filters.GetFirstTexture() && texture != filters.GetSecondTexture() &&
        texture != destination)
        TempRenderTexturePool::Release(texture);
}
} // namespace

void ImageFilters::Add(const ImageFilter& filter)
{
    std::vector<ImageFilter>& list = filter.afterOpaque ? m_Opaque : m_Final;
    const int k = ComponentPosition(filter.behaviour);
    size_t at = 0;
    // Searches from the end for the last filter not placed after the new one and inserts behind
    // it, so equal positions keep the order of adding. Into positions 1, 3, 3 a new 2 goes to
    // index 1, a new 3 to index 3 and a new 0 to the front.
    for (size_t i = list.size(); i-- > 0;)
        if (ComponentPosition(list[i].behaviour) <= k)
        {
            at = i + 1;
            break;
        }
    list.insert(list.begin() + std::ptrdiff_t(at), filter);
}

void ImageFilters::Remove(const ImageFilter& filter)
{
    for (std::vector<ImageFilter>* list : {&m_Opaque, &m_Final})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const ImageFilter& f) {
                                       return f.behaviour == filter.behaviour && f.call == filter.call;
                                   }),
                    list->end());
}

void ImageFilters::Prepare(bool needsTarget, bool hdr, int samples)
{
    if (IsEmpty() && !needsTarget)
        return;
    if (!FiltersCanRun())
    {
        // Prepare can run for each render, so the message is given once per process.
        static bool logged = false;
        if (!logged)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        logged = true;
        return;
    }
    const bool linear = IsLinearColorSpaceActive();
    // Of the two textures only the first gets a depth buffer, since the scene itself is drawn into
    // it.
    m_FirstTexture = AcquireImageFilterTexture(true, hdr, linear, samples);
    bool secondHdr = hdr;
    // The second texture receives the opaque stage's result, so one opaque filter that converts to
    // LDR is enough to make it LDR.
    for (const ImageFilter& f : m_Opaque)
        secondHdr = secondHdr && !f.transformsToLDR;
    m_SecondTexture = AcquireImageFilterTexture(false, secondHdr, linear, samples);
}

RenderTexture* ImageFilters::SourceTexture(bool needsTarget, int stageFlag) const
{
    // Picks the second texture if opaque filters exist and either needsTarget is set or final
    // filters exist and stageFlag isn't 1. DoRender's opaque stage uses the matching test to
    // choose where it writes; the two must change together, or the final stage would read a
    // texture that was never filled.
    if (!m_Opaque.empty() && (!m_Final.empty() || needsTarget) && (needsTarget || stageFlag != 1))
        return m_SecondTexture;
    return m_FirstTexture;
}

void ImageFilters::ReleaseTextures()
{
    for (RenderTexture** slot : {&m_FirstTexture, &m_SecondTexture})
    {
        if (*slot == nullptr)
            continue;
        // The pool may hand the texture to another user, so m_LastTarget must not go on pointing
        // at it.
        if (m_LastTarget == *slot)
            m_LastTarget = nullptr;
        TempRenderTexturePool::Release(*slot);
        *slot = nullptr;
    }
}

void ImageFilters::DoRender(RenderTexture* destination, bool needsTarget, bool opaqueStage, bool throughBackBuffer,
                            bool hdr)
{
    if (!FiltersCanRun())
        return;
    GfxDevice& device = CurrentGfxDevice();
    // Stands as the last target if no effect runs and nothing is copied.
    m_LastTarget = device.GetActiveRenderTexture();

    RenderTexture* source;
    if (opaqueStage)
    {
        source = m_FirstTexture;
        // The result goes to the second texture when a later step will read it; otherwise it goes
        // straight to the caller's destination.
        if (!((m_Final.empty() || throughBackBuffer) && !needsTarget))
            destination = m_SecondTexture;
    }
    else
        source = SourceTexture(needsTarget, throughBackBuffer ? 1 : 0);

    const ChainState saved = g_Chain;
    g_Chain.inside = false;
    g_Chain.source = source;
    g_Chain.destination = destination;
    // A copy: an effect may add or remove effects while it runs.
    const std::vector<ImageFilter> list = opaqueStage ? m_Opaque : m_Final;
    const bool linear = IsLinearColorSpaceActive();

    // After each effect src and dst swap, so a long chain needs one extra texture. With three
    // effects, source S and destination D: S is drawn to a new A, A back to S, and S to D. A ends
    // up in alternate and is released, while S is kept as a member.
    RenderTexture* src = source;
    RenderTexture* dst = nullptr;
    RenderTexture* lastSource = nullptr;
    RenderTexture* alternate = nullptr;
    bool chainHdr = hdr;
    for (size_t k = 0; k < list.size(); ++k)
    {
        const ImageFilter& filter = list[k];
        g_Chain.source = src;
        if (k + 1 == list.size())
        {
            alternate = dst;
            dst = destination;
        }
        else
        {
            // The spare texture is still HDR here, so an LDR one takes its place. If the spare was
            // a member, the member is pointed at the replacement, which keeps the later clean-up
            // from releasing the old texture twice. The last filter skips this step because its
            // target is already fixed.
            if (filter.transformsToLDR && chainHdr)
            {
                RenderTexture* ldr = AcquireImageFilterTexture(false, false, linear, 1);
                if (dst != nullptr)
                {
                    if (dst == m_FirstTexture)
                        m_FirstTexture = ldr;
                    else if (dst == m_SecondTexture)
                        m_SecondTexture = ldr;
                    TempRenderTexturePool::Release(dst);
                }
                dst = ldr;
                chainHdr = false;
            }
            if (dst == nullptr)
                dst = AcquireImageFilterTexture(false, chainHdr, linear, 1);
        }

        // Set just around the surface lookup and the effect, so other blits don't borrow the
        // source's depth.
        g_Chain.inside = true;
        RenderSurfaceRef color, depth;
        if (TargetSurfaces(dst, color, depth) != nullptr)
        {
            if (color != nullptr)
                device.MarkSurfaceDiscardable(color);
            // The effect is expected to overwrite its target, so old contents needn't be
            // preserved. A depth surface shared with the source is exempt, because it still holds
            // the scene's depth.
            if (depth != nullptr && (src == nullptr || depth != src->GetDepthSurface()))
                device.MarkSurfaceDiscardable(depth);
        }
        if (filter.call != nullptr)
            filter.call(filter.behaviour, src, dst);
        g_Chain.inside = false;

        if (filter.transformsToLDR && !chainHdr && hdr && src != nullptr)
        {
            // The HDR source is of no further use.
            if (src == m_FirstTexture)
                m_FirstTexture = nullptr;
            else if (src == m_SecondTexture)
                m_SecondTexture = nullptr;
            if (src != destination)
                TempRenderTexturePool::Release(src);
            // With src null the swap below leaves dst null, so the next effect that isn't the last
            // acquires a fresh LDR texture.
            src = nullptr;
        }
        if (src != nullptr)
            src->CorrectTexelSizeSign(true);
        lastSource = src;
        RenderTexture* next = dst;
        dst = src;
        src = next;
    }

    if (opaqueStage || !needsTarget || !list.empty())
    {
        if (!list.empty())
            m_LastTarget = destination;
    }
    else
    {
        // The final stage has no effects but a target is needed, so the picture is copied across
        // unchanged. In the other cases with an empty list nothing is drawn.
        BlitWithCopyShader(source, destination);
        m_LastTarget = destination;
    }

    if (!list.empty())
    {
        ReleaseUnlessKept(lastSource, *this, destination);
        // Prevents a double release when both names refer to one texture; a null in either is
        // ignored by the helper.
        if (alternate != lastSource)
            ReleaseUnlessKept(alternate, *this, destination);
    }
    if (!opaqueStage)
    {
        // The final stage ends the render and gives both textures back, so m_LastTarget must not
        // keep the second one. After the opaque stage they stay held for the final stage to read.
        if (m_LastTarget == m_SecondTexture && m_LastTarget != nullptr)
            m_LastTarget = nullptr;
        for (RenderTexture** slot : {&m_FirstTexture, &m_SecondTexture})
        {
            if (*slot != nullptr && *slot != destination)
                TempRenderTexturePool::Release(*slot);
            *slot = nullptr;
        }
    }
    // BlitMaterial sets sRGB writing to suit its target, so the state is switched off again for
    // whatever draws next.
    device.EnableSrgbWrite(false);
    g_Chain = saved;
}

RenderTexture* AcquireImageFilterTexture(bool withDepth, bool hdr, bool linear, int samples)
{
    GfxDevice& device = CurrentGfxDevice();
    int format = hdr ? device.DefaultHdrTargetFormat() : device.DefaultColorTargetFormat();
    // The device's default colour format follows the active target: inside
    // an HDR chain it is the HDR one, which an LDR texture must not get.
    if (!hdr && format == kRTFormatHalfARGB && device.DefaultHdrTargetFormat() == kRTFormatHalfARGB)
        format = kRTFormatARGB32;
    // An LDR texture in linear colour space passes 2 where the other combinations pass 1.
    RenderTexture* texture = TempRenderTexturePool::Acquire(-1, -1, withDepth ? 2 : 0, format, 0,
                                                            (!linear || hdr) ? 1 : 2, samples);
    if (texture != nullptr)
        texture->CorrectTexelSizeSign(true);
    return texture;
}

void BlitMaterial(Texture* source, RenderTexture* destination, Rarod::Material* material, int pass,
                  bool setTarget)
{
    if (material == nullptr)
        return;
    GfxDevice& device = CurrentGfxDevice();
    RenderTexture* active = device.GetActiveRenderTexture();
    const bool multisampled = active != nullptr && active->GetAntiAliasing() > 1;
    // A multisampled active target forces the target to be set even if the caller didn't ask,
    // because kRTResolveOnChange has to be passed with it.
    if (multisampled || setTarget)
    {
        RenderSurfaceRef color, depth;
        RenderTexture* target = TargetSurfaces(destination, color, depth);
        SetRenderTargets(1, &color, depth, target, target != nullptr ? target->GetWidth() : 0,
                         target != nullptr ? target->GetHeight() : 0, -1, multisampled ? kRTResolveOnChange : 0);
        RenderTexture::ApplySRGBWrite(target);
    }
    bool flip = false;
    if (source != nullptr)
    {
        if (material->HasProperty(MainTexID()))
            material->SetTexture(MainTexID(), source);
        // A negative texel height marks a source stored upside down. The quad then reads v as 1 -
        // v, so its corner at (0, 1) samples v = 0.
        flip = source->GetTexelSizeY() < 0;
    }

    const int passCount = material->PassCount();
    // For a material with three passes, -1 to 2 is valid. The target and _MainTex have already
    // been set by this point, so a rejected call still changes those.
    if (pass >= passCount || pass < -1)
    {
        ErrorString("Invalid pass number for Graphics.Blit");
        return;
    }
    GfxMatrixScope matrices;
    // The corners run from 0 to 1 and so span the whole target; their depth of 0.1 lies within the
    // range of -1 to 100.
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false);
    auto quad = [&]() {
        device.OpenImmediateBatch(kImmediateQuads);
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const float* c : corners)
        {
            device.PutImmediateColor(1, 1, 1, 1);
            device.PutImmediateTexCoordAll(c[0], flip ? 1.0f - c[1] : c[1], 0);
            device.PutImmediateVertex(c[0], c[1], 0.1f);
        }
        device.CloseImmediateBatch();
    };
    if (pass == -1)
    {
        for (int i = 0; i < passCount; ++i)
        {
            // Each pass is made current before its own quad is submitted, so a material with three
            // passes draws three quads over one another.
            material->SetPass(i);
            quad();
        }
    }
    else
    {
        material->SetPass(pass);
        quad();
    }
}

void BlitWithCopyShader(Texture* source, RenderTexture* destination)
{
    Rarod::Material* material = g_CopyMaterial.Resolve();
    if (material != nullptr && material->ShaderPPtr().Resolve() == nullptr)
    {
        // Kept for the process, unless its shader went with the resources.
        DestroyObjectNow(material);
        // Makes the block below build a new material and replace the reference to the destroyed
        // one.
        material = nullptr;
    }
    if (material == nullptr)
    {
        ScriptMapper* mapper = ScriptMapperInstanceIfAny();
        Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString("Hidden/BlitCopy")) : nullptr;
        material = Rarod::Material::CreateWithShader(shader, 13);
        g_CopyMaterial = PPtr<Rarod::Material>(material);
    }
    // Passing true for setTarget leaves the destination as the active target afterwards, which
    // DoRender records as its last target.
    BlitMaterial(source, destination, material, -1, true);
}
