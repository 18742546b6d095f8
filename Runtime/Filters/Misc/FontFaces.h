#pragma once
// The font module's faces, below the font asset: FreeType's start and stop,
// the map of the machine's font faces and its background scan, the search
// of a face by family names (then the machine's fallback names), and glyphs
// rendered to 8-bit coverage. Dynamic fonts draw through it, and so do the
// shell's few words of its own, which have no font asset (FontFaces.cpp).
#include <cstdint>
#include <map>
#include <utility>
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/EngineString.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;

enum
{
    kFontStyleBold = 1,
    kFontStyleItalic = 2
};

// A key of the face maps: family name and engine style (bit 0 bold, bit 1 italic).
struct FontFaceKey
{
    EngineString family;
    int style = 0;
    FontFaceKey() = default;
    FontFaceKey(const EngineString& f, int s) : family(f), style(s) {}
    bool operator<(const FontFaceKey& other) const
    {
        const int c = family.compare(other.family);
        return c != 0 ? c < 0 : style < other.style;
    }
};

// What FreeType rendered for one character: 8-bit coverage rows (or none).
// `vert` is from the pen on the baseline, y up.
struct RenderedGlyph
{
    const uint8_t* bitmap = nullptr;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    Rectf vert;
    float advance = 0.0f;
};

// FreeType start-up and shut-down: the Font class's initialisation and
// clean-up; the shell starts them too when it draws words before any font.
void InitializeDynamicFonts();
void CleanupDynamicFonts();
bool DynamicFontsStarted();
// The library faces are opened with (null before the start or when FreeType failed).
FT_LibraryRec_* DynamicFontLibrary();
// FreeType load flags of a rendering mode.
int GetFreeTypeLoadFlags(int renderingMode);
// The engine's style of FreeType's style flags (FreeType says 1 italic, 2 bold).
int EngineFontStyle(long freeTypeStyleFlags);

// The system faces found at start-up: (family, style) to (path, face index).
typedef std::map<FontFaceKey, std::pair<EngineString, int>> OSFontFaceMap;
const OSFontFaceMap& GetOSFontFaceMap();
// Rebuilds the map from the current font folders (tests that inject folders).
void RescanOSFonts();
// Starts the background scan of the machine's fonts that the dynamic fonts'
// start marked due (the player calls it once it has shown its first frame).
void StartOSFontScan();
// Waits for that scan, or scans here when it has not started (whatever reads
// or changes what it uses calls it).
void WaitForOSFontScan();
// A new face of the machine's font of that family and style (the caller
// closes it), or null.
FT_FaceRec_* OpenOSFontFace(const FontFaceKey& key);

// The face of (family, style) in the caller's faces, or null.
typedef FT_FaceRec_* (*FontFaceFinder)(const FontFaceKey& key, void* context);
// The face that draws the character for a text of these family names: each
// name at the style (else regular), then each name less its " Bold" and
// " Italic" words at the style they say, then the machine's fallback names;
// null when none has the character.
FT_FaceRec_* SearchFontFaces(const EngineString* names, size_t nameCount, int style, int character,
                             FontFaceFinder find, void* context);

enum GlyphRendering
{
    kGlyphNotRendered,
    kGlyphRendered,
    // Larger than the limit on either side: not rendered, only its advance.
    kGlyphTooLarge
};
// The character at the size in pixels, bold and italic made by a slant and
// a widening where the face has no such style. The coverage stays valid
// until the next glyph is rendered.
GlyphRendering RenderFaceGlyph(FT_FaceRec_* face, int character, int size, int style, int loadFlags, int limit,
                               RenderedGlyph& out);
