// The dynamic font texture: characters rendered on demand, packed into
// square areas of one Alpha8 texture and uploaded; a full texture is cleared
// and refilled with the current frame's characters, then grown.
#include <algorithm>
#include <cstring>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/RichText.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Rises while a request refreshes text after a texture rebuild. Rebuilding meshes may request
// characters again, and a nested request that also rebuilds leaves the managed callback to the
// outermost one, which brings the count back to zero.
int g_RebuildDepth = 0;
void (*g_PurgeTextLayouts)() = nullptr;
void (*g_RebuildTextMeshes)() = nullptr;

// Doubles from 1, so zero and negative values give 1. The loop stops at 2^30, which keeps the
// result within an int. For example, 160 gives 256.
int PowerOfTwoNotBelow(long long value)
{
    long long p = 1;
    while (p < value && p < (1LL << 30))
        p <<= 1;
    return int(p);
}

// With the flag set (Adreno drivers) glyphs go into a CPU copy that is
// uploaded once a request; otherwise straight to the device as regions.
bool UsesImagePath()
{
    return GetGfxDeviceCaps().fontFlag;
}

// Does nothing when the font has no managed object or the method is not found. Exceptions from the
// script are logged with the font as their context.
void InvokeRebuildCallback(Font& font)
{
    MonoObject* managed = static_cast<MonoObject*>(font.GetManagedObject());
    if (managed == nullptr)
        return;
    ScriptingMethodRecord* method =
        FindCommonMethod("RarodEngine", "Font", "InvokeFontTextureRebuildCallback_Internal");
    if (method == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.target = managed;
    invocation.logContextObject = &font;
    invocation.logExceptions = true;
    invocation.Call();
}
} // namespace

void SetTextLayoutPurgeFunction(void (*purgeAll)())
{
    g_PurgeTextLayouts = purgeAll;
}

void SetTextMeshRebuildFunction(void (*rebuildAll)())
{
    g_RebuildTextMeshes = rebuildAll;
}

void Font::RebuildAllTextMeshes()
{
    if (g_RebuildTextMeshes != nullptr)
        g_RebuildTextMeshes();
}

// Null when the font has no texture or when its texture is not a Texture2D, so callers test the
// result.
Texture2D* Font::GetDynamicTexture() const
{
    Texture* texture = m_Texture;
    return dynamic_cast<Texture2D*>(texture);
}

// Candidates are the corners where the next rectangle may be tried, in coordinates of the current
// area. Clearing the set invalidates m_CurrentCandidate, so it is set again here to the area's
// origin.
void Font::ResetTexturePacker()
{
    m_Candidates.clear();
    m_PlacedRects.clear();
    m_CurrentCandidate = m_Candidates.insert(Candidate{0, 0}).first;
}

// Rectangles that only share an edge do not overlap: one at x 0 with width 10 leaves x 10 free.
bool Font::IsRectFree(int x, int y, int width, int height) const
{
    if (x < 0 || y < 0 || x + width > m_AreaSize || y + height > m_AreaSize)
        return false;
    for (const IntRect& r : m_PlacedRects)
        if (x < r.x + r.width && r.x < x + width && y < r.y + r.height && r.y < y + height)
            return false;
    return true;
}

// Expects tightly packed rows of one byte per pixel, with no pitch. On the image path this changes
// only the CPU copy, and the caller must call RebuildMipsAndUpload afterwards.
void Font::UploadToTexture(Texture2D& texture, const uint8_t* pixels, int x, int y, int width, int height)
{
    if (UsesImagePath())
    {
        uint8_t* image = texture.GetImageData();
        if (image == nullptr)
            return;
        for (int row = 0; row < height; ++row)
            memcpy(image + size_t(y + row) * size_t(m_TexWidth) + size_t(x), pixels + size_t(row) * size_t(width),
                   size_t(width));
        return;
    }
    CurrentGfxDeviceOrNull().PushTexture2DRegion(texture.GetTextureID(), pixels, width * height, 0, x, y, width,
                                                 height, kTexFormatAlpha8, texture.GetActiveColorSpace());
}

// Brings the texture to m_TexWidth by m_TexHeight, zeroes it and restarts the packing at the first
// area. A font that is not dynamic has nothing to do and succeeds.
bool Font::RebuildDynamicTexture()
{
    if (!IsDynamic())
        return true;
    // The records go before any check that can fail, so whoever needs the current characters must
    // collect them before calling this.
    m_CharacterRects.clear();
    RebuildCharacterLookup();
    const int limit = MaxFontRenderSize();
    if (m_TexWidth > limit || m_TexHeight > limit)
    {
        ErrorStringObject("Failed to generate dynamic font texture, because all the needed characters do not fit onto "
                          "a single texture. Try using less text or a smaller font size.",
                          this);
        // Back to the largest permitted size, so that the next request does not start from one
        // that is refused.
        m_TexWidth = m_TexHeight = limit;
        return false;
    }
    Texture2D* texture = GetDynamicTexture();
    if (texture == nullptr)
        return false;
    const bool imagePath = UsesImagePath();
    if (texture->GetImageWidth() != m_TexWidth || texture->GetImageHeight() != m_TexHeight || !texture->IsUploaded() ||
        texture->GetImageData() == nullptr)
    {
        if (!texture->AllocateImage(m_TexWidth, m_TexHeight, kTexFormatAlpha8, 0, 1))
            return false;
        texture->RebuildMipsAndUpload();
    }
    if (imagePath)
    {
        // The CPU copy has to stay accessible, since UploadToTexture writes the glyphs into it.
        texture->SetIsReadable(true);
        memset(texture->GetImageData(), 0, size_t(m_TexWidth) * size_t(m_TexHeight));
        texture->RebuildMipsAndUpload();
    }
    else
    {
        texture->MarkNoLongerReadable();
        // Pushing one zeroed region as large as the texture erases the glyphs of the previous
        // packing.
        dynamic_array<uint8_t> zeros(kMemFontTemp);
        zeros.resize_initialized(size_t(m_TexWidth) * size_t(m_TexHeight), 0);
        UploadToTexture(*texture, zeros.data(), 0, 0, m_TexWidth, m_TexHeight);
    }
    ResetTexturePacker();
    m_AreaIndex = 0;
    // The area holds at least eight font sizes, unless the texture is narrower. Size 20 gives 160,
    // rounded up to 256, so a texture 512 wide has two areas side by side.
    m_AreaSize = std::min(m_TexWidth, std::max(m_AreaSize, PowerOfTwoNotBelow(8LL * m_FontSize)));
    return true;
}

// Doubles one side at a time: 256x256 becomes 256x512, then 512x512. Only the numbers change here;
// RebuildDynamicTexture must follow to allocate the image and reset the packer.
void Font::GrowDynamicTexture(int largestSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    m_AreaSize = std::min(m_TexWidth, std::max(m_AreaSize, PowerOfTwoNotBelow(4LL * largestSize)));
}

bool Font::PlaceRectangle(int width, int height, IntRect& placed)
{
    // Every area has the same size: one too small for the cell cannot hold
    // it, nor can any later one.
    if (width > m_AreaSize || height > m_AreaSize)
        return false;
    for (;;)
    {
        // The search resumes at the candidate after the last one used and wraps round to those
        // before it, so each candidate is tried once per area.
        const CandidateSet::iterator start = m_CurrentCandidate;
        CandidateSet::iterator found = m_Candidates.end();
        for (auto it = start; it != m_Candidates.end() && found == m_Candidates.end(); ++it)
            if (IsRectFree(it->x, it->y, width, height))
                found = it;
        if (found == m_Candidates.end() && start != m_Candidates.begin())
            for (auto it = m_Candidates.begin(); it != start && found == m_Candidates.end(); ++it)
                if (IsRectFree(it->x, it->y, width, height))
                    found = it;
        if (found != m_Candidates.end())
        {
            IntRect r = {found->x, found->y, width, height};
            // Slides the rectangle left, then up, to close gaps beside its neighbours. The slide
            // stops at 1; only a candidate already at 0 lies on the area's edge.
            while (r.x - 1 > 0 && IsRectFree(r.x - 1, r.y, width, height))
                --r.x;
            while (r.y - 1 > 0 && IsRectFree(r.x, r.y - 1, width, height))
                --r.y;
            m_PlacedRects.push_back(r);
            // Taken before the erase, which invalidates found. It may be the end of the set, in
            // which case the next search starts with the wrapped part.
            CandidateSet::iterator next = std::next(found);
            m_Candidates.erase(found);
            m_CurrentCandidate = next;
            // The new corners are right of the rectangle and below it: a 10x12 cell at (0,0) adds
            // (10,0) and (0,12).
            m_Candidates.insert(Candidate{r.x + r.width, r.y});
            m_Candidates.insert(Candidate{r.x, r.y + r.height});
            placed = r;
            return true;
        }
        const int areas = (m_TexWidth / m_AreaSize) * (m_TexHeight / m_AreaSize);
        if (m_AreaIndex + 1 >= areas)
            return false;
        // The packer does not return to an area it has left until the texture is rebuilt, even if
        // smaller glyphs would still fit there.
        ++m_AreaIndex;
        ResetTexturePacker();
    }
}

// Returns false only when no area has room for the cell. A glyph without coverage still gets a
// record, with nothing uploaded.
bool Font::AddCharacterToTexture(int character, int size, int style)
{
    RenderedGlyph glyph;
    // The font's default style affects the rendering only; the record below keeps the style that
    // was asked for.
    RenderGlyph(character, size, style | int(m_DefaultStyle), glyph);
    if (glyph.bitmap == nullptr && glyph.width * glyph.rows != 0)
        glyph.width = glyph.rows = 0, glyph.advance = 0.0f;

    int width = glyph.width;
    int rows = glyph.rows;
    const uint8_t* pixels = glyph.bitmap;
    bool flipped = false;
    dynamic_array<uint8_t> copy(kMemFontTemp);
    if (pixels != nullptr && width > rows)
    {
        // Stored transposed, so that wide glyphs pack as tall ones.
        copy.resize_uninitialized(size_t(width) * size_t(rows));
        // Pixel (i, j) moves to row width-1-i, column rows-1-j. In a glyph 3 wide and 2 high, the
        // top left pixel lands at 2*2+1 = 5, the last byte.
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < width; ++i)
                copy[size_t(width - 1 - i) * size_t(rows) + size_t(rows - 1 - j)] =
                    pixels[size_t(j) * size_t(glyph.pitch) + size_t(i)];
        std::swap(width, rows);
        pixels = copy.data();
        flipped = true;
    }
    else if (pixels != nullptr && glyph.pitch != width)
    {
        // Drops the bytes between rows, because UploadToTexture steps by the width.
        copy.resize_uninitialized(size_t(width) * size_t(rows));
        for (int j = 0; j < rows; ++j)
            memcpy(copy.data() + size_t(j) * size_t(width), pixels + size_t(j) * size_t(glyph.pitch), size_t(width));
        pixels = copy.data();
    }

    // Set from code, the gaps may be anything: a negative one would copy
    // the glyph outside its cell.
    const int p = std::clamp(m_CharacterPadding, 0, kMaxFontCharacterGap);
    const int s = std::clamp(m_CharacterSpacing, 0, kMaxFontCharacterGap);
    // The quad grows by the padding on each side. Its height is negative, so subtracting enlarges
    // it: -12 with padding 1 becomes -14. It keeps the upright shape even when the pixels were
    // transposed.
    Rectf vert = glyph.vert;
    vert.x -= float(p);
    vert.y += float(p);
    vert.width += float(2 * p);
    vert.height -= float(2 * p);

    IntRect placed;
    // Padding counts on both sides, spacing once: a 10x12 glyph with both at 1 takes a 13x15 cell.
    if (!PlaceRectangle(width + s + 2 * p, rows + s + 2 * p, placed))
        return false;
    // Areas run left to right, then down. Area 3 of size 256 in a texture 512 wide starts at x 768
    // % 512 = 256 and y 256 * (768 / 512) = 256.
    const int texX = placed.x + (m_AreaIndex * m_AreaSize) % m_TexWidth;
    const int texY = placed.y + m_AreaSize * ((m_AreaIndex * m_AreaSize) / m_TexWidth);
    if (pixels != nullptr)
        if (Texture2D* texture = GetDynamicTexture())
            UploadToTexture(*texture, pixels, texX + p, texY + p, width, rows);

    const float W = float(m_TexWidth);
    const float H = float(m_TexHeight);
    // Starts at the cell's far row with a negative height, to match the sign of vert. The padding
    // is inside the rectangle; the spacing is left out.
    const Rectf uv(float(texX) / W, float(texY + rows + 2 * p) / H, float(width + 2 * p) / W,
                   -float(rows + 2 * p) / H);
    AddCharacterInfo(uv, vert, glyph.advance, character, flipped, size, style);
    return true;
}

void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int character, bool flipped, int size,
                            int style)
{
    CharacterInfo info;
    info.index = uint32_t(character) - uint32_t(m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.width = advance;
    // Size 0 stands for the font's own size, here and in the sizes collected for a retry.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    // Counts as used now, so an overflow later in the same frame carries this character over.
    info.lastUsedInFrame = PlayerLoopFrameCounter;
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    InsertIntoLookup(info);
}

// Appends to codes, whose existing entries get -1 for size and style to mark them as the request's
// own. Must run before the rebuild that clears the records.
void Font::CollectCharactersUsedThisFrame(dynamic_array<int>& codes, dynamic_array<int>& sizes,
                                          dynamic_array<int>& styles) const
{
    sizes.resize_initialized(codes.size(), -1);
    styles.resize_initialized(codes.size(), -1);
    for (const CharacterInfo& info : m_CharacterRects)
        if (info.lastUsedInFrame == PlayerLoopFrameCounter)
        {
            codes.push_back(int(info.index + uint32_t(m_AsciiStartOffset)));
            sizes.push_back(info.size);
            styles.push_back(info.style);
        }
}

// Adds the characters that are not yet in the texture. The first overflow rebuilds it at the same
// size with only this frame's characters, and each further one grows it, until all fit or the
// rebuild fails.
bool Font::RequestCharacters(const uint16_t* characters, int count, int size, int style,
                             const dynamic_array<TextFormatChange>* changes)
{
    if (!IsDynamic())
        return true;
    Texture2D* texture = GetDynamicTexture();
    if (texture == nullptr || !texture->IsUploaded() || texture->GetImageWidth() != m_TexWidth ||
        texture->GetImageHeight() != m_TexHeight)
        if (!RebuildDynamicTexture())
            return false;
    size = ClampFontRenderSize(size);

    // The request: the characters, then after a failure the current frame's
    // characters with their own size and style (-1: the request's).
    dynamic_array<int> codes(kMemFontTemp);
    dynamic_array<int> sizes(kMemFontTemp);
    dynamic_array<int> styles(kMemFontTemp);
    codes.resize_uninitialized(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        codes[i] = characters[i];
    bool retrying = false;
    bool added = false;
    int largest = size != 0 ? size : m_FontSize;
    const ColorRGBA32 white(255, 255, 255, 255);
    for (;;)
    {
        // Made anew for each try, since the format changes are replayed from the first character.
        TextFormatStack stack(style, white, size);
        size_t nextChange = 0;
        bool failed = false;
        const int n = int(codes.size());
        for (int i = 0; i < n;)
        {
            bool ended = false;
            while (changes != nullptr && nextChange < changes->size() && (*changes)[nextChange].position <= i)
            {
                const TextFormatChange& change = (*changes)[nextChange++];
                stack.ApplyFormatChange(change);
                // Skips the characters the change covers, so that markup is not rendered.
                i += change.length;
                if (i >= n)
                {
                    ended = true;
                    break;
                }
            }
            if (ended)
                break;
            int charSize = stack.Top().size;
            int charStyle = stack.Top().style;
            // Characters carried over from the frame bring their own size and style; the request's
            // format stack does not apply to them.
            if (retrying && sizes[i] != -1)
            {
                charSize = sizes[i];
                charStyle = styles[i];
            }
            largest = std::max(largest, charSize != 0 ? charSize : m_FontSize);
            const int c = codes[i];
            // Codes below 32 are control characters and take no cell.
            if (c >= 32 && !HasCharacterInTexture(c, charSize, charStyle))
            {
                if (!AddCharacterToTexture(c, charSize, charStyle))
                {
                    failed = true;
                    break;
                }
                added = true;
            }
            ++i;
        }
        if (!failed)
            break;
        if (!retrying)
        {
            CollectCharactersUsedThisFrame(codes, sizes, styles);
            retrying = true;
        }
        else
            GrowDynamicTexture(largest);
        if (!RebuildDynamicTexture())
            return false;
        texture = GetDynamicTexture();
    }
    // On the image path the new glyphs are only in the CPU copy until this single upload.
    if (added && UsesImagePath() && texture != nullptr)
        texture->RebuildMipsAndUpload();
    // The rebuild moved the glyphs, so old texture coordinates no longer hold. Cached layouts are
    // purged before the meshes are rebuilt, which keeps the meshes from using them.
    if (retrying)
    {
        ++g_RebuildDepth;
        if (g_PurgeTextLayouts != nullptr)
            g_PurgeTextLayouts();
        RebuildAllTextMeshes();
        --g_RebuildDepth;
        if (g_RebuildDepth == 0)
            InvokeRebuildCallback(*this);
    }
    return true;
}
