/*
 * Draws pictures in floating point, sets captions in them with FreeType and turns them into
 * textures. A canvas keeps its pixels top row first and takes positions in shown units, where the
 * height is 1 and the width is the aspect, so shapes stay in proportion when the picture is
 * stretched. Icons are point tests sampled by Cover, captions are glyph bitmaps, and both end in
 * Blend. MarkedPicture joins the steps: find the caption's words, mark the canvas, make the
 * texture, note the caption's size. Faces, caption tables and noted sizes are kept in unlocked
 * function statics for the whole run.
 */
#include "Tools/DataAuthoring/AuthorPictures.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"
#include "Tools/DataAuthoring/AuthorGame.h"

const char* const kGameFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kCyrillicFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The position in this list is the language number used throughout. CaptionFaces and Caption test
// for 1, 2, 7 and 8, and kLanguageFiles is read with the same index, so the order cannot change
// here alone.
const char* const kPictureLanguageCodes[kPictureLanguageCount] = {"en", "ru", "zh", "nl", "fr", "de",
                                                                  "it", "ja", "ko", "pt", "es"};

namespace
{
constexpr float kPi = 3.14159265358979f;
// Sub-samples a pixel side for a shape's coverage.
constexpr int kSamples = 4;

// Starts FreeType on first use and remembers the outcome, so a failed start gives null from then
// on without another try. The library stays open because the cached faces belong to it.
FT_Library CaptionLibrary()
{
    static FT_Library library = nullptr;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    return library;
}

// A face loaded on the first caption that needs it and kept for the run;
// null (reported once) when it cannot be loaded.
FT_Face LoadedFace(const std::string& file, int index)
{
    // The index is part of the key because one font collection file holds several faces.
    static std::map<std::pair<std::string, int>, FT_Face> faces;
    const auto key = std::make_pair(file, index);
    const auto known = faces.find(key);
    if (known != faces.end())
        return known->second;
    FT_Face face = nullptr;
    FT_Library library = CaptionLibrary();
    if (library == nullptr || FT_New_Face(library, file.c_str(), index, &face) != 0)
    {
        ErrorStringMsg("Could not load the caption font %s", file.c_str());
        face = nullptr;
    }
    // A failed load is stored as null too, which is what keeps later captions from trying and
    // reporting it again.
    faces[key] = face;
    return face;
}

// The machine's face of a CJK family (a face of the collection), as the
// engine's font lookup finds it for the texts.
FT_Face CjkFace(const char* family)
{
    // Remembers the result for each family, a missing one included, so the slow reading of the
    // font configuration happens once a family.
    static std::map<std::string, FT_Face> found;
    const auto known = found.find(family);
    if (known != found.end())
        return known->second;
    FT_Face face = nullptr;
    // A configuration of its own, let go after the lookup: fontconfig's
    // default one leaves memory behind unless FcFini ends it.
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = config != nullptr ? FcFontMatch(config, pattern, &result) : nullptr;
    FcChar8 *file = nullptr, *matched = nullptr;
    int index = 0;
    // Fontconfig answers with the nearest font it has, even one of another family. The match
    // therefore counts only when its family name equals the one asked for; otherwise captions
    // could be set in a face without their characters.
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(matched)) == family)
    {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The file name belongs to the match, so the face is loaded before the match is destroyed
        // below.
        face = LoadedFace(reinterpret_cast<const char*>(file), index);
    }
    else
        ErrorStringMsg("The caption font %s is not on this machine", family);
    if (match != nullptr)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    if (config != nullptr)
        FcConfigDestroy(config);
    found[family] = face;
    return face;
}

// The faces of a language's texts in the order a character is looked up.
std::vector<FT_Face> CaptionFaces(int language)
{
    std::vector<FT_Face> faces;
    switch (language)
    {
    case 1: faces = {LoadedFace(kCyrillicFontFile, 0)}; break;
    case 2: faces = {LoadedFace(kGameFontFile, 0), CjkFace("Noto Sans CJK SC")}; break;
    case 7: faces = {LoadedFace(kGameFontFile, 0), CjkFace("Noto Sans CJK JP")}; break;
    case 8: faces = {LoadedFace(kGameFontFile, 0), CjkFace("Noto Sans CJK KR")}; break;
    default: faces = {LoadedFace(kGameFontFile, 0)}; break;
    }
    // One missing face empties the whole list, and Caption then fails at its start instead of
    // meeting characters it cannot draw halfway through.
    if (std::find(faces.begin(), faces.end(), nullptr) != faces.end())
        faces.clear();
    return faces;
}

// The picture captions of every language file: key to words.
using CaptionTable = std::map<std::string, std::string>;
// Reads the captions of all languages at once and keeps them until the language folder changes. A
// failure is kept as well: the tables are then filled but `ok` is false, so later calls give null
// without reading or reporting again.
const std::vector<CaptionTable>* CaptionTables()
{
    static std::string folder;
    static std::vector<CaptionTable> tables;
    static bool ok = false;
    if (folder == GameLanguageFolder() && !tables.empty())
        return ok ? &tables : nullptr;
    folder = GameLanguageFolder();
    tables.assign(kPictureLanguageCount, CaptionTable());
    ok = true;
    for (int language = 0; language < kPictureLanguageCount; ++language)
    {
        const std::string path = folder + "/" + kLanguageFiles[language] + ".txt";
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            ErrorStringMsg("Could not read the language texts '%s'", path.c_str());
            ok = false;
            continue;
        }
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        // Entries stand three lines apart: the key, its text, and a line that is not read. A key
        // on the very last line has no text and is passed over.
        for (size_t i = 0; i + 1 < lines.size(); i += 3)
            if (IsCaptionKey(lines[i]))
            {
                std::string words;
                const std::string& text = lines[i + 1];
                // A backslash followed by n in the file stands for a line end and becomes one
                // character; any other backslash is kept as it is.
                for (size_t c = 0; c < text.size(); ++c)
                    if (text[c] == '\\' && c + 1 < text.size() && text[c + 1] == 'n')
                        words += '\n', ++c;
                    else
                        words += text[c];
                tables[size_t(language)][lines[i]] = words;
            }
    }
    return ok ? &tables : nullptr;
}

// Unicode code points of UTF-8 text.
std::vector<uint32_t> CodePoints(const std::string& text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t c = uint8_t(text[i]);
        // The lead byte tells how many bytes follow: none below 0x80, one below 0xe0, two below
        // 0xf0, otherwise three. The text is expected to be well-formed UTF-8.
        const int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        // The mask keeps the lead byte's own bits, and each following byte adds six. For E2 82 AC
        // the lead gives 2, the next step 130, and the last 8364, which is U+20AC, the euro sign.
        uint32_t cp = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < text.size(); ++k)
            cp = (cp << 6) | (uint8_t(text[i + size_t(k)]) & 0x3f);
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// The result has at least one line, empty for empty text, so Caption can divide by the number of
// lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text)
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    return lines;
}

// A character a line may break beside with no space (CJK ideographs, kana,
// their punctuation and full-width forms), as the GUI's text fitting has it.
bool BreaksAnywhere(uint32_t cp)
{
    // Hangul syllables lie outside these ranges, so Korean captions break at their spaces like
    // Latin ones.
    return (cp >= 0x2E80 && cp <= 0x303F) || (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF60);
}

// Punctuation that stays on the line of the character before it.
bool ClosesLine(uint32_t cp)
{
    static const std::vector<uint32_t> closing = CodePoints("\u3001\u3002\uFF0C\uFF0E\uFF01\uFF1F\uFF1A\uFF1B\u300D\u300F\uFF09.,!?:;)");
    return std::find(closing.begin(), closing.end(), cp) != closing.end();
}

std::string Utf8Of(uint32_t cp)
{
    std::string out;
    AppendUtf8(out, cp);
    return out;
}

// The pieces of a caption a line may break between: the words of a spaced
// script, each character of one written without spaces (with the
// punctuation closing it). `spaced` tells whether a space joins a piece to
// the one before on a line. The caption's own line ends are breaks too.
struct CaptionPiece
{
    std::string text;
    bool spaced;
    // Describes the character that began the piece; punctuation attached to it later does not
    // change the flag.
    bool breaksAnywhere;
};

// Walks the text once with two flags: `gap` says that a space or a counted line end came before
// this character, `open` that the last character belongs to a word which may still grow. "GET IT"
// gives "GET" and a spaced "IT".
std::vector<CaptionPiece> CaptionPieces(const std::string& text)
{
    std::vector<CaptionPiece> pieces;
    bool gap = false, open = false;
    for (uint32_t cp : CodePoints(text))
    {
        if (cp == ' ' || cp == '\n')
        {
            // A space makes a gap wherever it stands. A line end does so only after a word, so two
            // ideographs on either side of a line end join without a space, while "GET\nIT" can be
            // laid out again as "GET IT".
            gap = gap || cp == ' ' || (!pieces.empty() && !pieces.back().breaksAnywhere);
            open = false;
            continue;
        }
        const bool anywhere = BreaksAnywhere(cp);
        // Closing punctuation joins the piece before it, an ideograph too, so that no line starts
        // with it. After a gap it becomes a piece of its own, as the mark in "OK !" does.
        if (!pieces.empty() && ClosesLine(cp) && !gap)
            AppendUtf8(pieces.back().text, cp);
        else if (open && !anywhere && !gap && !pieces.back().breaksAnywhere)
            AppendUtf8(pieces.back().text, cp);
        else
        {
            // A line end between two characters written without spaces
            // joins them with none.
            const bool spaced = !pieces.empty() && gap && !(anywhere && pieces.back().breaksAnywhere);
            pieces.push_back({Utf8Of(cp), spaced, anywhere});
        }
        open = !anywhere;
        gap = false;
    }
    return pieces;
}

bool InRect(float x, float y, float x0, float y0, float x1, float y1)
{
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

bool InCircle(float x, float y, float cx, float cy, float r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InRing(float x, float y, float cx, float cy, float r0, float r1)
{
    const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= r0 * r0 && d <= r1 * r1;
}

// Even-odd test over a closed polygon of n points (x, y pairs).
bool InPolygon(float x, float y, const float* p, int n)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // An edge counts only when its ends lie on different sides of y. This also keeps
        // horizontal edges, where yj - yi is 0, out of the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Within `half` of the segment from a to b.
bool InStroke(float x, float y, float ax, float ay, float bx, float by, float half)
{
    const float dx = bx - ax, dy = by - ay;
    // The position of the nearest point along the segment, held between its ends, which gives
    // strokes round caps. The two ends must differ, because their squared distance is the divisor.
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float px = ax + t * dx - x, py = ay + t * dy - y;
    return px * px + py * py <= half * half;
}

// The angle about (cx, cy) in degrees, 0 to the right, growing clockwise
// on the picture (y grows downwards).
float Degrees(float x, float y, float cx, float cy)
{
    // atan2 answers from -180 to 180, so the negative half is moved up by a full turn: straight up
    // comes out as -90 and is returned as 270.
    const float a = std::atan2(y - cy, x - cx) * 180.0f / kPi;
    return a < 0 ? a + 360.0f : a;
}

bool Speaker(float x, float y)
{
    // The cone starts at 0.30 while the box behind it ends at 0.31; the overlap keeps a clear seam
    // from showing between them.
    const float cone[] = {0.30f, 0.36f, 0.50f, 0.16f, 0.50f, 0.84f, 0.30f, 0.64f};
    return InRect(x, y, 0.08f, 0.36f, 0.31f, 0.64f) || InPolygon(x, y, cone, 4);
}

bool Note(float x, float y)
{
    const float flag[] = {0.50f, 0.14f, 0.78f, 0.26f, 0.78f, 0.40f, 0.50f, 0.28f};
    return InCircle(x, y, 0.36f, 0.74f, 0.14f) || InRect(x, y, 0.44f, 0.14f, 0.50f, 0.74f) ||
           InPolygon(x, y, flag, 4);
}

bool Slash(float x, float y)
{
    return InStroke(x, y, 0.12f, 0.12f, 0.88f, 0.88f, 0.06f);
}

bool Arrow(float x, float y, bool left)
{
    // Mirrors the point instead of the shape: a point at 0.12 is tested as 0.88, where the tip of
    // the right-hand arrow is.
    if (left)
        x = 1.0f - x;
    const float head[] = {0.88f, 0.5f, 0.5f, 0.14f, 0.5f, 0.86f};
    return InPolygon(x, y, head, 3) || InRect(x, y, 0.12f, 0.4f, 0.52f, 0.6f);
}

// Whether (x, y) of the unit square is inside the icon.
bool InIcon(PictureIcon icon, float x, float y)
{
    switch (icon)
    {
    case PictureIcon::kNone: return false;
    case PictureIcon::kPlay:
    {
        const float p[] = {0.22f, 0.12f, 0.88f, 0.5f, 0.22f, 0.88f};
        return InPolygon(x, y, p, 3);
    }
    case PictureIcon::kPause:
        return InRect(x, y, 0.2f, 0.12f, 0.41f, 0.88f) || InRect(x, y, 0.59f, 0.12f, 0.8f, 0.88f);
    case PictureIcon::kSettings:
    {
        const float r = std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f));
        const float a = Degrees(x, y, 0.5f, 0.5f) * kPi / 180.0f;
        // cos(8a) rises above 0.1 eight times in a turn, so the outer radius steps between 0.36
        // and 0.48 and makes eight teeth.
        const float outer = std::cos(8.0f * a) > 0.1f ? 0.48f : 0.36f;
        return r <= outer && r >= 0.15f;
    }
    case PictureIcon::kDownload:
    {
        const float head[] = {0.18f, 0.42f, 0.82f, 0.42f, 0.5f, 0.74f};
        return InRect(x, y, 0.39f, 0.06f, 0.61f, 0.46f) || InPolygon(x, y, head, 3) ||
               InRect(x, y, 0.1f, 0.82f, 0.9f, 0.94f);
    }
    case PictureIcon::kPhoto:
    {
        const bool body = InRect(x, y, 0.04f, 0.28f, 0.96f, 0.86f) || InRect(x, y, 0.3f, 0.16f, 0.58f, 0.3f);
        // The body is left clear between the radii 0.13 and 0.22, so the lens shows as a filled
        // disc within a clear ring.
        return (body && !InCircle(x, y, 0.5f, 0.57f, 0.22f)) || InCircle(x, y, 0.5f, 0.57f, 0.13f);
    }
    case PictureIcon::kRestart:
    {
        const float a = Degrees(x, y, 0.5f, 0.5f);
        // A ring open at the top right, with its arrow head at the gap.
        const float head[] = {0.62f, 0.04f, 0.9f, 0.22f, 0.6f, 0.4f};
        return (InRing(x, y, 0.5f, 0.5f, 0.26f, 0.4f) && (a < 270.0f || a > 330.0f)) || InPolygon(x, y, head, 3);
    }
    case PictureIcon::kSoundOn:
    {
        const float a = Degrees(x, y, 0.5f, 0.5f);
        // The sector runs through 0 degrees, from 310 up to 360 and on to 50, so its two parts are
        // joined with "or".
        const bool right = a < 50.0f || a > 310.0f;
        return Speaker(x, y) || (right && (InRing(x, y, 0.5f, 0.5f, 0.14f, 0.22f) ||
                                           InRing(x, y, 0.5f, 0.5f, 0.3f, 0.38f)));
    }
    case PictureIcon::kSoundOff:
        return Speaker(x, y) || InStroke(x, y, 0.62f, 0.34f, 0.9f, 0.66f, 0.05f) ||
               InStroke(x, y, 0.62f, 0.66f, 0.9f, 0.34f, 0.05f);
    case PictureIcon::kMusicOn: return Note(x, y);
    // Unequal is an exclusive or: the slash is drawn where there is no note and cut out where it
    // crosses the note, so it stays visible in a single ink.
    case PictureIcon::kMusicOff: return Note(x, y) != Slash(x, y);
    // Only the ring is tested here; PictureCanvas::Icon sets the question mark inside it as a
    // caption.
    case PictureIcon::kHelp: return InRing(x, y, 0.5f, 0.5f, 0.4f, 0.48f);
    case PictureIcon::kHome:
    {
        const float roof[] = {0.06f, 0.5f, 0.5f, 0.08f, 0.94f, 0.5f};
        return InPolygon(x, y, roof, 3) ||
               (InRect(x, y, 0.2f, 0.46f, 0.8f, 0.9f) && !InRect(x, y, 0.42f, 0.62f, 0.58f, 0.9f));
    }
    case PictureIcon::kClose:
        return InStroke(x, y, 0.18f, 0.18f, 0.82f, 0.82f, 0.09f) || InStroke(x, y, 0.82f, 0.18f, 0.18f, 0.82f, 0.09f);
    case PictureIcon::kLeaderboards:
        return InRect(x, y, 0.08f, 0.5f, 0.34f, 0.9f) || InRect(x, y, 0.37f, 0.14f, 0.63f, 0.9f) ||
               InRect(x, y, 0.66f, 0.34f, 0.92f, 0.9f);
    case PictureIcon::kAchievements:
    {
        // Ten corners 36 degrees apart, on the radii 0.48 and 0.2 by turns, starting straight up.
        // With its centre at 0.53 the star reaches from 0.05 down to about 0.92, which sets it
        // nearly in the middle of the box.
        float star[20];
        for (int i = 0; i < 10; ++i)
        {
            const float r = i % 2 == 0 ? 0.48f : 0.2f;
            const float a = (-90.0f + 36.0f * float(i)) * kPi / 180.0f;
            star[2 * i] = 0.5f + r * std::cos(a);
            star[2 * i + 1] = 0.53f + r * std::sin(a);
        }
        return InPolygon(x, y, star, 10);
    }
    case PictureIcon::kShare:
        return InCircle(x, y, 0.76f, 0.2f, 0.14f) || InCircle(x, y, 0.24f, 0.5f, 0.14f) ||
               InCircle(x, y, 0.76f, 0.8f, 0.14f) || InStroke(x, y, 0.24f, 0.5f, 0.76f, 0.2f, 0.05f) ||
               InStroke(x, y, 0.24f, 0.5f, 0.76f, 0.8f, 0.05f);
    case PictureIcon::kBack: return Arrow(x, y, true);
    case PictureIcon::kPrev:
    {
        const float p[] = {0.78f, 0.1f, 0.22f, 0.5f, 0.78f, 0.9f};
        return InPolygon(x, y, p, 3);
    }
    case PictureIcon::kNext:
    {
        const float p[] = {0.22f, 0.1f, 0.78f, 0.5f, 0.22f, 0.9f};
        return InPolygon(x, y, p, 3);
    }
    case PictureIcon::kPrinter:
        return InRect(x, y, 0.28f, 0.06f, 0.72f, 0.3f) || (InRect(x, y, 0.06f, 0.3f, 0.94f, 0.7f) &&
                                                            !InRect(x, y, 0.24f, 0.58f, 0.76f, 0.7f)) ||
               InRect(x, y, 0.28f, 0.62f, 0.72f, 0.94f);
    case PictureIcon::kDevice:
        return InRect(x, y, 0.26f, 0.04f, 0.74f, 0.96f) && !InRect(x, y, 0.32f, 0.14f, 0.68f, 0.8f) &&
               !InCircle(x, y, 0.5f, 0.88f, 0.04f);
    case PictureIcon::kCreature:
    {
        // A round body with ears, eyes left clear.
        const float ear1[] = {0.22f, 0.36f, 0.26f, 0.04f, 0.46f, 0.26f};
        const float ear2[] = {0.78f, 0.36f, 0.74f, 0.04f, 0.54f, 0.26f};
        const bool eyes = InCircle(x, y, 0.38f, 0.5f, 0.07f) || InCircle(x, y, 0.62f, 0.5f, 0.07f);
        return (InCircle(x, y, 0.5f, 0.58f, 0.38f) || InPolygon(x, y, ear1, 3) || InPolygon(x, y, ear2, 3)) && !eyes;
    }
    }
    return false;
}
} // namespace

// An aspect of 0 or less means that the picture is shown unstretched: 256 x 128 then counts as 2.
PictureCanvas::PictureCanvas(int width, int height, const ColorRGBAf& fill, float aspect)
    : m_Width(width), m_Height(height), m_Aspect(aspect > 0 ? aspect : float(width) / float(height)),
      m_Pixels(size_t(width) * size_t(height) * 4)
{
    for (size_t i = 0; i < m_Pixels.size(); i += 4)
    {
        m_Pixels[i] = fill.r;
        m_Pixels[i + 1] = fill.g;
        m_Pixels[i + 2] = fill.b;
        m_Pixels[i + 3] = fill.a;
    }
}

void PictureCanvas::Blend(int px, int py, const ColorRGBAf& ink, float coverage)
{
    // Pixels outside the canvas are dropped here, which lets Caption and Put draw across the edges
    // without tests of their own.
    if (px < 0 || py < 0 || px >= m_Width || py >= m_Height || coverage <= 0)
        return;
    float* p = &m_Pixels[(size_t(py) * size_t(m_Width) + size_t(px)) * 4];
    const float a = std::min(coverage, 1.0f) * ink.a;
    // The colour mixes with what the pixel holds even where its alpha is 0, so the colour given to
    // a clear fill still shows in soft edges. Alpha moves towards 1 by the same share: half
    // coverage of opaque ink on a clear pixel leaves 0.5.
    for (int c = 0; c < 3; ++c)
        p[c] = p[c] * (1 - a) + ink[c] * a;
    p[3] = p[3] * (1 - a) + a;
}

// Tests a shape at 16 points in each pixel its box touches and blends the ink by the share that
// hits. `inside` receives positions from 0 to 1 across the box, so a shape needs to know neither
// its size nor the picture's stretch.
template <class Inside>
void PictureCanvas::Cover(float x, float y, float w, float h, const ColorRGBAf& ink, Inside inside)
{
    // Shown units to pixels.
    const float sx = float(m_Width) / m_Aspect, sy = float(m_Height);
    // Rounding outwards takes in the pixels that the box covers in part, and the limits keep the
    // loop on the canvas. With 256 pixels over an aspect of 2, a box from 0.1 to 0.6 spans 12.8 to
    // 76.8, so columns 12 to 76 are visited.
    const int x0 = std::max(0, int(std::floor(x * sx))), x1 = std::min(m_Width, int(std::ceil((x + w) * sx)));
    const int y0 = std::max(0, int(std::floor(y * sy))), y1 = std::min(m_Height, int(std::ceil((y + h) * sy)));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px)
        {
            int hits = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                {
                    // The points lie at 1/8, 3/8, 5/8 and 7/8 of the pixel. Each is taken back to
                    // shown units and then to its place in the box, so w and h must not be 0.
                    const float ux = ((float(px) + (float(i) + 0.5f) / kSamples) / sx - x) / w;
                    const float uy = ((float(py) + (float(j) + 0.5f) / kSamples) / sy - y) / h;
                    hits += ux >= 0 && ux <= 1 && uy >= 0 && uy <= 1 && inside(ux, uy);
                }
            Blend(px, py, ink, float(hits) / float(kSamples * kSamples));
        }
}

void PictureCanvas::Put(int px, int py, const ColorRGBAf& colour)
{
    // Full coverage with alpha 1 replaces the pixel outright; the alpha of the colour passed in is
    // ignored.
    Blend(px, py, ColorRGBAf(colour.r, colour.g, colour.b, 1.0f), 1.0f);
}

ColorRGBAf PictureCanvas::At(int px, int py) const
{
    // px and py must lie on the canvas: nothing is clipped here as it is in Blend.
    const float* p = &m_Pixels[(size_t(py) * size_t(m_Width) + size_t(px)) * 4];
    return ColorRGBAf(p[0], p[1], p[2], p[3]);
}

void PictureCanvas::FillBox(float x, float y, float w, float h, const ColorRGBAf& colour)
{
    Cover(x, y, w, h, colour, [](float, float) { return true; });
}

void PictureCanvas::Icon(PictureIcon icon, float x, float y, float w, float h, const ColorRGBAf& ink)
{
    // Icons keep their square shape, centred in the box.
    const float side = std::min(w, h);
    const float ix = x + (w - side) / 2, iy = y + (h - side) / 2;
    Cover(ix, iy, side, side, ink, [icon](float u, float v) { return InIcon(icon, u, v); });
    // Caption also overwrites m_CaptionSize, so Mark draws its icon first and its own caption
    // after it.
    if (icon == PictureIcon::kHelp)
        Caption("?", ix + side * 0.2f, iy + side * 0.18f, side * 0.6f, side * 0.64f, ink);
}

// Sets the text as large as the box allows, centred both ways. Lines are measured at one reference
// size and scaled. With `smallest` above 0, a text that would fall below it is broken into new
// lines and then narrowed, though it may still end up smaller. False means that a face is missing
// or that a character could not be measured or drawn.
bool PictureCanvas::Caption(const std::string& text, float x, float y, float w, float h, const ColorRGBAf& ink,
                            int smallest)
{
    const std::vector<FT_Face> faces = CaptionFaces(m_Language);
    if (faces.empty())
        return false;
    std::vector<std::string> lines = Lines(text);
    // Pixels a shown unit holds across and down: glyphs drawn at the
    // picture's height are squeezed across by the picture's own stretch.
    const float sx = float(m_Width) / m_Aspect, sy = float(m_Height);
    // A 256 x 128 picture shown at 1.5 has 170.7 pixels a unit across and 128 down, so its letters
    // are drawn 1.33 times as wide and look normal once shown.
    const float squeeze = sx / sy;
    auto transform = [&](float narrowing) {
        // FreeType's matrix is in 16.16 fixed point, where 65536 is 1. Only the horizontal scale
        // differs from it, so the height of the letters is untouched.
        FT_Matrix matrix = {FT_Fixed(squeeze * narrowing * 65536.0f), 0, 0, 65536};
        for (FT_Face face : faces)
            FT_Set_Transform(face, &matrix, nullptr);
    };
    float narrowing = 1.0f;
    transform(narrowing);
    // The faces are shared: their transform goes back however the caption ends.
    struct Untransform
    {
        const std::vector<FT_Face>& faces;
        ~Untransform()
        {
            for (FT_Face face : faces)
                FT_Set_Transform(face, nullptr, nullptr);
        }
    } untransform{faces};
    // A character is drawn in the first face that has it.
    auto faceOf = [&](uint32_t cp) -> FT_Face {
        // FreeType answers 0 for a character that the face does not have.
        for (FT_Face face : faces)
            if (FT_Get_Char_Index(face, cp) != 0)
                return face;
        return nullptr;
    };
    auto load = [&](uint32_t cp, int size) -> FT_Face {
        FT_Face face = faceOf(cp);
        if (face == nullptr)
            return nullptr;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        // Without hinting the advances grow evenly with the size, which the scaling from the
        // reference size relies on. Bitmaps are refused because the drawing step thickens
        // outlines.
        return FT_Load_Char(face, cp, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 ? face : nullptr;
    };

    // Measure at a reference size, then scale to fit the box.
    const int reference = 64;
    auto widthOf = [&](const std::string& line, int size, float& width) {
        width = 0;
        for (uint32_t cp : CodePoints(line))
        {
            FT_Face face = load(cp, size);
            if (face == nullptr)
                return false;
            // Advances come in 1/64 pixel and already include the face's transform, so these
            // widths are in pixels of the squeezed picture.
            width += float(face->glyph->advance.x) / 64.0f;
        }
        return true;
    };
    auto widestOf = [&](float& widest) {
        widest = 0;
        for (const std::string& line : lines)
        {
            float width = 0;
            if (!widthOf(line, reference, width))
            {
                ErrorStringMsg("The caption font has no glyph for '%s'", line.c_str());
                return false;
            }
            widest = std::max(widest, width);
        }
        return true;
    };
    float widest = 0;
    if (!widestOf(widest))
        return false;
    // A line is 1.15 of the size; the letters' height about 0.72 of it.
    const float boxW = w * sx, boxH = h * sy;
    // The largest size that the box allows for this many lines and this widest line. In a box 200
    // wide and 92 high, two lines allow 92 / 0.92 / 2 = 50 by height, and a width of 320 at size
    // 64 allows 40, so the answer is 40.
    auto sizeOf = [&](size_t count, float wide) {
        const float byHeight = boxH / (1.15f * float(count)) / 0.8f;
        return std::min(byHeight, wide > 0 ? float(reference) * boxW / wide : byHeight);
    };
    // Below the smallest size as its words are broken: the words broken
    // again, at the places a line may break, into the lines that stand
    // largest (fewer words a line and more lines, or the other way).
    if (smallest > 0 && sizeOf(lines.size(), widest) < float(smallest))
    {
        // The pieces are cut from the whole text again, so the caption's own line ends are now
        // only places where a line may break.
        const std::vector<CaptionPiece> pieces = CaptionPieces(text);
        std::vector<float> widths;
        float space = 0;
        if (!widthOf(" ", reference, space))
            return false;
        for (const CaptionPiece& piece : pieces)
        {
            float width = 0;
            if (!widthOf(piece.text, reference, width))
                return false;
            widths.push_back(width);
        }
        const size_t n = pieces.size();
        // The width of pieces [i, j) on one line.
        auto span = [&](size_t i, size_t j) {
            // The space before the first piece of a line is left out, since a line does not begin
            // with one.
            float width = 0;
            for (size_t p = i; p < j; ++p)
                width += widths[p] + (p > i && pieces[p].spaced ? space : 0.0f);
            return width;
        };
        // narrowest[k][j]: the widest line of the first j pieces laid in k
        // lines at their narrowest, with where its last line starts; no
        // line of several is one character written without spaces alone.
        const float none = std::numeric_limits<float>::infinity();
        // Infinity marks a layout that cannot be made, such as more lines than pieces; the loops
        // below pass over such entries.
        std::vector<std::vector<float>> narrowest(n + 1, std::vector<float>(n + 1, none));
        std::vector<std::vector<size_t>> from(n + 1, std::vector<size_t>(n + 1, 0));
        narrowest[0][0] = 0;
        for (size_t k = 1; k <= n; ++k)
            for (size_t j = k; j <= n; ++j)
                for (size_t i = k - 1; i < j; ++i)
                {
                    if (narrowest[k - 1][i] == none)
                        continue;
                    const bool alone = j - i == 1 && pieces[i].breaksAnywhere;
                    if (alone && (k > 1 || j < n))
                        continue;
                    // The last line holds pieces i to j and the others reuse the best layout of
                    // the first i pieces. With widths 100, 60 and 80 and a space of 10, one line
                    // is 260 wide; two lines need 150 when broken after the first piece and 170
                    // after the second, so 150 is kept.
                    const float wide = std::max(narrowest[k - 1][i], span(i, j));
                    if (wide < narrowest[k][j])
                        narrowest[k][j] = wide, from[k][j] = i;
                }
        // The fewest lines that stand largest.
        float best = sizeOf(lines.size(), widest);
        // Stays 0 when no layout beats the present lines, and those are then kept. The margin of
        // 0.01 in the comparison lets the smaller number of lines win a tie.
        size_t count = 0;
        for (size_t k = 1; k <= n; ++k)
            if (narrowest[k][n] != none && sizeOf(k, narrowest[k][n]) > best + 0.01f)
                best = sizeOf(k, narrowest[k][n]), count = k;
        std::vector<std::string> chosen(count);
        // Fills the lines from the last to the first: from[k][j] is where line k starts and so
        // where line k - 1 ends. The step must read it before k goes down.
        for (size_t k = count, j = n; k > 0; j = from[k][j], --k)
            for (size_t p = from[k][j]; p < j; ++p)
                chosen[k - 1] += (p > from[k][j] && pieces[p].spaced ? " " : "") + pieces[p].text;
        if (!chosen.empty())
        {
            lines = chosen;
            if (!widestOf(widest))
                return false;
        }
    }
    const float byHeight = boxH / (1.15f * float(lines.size())) / 0.8f;
    float byWidth = widest > 0 ? float(reference) * boxW / widest : byHeight;
    // Too wide to stand at the smallest size: narrower letters keep the
    // caption's height readable.
    if (smallest > 0 && byWidth < float(smallest) && byWidth < byHeight)
    {
        // Half a pixel is added because the size is cut to a whole number later. With a smallest
        // of 14, a width limit of 12 and enough height, the letters narrow to 12 / 14.5 = 0.83 and
        // the limit becomes 14.5. A limit of 8 meets the floor of 0.75 and reaches only 10.7.
        narrowing = std::max(0.75f, byWidth / std::min(float(smallest) + 0.5f, byHeight));
        // The transform changes the advances, so the widest line has to be measured again before
        // the width limit is taken from it.
        transform(narrowing);
        if (!widestOf(widest))
            return false;
        byWidth = float(reference) * boxW / widest;
    }
    // Lays the lines out at a size: draws them, or only finds the rows their
    // ink takes.
    auto lay = [&](int size, bool draw, float& inkTop, float& inkBottom) {
        const float lineHeight = 1.15f * 0.8f * float(size);
        const float top = y * sy + (boxH - lineHeight * float(lines.size())) / 2;
        // The thickening in 1/64 pixel, a 22nd of the size: 2 pixels at size 44. It follows the
        // size so that large and small captions look equally bold.
        const float strength = float(size) * 64.0f / 22.0f;
        inkTop = 1e9f, inkBottom = -1e9f;
        for (size_t l = 0; l < lines.size(); ++l)
        {
            float width = 0;
            widthOf(lines[l], size, width);
            float pen = x * sx + (boxW - width) / 2;
            // A line is 0.92 of the size high and its baseline lies 0.736 of the size below its
            // top: at size 50, 36.8 pixels down in a line of 46.
            const float baseline = top + lineHeight * float(l) + 0.8f * float(size) * 0.92f;
            for (uint32_t cp : CodePoints(lines[l]))
            {
                FT_Face face = load(cp, size);
                if (face == nullptr)
                    return false;
                FT_GlyphSlot g = face->glyph;
                const float advance = float(g->advance.x) / 64.0f;
                // Only the outline is thickened; the advance stays as measured, so the centring
                // still holds.
                if (g->format == FT_GLYPH_FORMAT_OUTLINE)
                    FT_Outline_Embolden(&g->outline, FT_Pos(strength));
                if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0)
                    return false;
                const FT_Bitmap& b = g->bitmap;
                // bitmap_top counts upwards from the baseline while picture rows count downwards,
                // so it is subtracted.
                const int left = int(std::lround(pen)) + g->bitmap_left, rowTop = int(std::lround(baseline)) - g->bitmap_top;
                // A space has no rows and must not stretch the extent of the ink.
                if (b.rows > 0)
                {
                    inkTop = std::min(inkTop, float(rowTop));
                    inkBottom = std::max(inkBottom, float(rowTop) + float(b.rows));
                }
                if (draw)
                    for (unsigned row = 0; row < b.rows; ++row)
                        for (unsigned col = 0; col < b.width; ++col)
                            Blend(left + int(col), rowTop + int(row), ink,
                                  float(b.buffer[row * unsigned(b.pitch) + col]) / 255.0f);
                pen += advance;
            }
        }
        return true;
    };
    // The size counts on Latin capitals; the glyphs of other scripts stand
    // taller (ideographs above the capitals and below the baseline): those
    // shrink until their ink is inside the box. The Latin languages keep
    // the size the capitals give.
    int size = std::max(4, int(std::min(byHeight, byWidth)));
    const bool otherScript = m_Language == 1 || m_Language == 2 || m_Language == 7 || m_Language == 8;
    while (otherScript)
    {
        float inkTop = 0, inkBottom = 0;
        if (!lay(size, false, inkTop, inkBottom))
            return false;
        // The ink may overhang by one pixel at the top and at the bottom before it counts as too
        // tall.
        const float over = std::max(y * sy - 1 - inkTop, inkBottom - (y * sy + boxH) - 1);
        if (over <= 0 || size <= 4)
            break;
        // Scales by how much too tall the ink is, and by at least one pixel, so the loop must end.
        // At size 40 in a box 36 high, ink of 44 gives 40 * 36 / 46 and so 31.
        size = std::max(4, std::min(size - 1, int(float(size) * boxH / (inkBottom - inkTop + 2))));
    }
    m_CaptionSize = size;
    m_CaptionNarrowing = narrowing;
    m_CaptionLines = lines;
    float inkTop = 0, inkBottom = 0;
    return lay(size, true, inkTop, inkBottom);
}

// Dark ink needs a fill clearly brighter than the middle: pure green weighs 0.59 and still gets
// white, while (0.7, 0.7, 0.1) weighs 0.634 and gets the dark ink.
ColorRGBAf PictureCanvas::InkFor(const ColorRGBAf& fill)
{
    const float luma = 0.3f * fill.r + 0.59f * fill.g + 0.11f * fill.b;
    return luma > 0.6f ? ColorRGBAf(0.08f, 0.08f, 0.1f, 1.0f) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

bool PictureCanvas::Mark(const PictureMark& mark)
{
    // The top left pixel stands for the whole fill, so Mark has to come before anything else is
    // drawn in that corner.
    const float* first = &m_Pixels[0];
    const ColorRGBAf ink = InkFor(ColorRGBAf(first[0], first[1], first[2], 1.0f));
    const float* shown = mark.shown;
    // `shown` holds left, top, right and bottom as shares of the picture; {0, 0, 1, 0.5} is its
    // upper half. Across, they are multiplied by the aspect because shown units run from 0 to the
    // aspect there.
    const float left = shown[0] * m_Aspect, top = shown[1];
    const float width = (shown[2] - shown[0]) * m_Aspect, height = shown[3] - shown[1];
    const float margin = kMargin * std::min(width, height);
    const float x = left + margin, y = top + margin, w = width - 2 * margin, h = height - 2 * margin;
    const bool icon = mark.icon != PictureIcon::kNone, caption = !mark.caption.empty();
    if (icon && !caption)
        Icon(mark.icon, x, y, w, h, ink);
    else if (caption && !icon)
        return Caption(mark.caption, x, y, w, h, ink, mark.smallestCaption);
    else if (icon && caption)
    {
        // The shape of the whole picture decides this, not that of its shown part.
        if (m_Aspect >= 1.6f)
        {
            // Beside: the icon in a square on the left.
            Icon(mark.icon, x, y, h, h, ink);
            return Caption(mark.caption, x + h * 1.1f, y, w - h * 1.1f, h, ink, mark.smallestCaption);
        }
        // Below: the caption takes a third of the height, more (the icon
        // less) where its words would stand below the smallest size.
        float share = 0.32f;
        // Tries the shares 0.32, 0.38, 0.44 and 0.50 and stops at the first where the words reach
        // the smallest size. If none does, the last one stays. Without a smallest size the loop is
        // skipped and 0.32 holds.
        for (int step = 0; mark.smallestCaption > 0 && step <= 3; ++step)
        {
            const float more = 0.32f + 0.06f * float(step);
            // Each try draws on a copy, so rejected sizes leave no ink on this canvas.
            PictureCanvas trial = *this;
            if (!trial.Caption(mark.caption, x, y + h * (1 - more), w, h * more, ink, mark.smallestCaption))
                return false;
            share = more;
            if (trial.CaptionSize() >= mark.smallestCaption)
                break;
        }
        // The icon's box and the caption's share leave 0.06 of the height between them: at 0.32
        // the icon gets 0.62.
        Icon(mark.icon, x, y, w, h * (0.94f - share), ink);
        return Caption(mark.caption, x, y + h * (1 - share), w, h * share, ink, mark.smallestCaption);
    }
    return true;
}

Texture2D* PictureCanvas::MakeTexture(const std::string& name) const
{
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetName(name.c_str());
    if (!texture->AllocateImage(m_Width, m_Height, kTexFormatRGBA32, 0, 1))
        return nullptr;
    std::vector<ColorRGBAf> rows(size_t(m_Width) * size_t(m_Height));
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
        {
            const float* p = &m_Pixels[(size_t(y) * size_t(m_Width) + size_t(x)) * 4];
            // The texture's rows run from the bottom up and the canvas's from the top down, so the
            // rows are turned over here.
            rows[size_t(m_Height - 1 - y) * size_t(m_Width) + size_t(x)] = ColorRGBAf(p[0], p[1], p[2], p[3]);
        }
    texture->SetPixels(0, 0, m_Width, m_Height, int(rows.size()), rows.data(), 0, 0);
    return texture;
}

Texture2D* MarkedPicture(const std::string& name, int width, int height, const ColorRGBAf& fill,
                         const PictureMark& mark, float aspect, int language)
{
    PictureCanvas canvas(width, height, fill, aspect);
    canvas.SetLanguage(language);
    PictureMark worded = mark;
    // A key is replaced by the language's words and any other caption passes unchanged. The error
    // below adds the picture's name, which the errors from the tables and fonts do not carry.
    if (!CaptionWords(mark.caption, language, worded.caption) || !canvas.Mark(worded))
    {
        ErrorStringMsg("Could not draw the picture %s", name.c_str());
        return nullptr;
    }
    Texture2D* texture = canvas.MakeTexture(name);
    if (texture == nullptr)
        ErrorStringMsg("Could not make the picture %s", name.c_str());
    else if (!worded.caption.empty())
        NoteCaption(name, canvas.CaptionSize(), height);
    return texture;
}

Texture2D* MarkedPicture(const std::string& name, const ColorRGBAf& fill, const PictureSpec& spec, int language)
{
    PictureMark mark{spec.icon, spec.caption};
    std::copy(spec.shown, spec.shown + 4, mark.shown);
    mark.smallestCaption = spec.smallestCaption;
    return MarkedPicture(name, spec.width, spec.height, fill, mark, spec.aspect, language);
}

// The pictures come back in the order of the language numbers. It is all or nothing: one that
// fails gives an empty list, so a caller can index a list that is not empty by language.
std::vector<Texture2D*> LocalizedPictures(const std::string& name, int width, int height, const ColorRGBAf& fill,
                                          const PictureMark& mark, float aspect)
{
    std::vector<Texture2D*> pictures;
    for (int language = 0; language < kPictureLanguageCount; ++language)
    {
        Texture2D* picture = MarkedPicture(LocalizedName(name, language), width, height, fill, mark, aspect, language);
        if (picture == nullptr)
            return {};
        pictures.push_back(picture);
    }
    return pictures;
}

std::string LocalizedName(const std::string& name, int language)
{
    // LocalizedName("picture1", 5) gives "picture1_de". The language must be from 0 to
    // kPictureLanguageCount - 1, as it is used as an index directly.
    return name + "_" + kPictureLanguageCodes[language];
}

bool IsCaptionKey(const std::string& caption)
{
    // Searching backwards from position 0 can match only at the start, so this is a plain test for
    // the prefix.
    return caption.rfind("PICTURE_", 0) == 0;
}

// `words` is written only on success. A caption that is not a key needs no tables, so it works
// even when the language files cannot be read.
bool CaptionWords(const std::string& caption, int language, std::string& words)
{
    if (!IsCaptionKey(caption))
    {
        words = caption;
        return true;
    }
    const std::vector<CaptionTable>* tables = CaptionTables();
    if (tables == nullptr || language < 0 || language >= kPictureLanguageCount)
        return false;
    const CaptionTable& table = (*tables)[size_t(language)];
    const auto found = table.find(caption);
    if (found == table.end())
    {
        ErrorStringMsg("The %s texts have no %s", kLanguageFiles[language], caption.c_str());
        return false;
    }
    words = found->second;
    return true;
}

namespace
{
std::map<std::string, std::pair<int, int>>& NotedCaptions()
{
    static std::map<std::string, std::pair<int, int>> captions;
    return captions;
}
} // namespace

const char* const kPictureCaptionsFile = "PictureCaptions.txt";

void NoteCaption(const std::string& picture, int size, int height)
{
    // A picture made twice under one name keeps its smaller words.
    auto& noted = NotedCaptions();
    const auto found = noted.find(picture);
    // Sizes are compared as shares of the picture's height: 14 in 128 is 0.109 and replaces 10 in
    // 64, which is 0.156.
    if (found == noted.end() || float(size) / float(height) < float(found->second.first) / float(found->second.second))
        noted[picture] = {size, height};
}

bool WritePictureCaptions(const std::string& path)
{
    std::ofstream out(path);
    // The map is sorted by name, so the order of the lines does not depend on the order in which
    // the pictures were drawn.
    for (const auto& [name, caption] : NotedCaptions())
        out << name << " " << caption.first << " " << caption.second << "\n";
    // Closing writes out what is still buffered, so a failure at that last moment shows in the
    // test that follows.
    out.close();
    if (!out)
    {
        ErrorStringMsg("Could not write %s", path.c_str());
        return false;
    }
    return true;
}

int PictureSide(float pixels, int limit)
{
    // The side doubles until stretching it by 1.41 would cover the wanted pixels: 90 stops at 64,
    // which reaches 90.2, while 100 goes on to 128. It is at least 16, and a limit that is not a
    // power of two can be passed, as 100 allows 128.
    int side = 16;
    while (side < limit && float(side) * 1.41f < pixels)
        side *= 2;
    return side;
}
