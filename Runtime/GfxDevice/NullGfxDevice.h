/*
 * Declares a graphics device whose drawing, binding and upload calls do nothing, while queries
 * answer from stored values or with fixed empty results. Matrices, viewport, scissor and the
 * immediate vertex count can be read back after being set. Creation calls differ: state objects
 * and combiner records are real, but vertex buffers and surfaces come back null, so callers must
 * cope with that.
 */
#pragma once
// A device without pixels, for tests and tools: it keeps what callers set
// (states, matrices, rectangles, texture identifiers) and draws nothing.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/dynamic_array.h"

class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void DropStateCache() override {}
    void ClearTargets(uint32_t, const float*, float, int) override {}
    // The four Make methods return objects that the device owns and shares between equal
    // descriptions. A caller may compare the pointers but must not delete them.
    BlendStateObject* MakeBlendState(const GfxBlendDesc& desc) override;
    DepthStateObject* MakeDepthState(const GfxDepthDesc& desc) override;
    StencilStateObject* MakeStencilState(const GfxStencilDesc& desc) override;
    RasterStateObject* MakeRasterState(const GfxRasterDesc& desc) override;
    // Applying a state leaves no trace: the device remembers which states were made, not which one
    // is current.
    void ApplyBlendState(const BlendStateObject*, float) override {}
    void ApplyRasterState(const RasterStateObject*) override {}
    void ApplyDepthState(const DepthStateObject*) override {}
    void ApplyStencilState(const StencilStateObject*, int) override {}
    void SetCullingReversed(bool) override {}
    // Call after LoadViewMatrix, which sets the model matrix back to identity.
    void LoadModelMatrix(const Matrix4x4f& m) override { m_Model = m; }
    void LoadViewMatrix(const Matrix4x4f& m) override;
    // Only stores the matrix. The built-in projection and view-projection parameters pick it up at
    // the next LoadViewMatrix, so the projection is loaded before the view.
    void LoadProjectionMatrix(const Matrix4x4f& m) override { m_Projection = m; }
    void CopyModelViewMatrix(Matrix4x4f& out) const override;
    // These three return references to the live members, so a held reference shows the next loaded
    // matrix; copy it to keep the old value.
    const Matrix4x4f& ModelMatrix() const override { return m_Model; }
    const Matrix4x4f& ViewMatrix() const override { return m_View; }
    const Matrix4x4f& ProjectionMatrix() const override { return m_Projection; }
    void SetNormalizeAndMirror(int, bool) override {}
    void SetFixedLighting(bool, bool, int) override {}
    void SetMaterialColors(const float*, const float*, const float*, const float*, float) override {}
    void SetConstantColor(const float*) override {}
    void SetViewportRect(int x, int y, int width, int height) override;
    void ViewportRect(int out[4]) const override;
    void EnableScissorRect(int x, int y, int width, int height) override;
    // Keeps the rectangle: ScissorRect still reports the last one set, and ScissorEnabled tells
    // whether it is in force.
    void DisableScissorRect() override { m_ScissorOn = false; }
    bool ScissorEnabled() const override { return m_ScissorOn; }
    void ScissorRect(int out[4]) const override;
    // A record of the stages, as the ES 2.0 device keeps (without its
    // attribute limit), so that shader code can be checked without pixels.
    TextureCombinersHandle* MakeTextureCombiners(int stageCount, const TexEnvStageDesc* stages) override;
    // Takes the handle by reference, frees it with its stage array and sets it to null; a null
    // handle is accepted.
    void FreeTextureCombiners(TextureCombinersHandle*& handle) override;
    void ApplyTextureCombiners(TextureCombinersHandle*, const ShaderScript::PropertySheet*) override {}
    void BindTextureToUnit(int, int, int, GfxTextureId, int, float) override {}
    void ApplyTextureSampling(GfxTextureId, int, int, int, int, bool, int) override {}
    void SetTextureUnitTransform(int, int, int, bool, const Matrix4x4f&) override {}
    void SetPerDrawProperties(const PerDrawProperties*) override {}
    void BindShaderPrograms(ShaderScript::SubProgram* const*, const ShaderScript::PropertySheet*) override {}
    // Stays false even after BindShaderPrograms, which records nothing here.
    bool HasBoundShaderProgram() const override { return false; }
    // Deletes the subprogram, so the caller's pointer is dead afterwards.
    void ReleaseSubProgram(ShaderScript::SubProgram* subProgram) override;
    // No device runs here: a GLSL ES text is kept as a program that stands
    // for it (supported, of no device's kind), so that a shader read without
    // a device (the data tool's) does not call its passes unsupported. The
    // device the player starts compiles and judges the text itself. Every
    // other text is made, and refused, as on any device.
    GpuProgram* CompileGpuProgram(const char* source, ShaderScript::SubProgram* subProgram, ShaderErrorList* errors,
                                  UsedPropertyList* used) override;
    void SetActiveLightCount(int) override {}
    void SetVertexLight(int, const GfxVertexLight&) override {}
    void SetAmbientColor(const float*) override {}
    void FogOn(const GfxFogParams&) override {}
    void FogOff() override {}
    // Null is the normal answer here, and FreeVertexBuffer accepts it, so code that pairs the two
    // calls needs no special case for this device.
    VBO* NewVertexBuffer() override { return nullptr; }
    void FreeVertexBuffer(VBO* vbo) override;
    DynamicVBO& SharedDynamicBuffer() override;
    // No surface is created, so a null result from this device does not mean that the arguments
    // were wrong.
    RenderSurfaceRef MakeColorSurface(GfxTextureId, int, int, int, int, int, int, uint32_t) override { return nullptr; }
    RenderSurfaceRef MakeDepthSurface(GfxTextureId, int, int, int, int, int, uint32_t) override { return nullptr; }
    // Has nothing to free and just clears the caller's reference.
    void FreeSurface(RenderSurfaceRef& surface) override { surface = nullptr; }
    void BindRenderTargets(int, const RenderSurfaceRef*, RenderSurfaceRef, int) override {}
    void ResolveMultisampled(RenderSurfaceRef, RenderSurfaceRef) override {}
    void MarkSurfaceDiscardable(RenderSurfaceRef) override {}
    RenderSurfaceRef ActiveColorSurface(int) const override { return nullptr; }
    RenderSurfaceRef ActiveDepthSurface() const override { return nullptr; }
    // Both outputs are written, so a caller never reads them unset, but it must not divide by
    // them.
    void SurfaceSize(RenderSurfaceRef, int& width, int& height) const override { width = height = 0; }
    void PushTexture2D(GfxTextureId, int, const void*, int, int, int, int, int, int, int, int, int) override {}
    void PushTexture2DRegion(GfxTextureId, const void*, int, int, int, int, int, int, int, int) override {}
    void PushTextureCube(GfxTextureId, const void*, int, int, int, int, int, int, int) override {}
    void DestroyTexture(GfxTextureId) override {}
    void ShowFrame() override {}
    void WaitForGpuIdle() override {}
    // Counts the call and drops the position.
    void PutImmediateVertex(float, float, float) override { ++m_ImmediateVertices; }
    void PutImmediateNormal(float, float, float) override {}
    void PutImmediateColor(float, float, float, float) override {}
    void PutImmediateTexCoordAll(float, float, float) override {}
    void PutImmediateTexCoord(int, float, float, float) override {}
    // The count restarts on opening, not on closing, so it can still be read after the batch:
    // open, four vertices and close give 4, and the next open gives 0.
    void OpenImmediateBatch(int) override { m_ImmediateVertices = 0; }
    void CloseImmediateBatch() override {}
    // False tells the caller that the buffer was not filled; its contents are whatever they were
    // before.
    bool ReadScreenPixels(int, int, int, int, uint8_t*) override { return false; }
    bool ReadBackImage(ReadbackImage&, int, int, int, int, int, int) override { return false; }
    void CopyScreenToTexture(RenderSurfaceRef, RenderSurfaceRef, int, int, int, int) override {}
    void FlushStateForDraw(int) override {}
    // The four queries answer no because ApplyTextureCombiners and SetTextureUnitTransform keep
    // nothing that could turn texture generation on.
    bool UnitUsesPositionTexGen(int) const override { return false; }
    bool UnitUsesNormalTexGen(int) const override { return false; }
    bool AnyUnitUsesPositionTexGen() const override { return false; }
    bool AnyUnitUsesNormalTexGen() const override { return false; }
    void RecreateGpuResources() override {}

    // Vertices given since the last OpenImmediateBatch.
    int ImmediateVertexCount() const { return m_ImmediateVertices; }

private:
    // Defined in the .cpp, where the four Make methods use it; a call from another source file
    // would find no definition to instantiate.
    template <class Object, class Desc> Object* Dedup(dynamic_array<Object*>& list, const Desc& desc);

    // Set to identity by the constructor, so the getters give usable matrices before the first
    // load.
    Matrix4x4f m_Model, m_View, m_Projection;
    // Both rectangles hold x, y, width, height in that order and stay all zero until first set.
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};
    bool m_ScissorOn = false;
    int m_ImmediateVertices = 0;
    // The four lists own their objects and only grow; the destructor deletes the contents. Their
    // length is the number of distinct descriptions requested so far, which is also the cost of a
    // search.
    dynamic_array<BlendStateObject*> m_Blend;
    dynamic_array<DepthStateObject*> m_Depth;
    dynamic_array<StencilStateObject*> m_Stencil;
    dynamic_array<RasterStateObject*> m_Raster;
    // Null until SharedDynamicBuffer is first called; owned by the device.
    DynamicVBO* m_DynamicVBO = nullptr;
};
