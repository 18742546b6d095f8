// Screenshots read back from real GL frames and written as PNG files.
#include <GLES2/gl2.h>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Platform/PngFile.h"
#include "Classes/Rarod/Screenshot.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Platform/Folders.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Each pass clears the screen to a colour naming its column and row offset.
class PassColourScene : public ScreenshotScene
{
public:
    int failReadAt = -1; // the read (0-based) that fails
    int reads = 0, passes = 0, begun = 0, ended = 0;
    // The tests that compare colours use a factor of 2, so red is 20 or 60 by column and green 30
    // or 70 by row. The four passes thus differ in at least one channel.
    static unsigned char Red(int column) { return (unsigned char)(40 * column + 20); }
    static unsigned char Green(int row) { return (unsigned char)(40 * row + 30); }
    void BeginSupersample(int) override { ++begun; }
    void RenderPass(int column, int row, int) override
    {
        ++passes;
        // Dividing by 255 lets an 8-bit target give back the same byte that Red or Green returned.
        glClearColor(Red(column) / 255.0f, Green(row) / 255.0f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void EndSupersample() override { ++ended; }
    bool ReadScreenPixels(int x, int y, int w, int h, uint8_t* rgba) override
    {
        // The count goes up on a failing read too, so just one read fails. The default of -1 never
        // matches, as counting starts at 0.
        if (reads++ == failReadAt)
            return false;
        return ScreenshotScene::ReadScreenPixels(x, y, w, h, rgba);
    }
};

class ScreenshotTest : public ShellGLTest
{
protected:
    void SetUp() override
    {
        ShellGLTest::SetUp();
        // The folder is named after the running test, so the tests do not find each other's
        // pictures.
        folder = ShellTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetDocumentsDirectoryPath(folder);
        // The expected picture sizes below come from this 64 x 32 surface, except where a test
        // recreates it.
        ASSERT_TRUE(BringUpMainDisplay(64, 32));
    }
    void TearDown() override
    {
        ResetPlatformFolders();
        ShellGLTest::TearDown();
    }
    void Clear(float r, float g, float b)
    {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::string folder;
};
} // namespace

TEST_F(ScreenshotTest, SuperSizeIsClampedAndLatestRequestWins)
{
    struct Case
    {
        int requested, kept;
    } cases[] = {{20, 16}, {-1, 0}, {0, 0}, {1, 1}, {16, 16}, {3, 3}};
    for (const Case& c : cases)
    {
        RequestScreenshot("a.png", c.requested);
        EXPECT_EQ(PendingScreenshotSuperSize(), c.kept) << c.requested;
    }
    // No frame is presented between the two requests, so the second replaces the first and
    // first.png is never written.
    RequestScreenshot("first.png", 0);
    RequestScreenshot("second.png", 0);
    EXPECT_EQ(std::string(PendingScreenshotPath()), folder + "/second.png");
    Clear(1, 0, 0);
    // A request is only noted until a frame is presented. The file is then written on another
    // thread, so it has to be joined before the picture is read; the other tests follow the same
    // order.
    Main()->Present();
    JoinScreenshotThread();
    EXPECT_FALSE(IsScreenshotRequested());
    PngImage png;
    EXPECT_FALSE(ReadPngFile(folder + "/first.png", png));
    EXPECT_TRUE(ReadPngFile(folder + "/second.png", png));
}

TEST_F(ScreenshotTest, ScreenSizeCaptureIsRgbWithTopRowFirst)
{
    // Factors 0 and 1 must both give a plain picture of the screen's own size.
    for (int factor : {0, 1})
    {
        Clear(0, 0, 1);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 31, 64, 1); // top row of the rendering size
        Clear(1, 1, 0);
        glDisable(GL_SCISSOR_TEST);
        RequestScreenshot("shot.png", factor);
        Main()->Present();
        JoinScreenshotThread();
        PngImage png;
        ASSERT_TRUE(ReadPngFile(folder + "/shot.png", png));
        EXPECT_EQ(png.width, 64);
        EXPECT_EQ(png.height, 32);
        EXPECT_EQ(png.channels, 3);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(std::vector<int>(png.pixels.begin(), png.pixels.begin() + 3), (std::vector<int>{255, 255, 0}));
        // The second row starts at byte 64 * 3 = 192, with no padding between rows. Blue there
        // proves that just one row is yellow and that the picture is not upside down.
        const size_t second = 64 * 3;
        EXPECT_EQ(std::vector<int>(png.pixels.begin() + second, png.pixels.begin() + second + 3),
                  (std::vector<int>{0, 0, 255}));
    }
}

TEST_F(ScreenshotTest, SupersampledCaptureInterleavesThePasses)
{
    PassColourScene scene;
    SetScreenshotScene(&scene);
    // A factor of 2 takes 2 * 2 = 4 passes of 64 x 32, woven into one picture of 128 x 64.
    RequestScreenshot("big.png", 2);
    Main()->Present();
    JoinScreenshotThread();
    EXPECT_EQ(scene.passes, 4);
    EXPECT_EQ(scene.begun, 1);
    EXPECT_EQ(scene.ended, 1);
    PngImage png;
    ASSERT_TRUE(ReadPngFile(folder + "/big.png", png));
    ASSERT_EQ(png.width, 128);
    ASSERT_EQ(png.height, 64);
    // Image row 0 is the bottom row (the file's last); column c comes from
    // pass column c % 2, image row r from pass row r % 2.
    auto pixel = [&](int column, int imageRow) {
        // The file stores the top row first, so image row 0 is file row 63: pixel(1, 0) is read at
        // (63 * 128 + 1) * 3 = 24195.
        const unsigned char* p = &png.pixels[((size_t)(63 - imageRow) * 128 + column) * 3];
        return std::vector<int>{p[0], p[1]};
    };
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{PassColourScene::Red(1), PassColourScene::Green(0)}));
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{PassColourScene::Red(0), PassColourScene::Green(0)}));
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{PassColourScene::Red(0), PassColourScene::Green(1)}));
    EXPECT_EQ(pixel(127, 63), (std::vector<int>{PassColourScene::Red(1), PassColourScene::Green(1)}));
    // Column 64 lies just past the width of one pass. Were the passes laid side by side it would
    // come from pass column 1, but interleaved it comes from 64 % 2 = 0.
    EXPECT_EQ(pixel(64, 30), (std::vector<int>{PassColourScene::Red(0), PassColourScene::Green(0)}));
}

TEST_F(ScreenshotTest, FailedPassReadFailsTheCapture)
{
    PassColourScene scene;
    // The third read fails, after two have succeeded, so the capture has to give up halfway
    // through its four passes.
    scene.failReadAt = 2;
    SetScreenshotScene(&scene);
    ConsoleCapture console;
    RequestScreenshot("broken.png", 2);
    Main()->Present();
    JoinScreenshotThread();
    EXPECT_TRUE(console.Contains("Failed to capture screen shot")) << console.Text();
    // A failed request is dropped, not tried again on the next frame.
    EXPECT_FALSE(IsScreenshotRequested());
    EXPECT_EQ(scene.ended, 1); // the scene is restored all the same
    PngImage png;
    EXPECT_FALSE(ReadPngFile(folder + "/broken.png", png));
}

TEST_F(ScreenshotTest, CaptureIsCompleteWhileFramesKeepRunning)
{
    // A large supersampled image takes the writer a while; frames go on meanwhile.
    Main()->RecreateSurface(true, true, 0, 320, 480);
    BindSurfaceFramebuffer(&Surface());
    glViewport(0, 0, 320, 480);
    // These come back as the bytes looked for below: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255
    // = 153.
    Clear(0.2f, 0.4f, 0.6f);
    RequestScreenshot("busy.png", 4);
    Main()->Present();
    for (int frame = 0; frame < 20; ++frame)
    {
        // Later frames are green or yellow, so a pixel taken from one of them, and not from the
        // requested frame, is counted as wrong.
        Clear(frame % 2, 1, 0);
        Main()->Present();
    }
    JoinScreenshotThread();
    PngImage png;
    ASSERT_TRUE(ReadPngFile(folder + "/busy.png", png));
    ASSERT_EQ(png.width, 1280);
    ASSERT_EQ(png.height, 1920);
    // Counting first gives one message at the end instead of one for each of up to 1280 * 1920 =
    // 2457600 pixels.
    size_t wrong = 0;
    for (size_t i = 0; i < png.pixels.size(); i += 3)
        if (png.pixels[i] != 51 || png.pixels[i + 1] != 102 || png.pixels[i + 2] != 153)
            ++wrong;
    EXPECT_EQ(wrong, 0u);
}

// A screen shot asked for before anything has used the documents folder
// finds it made.
TEST_F(ScreenshotTest, AMissingDocumentsFolderIsMadeForTheShot)
{
    SetDocumentsDirectoryPath(folder + "/not-yet/Documents");
    ConsoleCapture console;
    Clear(0, 1, 0);
    RequestScreenshot("first.png", 0);
    Main()->Present();
    JoinScreenshotThread();
    PngImage png;
    EXPECT_TRUE(ReadPngFile(folder + "/not-yet/Documents/first.png", png));
    EXPECT_FALSE(console.Contains("Failed")) << console.Text();
}

TEST_F(ScreenshotTest, UnwritableFolderReportsStoreFailure)
{
    // A plain file stands where a parent folder is needed, so making the folder fails whatever
    // rights the test's user has.
    std::ofstream(folder + "/plain-file") << "x";
    SetDocumentsDirectoryPath(folder + "/plain-file/sub");
    ConsoleCapture console;
    Clear(1, 1, 1);
    RequestScreenshot("never.png", 0);
    Main()->Present();
    JoinScreenshotThread();
    EXPECT_TRUE(console.Contains("Failed to store screen shot")) << console.Text();
}

TEST_F(ScreenshotTest, NamesLeavingTheDocumentsFolderAreRefused)
{
    ConsoleCapture console;
    // The second name starts inside the folder and leaves it only at its second "..", so looking
    // at the start of the name is not enough.
    for (const char* bad : {"../escape.png", "a/../../escape.png", ".."})
    {
        RequestScreenshot(bad, 0);
        EXPECT_FALSE(IsScreenshotRequested()) << bad;
    }
    EXPECT_TRUE(console.Contains("must stay inside the documents folder"));
    RequestScreenshot("sub/../inside.png", 0);
    ASSERT_TRUE(IsScreenshotRequested());
    // A ".." that stays inside is accepted, and the path is kept as written, not shortened.
    EXPECT_EQ(std::string(PendingScreenshotPath()), folder + "/sub/../inside.png");
    RequestScreenshot("/rooted.png", 0); // joined with one '/': still inside
    EXPECT_EQ(std::string(PendingScreenshotPath()), folder + "/rooted.png");
}

TEST(ScreenshotProjection, PassOffsetsShiftTheRightElements)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60, 1.5f, 0.3f, 1000);
    Matrix4x4f shifted = perspective;
    OffsetProjectionForPass(shifted, false, 1, 0, 2, 100, 50);
    // dx = (1/2 - 0.5) / 50 = 0, dy = (0 - 0.5) / 25 = -0.02
    EXPECT_FLOAT_EQ(shifted[8], perspective[8]);
    // In a perspective matrix elements 8 and 9 multiply z, and the later divide by -z flips their
    // sign, so the offset is added here. In the orthographic case elements 12 and 13 move the
    // picture directly, so it is subtracted. Both shift the picture the same way.
    EXPECT_FLOAT_EQ(shifted[9], perspective[9] - 0.02f);
    Matrix4x4f ortho;
    ortho.SetIdentity();
    OffsetProjectionForPass(ortho, true, 0, 1, 4, 100, 50);
    // dx = (0 - 0.5) / 50 = -0.01, dy = (0.25 - 0.5) / 25 = -0.01
    EXPECT_FLOAT_EQ(ortho[12], 0.01f);
    EXPECT_FLOAT_EQ(ortho[13], 0.01f);
}

TEST_F(ScreenshotTest, AWaiterThatSeesTheFileSeesAWholePicture)
{
    PassColourScene scene;
    SetScreenshotScene(&scene);
    // A factor of 16 makes a 1024 x 512 picture, which gives the writer enough work for the
    // polling below to overlap with it.
    RequestScreenshot("whole.png", 16);
    Main()->Present();
    // Poll the way the game's photo capture does, as fast as possible.
    const std::string path = folder + "/whole.png";
    bool seen = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The thread is deliberately not joined first: the test wants the earliest moment at which the
    // file can be opened. The deadline keeps a file that never appears from hanging the run.
    while (!seen && std::chrono::steady_clock::now() < giveUp)
        seen = std::ifstream(path).good();
    ASSERT_TRUE(seen);
    std::ifstream firstSight(path, std::ios::binary | std::ios::ate);
    // Opened at its end, the stream's position is the file's size. It is compared with the size
    // after the join, and a difference would mean the name had appeared before the picture was
    // complete.
    const std::streamoff sizeAtFirstSight = firstSight.tellg();
    PngImage png;
    EXPECT_TRUE(ReadPngFile(path, png)); // read while the writer may still be finishing up
    EXPECT_EQ(png.width, 64 * 16);
    JoinScreenshotThread();
    EXPECT_EQ(sizeAtFirstSight, std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
    SetScreenshotScene(nullptr);
    EXPECT_FALSE(std::ifstream(path + ".partial").good());

    // A picture that cannot be written leaves nothing behind.
    ReportCapture capture;
    // The documents folder exists but its subfolder does not, and it is not made for the shot, so
    // storing fails.
    RequestScreenshot("missing/never.png", 0);
    Main()->Present();
    JoinScreenshotThread();
    EXPECT_EQ(capture.Count("Failed to store screen shot"), 1);
    EXPECT_FALSE(std::ifstream(folder + "/missing/never.png.partial").good());
    EXPECT_FALSE(std::ifstream(folder + "/missing/never.png").good());
}

// A supersampled picture beyond the capture's budget is refused before any
// pass is rendered or its pixels are allocated; one within it is taken.
TEST_F(ScreenshotTest, SupersampledCaptureBeyondTheBudgetIsRefused)
{
    Main()->RecreateSurface(true, true, 0, 320, 480);
    BindSurfaceFramebuffer(&Surface());
    PassColourScene scene;
    SetScreenshotScene(&scene);
    ReportCapture capture;
    // 16 * 320 = 5120 by 16 * 480 = 7680 is 39321600 pixels, over the limit of 16777216.
    RequestScreenshot("huge.png", 16);
    const size_t before = scene.passes;
    Main()->Present();
    JoinScreenshotThread();
    EXPECT_EQ(capture.Count("Failed to capture screen shot: a super size of 16 makes a 5120 x 7680 picture, more "
                            "than 16777216 pixels"),
              1);
    EXPECT_EQ(scene.passes, before);
    EXPECT_EQ(scene.begun, 0);
    EXPECT_FALSE(IsScreenshotRequested());
    EXPECT_FALSE(std::ifstream(folder + "/huge.png").good());

    // At a factor of 8 the picture has 9830400 pixels, which is within the limit.
    RequestScreenshot("large.png", 8); // 2560 x 3840
    Main()->Present();
    JoinScreenshotThread();
    SetScreenshotScene(nullptr);
    PngImage png;
    ASSERT_TRUE(ReadPngFile(folder + "/large.png", png, kPictureImageBudget));
    EXPECT_EQ(png.width, 2560);
    EXPECT_EQ(png.height, 3840);
}
