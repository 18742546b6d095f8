// The pictures' marks: every icon and caption leaves the margin the screens'
// tests sample as the fill, and puts ink in the middle, in the shape the
// picture is shown at.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorPages.h"
#include "Tools/DataAuthoring/AuthorPictures.h"
#include "Tools/DataAuthoring/AuthorPlayPages.h"

namespace
{
bool Same(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f &&
           std::abs(a.a - b.a) < 1e-4f;
}

// Pixels of ink (not the fill) inside and outside the part the mark may use:
// the shown part less the margin of its shorter side.
struct Ink
{
    int inside = 0, outside = 0;
};

Ink InkOf(const PictureCanvas& canvas, const ColorRGBAf& fill, const float* shown)
{
    const float w = canvas.Width(), h = canvas.Height();
    const float partW = (shown[2] - shown[0]) * canvas.Aspect(), partH = shown[3] - shown[1];
    const float margin = PictureCanvas::kMargin * std::min(partW, partH);
    // Shown units to pixels, less a pixel for the edge's coverage.
    const float x0 = (shown[0] * canvas.Aspect() + margin) * w / canvas.Aspect() - 1;
    const float x1 = (shown[2] * canvas.Aspect() - margin) * w / canvas.Aspect() + 1;
    const float y0 = (shown[1] + margin) * h - 1, y1 = (shown[3] - margin) * h + 1;
    Ink ink;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (!Same(canvas.At(x, y), fill))
            {
                const bool in = float(x) >= x0 && float(x) <= x1 && float(y) >= y0 && float(y) <= y1;
                (in ? ink.inside : ink.outside)++;
            }
    return ink;
}
// Whether the text starts with a character of a script written without
// spaces (CJK ideographs, kana and their punctuation), read from its UTF-8.
bool StartsWithoutSpaces(const std::string& text)
{
    if (text.size() < 3 || static_cast<unsigned char>(text[0]) < 0xE0 || static_cast<unsigned char>(text[0]) >= 0xF0)
        return false;
    const uint32_t cp = (uint32_t(static_cast<unsigned char>(text[0]) & 0x0F) << 12) |
                        (uint32_t(static_cast<unsigned char>(text[1]) & 0x3F) << 6) |
                        uint32_t(static_cast<unsigned char>(text[2]) & 0x3F);
    return (cp >= 0x2E80 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF60);
}
// What is wrong with the lines a caption was laid out in: a line whose first
// or last word is not a whole word of the caption (unless it runs on into
// characters written without spaces), a line that is one such character
// alone, a letter lost or moved. Empty for none.
std::string LineFaults(const std::string& caption, const std::vector<std::string>& lines)
{
    std::vector<std::string> words(1);
    std::string letters;
    for (char c : caption)
        if (c == ' ' || c == '\n')
            words.emplace_back();
        else
            words.back() += c, letters += c;
    std::string faults, drawn;
    for (const std::string& line : lines)
    {
        if (line.empty())
            faults += "an empty line; ";
        drawn += line;
        const std::string first = line.substr(0, line.find(' '));
        const std::string last = line.substr(line.rfind(' ') + 1);
        for (const std::string& end : {first, last})
            if (std::find(words.begin(), words.end(), end) == words.end() &&
                !(StartsWithoutSpaces(end) && letters.find(end) != std::string::npos))
                faults += "the line '" + line + "' cuts a word; ";
        if (lines.size() > 1 && line.size() == 3 && StartsWithoutSpaces(line))
            faults += "'" + line + "' alone on a line; ";
    }
    drawn.erase(std::remove(drawn.begin(), drawn.end(), ' '), drawn.end());
    if (drawn != letters)
        faults += "drawn '" + drawn + "' of '" + letters + "'";
    return faults;
}
} // namespace

TEST(AuthoredPictures, EveryMarkStaysInsideTheMarginOfTheShownPart)
{
    const ColorRGBAf fill(0.2f, 0.3f, 0.6f, 1.0f);
    struct Case
    {
        PictureMark mark;
        int width, height;
        float aspect;
    };
    std::vector<Case> cases;
    for (int i = int(PictureIcon::kPlay); i <= int(PictureIcon::kCreature); ++i)
    {
        cases.push_back({{PictureIcon(i), ""}, 128, 128, 1.0f});
        // Hanging off the screen's bottom right corner.
        PictureMark corner{PictureIcon(i), ""};
        const float part[4] = {0, 0, 0.8f, 0.8f};
        std::copy(part, part + 4, corner.shown);
        cases.push_back({corner, 128, 128, 1.0f});
    }
    cases.push_back({{PictureIcon::kPlay, "PLAY"}, 128, 128, 1.0f});
    cases.push_back({{PictureIcon::kSoundOn, "SOUND"}, 256, 128, 2.0f});
    cases.push_back({{PictureIcon::kNone, "GET THE\nMARKER"}, 256, 128, 1.73f});
    cases.push_back({{PictureIcon::kNone, "AT THE MARKER"}, 256, 64, 4.2f});
    cases.push_back({{PictureIcon::kNone, "RAROD"}, 256, 128, 2.25f});
    for (const Case& c : cases)
    {
        PictureCanvas canvas(c.width, c.height, fill, c.aspect);
        ASSERT_TRUE(canvas.Mark(c.mark)) << c.mark.caption;
        const Ink ink = InkOf(canvas, fill, c.mark.shown);
        const std::string what = std::to_string(int(c.mark.icon)) + " '" + c.mark.caption + "' " +
                                 std::to_string(c.mark.shown[2]);
        EXPECT_EQ(ink.outside, 0) << what;
        // A mark covers a good share of its part, not a speck.
        EXPECT_GT(ink.inside, c.width * c.height / 40) << what;
    }
}

TEST(AuthoredPictures, CaptionsKeepTheirShapeOnAStretchedPicture)
{
    // The same caption in the same box of a picture shown at twice its
    // pixels' width: its ink spans half the pixels across, as many down.
    const ColorRGBAf fill(0.1f, 0.1f, 0.1f, 1.0f);
    auto span = [&](float aspect, int& across, int& down) {
        PictureCanvas canvas(128, 128, fill, aspect);
        ASSERT_TRUE(canvas.Caption("MARKER", 0, 0, aspect, 1, ColorRGBAf(1, 1, 1, 1)));
        int x0 = 128, x1 = -1, y0 = 128, y1 = -1;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                if (canvas.At(x, y).r > 0.5f)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        across = x1 - x0;
        down = y1 - y0;
    };
    int across1 = 0, down1 = 0, across2 = 0, down2 = 0;
    span(1.0f, across1, down1);
    span(2.0f, across2, down2);
    ASSERT_GT(across1, 60);
    // Twice as wide shown: the caption may grow (it is fitted by width), but
    // it keeps its proportions once stretched back.
    EXPECT_NEAR(float(across2) * 2.0f / float(down2), float(across1) / float(down1), 0.25f * float(across1) / float(down1));
}

// The pictures with words, as the screens author them: each language's
// caption from its file, drawn within the margin in its own script's face.
TEST(AuthoredPictures, EveryWordedPictureFitsItsMarginInEveryLanguage)
{
    const ColorRGBAf fill(0.2f, 0.3f, 0.6f, 1.0f);
    struct Case
    {
        PictureMark mark;
        int width, height;
        float aspect;
    };
    // The shapes of the worded rows: icon above, icon beside, words alone.
    const Case cases[] = {
        {{PictureIcon::kDownload, "PICTURE_GET_MARKER"}, 256, 128, 1.73f},
        {{PictureIcon::kPrinter, "PICTURE_PRINT"}, 256, 64, 2.86f},
        {{PictureIcon::kDevice, "PICTURE_SEND"}, 256, 128, 1.56f},
        {{PictureIcon::kCreature, "PICTURE_AIM"}, 128, 128, 0.84f},
        {{PictureIcon::kSettings, "PICTURE_SETTINGS"}, 128, 128, 1.0f},
        {{PictureIcon::kNone, "PICTURE_AT_MARKER"}, 256, 64, 4.2f},
        {{PictureIcon::kPhoto, "PICTURE_TAKE_PHOTO"}, 256, 128, 1.5f},
    };
    for (const Case& c : cases)
    {
        std::vector<std::vector<float>> seen;
        for (int language = 0; language < kPictureLanguageCount; ++language)
        {
            const std::string what = c.mark.caption + " " + kPictureLanguageCodes[language];
            PictureMark worded = c.mark;
            ASSERT_TRUE(CaptionWords(c.mark.caption, language, worded.caption)) << what;
            EXPECT_FALSE(IsCaptionKey(worded.caption)) << what;
            PictureCanvas canvas(c.width, c.height, fill, c.aspect);
            canvas.SetLanguage(language);
            ASSERT_TRUE(canvas.Mark(worded)) << what << ": " << worded.caption;
            const Ink ink = InkOf(canvas, fill, c.mark.shown);
            EXPECT_EQ(ink.outside, 0) << what;
            EXPECT_GT(ink.inside, c.width * c.height / 40) << what;
            std::vector<float> pixels;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    pixels.push_back(canvas.At(x, y).r);
            seen.push_back(pixels);
        }
        // Russian, Chinese, Japanese and Korean words are never the English
        // picture.
        for (int language : {1, 2, 7, 8})
            EXPECT_NE(seen[0], seen[size_t(language)]) << c.mark.caption << " " << kPictureLanguageCodes[language];
    }
}

TEST(AuthoredPictures, ChineseCaptionsAreDrawnInTheSimplifiedChineseFace)
{
    // The same words in the Japanese face draw other shapes: the SC face's
    // simplified forms.
    const ColorRGBAf fill(0.1f, 0.1f, 0.1f, 1.0f);
    for (int language : {2})
    {
        int differing = 0;
        for (const char* key : {"PICTURE_HIT", "PICTURE_GET_MARKER", "PICTURE_MORE_GAMES", "PICTURE_SAVE"})
        {
            std::string words;
            ASSERT_TRUE(CaptionWords(key, language, words));
            auto draw = [&](int face) {
                PictureCanvas canvas(256, 64, fill, 4.0f);
                canvas.SetLanguage(face);
                EXPECT_TRUE(canvas.Caption(words, 0, 0, 4.0f, 1.0f, ColorRGBAf(1, 1, 1, 1))) << words;
                std::vector<float> pixels;
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 256; ++x)
                        pixels.push_back(canvas.At(x, y).r);
                return pixels;
            };
            differing += draw(language) != draw(7);
        }
        EXPECT_GT(differing, 0) << kPictureLanguageCodes[language];
    }
}

// The menu's worded buttons as the authoring draws them, in every language,
// and as each device class shows their 128-px pictures (the button's side on
// its screen, and the class's readable floor: 9 px on the 163 ppi phone and
// the same height on the others): every caption's letters stand at the
// floor or above, narrowed no more than to three quarters, inside the margin.
TEST(AuthoredPictures, MenuCaptionsStandAtTheReadableFloorOnEveryDeviceClass)
{
    struct Shown
    {
        const char* device;
        float playSide, smallSide;
        int floor;
    };
    const Shown classes[] = {{"320x480 phone", 131, 76, 9},  {"retina phone", 263, 152, 18},
                             {"4-inch phone", 263, 152, 18}, {"tablet", 263, 152, 8},
                             {"small tablet", 263, 152, 9},  {"retina tablet", 526, 304, 15}};
    for (const char* style : {"MenuPlay", "MenuSettings", "MenuDownload"})
        for (int language = 0; language < kPictureLanguageCount; ++language)
        {
            PictureMark mark = StyleMark(style);
            const std::string what = std::string(style) + " " + kPictureLanguageCodes[language];
            ASSERT_TRUE(IsCaptionKey(mark.caption)) << what;
            ASSERT_TRUE(CaptionWords(mark.caption, language, mark.caption)) << what;
            const ColorRGBAf fill = GameStyleLook::Colour(style);
            PictureCanvas canvas(128, 128, fill, 1.0f);
            canvas.SetLanguage(language);
            ASSERT_TRUE(canvas.Mark(mark)) << what;
            EXPECT_EQ(InkOf(canvas, fill, mark.shown).outside, 0) << what;
            EXPECT_GE(canvas.CaptionNarrowing(), 0.75f) << what;
            for (const Shown& c : classes)
            {
                const float side = std::string(style) == "MenuPlay" ? c.playSide : c.smallSide;
                EXPECT_GE(float(canvas.CaptionSize()) * side / 128.0f, float(c.floor))
                    << what << " '" << mark.caption << "' on the " << c.device;
            }
        }
}

// The help page's five pictures as the authoring draws them, in every
// language: each caption stands at its smallest size or above (so at the
// readable floor where the page draws the picture smallest), inside the
// margin, narrowed no more than to three quarters; its lines break between
// words of a spaced script, never inside one, and no line is one character
// of a script written without spaces.
TEST(AuthoredPictures, HelpPageCaptionsStandAtTheirSmallestSizeInWholeWords)
{
    struct Card
    {
        const char* name;
        PictureMark mark;
        int width, height;
        float aspect;
    };
    std::vector<Card> cards;
    for (const char* name : {"picture1", "picture4", "picture5"})
    {
        const PictureSpec& spec = PagePictureLook::Find(name)->spec;
        PictureMark mark{spec.icon, spec.caption};
        mark.smallestCaption = spec.smallestCaption;
        cards.push_back({name, mark, spec.width, spec.height, spec.aspect});
    }
    for (int i = 0; i < 2; ++i)
        cards.push_back({i == 0 ? "Help1" : "Help2", HelpPageLook::kMarks[i], 256, 128, HelpPageLook::kMarkAspect});
    const ColorRGBAf fill(0.8f, 0.4f, 0.1f, 1.0f);
    for (const Card& card : cards)
        for (int language = 0; language < kPictureLanguageCount; ++language)
        {
            const std::string what = std::string(card.name) + " " + kPictureLanguageCodes[language];
            ASSERT_GT(card.mark.smallestCaption, 0) << what;
            PictureMark mark = card.mark;
            ASSERT_TRUE(CaptionWords(card.mark.caption, language, mark.caption)) << what;
            PictureCanvas canvas(card.width, card.height, fill, card.aspect);
            canvas.SetLanguage(language);
            ASSERT_TRUE(canvas.Mark(mark)) << what;
            EXPECT_GE(canvas.CaptionSize(), card.mark.smallestCaption) << what << " '" << mark.caption << "'";
            EXPECT_EQ(InkOf(canvas, fill, mark.shown).outside, 0) << what;
            EXPECT_GE(canvas.CaptionNarrowing(), 0.75f) << what;
            EXPECT_EQ(LineFaults(mark.caption, canvas.CaptionLines()), "") << what;
        }
}

// A caption written on one line in a square box, far too wide for its
// smallest size even narrowed: it is broken again where a line may break
// (at spaces, between CJK characters, never before the punctuation closing
// one) into the lines that stand at that size or larger.
TEST(AuthoredPictures, ACaptionBelowItsSmallestSizeIsBrokenAgainWhereALineMayBreak)
{
    struct Case
    {
        int language;
        const char* text;
    };
    const Case cases[] = {
        {0, "POINT THE CAMERA AT THE MARKER"},
        {5, "KAMERA AUF DIE MARKIERUNG RICHTEN"},
        {7, "\u30de\u30fc\u30ab\u30fc\u306b\u30ab\u30e1\u30e9\u3092\u5411\u3051\u3066\u3002"},
        {2, "\u628a\u76f8\u673a\u5bf9\u51c6\u6807\u8bb0\uff0c\u7136\u540e\u62cd\u7167"},
    };
    const ColorRGBAf fill(0.3f, 0.7f, 0.6f, 1.0f);
    for (const Case& c : cases)
    {
        const std::string what = std::string(kPictureLanguageCodes[c.language]) + " '" + c.text + "'";
        PictureCanvas canvas(128, 128, fill, 1.0f);
        canvas.SetLanguage(c.language);
        ASSERT_TRUE(canvas.Caption(c.text, 0.1f, 0.1f, 0.8f, 0.8f, PictureCanvas::InkFor(fill), 18)) << what;
        EXPECT_GE(canvas.CaptionSize(), 18) << what;
        EXPECT_GT(canvas.CaptionLines().size(), 1u) << what;
        EXPECT_EQ(LineFaults(c.text, canvas.CaptionLines()), "") << what;
        for (const std::string& line : canvas.CaptionLines())
            for (const char* closing : {"\u3002", "\uff0c"})
                EXPECT_NE(line.rfind(closing, 0), 0u) << what << ": '" << line << "' starts with its closing mark";
    }
}

// Every picture's caption in every language, as its file breaks it: no line
// of a caption of several lines is one character of a script written without
// spaces, left alone beside its words.
TEST(AuthoredPictures, NoCaptionLineIsOneCharacterAlone)
{
    std::ifstream english(GameLanguageFolder() + "/English.txt");
    std::vector<std::string> keys;
    for (std::string line; std::getline(english, line);)
        if (IsCaptionKey(line))
            keys.push_back(line);
    ASSERT_GT(keys.size(), 10u);
    std::vector<std::string> alone;
    for (const std::string& key : keys)
        for (int language = 0; language < kPictureLanguageCount; ++language)
        {
            std::string words;
            ASSERT_TRUE(CaptionWords(key, language, words)) << key;
            std::vector<std::string> lines(1);
            for (char c : words)
                if (c == '\n')
                    lines.emplace_back();
                else
                    lines.back().push_back(c);
            for (const std::string& line : lines)
                // One character of three UTF-8 bytes: the CJK scripts'.
                if (lines.size() > 1 && line.size() == 3 && static_cast<unsigned char>(line[0]) >= 0xE2)
                    alone.push_back(key + " " + kPictureLanguageCodes[language] + " '" + line + "'");
        }
    EXPECT_EQ(alone, std::vector<std::string>());
}
