// The album's answers reach a real script named "PopupObject" through the
// native send-message queue.
#include <gtest/gtest.h>
#include "Classes/banners/DeviceServices.h"
#include "Player/Tests/PlayerScriptTestSupport.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Input/NativeMessageQueue.h"

using namespace scripttest;

namespace
{
// Writes a 2 x 2 picture: four pixels of four bytes, so a row is 8 bytes. The view is built on the
// local array, which outlives the write.
void WriteSmallPNG(const std::string& path)
{
    uint8_t rgba[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    ImageView view(kTexFormatRGBA32, 2, 2, 8, rgba);
    WriteImageAsPNGFile(view, path);
}

// The threadsafe style runs the test program anew for the death test, so the player, the album
// folder setting and the message queue belong to that child alone.
class PlayerDeviceServicesTest : public testing::Test
{
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
} // namespace

TEST_F(PlayerDeviceServicesTest, TheAlbumAnswersAScriptedPopup)
{
    // The script object must be named PopupObject before the messages go out, as they find it by
    // name. TakeLog drops what start-up logged. Each save is joined before the next begins, so the
    // answers queue in call order, and DispatchNativeMessages delivers them together: the saved
    // shot, the absent file's error, then the image target. The shot's file is gone after its
    // save, while the target's file stays.
    EXPECT_EXIT(
        {
            StartPlayer("album");
            AddScriptObject("PopupProbe")->SetName("PopupObject");
            const std::string folder = Scratch("files");
            SetPhotoAlbumFolder(folder + "/Album");
            WriteSmallPNG(folder + "/shot.png");
            WriteSmallPNG(folder + "/target.png");
            TakeLog();
            SaveScreenshotToCameraRoll((folder + "/shot.png").c_str());
            JoinPhotoAlbumWrites();
            SaveScreenshotToCameraRoll((folder + "/absent.png").c_str());
            JoinPhotoAlbumWrites();
            SaveImageTargetInGallery((folder + "/target.png").c_str());
            JoinPhotoAlbumWrites();
            DispatchNativeMessages(NativeMessageQueueInstance());
            Report("log " + TakeLog() + " shot " + (IsFileAtPath(folder + "/shot.png") ? "kept" : "gone") +
                   " target " + (IsFileAtPath(folder + "/target.png") ? "kept" : "gone"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "log popup PHOTO_SAVED;popup DOWNLOAD_DIALOG_ERROR;popup DOWNLOAD_DIALOG; shot gone target kept\n");
}
