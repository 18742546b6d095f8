#pragma once
// The font asset: a texture of character images with the table that says
// where each character sits, advances, kerning pairs and line metrics. A
// dynamic font (m_ConvertCase -2) carries the bytes of a font file and renders
// the characters text asks for into its texture through FreeType
// (DynamicFontFreeType.cpp, FontTexture.cpp).
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/FontFaces.h"
#include "Runtime/Filters/Misc/RichText.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Rarod
{
class Material;
}
class Texture;
class Texture2D;
struct FT_FaceRec_;

enum
{
    kDynamicFontConvertCase = -2
};

// One character image. `index` -1 in a stored record stands for the record's
// position in the list. The frame word is the last frame the character was
// asked for (dynamic fonts keep only the current frame's across a rebuild).
struct CharacterInfo
{
    uint32_t index = 0;
    Rectf uv;
    Rectf vert;
    float width = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    int32_t lastUsedInFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The widest padding or spacing a font has: wider is no font's, and with it
// a texture cell's sides stay far inside an int.
constexpr int kMaxFontCharacterGap = 256;

class Font : public NamedObject
{
    RAROD_DECLARE_CLASS(Font, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    typedef std::vector<PPtr<Font>, stl_allocator<PPtr<Font>, kMemFontId>> FallbackFonts;
    typedef std::vector<EngineString, stl_allocator<EngineString, kMemFontId>> FontNames;
    typedef std::vector<CharacterInfo, stl_allocator<CharacterInfo, kMemFontId>> CharacterInfos;
    typedef std::pair<std::pair<uint16_t, uint16_t>, float> KerningPair;
    typedef std::vector<KerningPair, stl_allocator<KerningPair, kMemFontId>> KerningValues;
    typedef std::vector<char, stl_allocator<char, kMemFontId>> FontData;
    typedef std::map<FontFaceKey, FT_FaceRec_*, std::less<FontFaceKey>,
                     stl_allocator<std::pair<const FontFaceKey, FT_FaceRec_*>, kMemFontId>>
        FaceCache;

    Font(MemLabelId label, ObjectCreationMode mode);
    ~Font() override;

    // The remap visit with the caller's meta flags (the virtual entry point passes 0).
    void TransferRemap(ReferenceRemapTransfer& transfer, uint32_t metaFlags);

    void SetDefaults() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    bool IsDynamic() const { return m_ConvertCase == kDynamicFontConvertCase; }

    // Lookups of text layout, the GUI styles and the scripts.
    int CharacterToIndex(int character) const;
    void GetCharacterRenderInfo(int character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const;
    bool HasCharacterInTexture(int character, int size, int style);
    bool ContainsCharacter(int character);
    float GetCharacterAdvance(int character, int size, int style) const;
    float GetLineSpacing(int size) const;
    // The stored offset of the pair, or false.
    bool GetKerningOffset(int previous, int current, float& offset) const;
    bool HasKerningValues() const { return !m_KerningValues.empty(); }
    void SetFontNames(const FontNames& names);
    void RebuildCharacterLookup();

    // The dynamic texture (FontTexture.cpp).
    bool RequestCharacters(const uint16_t* characters, int count, int size, int style,
                           const dynamic_array<TextFormatChange>* changes);
    bool AddCharacterToTexture(int character, int size, int style);
    bool RebuildDynamicTexture();
    void GrowDynamicTexture(int largestSize);
    void ResetTexturePacker();
    // Appends this frame's characters (their code, size and style) to a
    // request whose own entries carry size and style -1.
    void CollectCharactersUsedThisFrame(dynamic_array<int>& codes, dynamic_array<int>& sizes,
                                        dynamic_array<int>& styles) const;
    bool IsRectFree(int x, int y, int width, int height) const;
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int character, bool flipped, int size,
                          int style);
    // Rebuilds every text mesh; text layouts are purged through the hook below.
    static void RebuildAllTextMeshes();

    // FreeType (DynamicFontFreeType.cpp).
    void LoadFontData();
    FT_FaceRec_* FindFace(const FontFaceKey& key, const FallbackFonts& fallbacks);
    FT_FaceRec_* FindFaceForNames(const FontNames& names, const FallbackFonts& fallbacks, int style, int character);
    bool RenderGlyph(int character, int size, int style, RenderedGlyph& out);

    // Fields.
    int GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int offset) { m_AsciiStartOffset = offset; }
    float GetKerning() const { return m_Kerning; }
    void SetKerning(float kerning) { m_Kerning = kerning; }
    float GetLineSpacingField() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    int GetCharacterSpacing() const { return m_CharacterSpacing; }
    void SetCharacterSpacing(int spacing) { m_CharacterSpacing = spacing; }
    int GetCharacterPadding() const { return m_CharacterPadding; }
    void SetCharacterPadding(int padding) { m_CharacterPadding = padding; }
    int GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int mode) { m_ConvertCase = mode; }
    PPtr<Rarod::Material>& GetDefaultMaterialRef() { return m_DefaultMaterial; }
    PPtr<Texture>& GetTextureRef() { return m_Texture; }
    CharacterInfos& GetCharacterInfos() { return m_CharacterRects; }
    // Replaces the table (frame words 0) and rebuilds the lookup.
    void SetCharacterInfos(const CharacterInfos& infos);
    KerningValues& GetKerningValues() { return m_KerningValues; }
    float GetPixelScale() const { return m_PixelScale; }
    void SetPixelScale(float scale) { m_PixelScale = scale; }
    FontData& GetFontData() { return m_FontData; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    float GetAscent() const { return m_Ascent; }
    void SetAscent(float ascent) { m_Ascent = ascent; }
    uint32_t GetDefaultStyle() const { return m_DefaultStyle; }
    void SetDefaultStyle(uint32_t style) { m_DefaultStyle = style; }
    const FontNames& GetFontNames() const { return m_FontNames; }
    FontNames& GetFontNamesRef() { return m_FontNames; }
    FallbackFonts& GetFallbackFonts() { return m_FallbackFonts; }
    int GetFontRenderingMode() const { return m_FontRenderingMode; }
    void SetFontRenderingMode(int mode) { m_FontRenderingMode = mode; }

    // Runtime state (tests and the script bindings).
    int GetTexWidth() const { return m_TexWidth; }
    int GetTexHeight() const { return m_TexHeight; }
    void SetTexSize(int width, int height)
    {
        m_TexWidth = width;
        m_TexHeight = height;
    }
    int GetPackingAreaSize() const { return m_AreaSize; }
    int GetPackingAreaIndex() const { return m_AreaIndex; }
    const FaceCache& GetFaceCache() const { return m_FaceCache; }
    const CharacterInfo& GetAsciiEntry(int index) const { return m_AsciiTable[index]; }
    size_t GetSortedEntryCount() const { return m_SortedCharacters.size(); }

  private:
    // After a read: a padding or spacing outside what the packer can place,
    // and records with rectangles no quad can have, are reported and read
    // as the defaults and as empty; the kerning pairs are sorted for the
    // lookup's binary search.
    void CheckStoredLayout();
    struct IntRect
    {
        int x, y, width, height;
    };
    struct Candidate
    {
        int x, y;
    };
    // Ordered by x + y, ties by x: the packer fills an area along anti-diagonals.
    struct CandidateOrder
    {
        bool operator()(const Candidate& a, const Candidate& b) const
        {
            return a.x + a.y != b.x + b.y ? a.x + a.y < b.x + b.y : a.x < b.x;
        }
    };
    typedef std::set<Candidate, CandidateOrder, stl_allocator<Candidate, kMemFontId>> CandidateSet;

    // Size 0 stands for m_FontSize; overrides on a static font are reported and dropped.
    void NormalizeSizeAndStyle(int& size, int& style) const;
    const CharacterInfo* FindCharacter(int index, int size, int style) const;
    CharacterInfo* FindCharacter(int index, int size, int style);
    void InsertIntoLookup(const CharacterInfo& info);
    Texture2D* GetDynamicTexture() const;
    void UploadToTexture(Texture2D& texture, const uint8_t* pixels, int x, int y, int width, int height);
    bool PlaceRectangle(int width, int height, IntRect& placed);
    void CloseFaces();

    int m_AsciiStartOffset;
    float m_Kerning;
    float m_LineSpacing;
    int m_CharacterSpacing;
    int m_CharacterPadding;
    int m_ConvertCase;
    PPtr<Rarod::Material> m_DefaultMaterial;
    CharacterInfos m_CharacterRects;
    PPtr<Texture> m_Texture;
    KerningValues m_KerningValues;
    float m_PixelScale;
    FontData m_FontData;
    int m_FontSize;
    float m_Ascent;
    uint32_t m_DefaultStyle;
    FontNames m_FontNames;
    FallbackFonts m_FallbackFonts;
    int m_FontRenderingMode;

    // Glyphs (character, size, style) found too large for any texture: said once.
    std::set<std::pair<int, std::pair<int, int>>> m_OversizedGlyphs;

    // The character lookup: 256 slots for default size and style, the rest sorted.
    dynamic_array<CharacterInfo> m_AsciiTable;
    CharacterInfos m_SortedCharacters;

    // The dynamic texture and its packer.
    int m_TexWidth;
    int m_TexHeight;
    int m_AreaSize;
    int m_AreaIndex;
    std::vector<IntRect, stl_allocator<IntRect, kMemFontId>> m_PlacedRects;
    CandidateSet m_Candidates;
    CandidateSet::iterator m_CurrentCandidate;

    FaceCache m_FaceCache;
};

// The class factory of Font: the storage under the given label, then the
// constructor. Null (after the memory manager's report) when there is no storage.
Object* CreateFontObject(MemLabelId label, ObjectCreationMode mode);

// The frame counter fonts stamp characters with; the player loop advances it
// once a frame, near the frame's end.
extern int PlayerLoopFrameCounter;
void AdvancePlayerLoopFrameCounter();

// The largest size a character may be rendered at: min(device maximum, 4096).
int MaxFontRenderSize();
// A requested size outside 0..MaxFontRenderSize() counts as 0 (the font's own).
int ClampFontRenderSize(long long size);

// The text layouts' purge after a texture rebuild; the text-layout code installs it.
void SetTextLayoutPurgeFunction(void (*purgeAll)());
// The text meshes' rebuild; the text-mesh code installs it.
void SetTextMeshRebuildFunction(void (*rebuildAll)());

