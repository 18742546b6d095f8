/*
 * Draws a sky cube around a camera with a given material, and implements the component that stores
 * and serializes a reference to such a material. The drawing function never looks at the
 * component: a caller resolves the material and passes it in. It loads only the model and
 * projection matrices, so the camera's view matrix must already be on the device. The pass count
 * of the active subshader then picks between one quad per pass and the whole cube per pass.
 */
#include "Runtime/Camera/Skybox.h"
#include <cstring>
#include "External/shaderscript/Library/intshader.h"
#include "External/shaderscript/Library/subshader.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/Shader.h"

RAROD_IMPLEMENT_CLASS(Skybox, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Skybox)

const float kSkyboxCube[24][5] = {
    {-1, 1, 1, 0, 1},   {1, 1, 1, 1, 1},    {1, -1, 1, 1, 0},   {-1, -1, 1, 0, 0},   // +z
    {1, 1, -1, 0, 1},   {-1, 1, -1, 1, 1},  {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0},   // -z
    {1, 1, 1, 0, 1},    {1, 1, -1, 1, 1},   {1, -1, -1, 1, 0},  {1, -1, 1, 0, 0},    // +x
    {-1, 1, -1, 0, 1},  {-1, 1, 1, 1, 1},   {-1, -1, 1, 1, 0},  {-1, -1, -1, 0, 0},  // -x
    {-1, 1, -1, 0, 1},  {1, 1, -1, 1, 1},   {1, 1, 1, 1, 0},    {-1, 1, 1, 0, 0},    // +y
    {-1, -1, 1, 0, 1},  {1, -1, 1, 1, 1},   {1, -1, -1, 1, 0},  {-1, -1, -1, 0, 0},  // -y
};

void DrawSkyboxForCamera(Rarod::Material* material, const Camera& camera)
{
    if (material == nullptr)
        return;
    Shader* shader = material->ShaderOrDefault();
    ShaderScript::IntShader* compiled = shader != nullptr ? shader->GetCompiledShader() : nullptr;
    if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
        return;
    GfxDevice& device = CurrentGfxDevice();
    GfxMatrixScope scope;

    // A hundredth of the camera's near distance: near 0.3 gives 0.003 here, while far 1000 gives a
    // cube reaching 10000 units to each side.
    const float zNear = camera.GetNear() * 0.01f;
    const float scale = camera.GetFar() * 10.0f;
    Matrix4x4f model;
    model.SetScale(Vector3f(scale, scale, scale));
    const Vector3f position = camera.GetPosition();
    model.Get(0, 3) = position.x;
    model.Get(1, 3) = position.y;
    model.Get(2, 3) = position.z;
    device.LoadModelMatrix(model);
    // An orthographic camera starts from identity, and the -1 written to row 3 below turns that
    // into w = 1 - z, so its sky is still drawn in perspective.
    Matrix4x4f projection = camera.GetOrthographic() ? Matrix4x4f::Identity() : camera.ProjectionMatrixWithNear(zNear);
    // Far plane at infinity: the box is never clipped.
    projection.Get(2, 2) = -0.999999f;
    projection.Get(3, 2) = -1.0f;
    // With a perspective matrix, a point at distance d gets depth 0.999999 - 1.999999 * zNear / d:
    // -1 at d = zNear, and just under 1 however far away it is.
    projection.Get(2, 3) = zNear * -1.999999f;
    device.LoadProjectionMatrix(projection);

    // Passes are counted on the active subshader and set from subshader 0.
    const int subShader = 0;
    const int passes = compiled->GetActiveSubShader().GetValidPassCount();
    if (passes == 6)
    {
        const uint32_t channels = (1u << kVertexChannelVertex) | (1u << kVertexChannelTexCoord0);
        DynamicVBO& vbo = device.SharedDynamicBuffer();
        for (int face = 0; face < 6; ++face)
        {
            void* vertices = nullptr;
            if (!vbo.TakeChunk(channels, 4, 0, kChunkQuads, &vertices, nullptr))
                continue;
            // Copies the face's four rows whole, so the x, y, z, u, v order of the table must
            // match the position and texture coordinate channels requested above.
            std::memcpy(vertices, kSkyboxCube[face * 4], sizeof(float) * 5 * 4);
            vbo.ReleaseChunk(4, 0);
            const ChannelBindings* bindings = material->SetPassWithShader(face, shader, subShader);
            // Null bindings skip only this face; the others are still drawn.
            if (bindings != nullptr)
                vbo.DrawChunk(*bindings);
        }
        return;
    }
    for (int pass = 0; pass < passes; ++pass)
    {
        // A pass subshader 0 lacks sets no state: the cube is not drawn with
        // whatever the last pass left.
        if (material->SetPassWithShader(pass, shader, subShader) == nullptr)
            continue;
        device.OpenImmediateBatch(kPrimitiveQuads);
        for (const float* v : kSkyboxCube)
        {
            // The unscaled corner serves as the direction, since the model matrix affects only
            // positions; the table's u and v go unused here.
            device.PutImmediateTexCoordAll(v[0], v[1], v[2]);
            device.PutImmediateVertex(v[0], v[1], v[2]);
        }
        device.CloseImmediateBatch();
    }
}

Skybox::Skybox(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
}

void Skybox::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

Rarod::Material* Skybox::GetMaterial() const
{
    return m_Material.Resolve();
}
