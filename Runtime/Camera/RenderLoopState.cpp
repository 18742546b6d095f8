#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Utilities/LogAssert.h"

RenderLoopState::RenderLoopState(Camera& camera)
    : m_Camera(&camera), m_CameraTargetRect(), m_CameraPosition(0, 0, 0), m_SortByViewDepth(false),
      m_SkipRenderables(false), m_ReplacementInUse(false), m_QueueStart(0), m_QueueEnd(2501),
      m_ReplacementShader(nullptr), m_Temporaries{}, m_TemporaryCount(0)
{
    m_WorldToCamera.SetIdentity();
}

RenderLoopState* RenderLoopState::Create(Camera& camera)
{
    return new RenderLoopState(camera);
}

void RenderLoopState::Destroy(RenderLoopState* state)
{
    delete state;
}

void RenderLoopState::AddTemporary(Object* renderTexture)
{
    if (m_TemporaryCount >= kMaxTemporaries)
    {
        ErrorStringObject("A render keeps at most 8 temporary render textures", m_Camera);
        return;
    }
    m_Temporaries[m_TemporaryCount++] = renderTexture;
}

void RenderLoopState::ReleaseTemporaries()
{
    // Temporaries come only from the temporary pool, which joins with the
    // render textures; the slots are emptied here.
    for (int i = 0; i < m_TemporaryCount; ++i)
        m_Temporaries[i] = nullptr;
    m_TemporaryCount = 0;
}

void RenderLoopState::Run(int renderingPath, bool skipRenderables, Shader* replacement, const char* tag)
{
    (void)renderingPath;
    Camera& camera = *m_Camera;
    m_WorldToCamera = camera.GetWorldToCameraMatrix();
    m_CameraTargetRect = camera.GetRenderTargetRect();
    m_CameraPosition = camera.GetPosition();
    const int sortMode = camera.GetTransparencySortMode();
    m_SortByViewDepth = sortMode == 2 || (sortMode == 0 && camera.GetOrthographic());
    m_SkipRenderables = skipRenderables;
    m_ReplacementInUse = replacement != nullptr;
    m_ReplacementShader = replacement;
    m_ReplacementTag = tag != nullptr ? tag : "";
    m_TemporaryCount = 0;
    // The render-queue entries and the loop of the path join with the
    // render-loop dispatch.
    m_QueueStart = 0;
    m_QueueEnd = 2501;
    camera.RenderSkybox();
    FinishImageEffects(true);
    m_QueueStart = 2501;
    m_QueueEnd = 5000;
}

void RenderLoopState::PrepareImageFilters(bool, bool, int) {}

Object* RenderLoopState::ImageFilterTarget(bool) const
{
    return nullptr;
}

void RenderLoopState::FinishImageEffects(bool) {}
