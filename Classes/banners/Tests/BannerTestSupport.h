#pragma once
// Fixtures of the banner tests: a platform root of the test's own (Documents,
// preferences, presence markers), a feed address that refuses at once unless
// a test points it at its server, stored banners and their images written as
// the feed would have left them, and replies parsed into document trees.
#include <gtest/gtest.h>
#include <cstdio>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>
#include "Classes/Rarod/OpenURL.h"
#include "Classes/Rarod/ShellHost.h"
#include "Classes/banners/BannerSettings.h"
#include "Classes/banners/BannerSystem.h"
#include "Classes/banners/KeyedArchive.h"
#include "Classes/wickerlib/core/Preferences.h"
#include "Classes/wickerlib/core/WLFiles.h"
#include "Classes/wickerlib/net/Base64.h"
#include "Classes/wickerlib/support/XMLDocument.h"
#include "Platform/Folders.h"
#include "Platform/PreferencesStore.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Network/Tests/TestHttpServer.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace bannertest
{
// A port nothing listens on.
inline int RefusedPort()
{
    int port = 0;
    const int listener = nettest::ListenOnLoopback(1, port);
    ::close(listener);
    return port;
}

inline std::vector<uint8_t> PngBytes(const std::string& scratch)
{
    uint8_t rgba[2 * 2 * 4] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255};
    ImageView view(kTexFormatRGBA32, 2, 2, 8, rgba);
    EXPECT_TRUE(WriteImageAsPNGFile(view, scratch));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WLReadFile(scratch, bytes));
    return bytes;
}

// The file name of a stored banner's image.
inline std::string StoredBannerImageName(int id, int w, int h)
{
    return "banner_" + std::to_string(id) + "_" + std::to_string(w) + "_" + std::to_string(h) + ".png";
}

// Stored banners of a set as the feed leaves them in the Documents folder:
// the list and weights in the configuration, one banner record each, and
// the image for the identifiers not in missingImages.
inline void StoreBannerSet(const std::vector<uint8_t>& png, int set, int w, int h, const std::vector<int>& ids,
                           const std::vector<std::string>& weights, const std::vector<int>& missingImages = {},
                           bool withConfig = true, std::vector<std::string> list = {})
{
    const auto Documents = [](const std::string& name) { return DocumentsDirectoryPath() + "/" + name; };
    const std::string suffix = std::to_string(set) + "_" + std::to_string(w) + "_" + std::to_string(h);
    if (list.empty())
        for (int id : ids)
            list.push_back(std::to_string(id));
    if (withConfig)
    {
        KeyedRecord config;
        config.set("key_width", int64_t(w));
        config.set("key_height", int64_t(h));
        config.set("key_list", KeyedTextList(list));
        config.set("key_weights", KeyedTextList(weights));
        ASSERT_TRUE(WriteKeyedArchive(Documents("storedConfig_" + suffix), config));
    }
    std::vector<KeyedRecord> records;
    for (int id : ids)
    {
        KeyedRecord r;
        r.set("key_id", int64_t(id));
        r.set("key_width", int64_t(w));
        r.set("key_height", int64_t(h));
        r.set("key_url", KeyedURL{"http://example.test/" + std::to_string(id)});
        r.set("key_dict", KeyedTextMap{{"en", "Banner " + std::to_string(id)}});
        records.push_back(r);
        if (std::find(missingImages.begin(), missingImages.end(), id) == missingImages.end())
        {
            ASSERT_TRUE(WLWriteFileAtomically(Documents(StoredBannerImageName(id, w, h)), png.data(), png.size()));
        }
    }
    KeyedRecord root;
    root.set("banners", std::move(records));
    ASSERT_TRUE(WriteKeyedArchive(Documents("storedBanners_" + suffix), root));
}

class BannerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = MakeTestFolder();
        SetPlatformRootFolder(folder);
        ResetStandardPreferences();
        BannerSystemSettings() = BannerSettings();
        BannerSystemSettings().feedBaseAddress =
            "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/feeder/csp?z";
        MakeDirectoryTree(DocumentsDirectoryPath());
        png = PngBytes(folder + "/scratch.png");
        ClearOpenedURLs();
        ShellSetOSVersion(7, 0);
    }
    void TearDown() override
    {
        nettest::PumpFor(10);
        SetBannerClock(nullptr);
        SetBannerRandom(nullptr);
        ResetStandardPreferences();
        ResetPlatformFolders();
    }

    std::string Documents(const std::string& name) const { return DocumentsDirectoryPath() + "/" + name; }
    std::string ImageName(int id, int w, int h) const { return StoredBannerImageName(id, w, h); }

    // Stored banners of a set as the feed leaves them (StoreBannerSet).
    void StoreBanners(int set, int w, int h, const std::vector<int>& ids, const std::vector<std::string>& weights,
                      const std::vector<int>& missingImages = {}, bool withConfig = true,
                      std::vector<std::string> list = {})
    {
        StoreBannerSet(png, set, w, h, ids, weights, missingImages, withConfig, std::move(list));
    }

    // The reply parsed as a document; the document owns the tree.
    XMLNode* Parse(const std::string& xml)
    {
        document = WLRef<XMLDocument>::adopt(new XMLDocument());
        document->init();
        document->parseData(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
        return document->root();
    }

    std::string Base64Png() const { return Base64EncodeData(png.data(), png.size()); }

    std::string folder;
    std::vector<uint8_t> png;
    WLRef<XMLDocument> document;
};

// A delegate with the promotional size that records what it heard.
struct RecordingDelegate : BannerSystemDelegate
{
    BannerSize getBannerSize() override { return BannerSize{640, 220}; }
    void updated() override { ++updates; }
    void postUpdate() override { ++postUpdates; }
    void getContext() override { ++contexts; }
    bool openInternalLink(const std::string& link) override
    {
        links.push_back(link);
        return true;
    }
    int updates = 0;
    int postUpdates = 0;
    int contexts = 0;
    std::vector<std::string> links;
};

// A launch: a new promotional system over what is stored.
inline WLRef<BannerSystem> Launch(BannerSystemDelegate& delegate, int set = 300)
{
    WLRef<BannerSystem> system = WLRef<BannerSystem>::adopt(new BannerSystem());
    system->initWithSetAndDelegate(set, &delegate);
    return system;
}
} // namespace bannertest
