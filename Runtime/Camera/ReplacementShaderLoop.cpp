/*
 * Draws objects with one replacement shader while each keeps its own material for the property
 * values. Both entry points walk material slots, let AddReplacementItem drop the ones whose tag
 * finds no subshader, and give the rest to DrawReplacementItems to sort and draw. One works out
 * the sort depth from the current camera's view matrix, the other takes slots and distances
 * already held by a render queue. Items point at the caller's nodes instead of copying them, so
 * those nodes must stay in place until the draw is done.
 */
#include "Runtime/Camera/ReplacementShaderLoop.h"
#include <algorithm>
#include "External/shaderscript/Library/intshader.h"
#include "External/shaderscript/Library/subshader.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
// With no camera manager or no current camera this falls back to identity, so view space is then
// simply world space.
Matrix4x4f CurrentWorldToCamera()
{
    CameraManager* manager = CameraManagerInstanceUnchecked();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::Identity();
}

// The -1 for an empty tag is never looked up: the callers derive noTag from the same empty test,
// and that skips the tag matching.
int TagIDOf(const std::string& tag)
{
    return tag.empty() ? -1 : ShaderScript::TagID(tag);
}

// Gives null when the slot resolves to nothing or to another type; AddReplacementItem then
// substitutes the hidden default material, so the slot can still be drawn.
Rarod::Material* MaterialAt(const BaseRenderer& renderer, int index)
{
    return dynamic_cast<Rarod::Material*>(renderer.GetMaterial(index).Resolve());
}
} // namespace

void AddReplacementItem(ReplacementItems& items, Rarod::Material* material, Shader* replacement, bool noTag,
                        int tagID, const VisibleNode* node, int materialIndex, float sortKey)
{
    if (material == nullptr)
        material = Rarod::Material::HiddenDefaultMaterial();
    if (material == nullptr || replacement == nullptr)
        return;
    int subShader = 0;
    if (!noTag)
    {
        Shader* own = material->ShaderOrDefault();
        ShaderScript::IntShader* compiled = own != nullptr ? own->GetCompiledShader() : nullptr;
        // A missing shader and a missing tag both end up as -1, so one test drops the slot in
        // either case.
        const int value = compiled != nullptr ? compiled->TagValue(tagID, true) : -1;
        if (value < 0)
            return;
        // The match is on the tag's value, not just its presence: the object's value picks which
        // replacement subshader draws it.
        subShader = replacement->SubShaderIndexWithTag(tagID, value);
        if (subShader < 0)
            return;
    }
    items.push_back(ReplacementItem{sortKey, subShader, material, node, replacement, materialIndex});
}

void DrawReplacementItems(const Matrix4x4f& worldToCamera, ReplacementItems& items)
{
    // Grouping by subshader comes first, so nearest-first order holds only inside a group. With
    // keys -2 and -10 in one subshader, -2 is drawn first because larger view-space z is nearer.
    // Items that tie on both may come out in either order.
    std::sort(items.begin(), items.end(), [](const ReplacementItem& a, const ReplacementItem& b) {
        if (a.subShaderIndex != b.subShaderIndex)
            return a.subShaderIndex < b.subShaderIndex;
        return a.sortKey > b.sortKey;
    });
    GfxDevice& device = CurrentGfxDevice();
    device.LoadViewMatrix(worldToCamera);
    for (const ReplacementItem& item : items)
    {
        device.SetObjectScaleParam(1.0f);
        BaseRenderer& renderer = *item.node->renderer;
        // Applied once per item, ahead of its passes, because the passes below are set from this
        // same material.
        renderer.ApplyCustomProperties(*item.material, item.replacementShader, item.subShaderIndex);
        ShaderScript::IntShader* compiled = item.replacementShader->GetCompiledShader();
        // Items added without a tag carry subshader 0 unchecked, so a shader with no subshaders is
        // caught here.
        if (compiled == nullptr || item.subShaderIndex >= compiled->GetSubShaderCount())
            continue;
        const int passes = compiled->GetSubShader(item.subShaderIndex).GetTotalPassCount();
        for (int pass = 0; pass < passes; ++pass)
        {
            const ChannelBindings* bindings =
                item.material->SetPassWithShader(pass, item.replacementShader, item.subShaderIndex);
            // A pass that yields no bindings is skipped alone; the item's later passes are still
            // tried.
            if (bindings == nullptr)
                continue;
            const TransformInfo& info = item.node->transformInfo;
            SetModelMatrixForDraw(info.worldMatrix, info.transformType);
            renderer.Render(renderer.GetSubsetIndex(item.materialIndex), *bindings);
        }
    }
}

void RenderWithReplacementShader(const std::vector<VisibleNode>& nodes, Shader* shader, const std::string& tag)
{
    if (shader == nullptr)
        return;
    const Matrix4x4f worldToCamera = CurrentWorldToCamera();
    const int tagID = TagIDOf(tag);
    ReplacementItems items;
    // A starting guess only: 100 nodes reserve 25 items, and the vector grows if more slots match.
    items.reserve(nodes.size() / 4);
    for (const VisibleNode& node : nodes)
    {
        const Vector3f c = node.transformInfo.worldAABB.GetCenter();
        // Only the third row of the view matrix is needed, applied to the box centre. All slots of
        // a node share this one depth.
        const float z = worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y +
                        worldToCamera.Get(2, 2) * c.z + worldToCamera.Get(2, 3);
        const int count = node.renderer->GetMaterialCount();
        for (int i = 0; i < count; ++i)
            AddReplacementItem(items, MaterialAt(*node.renderer, i), shader, tag.empty(), tagID, &node, i, z);
    }
    DrawReplacementItems(worldToCamera, items);
}

void RenderQueueWithReplacementShader(const RenderQueueEntries& entries, Shader* shader, const std::string& tag)
{
    if (shader == nullptr)
        return;
    // Entries name a single material slot each, so unlike RenderWithReplacementShader there is no
    // loop over a renderer's materials.
    const int tagID = TagIDOf(tag);
    ReplacementItems items;
    items.reserve(entries.size() / 4);
    for (const RenderQueueEntry& entry : entries)
        AddReplacementItem(items, MaterialAt(*entry.node->renderer, entry.materialIndex), shader, tag.empty(), tagID,
                           entry.node, entry.materialIndex, entry.distance);
    DrawReplacementItems(CurrentWorldToCamera(), items);
}
