#pragma once
// Drawing a set of objects with one shader in place of their own, each with
// its own material's values: the cameras' depth textures and the depth of
// what the light pre-pass hands to the forward loop. No lights, lightmaps or
// shadows are set up and no draws are merged.
#include <string>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Math/Matrix4x4.h"

class Shader;
struct VisibleNode;

struct ReplacementItem
{
    float sortKey; // view-space z: larger is nearer
    int subShaderIndex;
    Rarod::Material* material;
    const VisibleNode* node;
    Shader* replacementShader;
    int materialIndex;
};
typedef std::vector<ReplacementItem, stl_allocator<ReplacementItem, kMemRendererTempId>> ReplacementItems;

// An empty tag draws every object with subshader 0 of the shader.
void RenderWithReplacementShader(const std::vector<VisibleNode>& nodes, Shader* shader, const std::string& tag);
void RenderQueueWithReplacementShader(const RenderQueueEntries& entries, Shader* shader, const std::string& tag);

// Appends one item, or nothing when the object's active subshader lacks the
// tag or no subshader of the replacement shader carries its value.
void AddReplacementItem(ReplacementItems& items, Rarod::Material* material, Shader* replacement, bool noTag,
                        int tagID, const VisibleNode* node, int materialIndex, float sortKey);
// Sorts by subshader, then nearest first, and draws every pass of each.
void DrawReplacementItems(const Matrix4x4f& worldToCamera, ReplacementItems& items);
