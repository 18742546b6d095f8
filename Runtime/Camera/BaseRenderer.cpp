/*
 * Keeps what a drawable carries between frames: its cached placement, its lightmap byte and an
 * optional block of property values. The placement is recomputed lazily, when a dirty flag is set
 * and someone asks for the bounds or a refresh. A block is filled through the Add calls, handed
 * over with SetCustomProperties, and copied into a material by ApplyCustomProperties before the
 * pass is drawn.
 */
#include "Runtime/Camera/BaseRenderer.h"
#include <algorithm>
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

TransformInfo::TransformInfo() : worldAABB(ZeroAABB), localAABB(ZeroAABB), invScale(1), transformType(0)
{
    worldMatrix.SetIdentity();
}

void RendererPropertyBlock::AddRecord(int name, uint8_t type, uint8_t columns, const float* v, int count)
{
    // The offset is taken before the values are appended, so it names the first of them. After a
    // float and a vector, the next record starts at 5.
    records.push_back(Record{name, type, columns, int(values.size())});
    for (int i = 0; i < count; ++i)
        values.push_back(v[i]);
}

void RendererPropertyBlock::AddFloat(int name, float value)
{
    AddRecord(name, 1, 1, &value, 1);
}

void RendererPropertyBlock::AddVector(int name, const Vector4f& value)
{
    const float v[4] = {value.x, value.y, value.z, value.w};
    AddRecord(name, 1, 4, v, 4);
}

void RendererPropertyBlock::AddMatrix(int name, const Matrix4x4f& value)
{
    AddRecord(name, 4, 4, value.GetPtr(), 16);
}

BaseRenderer::BaseRenderer(RendererKind kind)
    : m_LightmapTilingOffset(1, 1, 0, 0), m_RendererKind(uint8_t(kind)), m_LightmapIndex(kLightmapIndexNone),
      m_CastShadows(true), m_ReceiveShadows(true), m_IsVisibleInScene(false), m_TransformDirty(true), m_BoundsDirty(true),
      m_CustomProperties(nullptr)
{
}

BaseRenderer::~BaseRenderer()
{
    SetCustomProperties(nullptr);
}

void BaseRenderer::SetLightmapIndex(int index)
{
    if (index == -1)
        m_LightmapIndex = kLightmapIndexNone;
    else if (index >= 0 && index <= 255)
        m_LightmapIndex = uint8_t(index);
    else
    {
        // Stored as none rather than cut to a byte, which would turn 256 into lightmap 0.
        m_LightmapIndex = kLightmapIndexNone;
        ErrorString("Lightmap index must be less than 256");
    }
}

void BaseRenderer::RefreshTransformInfoIfDirty()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        // UpdateTransformInfo reads the flags to see what changed, so they are cleared after it.
        UpdateTransformInfo();
        ClearDirtyFlags();
    }
}

void BaseRenderer::GetWorldAABB(AABB& out)
{
    RefreshTransformInfoIfDirty();
    out = m_TransformInfo.worldAABB;
}

void BaseRenderer::SetCustomProperties(RendererPropertyBlock* block)
{
    // Setting the block already held must stop here, or it would be deleted and then kept.
    if (block == m_CustomProperties)
        return;
    RAROD_DELETE(m_CustomProperties, kMemRenderer);
    m_CustomProperties = block;
}

bool BaseRenderer::ApplyCustomProperties(Rarod::Material& material, Shader* shader, int subShaderIndex)
{
    if (m_CustomProperties == nullptr)
        return false;
    const ShaderScript::IntShader* compiled = shader != nullptr ? shader->GetCompiledShader() : nullptr;
    if (compiled == nullptr || subShaderIndex < 0 || subShaderIndex >= compiled->GetSubShaderCount())
        return true;
    const std::vector<int>& names = compiled->GetSubShader(subShaderIndex).GetUsedProperties();
    // Nothing of the block reaches the material: the device's combiners stay valid.
    if (names.empty())
        return true;
    const float* values = m_CustomProperties->values.data();
    const int valueCount = int(m_CustomProperties->values.size());
    for (const RendererPropertyBlock::Record& r : m_CustomProperties->records)
    {
        if (std::find(names.begin(), names.end(), r.name) == names.end())
            continue;
        // The floats this record reads. Comparing against valueCount - needed keeps the whole read
        // inside the array: with 20 values a matrix may start at 4 but not at 5.
        const int needed = r.type == 4 ? 16 : r.columns;
        if (r.offset < 0 || r.offset > valueCount - needed)
            continue;
        const float* v = values + r.offset;
        if (r.type == 1 && r.columns == 1)
            material.SetFloat(r.name, v[0]);
        else if (r.type == 1 && r.columns == 4)
            material.SetColor(r.name, ColorRGBAf(v[0], v[1], v[2], v[3]));
        else if (r.type == 4 && r.columns == 4)
            material.SetMatrix(r.name, v);
    }
    // The material's values may have changed, so combiners cached from the old ones must not be
    // reused.
    CurrentGfxDeviceOrNull().ForgetCachedCombiners();
    return true;
}
