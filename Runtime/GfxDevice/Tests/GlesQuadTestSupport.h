#pragma once
// The quad mesh both devices' tests draw: four vertices of the caller's
// layout (position at byte 0, normal at 12, an optional colour at 24) as two
// triangles in a new vertex buffer of the device.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"

inline VBO* LoadQuadVBO(GfxDevice& device, const void* vertices, uint8_t stride, bool withColor, bool dynamic)
{
    VertexBufferData data;
    data.channels[kVertexChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    data.channels[kVertexChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    uint32_t mask = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal);
    if (withColor)
    {
        data.channels[kVertexChannelColor] = {0, 24, kChannelFormatColor, 1};
        mask |= 1u << kVertexChannelColor;
    }
    data.streams[0] = {mask, 0, 0, stride, 0};
    data.data = static_cast<const uint8_t*>(vertices);
    data.dataSize = uint32_t(4 * stride);
    data.vertexCount = 4;
    VBO* vbo = device.NewVertexBuffer();
    if (dynamic)
        vbo->SetStreamDynamic(0, 2);
    vbo->LoadVertexData(data);
    static const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    IndexBufferData indices;
    indices.indices = triangles;
    indices.count = 6;
    indices.topologyMask = 1;
    vbo->LoadIndexData(indices);
    return vbo;
}
