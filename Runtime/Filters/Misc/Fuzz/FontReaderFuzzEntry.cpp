/*
 * Reads arbitrary bytes as a serialized font and drives the result through the calls that text
 * layout makes, and builds the serialized fonts such a run starts from. The setup runs first,
 * because both other entry points create engine objects that rely on registered classes and
 * started memory. An input goes through the read transfer, gets a texture, is woken and then
 * queried, and everything made for it is destroyed before the return. Seeds take the opposite way,
 * from a filled font through the write transfer into bytes.
 */
#include "Runtime/Filters/Misc/Fuzz/FontReaderFuzzEntry.h"
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Testing/BuiltFonts.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Console hook that discards each message, so long runs are not slowed or flooded by output about
// broken input.
void DropOutput(int, const char*, va_list) {}

Font* MakeFuzzFont()
{
    return RAROD_NEW(Font, kMemFont, kMemFont, kCreateObjectDefault);
}
} // namespace

void SetUpFontFuzzing()
{
    // Later calls return at once, so classes and callbacks are not registered twice. The flag is a
    // plain bool, so the first call must not race with another.
    static bool done = false;
    if (done)
        return;
    done = true;
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    RegisterCoreClasses();
    RegisterGraphicsClasses();
    RegisterCameraClasses();
    RegisterEngineClassCallbacks();
    RunClassRegistrations();
    InitializeDynamicFonts();
    GetGfxDeviceCaps().fontFlag = true;
    SetConsoleOutputHook(&DropOutput);
}

int FuzzFontReaderInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(data, data + size);
    Font* font = MakeFuzzFont();
    {
        // The inner scope ends the reader and the transfer before the font is used, while the
        // bytes they read from outlive both.
        MemoryCacheReader reader(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, bytes.size());
        font->TransferRead(transfer);
        transfer.Finish();
    }
    // A texture of its own, so that a dynamic font packs what it renders
    // (into the CPU image, where a write outside it is seen).
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Assigned after the read and before the wake, so the wake already finds this texture in place
    // of a reference taken from the input.
    font->GetTextureRef() = PPtr<Texture>(texture);
    font->AwakeAfterLoad(kDidLoadFromDisk);
    // What layout asks of a loaded font, for every code a stored record names.
    const uint16_t text[] = {'A', 'g', ' ', 0xE9, 0x4E2D, 0x141, '<', 'b', '>'};
    font->RequestCharacters(text, int(sizeof(text) / sizeof(text[0])), 0, 0, nullptr);
    // The nine fixed codes come first, so they are tried for every input and the list is never
    // empty.
    std::vector<int> codes(text, text + sizeof(text) / sizeof(text[0]));
    // Stored indices and offsets are arbitrary: add them in 64 bits and keep
    // only the codes an int can carry.
    for (const CharacterInfo& info : font->GetCharacterInfos())
    {
        // The index is taken as signed: 0xFFFFFFFF with a start offset of 32 gives -1 + 32 = 31.
        // An index of 0x7FFFFFFF with the same offset gives 2147483679, which the range check
        // drops.
        const int64_t code = int64_t(int32_t(info.index)) + int64_t(font->GetAsciiStartOffset());
        if (code >= std::numeric_limits<int>::min() && code <= std::numeric_limits<int>::max())
            codes.push_back(int(code));
    }
    // The cap bounds the work per input however many records it holds: nine fixed codes and at
    // most 55 stored ones.
    for (size_t i = 0; i < codes.size() && i < 64; ++i)
    {
        Rectf vert, uv;
        bool flipped;
        font->GetCharacterRenderInfo(codes[i], 0, 0, vert, uv, flipped);
        font->GetCharacterAdvance(codes[i], font->GetFontSize(), 0);
        font->HasCharacterInTexture(codes[i], 0, 0);
        float offset;
        // Each code is paired with the one after it, and the last wraps round to the first.
        font->GetKerningOffset(codes[i], codes[(i + 1) % codes.size()], offset);
    }
    font->GetLineSpacing(32);
    if (font->IsDynamic())
    {
        RenderedGlyph glyph;
        font->RenderGlyph('A', 0, 1, glyph);
    }
    // The font goes before the texture it refers to, and nothing created here is left for the next
    // input.
    RAROD_DELETE(font, kMemFont);
    DestroyObjectFully(texture);
    return 0;
}

namespace
{
// Reads at most `most` bytes from the start of the file. A file that cannot be opened gives an
// empty vector, which the caller skips.
std::vector<char> FileBytes(const char* path, size_t most)
{
    std::vector<char> bytes;
    if (FILE* file = std::fopen(path, "rb"))
    {
        bytes.resize(most);
        // The buffer is first sized for the full limit, then cut to the count really read.
        bytes.resize(std::fread(bytes.data(), 1, most, file));
        std::fclose(file);
    }
    return bytes;
}
} // namespace

std::vector<std::vector<uint8_t>> MakeFontReaderSeeds(bool machineFaces)
{
    std::vector<std::vector<char>> faces = {{0, 1, 0, 0, 0, 0, 0, 0}, SquaresFont(12), SquaresFont(32767),
                                            FontCollection({SquaresFont(12), SquaresFont(2000)})};
    if (machineFaces)
        for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                 "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                 "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"})
        {
            // A collection's header and table directories come first.
            std::vector<char> bytes = FileBytes(path, size_t(1) << 20);
            if (!bytes.empty())
                faces.push_back(std::move(bytes));
        }
    std::vector<std::vector<uint8_t>> seeds;
    // Seed 0 is the static font and seed n holds faces[n - 1], hence the <=: four built-in faces
    // make five seeds.
    for (size_t seed = 0; seed <= faces.size(); ++seed)
    {
        const bool dynamic = seed > 0;
        Font* font = MakeFuzzFont();
        font->SetName("seed");
        font->SetFontSize(16);
        font->SetAsciiStartOffset(32);
        font->SetPixelScale(dynamic ? 0.1f : -64.0f);
        font->SetCharacterPadding(2);
        font->SetCharacterSpacing(3);
        Font::CharacterInfos infos(3);
        for (int i = 0; i < 3; ++i)
        {
            // The three indices are 33, 0xFFFFFFFF and 233. With the start offset of 32 they stand
            // for the codes 65, 31 and 265, so a negative index is among them.
            infos[i].index = i == 1 ? 0xFFFFFFFFu : uint32_t(33 + i * 100);
            infos[i].uv = Rectf(0.1f * i, 0, 0.1f, 0.1f);
            infos[i].vert = Rectf(0, 0, 8, -8);
            infos[i].width = 8.0f;
        }
        font->GetCharacterInfos() = infos;
        font->GetKerningValues() = {{{'A', 'V'}, -1.0f}, {{0x141, 'A'}, -2.0f}};
        if (dynamic)
        {
            font->SetConvertCase(kDynamicFontConvertCase);
            font->GetFontData().assign(faces[seed - 1].begin(), faces[seed - 1].end());
            font->GetFontNamesRef() = {"Liberation Sans", "DejaVu Sans Bold"};
        }
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetWriter(writer);
        font->TransferWrite(transfer);
        transfer.Finish();
        seeds.emplace_back(bytes.begin(), bytes.end());
        RAROD_DELETE(font, kMemFont);
    }
    return seeds;
}
