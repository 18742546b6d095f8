/*
 * Reads, checks and writes font assets and answers text layout's questions about single
 * characters, their advances, line spacing and kerning. Transfer closes open faces before a read
 * and ends it with CheckStoredLayout; AwakeAfterLoad then converts old metrics, builds the lookup
 * and, for a dynamic font, loads its faces and texture. Queries normalize size and style, turn the
 * character into an index and search m_AsciiTable or m_SortedCharacters. Both hold copies of
 * m_CharacterRects, so direct edits to the records show only after RebuildCharacterLookup.
 */
#include "Runtime/Filters/Misc/Font.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

int PlayerLoopFrameCounter = 0;

void AdvancePlayerLoopFrameCounter()
{
    ++PlayerLoopFrameCounter;
}

// A device that reports no positive maximum gets the full 4096.
int MaxFontRenderSize()
{
    const int device = GetGfxDeviceCaps().maxTextureSize;
    return device > 0 ? std::min(device, 4096) : 4096;
}

// The range is tested on the 64-bit value before the cast, so 4294967297 gives 0 and does not wrap
// to 1.
int ClampFontRenderSize(long long size)
{
    return size < 0 || size > MaxFontRenderSize() ? 0 : int(size);
}

namespace
{
// The width stays 0, which is how HasCharacterInTexture tells a vacant slot from a filled one.
CharacterInfo EmptySlot()
{
    CharacterInfo empty;
    empty.index = 0xFFFFFFFFu;
    return empty;
}

// The one order of m_SortedCharacters, used for both inserting and searching: index, then size,
// then style. For example (65, 12, 1) comes before (65, 14, 0), and both before (66, 0, 0).
// Changing it for one side alone would break the binary searches.
bool KeyLess(const CharacterInfo& a, uint32_t index, int size, int style)
{
    if (a.index != index)
        return a.index < index;
    if (a.size != size)
        return a.size < size;
    return uint32_t(a.style) < uint32_t(style);
}

template <class TransferFunction>
void TransferRect(TransferFunction& transfer, Rectf& rect, const char* name)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.AddNode(name, "Rectf", &rect, 0);
        transfer.SetVersion(2);
        rect.Transfer(transfer);
        transfer.EndNode();
    }
    else
        transfer.Transfer(rect, name);
}
} // namespace

// Size, style and the frame word are not stored, so a newly read record has 0 for them and counts
// as a character of the font's default size and style.
template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    TransferRect(transfer, uv, "uv");
    TransferRect(transfer, vert, "vert");
    transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.AlignField();
}

bool Font::IsAbstractStatic()
{
    return false;
}

void Font::RegisterClass()
{
    if (FindClassRecord(Super::kClassID) == nullptr)
        Super::RegisterClass();
    RegisterObjectClass(kClassID, Super::kClassID, "Font", int(sizeof(Font)), &CreateFontObject, false);
}

void Font::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeDynamicFonts, nullptr, &CleanupDynamicFonts);
}

RAROD_IMPLEMENT_OBJECT_SERIALIZE(Font)

void Font::TransferRemap(ReferenceRemapTransfer& transfer, uint32_t metaFlags)
{
    // The flags apply to every field visited until the pop, so push and pop must stay paired under
    // the same condition.
    if (metaFlags != 0)
        transfer.PushFieldFlags(metaFlags);
    Transfer(transfer);
    if (metaFlags != 0)
        transfer.PopFieldFlags();
}

Font::Font(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_AsciiStartOffset(0), m_Kerning(1.0f), m_LineSpacing(0.1f), m_CharacterSpacing(1),
      m_CharacterPadding(0), m_ConvertCase(0), m_PixelScale(0.1f), m_FontSize(0), m_Ascent(0.0f), m_DefaultStyle(0),
      m_FontRenderingMode(0), m_AsciiTable(kMemFont), m_TexWidth(256), m_TexHeight(256), m_AreaSize(1),
      m_AreaIndex(0)
{
    // The lookups index the table without a size check, so its 256 slots must exist before the
    // first query, even if no lookup was ever built.
    m_AsciiTable.resize_initialized(256, EmptySlot());
    ResetTexturePacker();
}

Font::~Font()
{
    // This runs before the members are destroyed, while the bytes that memory faces read from
    // m_FontData still exist.
    CloseFaces();
}

void Font::SetDefaults()
{
    Super::SetDefaults();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(4);
    // A memory face reads the font data in place: no face may outlive new bytes.
    if constexpr (TransferFunction::IsReading())
        CloseFaces();
    Super::Transfer(transfer);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    // Must come before the character records: IsDynamic() depends on it, and decides below whether
    // they are written or kept.
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font always starts without characters: none are written,
    // stored ones are read and dropped.
    if constexpr (TransferFunction::IsWriting())
    {
        if (IsDynamic())
        {
            CharacterInfos none;
            transfer.Transfer(none, "m_CharacterRects");
        }
        else
            transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
        // The swap with a temporary also frees the storage, which clear() would keep.
        if constexpr (TransferFunction::IsReading())
            if (IsDynamic())
                CharacterInfos().swap(m_CharacterRects);
    }
    transfer.Transfer(m_Texture, "m_Texture", kMetaFileIdentifier);
    transfer.TransferWithTypeString(m_KerningValues, "m_KerningValues", "map", kMetaFileIdentifier);
    transfer.Transfer(m_PixelScale, "m_PixelScale", kMetaFileIdentifier);
    transfer.AlignField();
    transfer.Transfer(m_FontData, "m_FontData", kMetaFileIdentifier);
    transfer.AlignField();
    if constexpr (!TransferFunction::IsRemapping())
    {
        // The size is an int in memory but a float in the file, so large values round: 16777217
        // comes back as 16777216. The remap pass stores no field but applies the same rounding to
        // m_FontSize.
        float size = float(m_FontSize);
        transfer.Transfer(size, "m_FontSize", kMetaFileIdentifier);
        if constexpr (TransferFunction::IsReading())
        {
            // Only a size an int holds truncates; anything else is a bad file.
            if (std::isfinite(size) && size > -2147483648.0f && size < 2147483648.0f)
                m_FontSize = int(size);
            else
            {
                ErrorStringObject(
                    FormatToString("Font '%s' stores an invalid font size; it is read as 0", GetName()).c_str(), this);
                m_FontSize = 0;
            }
        }
    }
    else
        m_FontSize = int(float(m_FontSize)); // what a write and a read give
    transfer.Transfer(m_Ascent, "m_Ascent", kMetaFileIdentifier);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kMetaFileIdentifier);
    transfer.Transfer(m_FontNames, "m_FontNames", kMetaFileIdentifier);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaFileIdentifier);
    transfer.AlignField();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    // Runs after the last field, since it checks several of them together and names the font in
    // its reports.
    if constexpr (TransferFunction::IsReading())
        CheckStoredLayout();
}

namespace
{
// No glyph quad or texture coordinate reaches this far.
constexpr float kMaxCharacterCoordinate = 65536.0f;

// The negated comparison also rejects NaN, for which every ordered comparison is false.
bool RectIsUsable(const Rectf& r)
{
    for (float v : {r.x, r.y, r.width, r.height})
        if (!(std::fabs(v) <= kMaxCharacterCoordinate))
            return false;
    return true;
}
} // namespace

void Font::CheckStoredLayout()
{
    // Both ends of the range are valid: 256 is kept, while 257 or -1 is replaced by the fallback.
    auto checkGap = [this](int& value, const char* what, int fallback) {
        if (value >= 0 && value <= kMaxFontCharacterGap)
            return;
        ErrorStringObject(
            FormatToString("Font '%s' stores an invalid %s (%d); it is read as %d", GetName(), what, value, fallback)
                .c_str(),
            this);
        value = fallback;
    };
    checkGap(m_CharacterPadding, "character padding", 0);
    checkGap(m_CharacterSpacing, "character spacing", 1);
    // A metric that is not a finite number, or beyond any coordinate a quad
    // reaches, would make every line of text vanish.
    auto checkMetric = [this](float& value, const char* what, float fallback) {
        // Only the magnitude is limited. Negative values pass, and must for m_PixelScale, whose
        // sign tells AwakeAfterLoad to convert the font. NaN fails the comparison and is replaced.
        if (std::fabs(value) <= kMaxCharacterCoordinate)
            return;
        ErrorStringObject(
            FormatToString("Font '%s' stores an invalid %s (%g); it is read as %g", GetName(), what, value, fallback)
                .c_str(),
            this);
        value = fallback;
    };
    checkMetric(m_Kerning, "kerning", 1.0f);
    checkMetric(m_LineSpacing, "line spacing", 0.1f);
    checkMetric(m_Ascent, "ascent", 0.0f);
    checkMetric(m_PixelScale, "pixel scale", 0.1f);
    // Bad pairs are counted and reported once, so a damaged file does not log a line per pair. The
    // pair itself stays, with an offset of 0.
    int badPairs = 0;
    for (KerningPair& pair : m_KerningValues)
        if (!(std::fabs(pair.second) <= kMaxCharacterCoordinate))
        {
            pair.second = 0.0f;
            ++badPairs;
        }
    if (badPairs != 0)
        ErrorStringObject(
            FormatToString("Font '%s' stores %d invalid kerning values; they are read as 0", GetName(), badPairs).c_str(),
            this);
    // A record keeps its place (an index of -1 names its position), empty.
    int unusable = 0;
    for (CharacterInfo& info : m_CharacterRects)
        if (!RectIsUsable(info.uv) || !RectIsUsable(info.vert) || !(std::fabs(info.width) <= kMaxCharacterCoordinate))
        {
            info.uv = info.vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            info.width = 0.0f;
            ++unusable;
        }
    if (unusable != 0)
        ErrorStringObject(
            FormatToString("Font '%s' stores %d invalid character rectangles; they are read as empty", GetName(), unusable)
                .c_str(),
            this);
    // Files may store the pairs in any order; equal pairs keep their stored order.
    std::stable_sort(m_KerningValues.begin(), m_KerningValues.end(),
                     [](const KerningPair& a, const KerningPair& b) { return a.first < b.first; });
}

void Font::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A negative pixel scale marks metrics still to be converted. With -16 and a texture 256 wide,
    // scale is 16 / 256 = 0.0625: each quad becomes 16 by -16, an advance of 0.5 becomes 8 and a
    // line spacing of 1 becomes 16. The stored scale is positive afterwards, so another awake does
    // not convert again.
    if (m_PixelScale < 0.0f)
    {
        Texture* texture = m_Texture;
        if (texture == nullptr)
            if (Rarod::Material* material = m_DefaultMaterial)
                texture = material->GetTexture(FastPropertyName::InternName("_MainTex"));
        // Without a texture, or with one of width 0, the scale stays 1, which avoids a division by
        // zero and leaves advances and line spacing unchanged.
        float scale = 1.0f;
        if (texture != nullptr && texture->GetImageWidth() > 0)
            scale = -m_PixelScale / float(texture->GetImageWidth());
        m_PixelScale = scale;
        for (CharacterInfo& info : m_CharacterRects)
        {
            info.vert = Rectf(0.0f, 0.0f, 1.0f / scale, -1.0f / scale);
            info.width /= scale;
        }
        m_LineSpacing /= scale;
    }
    // Has to follow the conversion above, because the lookup copies the records and would
    // otherwise keep the old quads and advances.
    RebuildCharacterLookup();
    if (IsDynamic())
    {
        // LoadFontData may still put the embedded family in front, in which case Arial remains as
        // the second name.
        if (m_FontNames.empty())
        {
            ErrorStringObject("Font does not contain font names!", this);
            m_FontNames.push_back("Arial");
        }
        // The embedded faces go into the cache before the texture is rebuilt, so that glyphs
        // rendered from then on can find them.
        LoadFontData();
        RebuildDynamicTexture();
    }
    // An awake that is not a load from disk may have changed a font already in use, so existing
    // text meshes are rebuilt.
    if ((mode & kDidLoadFromDisk) == 0)
        RebuildAllTextMeshes();
}

void Font::SetCharacterInfos(const CharacterInfos& infos)
{
    m_CharacterRects = infos;
    for (CharacterInfo& info : m_CharacterRects)
        info.lastUsedInFrame = 0;
    RebuildCharacterLookup();
}

// ---------------------------------------------------------------------------
// The character lookup

void Font::RebuildCharacterLookup()
{
    // Every slot is emptied first, or characters missing from the new records would still be
    // found.
    std::fill(m_AsciiTable.begin(), m_AsciiTable.end(), EmptySlot());
    m_SortedCharacters.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // The position is written back into the stored record, so a later save of a static font
        // holds the explicit index. Record 5 gets index 5, which stands for character 5 +
        // m_AsciiStartOffset.
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        InsertIntoLookup(info);
    }
}

void Font::InsertIntoLookup(const CharacterInfo& info)
{
    // Index 65 with size 0 and style 0 goes to slot 65; index 65 with size 20, or index 300, goes
    // to the sorted list. A repeated key overwrites its slot here, whereas in the sorted list the
    // first record wins.
    if (info.index <= 255 && info.size == 0 && info.style == 0)
    {
        m_AsciiTable[info.index] = info;
        return;
    }
    auto at = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), info,
                               [](const CharacterInfo& a, const CharacterInfo& b) {
                                   return KeyLess(a, b.index, b.size, b.style);
                               });
    if (at != m_SortedCharacters.end() && at->index == info.index && at->size == info.size && at->style == info.style)
        return; // the first record of a key stays
    m_SortedCharacters.insert(at, info);
}

// Searches the sorted list only, so callers must try m_AsciiTable for default keys. The result
// points into the vector, and the next insert or rebuild may invalidate it.
const CharacterInfo* Font::FindCharacter(int index, int size, int style) const
{
    const uint32_t key = uint32_t(index);
    // The 0 is a dummy argument that lower_bound requires; the lambda compares against the
    // captured key.
    auto at = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), 0,
                               [&](const CharacterInfo& a, int) { return KeyLess(a, key, size, style); });
    if (at != m_SortedCharacters.end() && at->index == key && at->size == size && at->style == style)
        return &*at;
    return nullptr;
}

CharacterInfo* Font::FindCharacter(int index, int size, int style)
{
    // Casting const away is valid because this overload runs on a non-const font.
    // HasCharacterInTexture needs the writable record for its frame stamp.
    return const_cast<CharacterInfo*>(static_cast<const Font*>(this)->FindCharacter(index, size, style));
}

int Font::CharacterToIndex(int character) const
{
    int code = character;
    // Mode 1 folds to upper case and mode 2 to lower case, for ASCII letters only. With mode 1 and
    // an offset of 32, 'a' (97) becomes 'A' (65) and gives index 33. Other modes, including that
    // of a dynamic font, leave the code as it is.
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        uint8_t low = uint8_t(character & 0xFF);
        if (m_ConvertCase == 1 && low >= 'a' && low <= 'z')
            low &= ~0x20;
        if (m_ConvertCase == 2 && low >= 'A' && low <= 'Z')
            low |= 0x20;
        code = int8_t(low);
    }
    // The stored offset is any int: the index wraps as the stored record's does.
    return int(uint32_t(code) - uint32_t(m_AsciiStartOffset));
}

void Font::NormalizeSizeAndStyle(int& size, int& style) const
{
    // Asking for the font's own size must find the same record as asking for 0: in a font of size
    // 16, both 16 and 0 become 0. This comes before the static check, so a static font accepts its
    // own size without a report.
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorStringObject("Font size and style overrides are only supported for dynamic fonts.", this);
        size = 0;
        style = 0;
    }
}

void Font::GetCharacterRenderInfo(int character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    NormalizeSizeAndStyle(size, style);
    const int index = CharacterToIndex(character);
    const CharacterInfo* info = nullptr;
    // The unsigned cast rejects negative indices along with those above 255, so one comparison
    // keeps the access inside the table.
    if (uint32_t(index) <= 255 && size == 0 && style == 0)
        info = &m_AsciiTable[index];
    else
        info = FindCharacter(index, size, style);
    if (info == nullptr)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

bool Font::HasCharacterInTexture(int character, int size, int style)
{
    NormalizeSizeAndStyle(size, style);
    const int index = CharacterToIndex(character);
    CharacterInfo* info = nullptr;
    // A slot of width 0 counts as vacant. The search that follows then finds nothing, since
    // InsertIntoLookup never puts such a key in the sorted list.
    if (uint32_t(index) <= 255 && size == 0 && style == 0 && m_AsciiTable[index].width != 0.0f)
        info = &m_AsciiTable[index];
    else
        info = FindCharacter(index, size, style);
    if (info == nullptr)
        return false;
    // The stamp goes on the lookup's copy, not on m_CharacterRects. It marks the character as used
    // in this frame, so a texture rebuild keeps it.
    info->lastUsedInFrame = PlayerLoopFrameCounter;
    return true;
}

bool Font::ContainsCharacter(int character)
{
    // A dynamic font claims every code from 32 up without looking for a glyph, so true does not
    // promise that one can be rendered.
    if (IsDynamic())
        return character > 31;
    return HasCharacterInTexture(character, 0, 0);
}

float Font::GetCharacterAdvance(int character, int size, int style) const
{
    NormalizeSizeAndStyle(size, style);
    const int index = CharacterToIndex(character);
    const CharacterInfo* info = nullptr;
    if (uint32_t(index) <= 255 && size == 0 && style == 0)
        info = &m_AsciiTable[index];
    else
        info = FindCharacter(index, size, style);
    // m_Kerning is a factor on every advance; the offsets of single pairs come from
    // GetKerningOffset. A character without a record advances by 0.
    return info != nullptr ? m_Kerning * info->width : 0.0f;
}

float Font::GetLineSpacing(int size) const
{
    // The spacing belongs to the font's own size and scales in proportion: 20 at size 16 gives 40
    // at size 32. A size of 0 on either side returns it unscaled, which also avoids dividing by
    // zero.
    if (size != 0 && m_FontSize != 0)
        return m_LineSpacing * float(size) / float(m_FontSize);
    return m_LineSpacing;
}

bool Font::GetKerningOffset(int previous, int current, float& offset) const
{
    // The pairs are kept in stored order, which is ordered by the full codes.
    const std::pair<uint16_t, uint16_t> key{uint16_t(previous), uint16_t(current)};
    // The key above is cut to 16 bits, so without this test character 65601 would match the pairs
    // of 65. The offset is left untouched whenever false is returned.
    if (previous < 0 || previous > 0xFFFF || current < 0 || current > 0xFFFF)
        return false;
    // Relies on the sort at the end of CheckStoredLayout; code that edits the pairs through
    // GetKerningValues() must keep them ordered. Of equal pairs, the first stored one is found.
    auto at = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key,
                               [](const KerningPair& a, const std::pair<uint16_t, uint16_t>& k) { return a.first < k; });
    if (at == m_KerningValues.end() || at->first != key)
        return false;
    offset = at->second;
    return true;
}

void Font::SetFontNames(const FontNames& names)
{
    if (!IsDynamic())
    {
        ErrorStringObject("Font.names can only be set for dynamic fonts.", this);
        return;
    }
    // An unchanged list returns early and spares the texture rebuild. Faces already cached can
    // stay after a change, since their keys are family and style, not a position in this list.
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    RebuildDynamicTexture();
}

Object* CreateFontObject(MemLabelId label, ObjectCreationMode mode)
{
    void* storage = LabelledAllocate(sizeof(Font), label, "", 87);
    if (storage == nullptr)
        return nullptr;
    return new (storage) Font(label, mode);
}
