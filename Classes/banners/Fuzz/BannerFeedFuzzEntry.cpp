/*
 * Feeds arbitrary bytes through the XML parser into a promotional BannerSystem, and builds
 * well-formed replies to start mutations from. SetUpBannerFeedFuzzing has to run first, because it
 * creates the temporary root under which every input then wipes and rewrites its files. An input
 * goes from parser to document tree to banner system, the stored banners are asked whether they
 * are valid, and all of it is released before the next input. The root path and the size delegate
 * are shared by all inputs.
 */
#include "Classes/banners/Fuzz/BannerFeedFuzzEntry.h"
#include <cstdlib>
#include <string>
#include "Classes/banners/BannerSettings.h"
#include "Classes/banners/BannerSystem.h"
#include "Classes/wickerlib/core/WLObject.h"
#include "Classes/wickerlib/net/Base64.h"
#include "Classes/wickerlib/support/XMLDocument.h"
#include "Platform/Folders.h"
#include "Platform/PreferencesStore.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
std::string g_Root;

struct PromotionalSize : BannerSystemDelegate
{
    BannerSize getBannerSize() override { return BannerSize{640, 220}; }
} g_Delegate;
} // namespace

void SetUpBannerFeedFuzzing()
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    // In memory where the machine has it: every input writes and replaces files.
    std::string pattern = IsDirectoryAtPath("/dev/shm") ? "/dev/shm/banner-feed-fuzz-XXXXXX"
                                                        : "/tmp/banner-feed-fuzz-XXXXXX";
    // mkdtemp fills in the X characters in place, so it needs the writable buffer. Its result
    // points into pattern, which is why it is copied to g_Root below.
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr)
        abort();
    g_Root = made;
    // Registered after g_Root is constructed, so it runs before the string is destroyed and still
    // sees the path.
    std::atexit([] { DeletePathRecursive(g_Root.c_str()); });
    SetPlatformRootFolder(g_Root);
    BannerSystemSettings() = BannerSettings();
    BannerSystemSettings().feedBaseAddress.clear();
}

int FuzzBannerFeedInput(const uint8_t* data, size_t size)
{
    // Every input starts from nothing stored, so that it plays the same each
    // time: no documents and no preferences file the last input saved.
    DeletePathRecursive(DocumentsDirectoryPath().c_str());
    ResetStandardPreferences();
    DeletePathRecursive(PreferencesFilePath().c_str());
    MakeDirectoryTree(DocumentsDirectoryPath());
    WLRef<XMLDocument> document = WLRef<XMLDocument>::adopt(new XMLDocument());
    document->init();
    document->parseData(data, size);
    WLRef<BannerSystem> system = WLRef<BannerSystem>::adopt(new BannerSystem());
    // The system gets a bare pointer to the delegate, which is static and so outlives every system
    // made here.
    system->initWithSetAndDelegate(300, &g_Delegate);
    // Partial trees too: the feed code must cope with any tree.
    system->parseBanners(document->root());
    for (const WLRef<Banner>& banner : system->getStoredBanners())
        (void)banner->valid();
    // Both references go before the pool is drained, so that nothing of this input is held by them
    // when the drain runs.
    system.reset();
    document.reset();
    DrainAutoreleasePool();
    return 0;
}

namespace
{
// The buffer has room for 8 x 4 pixels of four bytes, 128 in all; narrower formats read only its
// start. The JPEG path ignores format and passes 3 in its place.
std::string Base64Image(int format, bool jpeg)
{
    uint8_t pixels[8 * 4 * 4];
    for (int i = 0; i < int(sizeof(pixels)); ++i)
        pixels[i] = uint8_t(i * 37);
    if (!jpeg)
    {
        dynamic_array<uint8_t> png;
        EncodeImageAsPNG(ImageView(format, 8, 4, TextureRowBytes(8, format), pixels), png);
        return Base64EncodeData(png.data(), png.size());
    }
    const std::vector<uint8_t> jpegFile = imagefixture::EncodeJpeg(8, 4, 3, pixels, true);
    return Base64EncodeData(jpegFile.data(), jpegFile.size());
}
} // namespace

std::vector<std::vector<uint8_t>> MakeBannerFeedSeeds()
{
    const std::string config = "<promowidth value='640'>640</promowidth><promoheight value='220'>220</promoheight>"
                               "<promolist>4,2,7</promolist><promoweights>3,1,2</promoweights>";
    // The first reply has one banner for each entry of promolist, with line breaks around one
    // picture. The second changes no banners. The third lists 4, 2 and 7 but carries only banner
    // 7.
    const std::string texts[] = {
        "<feed><response>change</response>" + config +
            "<banner id='4'><url>http://example.test/four</url><text><en>Four</en><de>Vier</de></text><data>" +
            Base64Image(kTexFormatRGBA32, false) + "</data></banner><banner id='2'><url>lk:app:22</url><data>\n" +
            Base64Image(kTexFormatRGB24, true) + "\n</data></banner><banner id='7'><url>http://x</url><data>" +
            Base64Image(kTexFormatAlpha8, false) + "</data></banner></feed>",
        "<feed><response>nochange</response><bannersystem system='2' params='600'/><forceshow id='3'>12</forceshow>"
        "<ptq_game_parameter_interstitial>5,2</ptq_game_parameter_interstitial></feed>",
        "<feed><response>change</response>" + config + "<banner id='7'><url>http://x</url><data>TWFuTR==</data></banner>"
                                                       "</feed>",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& text : texts)
        seeds.emplace_back(text.begin(), text.end());
    return seeds;
}
