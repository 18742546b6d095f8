#include "Kits/Trak/Kit/TrakVideoBackground.h"
#include <GLES2/gl2.h>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int PowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

const char kVertex[] = "attribute vec2 a_position;\n"
                       "attribute vec2 a_uv;\n"
                       "varying vec2 v_uv;\n"
                       "void main() { v_uv = a_uv; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char kFragment[] = "precision mediump float;\n"
                         "uniform sampler2D u_frame;\n"
                         "varying vec2 v_uv;\n"
                         "void main() { gl_FragColor = texture2D(u_frame, v_uv); }\n";

GLuint Compile(GLenum kind, const char* source)
{
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        ErrorString("The video background's shader does not compile");
        glDeleteShader(s);
        return 0;
    }
    return s;
}
} // namespace

void TrakVideoBackground::SetFrame(const std::vector<uint8_t>& bgra, int width, int height)
{
    m_Rgba.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < m_Rgba.size(); i += 4)
    {
        m_Rgba[i] = bgra[i + 2];
        m_Rgba[i + 1] = bgra[i + 1];
        m_Rgba[i + 2] = bgra[i];
        m_Rgba[i + 3] = 255;
    }
    if (width != m_Width || height != m_Height)
        m_OwnSized = m_LayerSized = false;
    m_Width = width, m_Height = height;
    m_Dirty = true;
}

TrakVideoTextureInfo TrakVideoBackground::TextureInfo() const
{
    return {{PowerOfTwo(m_Width), PowerOfTwo(m_Height)}, {m_Width, m_Height}};
}

bool TrakVideoBackground::Upload(uint32_t texture, bool& sized)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!sized)
    {
        const TrakVideoTextureInfo info = TextureInfo();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, info.textureSize[0], info.textureSize[1], 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        sized = true;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, m_Rgba.data());
    return true;
}

void TrakVideoBackground::Render(int layerDraws)
{
    if (!HasFrame() || !config.enabled)
        return;
    if (layerDraws)
    {
        if (layerTexture == 0)
            return;
        if (m_LayerSizedFor != layerTexture)
            m_LayerSized = false, m_LayerSizedFor = layerTexture;
        Upload(layerTexture, m_LayerSized);
        return;
    }
    if (m_Texture == 0)
    {
        glGenTextures(1, &m_Texture);
        m_OwnSized = false;
    }
    if (m_Dirty || !m_OwnSized)
        Upload(m_Texture, m_OwnSized);
    m_Dirty = false;
    if (m_Program == 0)
    {
        const GLuint vs = Compile(GL_VERTEX_SHADER, kVertex), fs = Compile(GL_FRAGMENT_SHADER, kFragment);
        if (vs == 0 || fs == 0)
            return;
        m_Program = glCreateProgram();
        glAttachShader(m_Program, vs);
        glAttachShader(m_Program, fs);
        glBindAttribLocation(m_Program, 0, "a_position");
        glBindAttribLocation(m_Program, 1, "a_uv");
        glLinkProgram(m_Program);
        glDeleteShader(vs);
        glDeleteShader(fs);
    }

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float vw = float(viewport[2]), vh = float(viewport[3]);
    const float sx = config.size[0] > 0 ? float(config.size[0]) : vw;
    const float sy = config.size[1] > 0 ? float(config.size[1]) : vh;
    // Position offsets the centre from the screen's, y down the screen.
    const float cx = 0.5f * vw + float(config.position[0]), cy = 0.5f * vh - float(config.position[1]);
    const float x0 = (cx - 0.5f * sx) / vw * 2 - 1, x1 = (cx + 0.5f * sx) / vw * 2 - 1;
    const float y0 = (cy - 0.5f * sy) / vh * 2 - 1, y1 = (cy + 0.5f * sy) / vh * 2 - 1;
    const TrakVideoTextureInfo info = TextureInfo();
    const float u = float(m_Width) / float(info.textureSize[0]), v = float(m_Height) / float(info.textureSize[1]);
    const float ul = config.reflection == 1 ? u : 0, ur = config.reflection == 1 ? 0 : u;
    // The frame's corners clockwise from its top left (its top row is the
    // texture's first: v = 0 at the top edge). Turned by k quarter turns
    // clockwise, the surface's corner i shows the frame's corner i - k.
    const float corners[4][2] = {{ul, 0}, {ur, 0}, {ur, v}, {ul, v}};
    const int k = ((quarterTurns % 4) + 4) % 4;
    const auto at = [&](int i, int c) { return corners[(i - k + 4) % 4][c]; };
    // Strip order: bottom left, bottom right, top left, top right.
    const float quad[] = {x0, y0, at(3, 0), at(3, 1), x1, y0, at(2, 0), at(2, 1),
                          x0, y1, at(0, 0), at(0, 1), x1, y1, at(1, 0), at(1, 1)};

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(m_Program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glUniform1i(glGetUniformLocation(m_Program, "u_frame"), 0);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), quad);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), quad + 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDepthMask(GL_TRUE);
}

void TrakVideoBackground::Reset()
{
    m_Texture = m_Program = 0;
    m_OwnSized = m_LayerSized = false;
    m_LayerSizedFor = 0;
    layerTexture = 0;
    m_Width = m_Height = 0;
    config = {1, 0, {0, 0}, {0, 0}, 0};
    quarterTurns = 0;
}
