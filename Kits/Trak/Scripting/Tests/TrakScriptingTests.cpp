// The AR layer's interface to the kit, run as real C# on the runtime.
#include <gtest/gtest.h>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sys/stat.h>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Kits/Trak/Scripting/Tests/TrakScriptingTestSupport.h"
#include "Runtime/Testing/TestFolder.h"
#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>

namespace
{
// The class is looked up once and kept for the whole run, a null result included, so each test
// asserts it before calling a probe.
MonoClass* Probes()
{
    static MonoClass* probes = TrakProbeClass("TrakScriptingProbes");
    return probes;
}

MonoObject* Call(const char* name, int argc, void** args = nullptr)
{
    return CallTrakProbe(Probes(), name, argc, args);
}

std::string Text(MonoObject* s)
{
    return TrakProbeText(s);
}

// A file that can't be opened reads as an empty string, so a missing report fails the comparison
// instead of stopping the test.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
} // namespace

TEST(TrakScripting, HolderWrapperAndStubAnswerAsTheKitTableSays)
{
    ASSERT_NE(Probes(), nullptr);
    // Unboxing gives a bare pointer into the boxed value, so the cast has to name the exact type
    // the probe returns.
    EXPECT_TRUE(*static_cast<bool*>(mono_object_unbox(Call("FirstInstanceIsNative", 0))));
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(Call("UnsupportedWithBoth", 0))), 0);
    EXPECT_EQ(Text(Call("StubAnswers", 0)), "0,1,1,0,0,1,9,1,0,0,9,1,1,1,0");
    // Float 12 at row 0, column 3; float 1 at row 1, column 0.
    EXPECT_FLOAT_EQ(*static_cast<float*>(mono_object_unbox(Call("ProjectionRow0Column3", 0))), 1201.0f);
}

TEST(TrakScripting, EngineVersionReachesTheKitAndTheFile)
{
    ASSERT_NE(Probes(), nullptr);
    const std::string folder = MakeTestFolder();
    // Each dotted part counts by its first run of digits: "2f1" gives 2, "x3" gives 3 and "x"
    // gives 0. With only two parts, as in "4.2", all three numbers become 0.
    const struct
    {
        const char* version;
        const char* file;
        int kit[3];
    } cases[] = {{"4.2.2f1", "4.2.2\n", {4, 2, 2}}, {"4.2", "0.0.0\n", {0, 0, 0}}, {"10.x3.7b", "10.3.7\n", {10, 3, 7}}, {"4.2.x", "4.2.0\n", {4, 2, 0}}};
    for (const auto& c : cases)
    {
        void* args[2] = {mono_string_new(mono_domain_get(), c.version), mono_string_new(mono_domain_get(), folder.c_str())};
        Call("ReportVersion", 2, args);
        // All cases share one folder, so this also shows that a new report replaces the old one
        // rather than adding to it.
        EXPECT_EQ(ReadText(folder + "/trak_version.txt"), c.file) << c.version;
        int kit[3];
        TrakKitRarodVersion(kit);
        EXPECT_EQ(kit[0], c.kit[0]) << c.version;
        EXPECT_EQ(kit[1], c.kit[1]) << c.version;
        EXPECT_EQ(kit[2], c.kit[2]) << c.version;
    }
}

TEST(TrakScripting, StringsReachTheKitAsUtf8)
{
    ASSERT_NE(Probes(), nullptr);
    ResetTrakKit();
    // Accented letters stand in both the folder and the target name, so the path going in and the
    // name coming back are each tested beyond ASCII.
    const std::string folder = MakeTestFolder() + "/d\xc3\xa9j\xc3\xa0";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // probe loads it.
    std::ofstream(folder + "/set.xml") << "<TrakDataSet version=\"1\"><ImageTarget name=\"caf\xc3\xa9\" size=\"1 1\"/></TrakDataSet>";
    TrakTargetFeatures f;
    f.name = "caf\xc3\xa9";
    cv::imencode(".png", cv::Mat(16, 16, CV_8U, cv::Scalar(9)), f.png);
    f.pictureWidth = f.pictureHeight = 16;
    const std::vector<uint8_t> archive = WriteTrakArchive({f});
    std::ofstream(folder + "/set.dat", std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

    void* args[1] = {mono_string_new(mono_domain_get(), (folder + "/set.xml").c_str())};
    EXPECT_EQ(Text(Call("LoadAndName", 1, args)), "caf\xc3\xa9");
    ResetTrakKit();
}
