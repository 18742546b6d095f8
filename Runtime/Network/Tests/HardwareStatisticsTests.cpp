#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <cstdlib>
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Platform/PreferencesStore.h"
#include "Platform/SystemInfo.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Network/HardwareStatistics.h"
#include "Runtime/Network/Tests/TestHttpServer.h"
#include "Runtime/Network/WWW.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Platform/Settings.h"

using namespace nettest;

namespace
{
const char kSalt[] = "abcdefghijklmnopqrstuvwxyz01";

// The form encoding written out independently of the engine's.
std::string Encoded(const std::string& value)
{
    std::string out;
    for (unsigned char c : value)
    {
        if (c == ' ')
            out += '+';
        else if (isalnum(c) || std::string("-_.,()~*$[]{}|^`").find(char(c)) != std::string::npos)
            out += char(c);
        else
        {
            char hex[4];
            snprintf(hex, sizeof(hex), "%%%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string OpenSSLMD5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned i = 0; i < length; ++i)
    {
        snprintf(hex, sizeof(hex), "%02x", digest[i]);
        out += hex;
    }
    return out;
}

class HardwareStatisticsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("RAROD_DEVICE_MODEL", "Test Phone&Co", 0);
        EnsureScriptingClassesRegistered();
        const char* base = getenv("RAROD_TEST_TMP");
        // Each test has a folder of its own: the tests may run side by side.
        const std::string root = base && *base ? base : "/tmp";
        MakeDirectoryTree(root);
        std::string pattern = root + "/hwstats-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        SetPlatformRootFolder(m_Folder);
        ResetStandardPreferences();

        m_Player = static_cast<PlayerSettings*>(
            CreateObjectOfClass(CLASS_PlayerSettings, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kPlayerSettings, m_Player);
        CreateScreenManager();
        SetNativeScreenSize(640, 1136);
        StatisticsGraphicsInfo gfx;
        gfx.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
        gfx.vendor = "Mesa/X.org";
        gfx.version = "OpenGL ES 3.2 Mesa 22.3.6";
        gfx.driver = "Mesa 22.3.6";
        gfx.videoMemoryMB = 255.9f;
        SetStatisticsGraphicsInfo(gfx);
        const char* argv[] = {"rarod-player"};
        SetupCommandLine(1, argv);

        m_Server = std::make_unique<TestHttpServer>(
            [](const Request&, Connection& connection) { connection.Send(Response("200 OK", "", "thanks")); });
        SetHardwareStatisticsEndpoint("http://127.0.0.1:" + std::to_string(m_Server->Port()) + "/");
        SetHardwareStatisticsSalt(kSalt);
    }

    void TearDown() override
    {
        ReleaseHardwareStatisticsDownload(&m_Download);
        m_Server.reset();
        SetHardwareStatisticsEndpoint("");
        SetupCommandLine(0, nullptr);
        SetManagerSlot(kPlayerSettings, nullptr);
        DestroyObjectNow(m_Player);
        DestroyScreenManager();
        ResetStandardPreferences();
        ResetPlatformFolders();
        DeletePathRecursive(m_Folder.c_str());
    }

    // Sends when allowed; true when a report went out and reached the server.
    bool Send()
    {
        ReleaseHardwareStatisticsDownload(&m_Download);
        const size_t before = m_Server->Requests().size();
        SendHardwareStatistics(&m_Download);
        if (m_Download == nullptr)
            return false;
        EXPECT_TRUE(PumpUntil([&] { return m_Download->IsDone(); }));
        EXPECT_EQ(nullptr, m_Download->GetError());
        return m_Server->Requests().size() == before + 1;
    }

    std::string m_Folder;
    PlayerSettings* m_Player = nullptr;
    std::unique_ptr<TestHttpServer> m_Server;
    WWW* m_Download = nullptr;
};
} // namespace

TEST(HardwareStatisticsEncoding, FormValues)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a&b", "a%26b"},
        {"\xC3", "%c3"},
        {"/", "%2f"},
        {"640 x 1136", "640+x+1136"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {std::string("\x01\x1f\x7f\x80\xff", 5), "%01%1f%7f%80%ff"},
        {std::string("a\0b", 3), "a%00b"},
        {"Az09-_.*,()~$[]{}|^`", "Az09-_.*,()~$[]{}|^`"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, UrlEncodeFormValue(c.first)) << c.first;
}

TEST(HardwareStatisticsEncoding, VersionLosesTheDriverTextOnlyAfterTheStart)
{
    struct Case
    {
        const char* version;
        const char* driver;
        const char* sent;
    };
    const Case cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6", "OpenGL ES 3.2"},
        {"Mesa 22.3.6", "Mesa 22.3.6", "Mesa 22.3.6"},          // equal
        {"Mesa 22.3.6 extra", "Mesa 22.3.6", "Mesa 22.3.6 extra"}, // starts with it
        {"xMesa", "Mesa", "xMesa"},                              // at position 1
        {"2 Mesa", "Mesa", "2"},                                 // at position 2
        {"OpenGL ES 2.0 (Mesa) tail", "Mesa", "OpenGL ES 2.0 ) tail"},
        {"OpenGL ES 2.0", "", "OpenGL ES 2.0"},
        {"OpenGL ES 2.0", "Apple", "OpenGL ES 2.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sent, VersionWithoutDriver(c.version, c.driver)) << c.version << " / " << c.driver;
}

TEST(HardwareStatisticsEncoding, EndpointURL)
{
    EXPECT_EQ("", HardwareStatisticsURL(""));
    EXPECT_EQ("https://stats.example.com/HWStats.cgi", HardwareStatisticsURL("stats.example.com"));
    EXPECT_EQ("http://127.0.0.1:8080/HWStats.cgi", HardwareStatisticsURL("http://127.0.0.1:8080/"));
    EXPECT_EQ("https://h/base/HWStats.cgi", HardwareStatisticsURL("https://h/base"));
}

TEST_F(HardwareStatisticsTest, OneFormPostInTableOrderWithARecomputedHash)
{
    ASSERT_EQ(640, ScreenManagerInstance().GetWidth());
    ASSERT_TRUE(Send());
    const std::vector<Request> requests = m_Server->Requests();
    ASSERT_EQ(1u, requests.size());
    const Request& r = requests[0];
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ("/HWStats.cgi", r.target);
    EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type"));
    EXPECT_EQ(std::to_string(r.body.size()), r.Header("Content-Length"));
    EXPECT_EQ(std::string::npos, r.head.find(kSalt));

    const std::string os = OperatingSystemDescription(), cpu = ProcessorTypeName();
    const std::string uuid = DeviceIdentifierForStatistics();
    const std::string renderer = "llvmpipe (LLVM 15.0.6, 256 bits)", vendor = "Mesa/X.org";
    const std::string hash = OpenSSLMD5Hex(kSalt + uuid + os + cpu + renderer + vendor + "OpenGL ES 3.2");
    const std::string expected = "os=" + Encoded(os) + "&cpu=" + Encoded(cpu) + "&gfxname=" + Encoded(renderer) +
                                 "&gfxvendor=Mesa%2fX.org&gfxversion=OpenGL+ES+3.2&gfxdriver=Mesa+22.3.6" +
                                 "&cpucount=" + std::to_string(ProcessorCount()) +
                                 "&ram=" + std::to_string(SystemMemoryMegabytes()) +
                                 "&vram=255&screen=640+x+1136&platform=8&flags=0&hash=" + hash +
                                 "&appId=com.Company.ProductName&uuid=" + uuid +
                                 "&model=" + Encoded(DeviceModelString()) + "&rarod=4.2.2f1&build=0.0.0";
    EXPECT_EQ(expected, r.body);
    EXPECT_EQ(32u, hash.size());
    if (DeviceModelString() == "Test Phone&Co")
    {
        EXPECT_NE(std::string::npos, r.body.find("&model=Test+Phone%26Co&"));
    }
}

TEST_F(HardwareStatisticsTest, BuildSettingsGiveFlagsAndTheEncodedVersion)
{
    BuildSettings* build = static_cast<BuildSettings*>(
        CreateObjectOfClass(CLASS_BuildSettings, 0, kMemBaseObject, kCreateObjectDefault));
    build->m_Version = "1.0 beta&x";
    SetManagerSlot(kBuildSettings, build);
    const std::string text = BuildHardwareStatisticsText();
    SetManagerSlot(kBuildSettings, nullptr);
    DestroyObjectNow(build);
    EXPECT_NE(std::string::npos, text.find("&flags=2&hash="));
    EXPECT_EQ(text.size() - strlen("&build=1.0+beta%26x"), text.find("&build=1.0+beta%26x"));
}

TEST_F(HardwareStatisticsTest, OncePerInstallationUntilThePreferencesAreDeleted)
{
    ASSERT_TRUE(Send());
    EXPECT_TRUE(ReadYesNoSetting("StatsDone", false));
    ASSERT_TRUE(PlayerPrefsFlush());
    ResetStandardPreferences(); // the next start reads the file
    EXPECT_FALSE(Send());
    EXPECT_EQ(nullptr, m_Download);
    PlayerPrefsDeleteAll();
    EXPECT_TRUE(Send());
    EXPECT_EQ(2u, m_Server->Requests().size());
}

TEST_F(HardwareStatisticsTest, NothingIsSentOrMarkedWhenNotAllowed)
{
    struct Case
    {
        const char* argument;
        bool enabled;
        bool endpoint;
    };
    const Case cases[] = {
        {"-batchmode", true, true},
        {"-automated", true, true},
        {nullptr, false, true},
        {nullptr, true, false},
    };
    const std::string endpoint = GetHardwareStatisticsEndpoint();
    for (const Case& c : cases)
    {
        const char* argv[] = {"rarod-player", c.argument};
        SetupCommandLine(c.argument ? 2 : 1, argv);
        m_Player->enableHWStatistics = c.enabled;
        SetHardwareStatisticsEndpoint(c.endpoint ? endpoint : "");
        EXPECT_FALSE(Send()) << (c.argument ? c.argument : "");
        EXPECT_EQ(nullptr, m_Download);
        EXPECT_FALSE(ReadYesNoSetting("StatsDone", false));
    }
    EXPECT_TRUE(m_Server->Requests().empty());
}
