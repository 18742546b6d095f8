#pragma once
// The ES 2.0 device made by its factory over a real ES context drawing into
// a small framebuffer, with quad meshes to draw through its vertex buffers.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesProgramTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesQuadTestSupport.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Testing/ReportCapture.h"

class DeviceGLES20Test : public GlesProgramTest
{
protected:
    struct Vertex
    {
        float position[3];
        float normal[3];
        uint8_t rgba[4];
    };

    void SetUp() override
    {
        GlesProgramTest::SetUp();
        if (m_Context == nullptr)
            return;
        {
            ReportCapture quiet; // the driver strings are logged
            m_Gfx = static_cast<GfxDeviceGLES20*>(MakeGfxDeviceGLES20());
            m_CreationText = quiet.Stop();
        }
        SetCurrentGfxDevice(m_Gfx);
        ResetVertexAttributesGLES20();
    }

    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            for (VBO* vbo : m_Meshes)
                m_Gfx->FreeVertexBuffer(vbo);
            m_Meshes.clear();
            ResetVertexAttributesGLES20();
            delete m_Gfx; // its GL objects go while the context is current
            m_Gfx = nullptr;
            SetCurrentGfxDevice(&m_Device->Device());
        }
        GlesProgramTest::TearDown();
    }

    // A full-screen quad (two triangles) at clip depth z, with a normal and,
    // when `rgba` is given, a colour per vertex.
    VBO* MakeQuad(float z, const uint8_t* rgba = nullptr, float nx = 0, float ny = 0, float nz = 1)
    {
        static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        std::vector<Vertex> vertices(4);
        for (int i = 0; i < 4; ++i)
            vertices[i] = Vertex{{corners[i][0], corners[i][1], z},
                                 {nx, ny, nz},
                                 {rgba ? rgba[0] : uint8_t(0), rgba ? rgba[1] : uint8_t(0),
                                  rgba ? rgba[2] : uint8_t(0), rgba ? rgba[3] : uint8_t(0)}};
        VBO* vbo = LoadQuadVBO(*m_Gfx, vertices.data(), uint8_t(sizeof(Vertex)), rgba != nullptr, false);
        m_Meshes.push_back(vbo);
        return vbo;
    }

    // The bindings of a pass that reads position, normal and colour.
    static ChannelBindings DefaultBindings()
    {
        ChannelBindings bindings;
        bindings.Bind(kVertexChannelVertex, 1);
        bindings.Bind(kVertexChannelColor, 2);
        bindings.Bind(kVertexChannelNormal, 3);
        return bindings;
    }

    void Draw(VBO& vbo)
    {
        vbo.DrawSubMeshRange(DefaultBindings(), 0, 6, kPrimitiveTriangles, 0, 4);
    }

    void ClearBlack()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    std::vector<int> Centre()
    {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Each channel within 2 of the expected 0..1 value.
    void ExpectCentre(float r, float g, float b, const char* what)
    {
        const std::vector<int> pixel = Centre();
        const float expected[3] = {r, g, b};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pixel[i], expected[i] * 255.0f, 2.0f) << what << " channel " << i;
    }

    GfxDeviceGLES20* m_Gfx = nullptr;
    std::string m_CreationText;
    std::vector<VBO*> m_Meshes;
};
