#pragma once
// Text the shell draws itself, where no engine draws it: the web view's
// Close button and its page when the web engine cannot show one, the
// movie's Done button. Words are set through the engine's font faces
// (Runtime/Filters/Misc/FontFaces.h) in the machine's sans-serif family,
// each character in the first face that has it, centred on their lines and
// wrapped at spaces to the box, over a flat background. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

typedef unsigned int GLuint;

struct ShellTextStyle
{
    float pixelSize = 16;
    bool bold = false;
    uint8_t colour[3] = {0, 0, 0};
    uint8_t background[3] = {255, 255, 255};
    bool centreVertically = false; // else from the top
    float lineSpacing = 1.17f;     // of the size, line to line
};

// The box's RGBA pixels, top row first; "\n" starts a new line. False when
// the machine's fonts have no face for the words (the pixels are then the
// background's).
bool RenderShellText(const std::string& text, int width, int height, const ShellTextStyle& style,
                     std::vector<uint8_t>& rgba);

// RGBA pixels, top row first, into the texture (made when 0: nearest
// sampling, clamped), with the current context.
void UploadShellPixels(GLuint& texture, int width, int height, const uint8_t* rgba);

// One box of text as a texture of its own, made again only when the text,
// the size or the style change.
class ShellTextPicture
{
public:
    ShellTextPicture() = default;
    ~ShellTextPicture() { Release(); }
    ShellTextPicture(const ShellTextPicture&) = delete;
    ShellTextPicture& operator=(const ShellTextPicture&) = delete;
    // Into the bound framebuffer at (x, top), in pixels from its top left, of
    // a framebuffer `framebufferHeight` pixels tall.
    void Draw(const std::string& text, int x, int top, int width, int height, const ShellTextStyle& style,
              int framebufferHeight);
    // Its texture goes (with the current context, when there is one).
    void Release();

private:
    GLuint m_Texture = 0;
    std::string m_Key;
};
