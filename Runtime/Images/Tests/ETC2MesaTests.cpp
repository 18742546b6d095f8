// ETC2 and EAC blocks of every mode decoded by Mesa (uploaded as the GL ETC2
// formats, drawn into a framebuffer and read back) and by the decoder here.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Classes/Platform/GlContext.h"
#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
// GLES2/gl2.h has no names for the formats that came with ES 3.0, so they are defined here.
const GLenum kGL_COMPRESSED_RGB8_ETC2 = 0x9274;
const GLenum kGL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2 = 0x9276;
const GLenum kGL_COMPRESSED_RGBA8_ETC2_EAC = 0x9278;

// The shader maps clip positions -1 to 1 onto texture coordinates 0 to 1. With a viewport as large
// as the image, each output pixel centre then falls on one texel centre. A shader that does not
// compile makes the link fail, and the result is 0.
GLuint CompileProgram()
{
    const char* vertex = "attribute vec2 position;\n"
                         "varying vec2 uv;\n"
                         "void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* fragment = "precision highp float;\n"
                           "uniform sampler2D image;\n"
                           "varying vec2 uv;\n"
                           "void main() { gl_FragColor = texture2D(image, uv); }\n";
    const GLuint program = glCreateProgram();
    for (GLenum kind : {GLenum(GL_VERTEX_SHADER), GLenum(GL_FRAGMENT_SHADER)})
    {
        const GLuint shader = glCreateShader(kind);
        const char* text = kind == GL_VERTEX_SHADER ? vertex : fragment;
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only marked for deletion here; it lives until the program goes.
        glDeleteShader(shader);
    }
    // Attribute locations take effect at link time, so this must come before glLinkProgram.
    // MesaDecode feeds the quad to location 0.
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

class ETC2Mesa : public ::testing::Test
{
protected:
    // Without a context or without ES 3 the tests are skipped rather than failed. The context must
    // be current before the version is read or the program is built, as GL calls act on the
    // current context.
    void SetUp() override
    {
        m_Context = GlContext::Create(2);
        if (m_Context == nullptr)
            GTEST_SKIP() << "no GLES context";
        ASSERT_TRUE(GlContext::SetCurrent(m_Context));
        // ETC2 is core in ES 3.0; Mesa hands out a 3.x context for an ES 2 request.
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (version == nullptr || std::string(version).find("OpenGL ES 3") == std::string::npos)
            GTEST_SKIP() << "ETC2 needs OpenGL ES 3: " << (version ? version : "none");
        m_Program = CompileProgram();
        ASSERT_NE(m_Program, 0u);
    }
    // This runs after a skip or a failed assertion in SetUp too, so both members may still be
    // unset. The program has to go while its context is current, before the context is released
    // and destroyed.
    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        if (m_Program != 0)
            glDeleteProgram(m_Program);
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
    }

    // Mesa's pixels of the compressed image, rows in upload order.
    std::vector<uint8_t> MesaDecode(GLenum format, int width, int height, const std::vector<uint8_t>& data)
    {
        // Drains errors left by earlier calls, so that the check after the upload speaks only for
        // the upload.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        // The first texture holds the compressed image; the second is the RGBA target behind the
        // framebuffer.
        GLuint textures[2], framebuffer;
        glGenTextures(2, textures);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GLsizei(data.size()), data.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "upload of format 0x" << std::hex << format;
        // The default minifying filter expects mip levels. With level 0 alone the texture would be
        // incomplete and sample as black. Nearest filtering also keeps neighbouring texels out of
        // the result.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

        glViewport(0, 0, width, height);
        // Blending would mix the decoded alpha into the colours.
        glDisable(GL_BLEND);
        glUseProgram(m_Program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glUniform1i(glGetUniformLocation(m_Program, "image"), 0);
        const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no buffer bound, the attribute pointer is read as an address in client memory,
        // which is where `quad` lives.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Row 0 is the bottom of the framebuffer, where the texture coordinate is 0 and the first
        // uploaded row was drawn. The rows therefore come back in upload order without a flip.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(2, textures);
        return pixels;
    }

    // Both decoders get the same bytes and must agree in all four channels. If the local decoder
    // refuses the image, the assertion leaves this method before Mesa is asked.
    void Compare(int format, GLenum glFormat, int width, int height, const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> ours(size_t(width) * height * 4, 0xEE);
        ASSERT_TRUE(DecompressTextureImage(format, width, height, data.data(), data.size(), width, height, ours.data()));
        const std::vector<uint8_t> mesa = MesaDecode(glFormat, width, height, data);
        int wrong = 0;
        for (int y = 0; y < height && wrong < 5; ++y)
            for (int x = 0; x < width && wrong < 5; ++x)
            {
                const uint8_t* a = &ours[(size_t(y) * width + x) * 4];
                const uint8_t* b = &mesa[(size_t(y) * width + x) * 4];
                if (memcmp(a, b, 4) != 0)
                {
                    ++wrong;
                    // Blocks are stored row by row, eight to a row at the size used here: pixel
                    // (9, 5) lies in block 1 * 8 + 2 = 10. The block number leads back to the loop
                    // index that built it, and so to its mode.
                    const size_t block = size_t(y / 4) * (width / 4) + x / 4;
                    ADD_FAILURE() << "format " << format << " pixel " << x << "," << y << " (block " << block
                                  << "): ours " << int(a[0]) << " " << int(a[1]) << " " << int(a[2]) << " "
                                  << int(a[3]) << ", Mesa " << int(b[0]) << " " << int(b[1]) << " " << int(b[2])
                                  << " " << int(b[3]);
                }
            }
    }

    GlContext* m_Context = nullptr;
    GLuint m_Program = 0;
};

// Colour blocks of each mode: the 5-bit bases and 3-bit deltas of the
// differential layout decide the mode (an overflowing red sum: T, green: H,
// blue: planar); the other bits are random.
enum Mode
{
    kIndividual,
    kDifferential,
    kT,
    kH,
    kPlanar,
    kModeCount
};

// `high` is the upper half of the block and `baseBit` the lowest bit of the 5-bit base; the 3-bit
// delta sits just below it. The xor and subtraction extend the sign: 3 stays 3, 4 becomes -4, 7
// becomes -1. Base 30 with delta 3 gives 33 and overflows.
bool Overflows(uint64_t high, int baseBit)
{
    const int base = int((high >> baseBit) & 31), delta = int(((high >> (baseBit - 3)) & 7) ^ 4) - 4;
    return base + delta < 0 || base + delta > 31;
}

// `differentialBit`: clear for the individual mode of ETC2_RGB; the opaque
// bit of ETC2_RGBA1, whose blocks are all read in the differential layout.
uint64_t ColourBlock(std::mt19937_64& random, Mode mode, bool differentialBit)
{
    // Draws random blocks until one has the wanted mode, which leaves the remaining bits evenly
    // random instead of shaped by hand.
    for (;;)
    {
        uint64_t block = random();
        block = differentialBit ? block | (1ull << 33) : block & ~(1ull << 33);
        // Needs no test of the bases: callers ask for this mode with the bit clear, and that alone
        // selects it.
        if (mode == kIndividual)
            return block;
        // The first overflow in the order red, green, blue decides, so a planar block needs red
        // and green in range. Bit 33 lies outside all bases and deltas, so setting or clearing it
        // does not affect these sums.
        const bool r = Overflows(block >> 32, 27), g = Overflows(block >> 32, 19), b = Overflows(block >> 32, 11);
        const Mode got = r ? kT : g ? kH : b ? kPlanar : kDifferential;
        if (got == mode)
            return block;
    }
}

// Blocks are stored with the highest byte first, so bits 56 to 63 of the word land in the block's
// first byte.
void PutBigEndian(std::vector<uint8_t>& out, uint64_t word)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(word >> (56 - 8 * i)));
}

const int kSide = 32; // 8 x 8 blocks per image
} // namespace

TEST_F(ETC2Mesa, RGBBlocksOfEveryMode)
{
    std::mt19937_64 random(45);
    std::vector<uint8_t> data;
    for (int i = 0; i < 64; ++i)
        {
        const Mode mode = Mode(i % kModeCount);
        // The first 40 blocks hold eight of each mode; the last 24 are wholly random.
        PutBigEndian(data, i < 40 ? ColourBlock(random, mode, mode != kIndividual) : random());
    }
    // Bases at the ends of their ranges: clamping of every mode.
    data[0] = data[1] = data[2] = 0xFF;
    // Block 0 was built for the individual mode. Its first three bytes are the colour bases, while
    // the fourth, which holds the mode bit, was left alone.
    Compare(kTexFormatETC2_RGB, kGL_COMPRESSED_RGB8_ETC2, kSide, kSide, data);
}

TEST_F(ETC2Mesa, PunchThroughBlocksOfEveryMode)
{
    std::mt19937_64 random(46);
    std::vector<uint8_t> data;
    for (int i = 0; i < 64; ++i)
    {
        // No individual mode here: the differential bit is the opaque bit.
        const Mode mode = Mode(kDifferential + i % 4);
        // The bit changes every four blocks, that is after one block of each mode, so all four
        // modes occur six times with it set and six times with it clear.
        PutBigEndian(data, i < 48 ? ColourBlock(random, mode, (i / 4) % 2 == 0) : random());
    }
    Compare(kTexFormatETC2_RGBA1, kGL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, kSide, kSide, data);
}

TEST_F(ETC2Mesa, EACAlphaWithColour)
{
    std::mt19937_64 random(47);
    std::vector<uint8_t> data;
    for (int i = 0; i < 64; ++i)
    {
        // The alpha word comes first in each 16-byte block, followed by the colour word. The
        // forced base, multiplier and table fields do not overlap, so the later table number keeps
        // the extremes set before it.
        uint64_t alpha = random();
        if (i % 16 == 0)
            alpha &= ~(0xFull << 52); // multiplier 0
        if (i % 16 == 1)
            alpha |= 0xFFull << 56; // base 255 with positive modifiers
        if (i % 16 == 2)
            alpha &= ~(0xFFull << 56); // base 0 with negative ones
        // Every modifier table shows up.
        alpha = (alpha & ~(0xFull << 48)) | uint64_t(i % 16) << 48;
        PutBigEndian(data, alpha);
        // The colour mode repeats every 5 blocks and the alpha table every 16, so no pair of the
        // two occurs twice in 64 blocks.
        const Mode mode = Mode(i % kModeCount);
        PutBigEndian(data, ColourBlock(random, mode, mode != kIndividual));
    }
    Compare(kTexFormatETC2_RGBA8, kGL_COMPRESSED_RGBA8_ETC2_EAC, kSide, kSide, data);
}
