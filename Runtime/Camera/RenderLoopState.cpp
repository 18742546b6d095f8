/*
 * Holds what one camera needs while it renders: the three path loops are made in the constructor
 * and handed back in the destructor, and temporaries taken during a render sit in a fixed array
 * until they are released. Run adds nothing of its own; it passes the state and the camera's
 * visible nodes to the shared dispatch.
 */
#include "Runtime/Camera/RenderLoopState.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardLitLoop.h"
#include "Runtime/Camera/LightPrePassLoop.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/VertexLitLoop.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Utilities/LogAssert.h"

// The initial queue end, 2501, is one past 2500, the last opaque queue.
RenderLoopState::RenderLoopState(Camera& camera)
    : m_Camera(&camera), m_ShadowCullContextPtr(&m_ShadowCullContext), m_CameraTargetRect(),
      m_CameraPosition(0, 0, 0), m_SortByViewDepth(false), m_SkipRenderables(false), m_ReplacementInUse(false),
      m_QueueStart(0), m_QueueEnd(2501), m_ReplacementShader(nullptr), m_OpaqueEntries(kMemDynamicArray),
      m_TransparentEntries(kMemDynamicArray), m_PrePassLoop(LightPrePassLoop::Create()),
      m_ForwardLoop(ForwardLitLoop::Create()), m_VertexLitLoop(VertexLitLoop::Create()), m_Temporaries{},
      m_TemporaryCount(0)
{
    m_WorldToCamera.SetIdentity();
}

RenderLoopState::~RenderLoopState()
{
    LightPrePassLoop::Destroy(m_PrePassLoop);
    ForwardLitLoop::Destroy(m_ForwardLoop);
    VertexLitLoop::Destroy(m_VertexLitLoop);
}

RenderLoopState* RenderLoopState::Create(Camera& camera)
{
    return new RenderLoopState(camera);
}

void RenderLoopState::Destroy(RenderLoopState* state)
{
    // A camera destroyed inside its own render still holds its temporaries.
    if (state != nullptr)
    {
        // The destructor body only destroys the loops, so pooled textures have to go back before
        // the delete.
        state->ReleaseTemporaries();
        state->m_ImageFilters.ReleaseTextures();
    }
    delete state;
}

void RenderLoopState::AddTemporary(RenderTexture* renderTexture)
{
    // A refused texture is not stored, so ReleaseTemporaries will not return it to the pool.
    if (m_TemporaryCount >= kMaxTemporaries)
    {
        ErrorStringObject("A render keeps at most 8 temporary render textures", m_Camera);
        return;
    }
    m_Temporaries[m_TemporaryCount++] = renderTexture;
}

void RenderLoopState::ReleaseTemporaries()
{
    for (int i = 0; i < m_TemporaryCount; ++i)
    {
        TempRenderTexturePool::Release(m_Temporaries[i]);
        m_Temporaries[i] = nullptr;
    }
    // With the count at zero, a second call, such as Destroy after a finished render, returns no
    // texture twice.
    m_TemporaryCount = 0;
    ShaderScript::ReleaseGrabPassTextures();
}

void RenderLoopState::Run(int renderingPath, bool skipRenderables, Shader* replacement, const char* tag)
{
    RunCameraRenderLoop(*this, renderingPath, m_Camera->GetVisibleNodes(), skipRenderables, replacement, tag);
}
