/*
 * Gathers draws that share channel bindings and a renderer kind, and submits each run together.
 * Add queues a draw that can merge and issues others at once; Flush sends a longer run to the
 * batch path of its kind and draws a lone entry directly. A run is drawn with the saved copy of
 * its bindings.
 */
#include "Runtime/Camera/DrawCallBatcher.h"
#include <cstring>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
RendererBatchPath s_ParticleSystemBatchPath = nullptr;

void DrawNow(const BatchInstance& instance, const ChannelBindings& channels)
{
    CurrentGfxDevice().SetModelMatrixWithKind(instance.matrix, instance.transformType);
    instance.renderer->Render(instance.subsetIndex, channels);
}

// The pointer alone would miss bindings rewritten in place, so the contents are checked against
// the copy too. After a flush current is null, which never matches.
bool SameBindings(const ChannelBindings* current, const ChannelBindings& copy, const ChannelBindings* channels)
{
    // Field by field: a copy need not carry the padding.
    return current == channels && copy.targetMask == channels->targetMask && copy.sourceMask == channels->sourceMask &&
           std::memcmp(copy.channels, channels->channels, sizeof(copy.channels)) == 0 &&
           copy.isDefault == channels->isDefault;
}
} // namespace

// Other kinds are ignored; passing null makes particle draws go one by one again.
void SetRendererBatchPath(int kind, RendererBatchPath path)
{
    if (kind == kRendererParticleSystem)
        s_ParticleSystemBatchPath = path;
}

DrawCallBatcher::DrawCallBatcher() : m_Instances(kMemDynamicArray), m_Channels(nullptr), m_RendererKind(0)
{
    m_Instances.reserve(128);
}

void DrawCallBatcher::Add(BaseRenderer* renderer, int subsetIndex, const ChannelBindings* channels,
                          const Matrix4x4f& matrix, int transformType)
{
    if (renderer == nullptr || channels == nullptr)
        return;
    const int kind = renderer->GetRendererKind();
    if (kind != m_RendererKind || !SameBindings(m_Channels, m_ChannelsCopy, channels))
    {
        // Must precede the assignments, since Flush draws the old run with the old copy and kind.
        Flush();
        m_Channels = channels;
        m_ChannelsCopy = *channels;
        m_RendererKind = kind;
    }
    GfxDevice& device = CurrentGfxDevice();
    // Particle system renderers (kind 8) write view-space quads into one chunk.
    const bool kindMerges = kind == kRendererMesh || (kind == kRendererParticleSystem &&
                                                      s_ParticleSystemBatchPath != nullptr &&
                                                      renderer->MergesInDrawBatches());
    // Active position or normal texgen, or bindings without this target bit, keep a draw out of
    // the queue.
    const bool mergeable = kindMerges && !device.AnyUnitUsesPositionTexGen() && !device.AnyUnitUsesNormalTexGen() &&
                           (channels->targetMask & 2u) != 0;
    const BatchInstance instance{matrix, renderer, subsetIndex, transformType};
    if (mergeable)
        m_Instances.push_back(instance);
    else
        DrawNow(instance, *channels);
}

// Even an empty queue forgets its bindings, so the next Add takes a fresh copy.
void DrawCallBatcher::Flush()
{
    const size_t count = m_Instances.size();
    if (count == 1)
        DrawNow(m_Instances[0], m_ChannelsCopy);
    else if (count > 1 && m_RendererKind == kRendererMesh)
        MeshRenderer::RenderBatch(m_Instances.data(), count, m_ChannelsCopy);
    else if (count > 1 && m_RendererKind == kRendererParticleSystem && s_ParticleSystemBatchPath != nullptr)
        s_ParticleSystemBatchPath(m_Instances.data(), count, m_ChannelsCopy);
    m_Instances.clear();
    m_Channels = nullptr;
    m_RendererKind = 0;
}
