/*
 * Writes small two-tone recordings, makes them the only webcams and pumps the video textures until
 * a recorded frame has surely been uploaded. Each recording repeats one picture, so a test can
 * compare pixels whichever frame it happens to catch. The wait uploads on the calling thread while
 * frames arrive on the capture queue, so capture has to be started before it.
 */
#include "Classes/WebCam/Tests/WebCamTestSupport.h"
#include <chrono>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <thread>
#include "Classes/WebCam/MyAVController.h"
#include "Classes/WebCam/WebCamTexture.h"

namespace
{
// The colours are already in OpenCV's B, G, R order. With an odd height the middle row belongs to
// the bottom half: of 145 rows, 0 to 71 are top and 72 to 144 bottom.
cv::Mat MakeFrame(const TwoToneFrames& frames)
{
    cv::Mat image(frames.height, frames.width, CV_8UC3);
    image.rowRange(0, frames.height / 2).setTo(cv::Scalar(frames.top[0], frames.top[1], frames.top[2]));
    image.rowRange(frames.height / 2, frames.height)
        .setTo(cv::Scalar(frames.bottom[0], frames.bottom[1], frames.bottom[2]));
    return image;
}
} // namespace

std::string WriteImageSequence(const std::string& folder, const TwoToneFrames& frames, int count)
{
    cv::Mat image = MakeFrame(frames);
    for (int i = 0; i < count; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "/frame%03d.png", i);
        EXPECT_TRUE(cv::imwrite(folder + name, image));
    }
    return folder + "/frame%03d.png";
}

std::string WriteVideo(const std::string& folder, const TwoToneFrames& frames, int count, double fps)
{
    const std::string path = folder + "/camera.avi";
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, cv::Size(frames.width, frames.height));
    EXPECT_TRUE(writer.isOpened());
    cv::Mat image = MakeFrame(frames);
    for (int i = 0; i < count; ++i)
        writer.write(image);
    // Releasing the writer completes the file on disk, which has to happen before a capture opens
    // the returned path.
    writer.release();
    return path;
}

void UseSources(const std::vector<WebCamSource>& sources)
{
    SetWebCamDeviceScan(false);
    SetWebCamSources(sources);
}

bool PumpUntilFrameUploaded(WebCamTexture& texture)
{
    // The first upload is the cleared buffer; a copied frame replaces its
    // opaque-black first pixel. A frame may land just after an upload, so
    // only the second upload seen after that is sure to carry one.
    int uploadsWithFrame = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        BaseVideoTexture::UpdateAll();
        if (texture.DidUpdateThisFrame() && texture.GetController() != nullptr)
        {
            Mutex::AutoLock lock(texture.GetController()->FrameLock());
            // The increment is the last term, so an upload without a buffer or with the cleared
            // first pixel leaves the count as it was.
            if (texture.GetImageBuffer() != nullptr && texture.GetImageBuffer()[0] != 255u && ++uploadsWithFrame == 2)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
