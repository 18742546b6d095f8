#pragma once
// Pictures drawn at authoring time: a fill with a caption in the game's font
// or an icon, so a button or a page shows what it does. Every screen's
// authoring draws its pictures here; the font is loaded once for the run.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Color.h"

class Texture2D;

// The game's Latin font, which the skins carry and the captions are drawn in.
extern const char* const kGameFontFile;
// The font of the Russian texts.
extern const char* const kCyrillicFontFile;

// The shipped languages in the game's index order; a picture with words is
// made once per language, "<name>_<code>" with the language's code.
constexpr int kPictureLanguageCount = 11;
extern const char* const kPictureLanguageCodes[kPictureLanguageCount];
std::string LocalizedName(const std::string& name, int language);
// A caption that is a key of the language files (PICTURE_...) stands for
// that text in each language ("\n" in it breaks the line); any other caption
// is drawn as it is written.
bool IsCaptionKey(const std::string& caption);
// The words of a caption in a language (0 English); false after a report
// when the language's file has no such key.
bool CaptionWords(const std::string& caption, int language, std::string& words);

enum class PictureIcon
{
    kNone,
    kPlay,
    kSettings,
    kDownload,
    kPause,
    kPhoto,
    kRestart,
    kSoundOn,
    kSoundOff,
    kMusicOn,
    kMusicOff,
    kHelp,
    kHome,
    kClose,
    kLeaderboards,
    kAchievements,
    kShare,
    kBack,
    kPrev,
    kNext,
    kPrinter,
    kDevice,
    kCreature,
};

// What a picture shows over its fill: an icon, a caption (lines split at
// '\n'), or both (the icon above, or beside on a wide picture).
struct PictureMark
{
    PictureIcon icon = PictureIcon::kNone;
    std::string caption;
    // The part of the picture the screen shows (left, top, right, bottom as
    // shares of it): a button that hangs off the screen's edge keeps its
    // mark in the part that stays on it.
    float shown[4] = {0, 0, 1, 1};
    // The smallest size of the caption's font, in the picture's pixels (0:
    // none): a caption too large for its box at that size is broken again
    // where a line may break, then has its letters narrowed, down to three
    // quarters of their width, and under an icon takes more of the picture,
    // before it is drawn smaller.
    int smallestCaption = 0;
};

// An RGBA picture, rows from the top. `aspect` is the width over the height
// at which the picture is shown; marks are drawn in that shape, so a picture
// of power-of-two pixels stretched onto its rectangle shows them undistorted.
class PictureCanvas
{
public:
    PictureCanvas(int width, int height, const ColorRGBAf& fill, float aspect = 0.0f);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    float Aspect() const { return m_Aspect; }

    // Boxes are in shown units: x from 0 to Aspect(), y from 0 (top) to 1.
    void FillBox(float x, float y, float w, float h, const ColorRGBAf& colour);
    // One pixel, rows from the top.
    void Put(int px, int py, const ColorRGBAf& colour);
    ColorRGBAf At(int px, int py) const;
    void Icon(PictureIcon icon, float x, float y, float w, float h, const ColorRGBAf& ink);
    // The largest size at which every line fits the box, centred in it;
    // false when the font cannot be loaded or a glyph is missing.
    bool Caption(const std::string& text, float x, float y, float w, float h, const ColorRGBAf& ink,
                 int smallest = 0);
    // The font size (pixels) and the narrowing of the letters (1: none) of
    // the caption drawn last.
    int CaptionSize() const { return m_CaptionSize; }
    float CaptionNarrowing() const { return m_CaptionNarrowing; }
    // The lines the caption drawn last was laid out in.
    const std::vector<std::string>& CaptionLines() const { return m_CaptionLines; }
    // The mark in the middle of the picture, leaving a margin of the fill
    // around it, in white or black, whichever stands out from the fill.
    bool Mark(const PictureMark& mark);

    // The picture as a texture (rows from the bottom, as textures hold
    // them); null when it cannot be made.
    Texture2D* MakeTexture(const std::string& name) const;

    // The faces captions are drawn in: those of the language's texts
    // (Latin, Cyrillic, or Latin before the script's CJK face).
    void SetLanguage(int language) { m_Language = language; }

    // The ink that stands out from a fill: white on dark, black on light.
    static ColorRGBAf InkFor(const ColorRGBAf& fill);
    // A fill that the game's white texts stand out from at least 4.5 to 1
    // (relative luminance): the fill itself, or the same hue darkened.
    static ColorRGBAf UnderWhiteText(const ColorRGBAf& fill)
    {
        const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
        const auto luminance = [&](const ColorRGBAf& c) {
            return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
        };
        // (1 + 0.05) / (L + 0.05) >= 4.5 with a little to spare for rounding.
        const float most = 1.05f / 4.6f - 0.05f;
        ColorRGBAf c = fill;
        while (luminance(c) > most)
            c = ColorRGBAf(c.r * 0.95f, c.g * 0.95f, c.b * 0.95f, c.a);
        return c;
    }

    // The share of the shorter side kept clear of marks along each edge.
    static constexpr float kMargin = 0.16f;

private:
    // Coverage of a shape given as an inside test over the box's unit square.
    template <class Inside>
    void Cover(float x, float y, float w, float h, const ColorRGBAf& ink, Inside inside);
    void Blend(int px, int py, const ColorRGBAf& ink, float coverage);

    int m_Width;
    int m_Height;
    float m_Aspect;
    int m_Language = 0;
    int m_CaptionSize = 0;
    float m_CaptionNarrowing = 1.0f;
    std::vector<std::string> m_CaptionLines;
    std::vector<float> m_Pixels; // RGBA
};

// What a table of marked pictures holds for each: its mark, its pixels and
// the shape it is shown in.
struct PictureSpec
{
    PictureIcon icon;
    const char* caption;
    int width, height;
    float aspect; // as shown: width over height
    // The part that holds the mark (as PictureMark::shown): a page's text or
    // button drawn over the rest stays off it.
    float shown[4] = {0, 0, 1, 1};
    // As PictureMark::smallestCaption.
    int smallestCaption = 0;
};

// A picture of one fill with its mark, its caption in the words of
// `language`; null (reported) when it cannot be made.
Texture2D* MarkedPicture(const std::string& name, int width, int height, const ColorRGBAf& fill,
                         const PictureMark& mark, float aspect = 0.0f, int language = 0);
Texture2D* MarkedPicture(const std::string& name, const ColorRGBAf& fill, const PictureSpec& spec, int language = 0);
// The picture in every language, named LocalizedName(name, language); empty
// (reported) when one cannot be made.
std::vector<Texture2D*> LocalizedPictures(const std::string& name, int width, int height, const ColorRGBAf& fill,
                                          const PictureMark& mark, float aspect = 0.0f);

// The captions drawn into the pictures made this run, by picture name: the
// caption's font size and the picture's height, in the picture's pixels. A
// check that knows how tall a picture is drawn knows how tall its words are.
void NoteCaption(const std::string& picture, int size, int height);
// "<name> <size> <height>" a line, by name; false after a report.
bool WritePictureCaptions(const std::string& path);
// The file's name in the game's data folder.
extern const char* const kPictureCaptionsFile;

// The power of two nearest to `pixels` within [16, limit].
int PictureSide(float pixels, int limit = 256);
