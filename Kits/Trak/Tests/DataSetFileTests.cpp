/*
 * Checks how a tracking data set is read: the XML that lists its targets, the binary archive of
 * pictures and features beside it, and the camera calibration text. The refusal cases bend a small
 * input in one respect and look for a piece of the error text, so the wording of the readers'
 * messages is under test too. Several tests also hold the readers to leaving the caller's output
 * alone when they fail. Archives come from the kit's own writer, even those over the limits, so
 * the writer must go on accepting what the reader refuses.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include "Kits/Trak/DataSet/Fuzz/TrakPngHeader.h"
#include "Kits/Trak/DataSet/TrakCalibrationFile.h"
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
void WriteAll(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps archive bytes as they are; a text stream may rewrite newline bytes on some
    // platforms.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a target whose PNG header, recorded size and descriptor count agree, so a test can break
// one of them alone. Keypoint i sits at (i, i): the default three fit even a 4 x 4 picture, while
// large counts run off the 64 x 32 one.
TrakTargetFeatures SmallTarget(const std::string& name, int features = 3)
{
    TrakTargetFeatures t;
    t.name = name;
    t.pictureWidth = 64;
    t.pictureHeight = 32;
    t.png = TrakPngHeader(64, 32);
    for (int i = 0; i < features; ++i)
        t.keypoints.push_back({float(i), float(i), 31, 90, 0.5f, 0});
    // The archive expects kTrakDescriptorBytes for each keypoint; zero features give an empty
    // block.
    t.descriptors.assign(size_t(features) * kTrakDescriptorBytes, 0x5a);
    return t;
}

// Expects the parse to fail and hands back its error text. Only the first 200 characters of the
// input are printed, since one case is larger than the XML size limit.
std::string Refusal(const std::string& xml)
{
    TrakDataSetDesc desc;
    std::string error;
    EXPECT_FALSE(ParseTrakDataSetXml(xml, desc, error)) << xml.substr(0, 200);
    return error;
}

// Supplies a valid declaration and root, so that a refusal comes from the body. Cases about the
// root, the version or broken syntax write their own text.
std::string Wrap(const std::string& body)
{
    return "<?xml version=\"1.0\"?><TrakDataSet version=\"1\">" + body + "</TrakDataSet>";
}
} // namespace

TEST(TrakDataSetFile, AuthoredMarkerSetLoads)
{
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    std::string error;
    ASSERT_TRUE(LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", desc, features, error))
        << error;
    ASSERT_EQ(desc.targets.size(), 1u);
    EXPECT_EQ(desc.targets[0].name, "RarodMarker");
    EXPECT_EQ(desc.targets[0].kind, kTrakImageTarget);
    EXPECT_FLOAT_EQ(desc.targets[0].size[0], 300.0f);
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].pictureWidth, 512);
    // A lower bound, not an exact count, so the authored set can be rebuilt with slightly
    // different features.
    EXPECT_GT(features[0].keypoints.size(), 300u);
    EXPECT_EQ(features[0].descriptors.size(), features[0].keypoints.size() * kTrakDescriptorBytes);
}

TEST(TrakDataSetFile, XmlRoundTripsTargetsButtonsAndParts)
{
    TrakDataSetDesc desc;
    TrakTargetDesc a;
    // The name holds characters that XML must escape, both as a target name and below as the
    // part's reference to it.
    a.name = "A & <b>";
    a.size[0] = 2.5f, a.size[1] = 1.25f;
    a.buttons.push_back({"press", {-0.5f, 0.25f, 0.5f, -0.25f}, false});
    TrakTargetDesc m;
    m.kind = kTrakMultiTarget;
    m.name = "cube";
    // A part must name an image target of the same set, or the parser refuses the whole set; this
    // one refers to the first target.
    m.parts.push_back({"A & <b>", {1, 2, 3}, {0, 0.70710677f, 0, 0.70710677f}});
    desc.targets = {a, m};

    TrakDataSetDesc back;
    std::string error;
    ASSERT_TRUE(ParseTrakDataSetXml(WriteTrakDataSetXml(desc), back, error)) << error;
    ASSERT_EQ(back.targets.size(), 2u);
    EXPECT_EQ(back.targets[0].name, "A & <b>");
    EXPECT_FLOAT_EQ(back.targets[0].size[1], 1.25f);
    ASSERT_EQ(back.targets[0].buttons.size(), 1u);
    EXPECT_FALSE(back.targets[0].buttons[0].enabled);
    EXPECT_FLOAT_EQ(back.targets[0].buttons[0].rectangle[3], -0.25f);
    EXPECT_EQ(back.targets[1].kind, kTrakMultiTarget);
    ASSERT_EQ(back.targets[1].parts.size(), 1u);
    EXPECT_FLOAT_EQ(back.targets[1].parts[0].translation[2], 3.0f);
    EXPECT_FLOAT_EQ(back.targets[1].parts[0].rotation[1], 0.70710677f);
}

TEST(TrakDataSetFile, XmlOutsideTheLimitsIsRefused)
{
    const std::string longName(200, 'n');
    std::string deep = "<?xml version=\"1.0\"?><TrakDataSet version=\"1\">";
    // With the root this makes nine open elements, none of them closed. The expected reason is the
    // depth, so the limit has to act before the parser complains about the missing end tags.
    for (int i = 0; i < 8; ++i)
        deep += "<Later>";
    std::string many;
    // One target over the limit of 256, with distinct names so that the duplicate check does not
    // answer first.
    for (int i = 0; i < 257; ++i)
        many += "<ImageTarget name=\"t" + std::to_string(i) + "\" size=\"1 1\"/>";
    // Nested entities: b is ten times a, or 100 characters, and c is eight times b, or 800. The
    // refusal must name the document type, not the length of the expanded name.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE TrakDataSet [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                               "<TrakDataSet version=\"1\"><ImageTarget name=\"&c;\" size=\"1 1\"/></TrakDataSet>";
    // Each reason is a fragment of the expected message. In the size cases 1e40 is a valid number
    // but overflows a float, and nan would slip past a plain test for zero or less. The oversized
    // text is all spaces, which would otherwise fail as a syntax error with a line number, so its
    // size must be checked first.
    const struct
    {
        std::string xml;
        const char* reason;
    } cases[] = {
        {deep, "nested deeper"},
        {laughs, "document type"},
        {Wrap("<ImageTarget name=\"" + longName + "\" size=\"1 1\"/>"), "longer than 64"},
        {"<TrakDataSet version=\"2\"/>", "version 2"},
        {"<DataSet version=\"1\"/>", "root element"},
        {Wrap("<ImageTarget name=\"a\" size=\"0 1\"/>"), "finite positive"},
        {Wrap("<ImageTarget name=\"a\" size=\"nan 1\"/>"), "finite positive"},
        {Wrap("<ImageTarget name=\"a\" size=\"1e40 1\"/>"), "finite positive"},
        {Wrap("<ImageTarget name=\"a\" size=\"1\"/>"), "finite positive"},
        {Wrap("<ImageTarget name=\"a\" size=\"1 1\"/><ImageTarget name=\"a\" size=\"1 1\"/>"), "two targets"},
        {Wrap("<ImageTarget size=\"1 1\"/>"), "no name"},
        {Wrap(many), "more than 256"},
        {Wrap("<MultiTarget name=\"m\"><Part target=\"x\"/></MultiTarget>"), "no image target"},
        {Wrap("<ImageTarget name=\"a\" size=\"1 1\"><VirtualButton name=\"b\" rectangle=\"1 2\"/></ImageTarget>"),
         "rectangle"},
        {"<TrakDataSet version=\"1\"><ImageTarget", "line"},
        {std::string(kTrakMaxXmlBytes + 1, ' '), "larger than"},
        {"", "line"},
    };
    for (const auto& c : cases)
        EXPECT_NE(Refusal(c.xml).find(c.reason), std::string::npos) << c.reason << ": " << Refusal(c.xml);
}

// An unknown element is skipped with all it contains, so the target inside the outer one does not
// count, and an unknown child does not spoil the target that holds it.
TEST(TrakDataSetFile, XmlSkipsElementsOfLaterWriters)
{
    TrakDataSetDesc desc;
    std::string error;
    ASSERT_TRUE(ParseTrakDataSetXml(Wrap("<Later><ImageTarget name=\"hidden\" size=\"1 1\"/></Later>"
                                         "<ImageTarget name=\"a\" size=\"1 1\"><Later/></ImageTarget>"),
                                    desc, error))
        << error;
    ASSERT_EQ(desc.targets.size(), 1u);
    EXPECT_EQ(desc.targets[0].name, "a");
}

TEST(TrakDataSetFile, ArchiveRoundTripsAndRefusesDamage)
{
    // The second target has no features, which is allowed: its picture must still come back.
    std::vector<TrakTargetFeatures> targets = {SmallTarget("one"), SmallTarget("two", 0)};
    const std::vector<uint8_t> bytes = WriteTrakArchive(targets);
    std::vector<TrakTargetFeatures> back;
    std::string error;
    ASSERT_TRUE(ParseTrakArchive(bytes, back, error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].keypoints.size(), 3u);
    EXPECT_FLOAT_EQ(back[0].keypoints[2].x, 2.0f);
    EXPECT_EQ(back[0].descriptors, targets[0].descriptors);
    EXPECT_EQ(back[1].pictureHeight, 32);

    // Every cut is refused, and nothing reaches the output.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        // A fresh output for each cut, starting at zero bytes, shows that even a cut late in the
        // archive, after a whole first target, hands over nothing.
        std::vector<TrakTargetFeatures> untouched = {SmallTarget("kept")};
        EXPECT_FALSE(ParseTrakArchive(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), untouched, error))
            << cut;
        ASSERT_EQ(untouched.size(), 1u);
        EXPECT_EQ(untouched[0].name, "kept");
    }

    std::vector<uint8_t> badCrc = bytes;
    // The last byte belongs to the last entry, the features of "two". Flipping one bit leaves all
    // lengths right, so only the checksum can notice.
    badCrc[bytes.size() - 1] ^= 0x01;
    EXPECT_FALSE(ParseTrakArchive(badCrc, back, error));
    EXPECT_NE(error.find("two.orb fails its CRC"), std::string::npos) << error;

    std::vector<uint8_t> version = bytes;
    // Byte 8 carries the archive's version; a change to the header layout must move this index
    // too.
    version[8] = 2;
    EXPECT_FALSE(ParseTrakArchive(version, back, error));
    EXPECT_NE(error.find("version 2"), std::string::npos) << error;

    std::vector<uint8_t> trailing = bytes;
    // One byte after the last entry is enough for refusal: the archive must end where its entries
    // do.
    trailing.push_back(0);
    EXPECT_FALSE(ParseTrakArchive(trailing, back, error));

    // One byte over the limit and all zeros, so the size has to be refused before the contents are
    // looked at.
    std::vector<uint8_t> huge(kTrakMaxArchiveBytes + 1, 0);
    EXPECT_FALSE(ParseTrakArchive(huge, back, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(TrakDataSetFile, ArchiveEntriesOverTheLimitsAreRefused)
{
    // The "many" target also has keypoints far outside its picture, so the count must be checked
    // before the positions. The "wide" header disagrees with the recorded width of 64 as well, yet
    // its side of 4097 must be reported first.
    const struct
    {
        TrakTargetFeatures target;
        const char* reason;
    } cases[] = {
        {SmallTarget("many", kTrakMaxFeatures + 1), "more than 10000 features"},
        {[] {
             TrakTargetFeatures t = SmallTarget("wide");
             t.png = TrakPngHeader(4097, 32);
             return t;
         }(),
         "picture of wide"},
        {[] {
             TrakTargetFeatures t = SmallTarget("mismatch");
             t.png = TrakPngHeader(32, 32);
             return t;
         }(),
         "does not match"},
        {[] {
             TrakTargetFeatures t = SmallTarget("outside");
             t.keypoints[0].x = 1e6f;
             return t;
         }(),
         "outside its picture"},
        {[] {
             TrakTargetFeatures t = SmallTarget("nopng");
             t.png.clear();
             return t;
         }(),
         "no PNG"},
    };
    for (const auto& c : cases)
    {
        std::vector<TrakTargetFeatures> back;
        std::string error;
        EXPECT_FALSE(ParseTrakArchive(WriteTrakArchive({c.target}), back, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The pictures of a set together hold at most 2048 x 2048 pixels.
TEST(TrakDataSetFile, ArchivesBeyondThePixelBoundAreRefused)
{
    // Sets the recorded size and the PNG header together, so the mismatch check stays quiet and
    // only the pixel sum decides.
    auto sized = [](const std::string& name, int w, int h) {
        TrakTargetFeatures t = SmallTarget(name);
        t.pictureWidth = w;
        t.pictureHeight = h;
        t.png = TrakPngHeader(uint32_t(w), uint32_t(h));
        return t;
    };
    // 2048 x 2048 is 4194304, exactly the bound, and loads. Two pictures of 2097152 reach the same
    // sum and load too; a further 4 x 4 makes 4194320 and is refused. The single 4096 x 4096
    // picture must fail by the sum, not by its side length.
    const struct
    {
        std::vector<TrakTargetFeatures> targets;
        bool loads;
    } cases[] = {
        {{sized("a", 2048, 2048)}, true},
        {{sized("a", 2048, 1024), sized("b", 1024, 2048)}, true},
        {{sized("a", 2048, 1024), sized("b", 1024, 2048), sized("c", 4, 4)}, false},
        {{sized("a", 4096, 4096)}, false},
    };
    for (const auto& c : cases)
    {
        std::vector<TrakTargetFeatures> back;
        std::string error;
        EXPECT_EQ(ParseTrakArchive(WriteTrakArchive(c.targets), back, error), c.loads) << c.targets.size();
        if (!c.loads)
        {
            EXPECT_EQ(error, "its pictures hold more than 4194304 pixels");
        }
    }
}

// The calibration reader keeps the six keys it knows, the last of a repeat,
// and skips every other; the file is read up to its bound.
TEST(TrakCalibrationFile, OnlyTheKnownKeysCount)
{
    const std::string valid = "fx 500 fy 510 cx 319.5 cy -2 width 640 height 480";
    std::string many;
    // Unknown keys to a little over 60000 bytes, put before the valid text to show that their
    // number does not matter.
    for (int i = 0; many.size() < 60000; ++i)
        many += "k" + std::to_string(i) + " " + std::to_string(i) + "\n";
    // In the third case the later fy of 7 replaces 510. A missing key, a nan or a zero width fails
    // the read, while a negative cy is accepted. A skipped key still needs a number after it:
    // "skew 0.5" passes, "comment text" does not.
    const struct
    {
        std::string text;
        bool read;
        float fy;
    } cases[] = {
        {valid, true, 510},
        {many + valid, true, 510},
        {valid + " fy 7 skew 0.5", true, 7},
        {"fx 500 fy 510 cx 319.5 width 640 height 480", false, 0},
        {"fx 500 fy nan cx 319.5 cy 1 width 640 height 480", false, 0},
        {"fx 500 fy 510 cx 319.5 cy 1 width 0 height 480", false, 0},
        {"fx 500 fy 510 cx 319.5 comment text cy 1 width 640 height 480", false, 0},
    };
    for (const auto& c : cases)
    {
        float out[6] = {};
        // Prints the tail of a long text, because the keys that matter stand at its end.
        EXPECT_EQ(ParseTrakCalibration(c.text, out), c.read) << c.text.substr(c.text.size() > 80 ? c.text.size() - 80 : 0);
        if (c.read)
        {
            // The output order puts fy second, after fx.
            EXPECT_EQ(out[1], c.fy);
        }
    }
    const std::string folder = MakeTestFolder();
    float out[6];
    WriteAll(folder + "/small.txt", many + valid);
    EXPECT_TRUE(ReadTrakCalibrationFile(folder + "/small.txt", out));
    // The same valid keys now stand behind some 120000 bytes. The file bound lies between this
    // size and the 60000 of the file above, so a new bound must stay in that range or the test
    // must change.
    WriteAll(folder + "/long.txt", many + many + valid);
    EXPECT_FALSE(ReadTrakCalibrationFile(folder + "/long.txt", out));
    EXPECT_FALSE(ReadTrakCalibrationFile(folder + "/absent.txt", out));
}

TEST(TrakDataSetFile, LoadNamesTheFileAndKeepsWhatItHad)
{
    const std::string folder = MakeTestFolder();
    // The XML names two targets but the archive holds only "one", so each file is sound alone and
    // the fault shows only when they are matched.
    WriteAll(folder + "/set.xml", Wrap("<ImageTarget name=\"one\" size=\"1 1\"/><ImageTarget name=\"three\" size=\"1 1\"/>"));
    const std::vector<uint8_t> archive = WriteTrakArchive({SmallTarget("one")});
    WriteAll(folder + "/set.dat", std::string(archive.begin(), archive.end()));

    TrakDataSetDesc desc;
    // Seven empty targets mark the old contents: neither file could yield that count, so finding
    // it afterwards proves the output was not touched.
    desc.targets.resize(7);
    std::vector<TrakTargetFeatures> features;
    std::string error;
    EXPECT_FALSE(LoadTrakDataSetFiles(folder + "/set.xml", desc, features, error));
    EXPECT_NE(error.find(folder + "/set.dat: no picture for image target three"), std::string::npos) << error;
    EXPECT_EQ(desc.targets.size(), 7u);

    EXPECT_FALSE(LoadTrakDataSetFiles(folder + "/absent.xml", desc, features, error));
    EXPECT_NE(error.find(folder + "/absent.xml: cannot open it"), std::string::npos) << error;

    // With the unmatched target gone the same archive loads, and the seven old entries are
    // replaced, not added to.
    WriteAll(folder + "/set.xml", Wrap("<ImageTarget name=\"one\" size=\"1 1\"/>"));
    ASSERT_TRUE(LoadTrakDataSetFiles(folder + "/set.xml", desc, features, error)) << error;
    EXPECT_EQ(desc.targets.size(), 1u);
}
