// Data sets, image targets, their buttons and the image tracker, run as real
// C# over the real kit.
#include <gtest/gtest.h>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Scripting/Tests/TrakScriptingTestSupport.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Platform/Folders.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::vector<std::string> g_Logged;

void KeepLine(const std::string& message, const std::string&, int type)
{
    if (type == kLogTypeError || type == kLogTypeWarning)
        g_Logged.push_back(message);
}

// A live level: loading a set binds and makes the scene's trackable behaviours.
class TrakTrackables : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        RegisterTrakTestApplication();
        probes = TrakProbeClass("TrakTrackableProbes");
        ASSERT_NE(probes, nullptr);
        ResetTrakKit();
        const std::string data = RAROD_TEST_DATA_DIR;
        SetBundlePath(data.substr(0, data.rfind('/')));
        folder = MakeTestFolder();
        g_Logged.clear();
        SetLogMessageCallback(&KeepLine, true);
    }
    void TearDown() override
    {
        SetLogMessageCallback(nullptr, true);
        // The level ends: the next test's level starts with no behaviour of this one registered.
        CallTrakProbe(probes, "EndLevel", 0);
        ResetTrakKit();
        ResetPlatformFolders();
        ScriptComponentTest::TearDown();
    }

    // A set at `name`.xml with a plain picture for each image target.
    std::string WriteSet(const std::string& name, const std::string& xml, const std::vector<std::string>& targets)
    {
        std::ofstream(folder + "/" + name + ".xml") << "<TrakDataSet version=\"1\">" << xml << "</TrakDataSet>";
        std::vector<TrakTargetFeatures> features;
        for (const std::string& t : targets)
        {
            TrakTargetFeatures f;
            f.name = t;
            cv::imencode(".png", cv::Mat(16, 16, CV_8U, cv::Scalar(100)), f.png);
            f.pictureWidth = f.pictureHeight = 16;
            features.push_back(std::move(f));
        }
        const std::vector<uint8_t> archive = WriteTrakArchive(features);
        std::ofstream(folder + "/" + name + ".dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        return folder + "/" + name + ".xml";
    }

    std::string Call(const char* name, const std::string& path = "")
    {
        void* args[1] = {mono_string_new(mono_domain_get(), path.c_str())};
        return TrakProbeText(CallTrakProbe(probes, name, path.empty() ? 0 : 1, args));
    }

    // Lines logged as errors or warnings that hold `part`, removed from the log.
    int Take(const std::string& part) { return TakeLogLines(g_Logged, part); }

    std::string TwoTargets()
    {
        return WriteSet("two",
                        "<ImageTarget name=\"left\" size=\"2 1\">"
                        "<VirtualButton name=\"red\" rectangle=\"-0.5 0.25 0 -0.25\" enabled=\"true\"/></ImageTarget>"
                        "<ImageTarget name=\"right\" size=\"0.5 1\"/>",
                        {"left", "right"});
    }

    MonoClass* probes = nullptr;
    std::string folder;
};
} // namespace

TEST_F(TrakTrackables, NamedSetLoadsOnceAndAFailedLoadKeepsPathTypeAndTrackables)
{
    EXPECT_EQ(Call("LoadNamedTwiceThenFail"),
              "TrueFalse||1|True|ImageTargetImpl:RarodMarker:1:300x300|True|True|1TrueTrue|False|Trak/RarodMarker.xml|1|1");
    EXPECT_EQ(Take("Could not load data set /no/such.xml"), 1);
    EXPECT_EQ(Take("Data set /no/such.xml: cannot open it"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakTrackables, TargetsAreMirroredWithNamesSizesAndButtons)
{
    const std::string multi = WriteSet("multi", "<MultiTarget name=\"box\"/><MultiTarget name=\"tin\"/>", {});
    const struct
    {
        std::string path, mirrored;
    } cases[] = {
        {TwoTargets(), "True|ImageTargetImpl:left:1:2x1:red(-0.5 0.25 0 -0.25),ImageTargetImpl:right:1:0.5x1"},
        // The kit tracks no multi target: it refuses the set and the layer lists nothing.
        {multi, "False|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("LoadPath", c.path), c.mirrored) << c.path;
    EXPECT_EQ(Take("multi target box cannot be tracked (this tracker tracks image targets and frame markers only)"), 1);
    EXPECT_EQ(Take("Could not load data set " + multi), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakTrackables, ButtonsAreMadeChangedAndRemovedAroundTheSetsActivation)
{
    // Made twice gives one button; a flat area is refused; a rename by case finds
    // nothing; removal on an inactive set switches nothing, on an active one
    // deactivates and reactivates it (after the test's own activation); a
    // second removal fails.
    EXPECT_EQ(Call("Buttons", TwoTargets()),
              "TrueTrue|True|TrueTrue|TrueFalseTrueFalse0.4|True00|True121|False|"
              "ImageTargetImpl:left:1:2x1:red(-0.5 0.25 0 -0.25),ImageTargetImpl:right:1:0.5x1");
    EXPECT_EQ(Take("Could not create virtual button flat on image target left"), 1);
    EXPECT_EQ(Take("Could not set the area of virtual button blue"), 1);
    EXPECT_EQ(Take("Could not destroy virtual button again on image target left"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakTrackables, TrackablesAndDataSetsAreDestroyed)
{
    EXPECT_EQ(Call("DestroyTrackables", TwoTargets()), "TrueFalseFalse|0|1True0False");
    EXPECT_EQ(Take("Could not destroy trackable"), 1);
    EXPECT_EQ(Take("Cannot destroy a data set that is null"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakTrackables, BuilderRefusesNamesOverSixtyFourCharacters)
{
    EXPECT_EQ(Call("BuildNames"), "True,False,1,True");
    EXPECT_EQ(Take("longer than 64 characters"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakTrackables, ImageTrackerIsOnePerInitialisation)
{
    // Uninitialised: null and no log; type 3 logs an error.
    EXPECT_EQ(Call("Trackers"), "True|TrueTrueTrue|1TrueTrue|True0True|True");
    EXPECT_EQ(Take("Unknown tracker type 3"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakTrackables, CloudTargetsRefuseWhatNeedsADataSet)
{
    EXPECT_EQ(Call("CloudTarget"), "CloudReco,1,2,True,0,False");
    EXPECT_EQ(Take("is not supported on cloud recognition target cloud"), 4);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakTrackables, LoadingBindsSceneBehavioursSpawnsTheRestAndMarkersBindAtStartUp)
{
    const std::string path = TwoTargets();
    MonoClass* scene = TrakProbeClass("TrakSceneProbes");
    void* args[1] = {mono_string_new(mono_domain_get(), path.c_str())};
    // "left" keeps its scene behaviour (scale 2 makes the kit's target 2 wide)
    // and gets the scene's button; "right" is spawned at its own size.
    EXPECT_EQ(TrakProbeText(CallTrakProbe(scene, "BindScene", 1, args)),
              "True|left:ImageTrackableBehaviour:2,right:ImageTrackableBehaviour:1|left2TrueTrueTrue|TrueTrueTrue|"
              "True0TrueTrueFalse7seven2TrueTrue0");
    EXPECT_EQ(Take("Could not bind trackable nobody of data set " + path), 1);
    EXPECT_EQ(Take("Could not create marker number 600"), 1);
    EXPECT_EQ(Take("Could not create marker ninehundred (number 900)"), 1);
    EXPECT_EQ(Take("Could not make marker ninehundred; its behaviour is disabled"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}

TEST_F(TrakTrackables, ABuiltSourceBecomesARunTimeTargetOnItsObject)
{
    MonoClass* build = TrakProbeClass("TrakBuildProbes");
    EXPECT_EQ(TrakProbeText(CallTrakProbe(build, "CreateTrackable", 0)), "userbuilt77UserDefinedTrue120.5TrueTrue");
    EXPECT_EQ(Take("Could not create a trackable in data set"), 1);
    EXPECT_TRUE(g_Logged.empty()) << g_Logged[0];
}
