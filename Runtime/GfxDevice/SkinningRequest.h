#pragma once
// One CPU skinning job and the functions that run it. The skinned stream
// holds per vertex the position (3 floats), then the normal (3 floats) and
// the tangent (4 floats, w the handedness) when present, at the request's
// offsets; the destination has the source's layout. The device hands each
// queued request to SkinMeshJob on a worker thread; baking calls SkinMesh
// directly. Kept with the device, which schedules the jobs.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/SkinningKernels.h"

struct GpuSkin;

struct SkinningRequest
{
    int32_t bonesPerVertex;      // 1, 2 or 4
    const void* influences;      // BoneInfluence1, 2 or 4 records, one a vertex; null without bones
    int32_t boneCount;           // 0: copy the stream unchanged
    const void* source;          // first source vertex
    void* destination;           // first destination vertex (the mapped buffer once queued)
    int32_t sourceStride;
    int32_t destinationStride;
    int32_t passThroughOffset;   // bytes copied unchanged a vertex, from this offset
    int32_t passThroughSize;     // a multiple of 4
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    Matrix4x4f* boneMatrices;    // owned: boneCount matrices, 64-byte aligned
    bool useGpuSkin;
    GpuSkin* gpuSkin;

    // All fields zero.
    void Clear();
    // Allocates boneCount matrices (freeing earlier ones) and sets boneCount.
    Matrix4x4f* AllocateBoneMatrices(int count);
    // Frees the bone matrices when set.
    void Release();
};

// Skins every vertex of the request into its destination.
void SkinMesh(const SkinningRequest& request);
// The job callback: SkinMesh on the job's copy of the request; returns 0.
int SkinMeshJob(void* request);
// The vector kernels, for the packed layouts only (strides 12, 24, 40 with
// the normal at 12 and the tangent at 24, nothing passed through); false
// when no vector kernel fits.
bool SkinMeshVector(const SkinningRequest& request);
// The stride-aware scalar kernels.
void SkinMeshScalar(const SkinningRequest& request);

void SkinScalar1BonePositions(const SkinningRequest& r);
void SkinScalar1BonePositionsNormals(const SkinningRequest& r);
void SkinScalar1BonePositionsNormalsTangents(const SkinningRequest& r);
void SkinScalar2BonesPositions(const SkinningRequest& r);
void SkinScalar2BonesPositionsNormals(const SkinningRequest& r);
void SkinScalar2BonesPositionsNormalsTangents(const SkinningRequest& r);
void SkinScalar4BonesPositions(const SkinningRequest& r);
void SkinScalar4BonesPositionsNormals(const SkinningRequest& r);
void SkinScalar4BonesPositionsNormalsTangents(const SkinningRequest& r);
