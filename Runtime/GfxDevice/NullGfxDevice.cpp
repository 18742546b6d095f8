/*
 * Implements the parts of the null device that keep something: state objects, matrices,
 * rectangles, combiner records and placeholder programs. State objects are shared by equal
 * description and live until the device is destroyed. The matrices depend on call order, since
 * loading a view resets the model matrix and publishes products made from the projection held at
 * that moment.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include <cstring>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderSubProgram.h"

namespace
{
// A program text a device will compile when one runs.
class UndecidedGpuProgram : public GpuProgram
{
};

class NullDynamicVBO : public DynamicVBO
{
public:
    // Refuses the chunk and leaves the output pointers unwritten, so a caller must check the
    // result before filling vertices.
    bool TakeChunk(uint32_t, uint32_t, uint32_t, int, void**, void**) override { return false; }
    void ReleaseChunk(uint32_t, uint32_t) override {}
    void DrawChunk(const ChannelBindings&) override {}
};
} // namespace

NullGfxDevice::NullGfxDevice()
    : m_Blend(kMemGfxDevice), m_Depth(kMemGfxDevice), m_Stencil(kMemGfxDevice), m_Raster(kMemGfxDevice)
{
    // This kind is what makes IsGpuProgramSourceSupported accept any text.
    m_Renderer = kGfxRendererNull;
    m_Model.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
}

TextureCombinersHandle* NullGfxDevice::MakeTextureCombiners(int stageCount, const TexEnvStageDesc* stages)
{
    if (stageCount < 0)
        return nullptr;
    TextureCombinersHandle* handle = new TextureCombinersHandle();
    handle->stageCount = stageCount;
    // Allocates at least one element, so zero stages still give a handle with a valid array: a
    // count of 0 makes 1, a count of 3 makes 3. The stages are copied, so the caller keeps its own
    // array.
    handle->stages = new TexEnvStageDesc[size_t(stageCount > 0 ? stageCount : 1)];
    for (int i = 0; i < stageCount; ++i)
        handle->stages[i] = stages[i];
    return handle;
}

void NullGfxDevice::FreeTextureCombiners(TextureCombinersHandle*& handle)
{
    if (handle != nullptr)
    {
        delete[] handle->stages;
        delete handle;
    }
    // Clearing the caller's handle makes a second call with it harmless.
    handle = nullptr;
}

GpuProgram* NullGfxDevice::CompileGpuProgram(const char* source, ShaderScript::SubProgram* subProgram,
                                              ShaderErrorList* errors, UsedPropertyList* used)
{
    // A null text fails this test and goes on to the base class. So does "!!GLES3", which is
    // classified as refused.
    if (IsGLSLESProgramText(source))
        return new UndecidedGpuProgram();
    return GfxDevice::CompileGpuProgram(source, subProgram, errors, used);
}

void NullGfxDevice::ReleaseSubProgram(ShaderScript::SubProgram* subProgram)
{
    delete subProgram;
}

NullGfxDevice::~NullGfxDevice()
{
    // Pointers handed out by the Make methods die here, so they must not be used after the device.
    for (BlendStateObject* s : m_Blend)
        delete s;
    for (DepthStateObject* s : m_Depth)
        delete s;
    for (StencilStateObject* s : m_Stencil)
        delete s;
    for (RasterStateObject* s : m_Raster)
        delete s;
    delete m_DynamicVBO;
}

// Searches linearly and returns the existing object for an equal description, so two equal
// requests yield the same pointer. The list owns the object; callers must not delete it.
template <class Object, class Desc> Object* NullGfxDevice::Dedup(dynamic_array<Object*>& list, const Desc& desc)
{
    for (Object* existing : list)
        if (existing->desc == desc)
            return existing;
    Object* made = new Object{desc};
    list.push_back(made);
    return made;
}

BlendStateObject* NullGfxDevice::MakeBlendState(const GfxBlendDesc& desc)
{
    return Dedup(m_Blend, desc);
}

DepthStateObject* NullGfxDevice::MakeDepthState(const GfxDepthDesc& desc)
{
    return Dedup(m_Depth, desc);
}

StencilStateObject* NullGfxDevice::MakeStencilState(const GfxStencilDesc& desc)
{
    return Dedup(m_Stencil, desc);
}

RasterStateObject* NullGfxDevice::MakeRasterState(const GfxRasterDesc& desc)
{
    return Dedup(m_Raster, desc);
}

void NullGfxDevice::LoadViewMatrix(const Matrix4x4f& m)
{
    m_View = m;
    // A model matrix loaded before the view is lost here, so callers load the view first.
    m_Model.SetIdentity();
    m_BuiltinParams.Matrix(kShaderMatView) = m;
    m_BuiltinParams.Matrix(kShaderMatProj) = m_Projection;
    // Starts from a copy because MultiplyBy changes the matrix it is called on, and m_Projection
    // must stay as set.
    Matrix4x4f viewProjection = m_Projection;
    viewProjection.MultiplyBy(m);
    m_BuiltinParams.Matrix(kShaderMatViewProj) = viewProjection;
}

void NullGfxDevice::CopyModelViewMatrix(Matrix4x4f& out) const
{
    // Built afresh on each call; straight after LoadViewMatrix the model is identity and the
    // result is the view itself.
    out = m_View;
    out.MultiplyBy(m_Model);
}

void NullGfxDevice::SetViewportRect(int x, int y, int width, int height)
{
    const int r[4] = {x, y, width, height};
    std::memcpy(m_Viewport, r, sizeof(r));
}

void NullGfxDevice::ViewportRect(int out[4]) const
{
    std::memcpy(out, m_Viewport, sizeof(m_Viewport));
}

void NullGfxDevice::EnableScissorRect(int x, int y, int width, int height)
{
    const int r[4] = {x, y, width, height};
    std::memcpy(m_Scissor, r, sizeof(r));
    m_ScissorOn = true;
}

void NullGfxDevice::ScissorRect(int out[4]) const
{
    std::memcpy(out, m_Scissor, sizeof(m_Scissor));
}

void NullGfxDevice::FreeVertexBuffer(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // Unregistered while the object still exists, so the device's records do not keep a pointer to
    // freed memory.
    UnregisterVBO(vbo);
    delete vbo;
}

DynamicVBO& NullGfxDevice::SharedDynamicBuffer()
{
    // Created on first use and then shared; the destructor deletes it.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = new NullDynamicVBO();
    return *m_DynamicVBO;
}
