/*
 * Turns a pending request into a PNG file: the request fixes the path and factor, the capture
 * reads pixels through the current scene, and a job hands the picture to the writer. One request
 * and one writer thread exist at a time, so a new request replaces a pending one and a new capture
 * waits for the previous file. The capture needs the framebuffer it reads to be bound. Any outcome
 * of a capture, failure included, uses up the request.
 */
#include "Classes/Rarod/Screenshot.h"
#include "Runtime/GfxDevice/GlesCalls.h"

#include <GLES2/gl2.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Classes/Platform/GlContext.h"
#include "Runtime/Images/ImageFiles.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Platform/Folders.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Owned copy of the path; non-null is what marks a request as pending.
char* g_PendingPath = nullptr;
int g_SuperSize = 0;
ScreenshotScene* g_Scene = nullptr;

void JoinWriterAtExit();

Thread& ScreenshotThread()
{
    static Thread thread;
    // Registered after the thread object is made, so the last picture is
    // finished before the object goes away at exit.
    static const bool joinAtExit = std::atexit(&JoinWriterAtExit) == 0;
    (void)joinAtExit;
    thread.SetName("ScreenshotThread");
    return thread;
}

void JoinWriterAtExit()
{
    // Waits on the thread directly instead of through JoinScreenshotThread, so the exit handler
    // leaves the engine's list of thread owners alone.
    ScreenshotThread().WaitUntilFinished(false);
}

ScreenshotScene& Scene()
{
    // A scene that was set is borrowed, not owned: it must stay alive until another scene or null
    // replaces it.
    static ScreenshotScene defaultScene;
    return g_Scene ? *g_Scene : defaultScene;
}

// Carries one picture to the writer, which frees both the job and its image.
struct ScreenshotJob
{
    std::string path;
    PixelImage* image;
};

// Runs on the writer thread or directly in the capturing call. It takes over the job and frees it
// on success and failure alike; a failure is only logged, since the result is 0 either way.
int WriteScreenshotJob(void* userData)
{
    ScreenshotJob* job = (ScreenshotJob*)userData;
    PixelImage& image = *job->image;
    // Same size, but without the alpha channel. On the writer thread this conversion does not hold
    // up the frame.
    image.Reformat(image.GetWidth(), image.GetHeight(), kTexFormatRGB24, kBlitNoScale);
    // Whoever waits for the file takes its existence as done: the picture is
    // written under a temporary name beside it and renamed once complete.
    const std::string partial = job->path + ".partial";
    // The rename is tried only after a complete write; if either fails, the partial file is
    // removed.
    if (!WriteImageAsPNGFile(image, partial) || std::rename(partial.c_str(), job->path.c_str()) != 0)
    {
        std::remove(partial.c_str());
        ErrorString("Failed to store screen shot");
    }
    RAROD_DELETE(job->image, kMemTexture);
    RAROD_DELETE(job, kMemTexture);
    return 0;
}

void FreePending()
{
    if (g_PendingPath)
        RAROD_FREE(kMemString, g_PendingPath);
    g_PendingPath = nullptr;
}

// Whether a relative name, taken component by component, stays inside its folder.
bool NameStaysInside(const char* name)
{
    // Depth counts the folders entered: "a/../b.png" goes 1, 0, 1 and passes, while
    // "a/../../b.png" reaches -1 and is refused at once. Empty components and "." leave the depth
    // unchanged.
    int depth = 0;
    const char* p = name;
    while (*p)
    {
        const char* end = strchr(p, '/');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        if (length == 2 && p[0] == '.' && p[1] == '.')
        {
            if (--depth < 0)
                return false;
        }
        else if (length > 0 && !(length == 1 && p[0] == '.'))
            ++depth;
        p += length;
        if (*p == '/')
            ++p;
    }
    return true;
}
} // namespace

void ScreenshotScene::WindowRect(int& x, int& y, int& width, int& height)
{
    RarodRenderingSurface* surface = MainRenderingSurface();
    x = y = 0;
    // Without a main surface the rectangle is empty, which makes the capture fail with an error
    // instead of reading.
    width = surface ? (int)surface->targetW : 0;
    height = surface ? (int)surface->targetH : 0;
}

bool ScreenshotScene::ReadScreenPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    if (!GlContext::Current() || width <= 0 || height <= 0)
        return false;
    // Errors left by earlier calls are cleared first, so the check below judges this read alone.
    DrainGlesErrors();
    // Rows follow one another without padding, so the buffer needs exactly width * height * 4
    // bytes.
    GLES_CALL(PixelStorei, GL_PACK_ALIGNMENT, 1);
    GLES_CALL(ReadPixels, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return CheckGLESError(__FILE_NAME__, __LINE__) == GL_NO_ERROR;
}

void SetScreenshotScene(ScreenshotScene* scene)
{
    g_Scene = scene;
}

void RequestScreenshot(const char* fileName, int superSize)
{
    if (!fileName)
        fileName = "";
    if (!NameStaysInside(fileName))
    {
        ErrorStringMsg("Screen shot file name must stay inside the documents folder: %s", fileName);
        return;
    }
    // The documents folder is made on first use; a shot may come first.
    const std::string documents = DocumentsDirectoryPath();
    MakeDirectoryTree(documents);
    std::string path(JoinPath(documents, fileName).c_str());
    // The old request is dropped only here, after the name was accepted, so a refused name leaves
    // an earlier request in place.
    FreePending();
    g_PendingPath = (char*)RAROD_MALLOC(kMemString, path.size() + 1);
    memcpy(g_PendingPath, path.c_str(), path.size() + 1);
    // Clamped to 0 to 16; 0 and 1 both mean a single read at screen size.
    g_SuperSize = superSize < 0 ? 0 : superSize > 16 ? 16 : superSize;
}

bool IsScreenshotRequested()
{
    return g_PendingPath != nullptr;
}

const char* PendingScreenshotPath()
{
    return g_PendingPath;
}

int PendingScreenshotSuperSize()
{
    return g_PendingPath ? g_SuperSize : 0;
}

void OffsetProjectionForPass(Matrix4x4f& m, bool orthographic, int column, int row, int factor, float width,
                             float height)
{
    const float n = (float)factor;
    // A pixel is 2 / width wide in clip space. With factor 2 and width 100, column 0 gives -0.5 /
    // 50 = -0.01, half a pixel, and column 1 gives 0.
    const float dx = ((float)column / n - 0.5f) / (width * 0.5f);
    const float dy = ((float)row / n - 0.5f) / (height * 0.5f);
    if (orthographic)
    {
        m[12] -= dx;
        m[13] -= dy;
    }
    else
    {
        // The opposite sign gives the same shift: this element is multiplied by the eye-space z,
        // and the perspective divide by -z turns +dx into -dx.
        m[8] += dx;
        m[9] += dy;
    }
}

namespace
{
bool g_WritesInFrame = false;
}

void SetScreenshotWritesInFrame(bool inFrame)
{
    g_WritesInFrame = inFrame;
}

void CaptureScreenshotNow()
{
    if (!g_PendingPath)
        return;
    ScreenshotScene& scene = Scene();
    int x = 0, y = 0, w = 0, h = 0;
    scene.WindowRect(x, y, w, h);
    // For factors from 2 up the whole picture must fit the limit: 1920 x 1080 at factor 2 makes
    // 8,294,400 pixels and passes, at factor 4 it makes 33,177,600 and is refused.
    const int n = g_SuperSize;
    PixelImage* image = nullptr;
    if (w > 0 && h > 0)
    {
        if (n < 2)
        {
            image = RAROD_NEW(PixelImage, kMemTexture, w, h, kTexFormatRGBA32);
            if (!scene.ReadScreenPixels(x, y, w, h, image->GetData()))
            {
                RAROD_DELETE(image, kMemTexture);
                image = nullptr;
            }
        }
        else if (uint64_t(w) * n * uint64_t(h) * n > kScreenshotMaxPixels)
        {
            // Refused before anything is rendered or allocated: at 16 times a
            // phone's screen the picture alone would take 600 MB.
            ErrorString(FormatToString("Failed to capture screen shot: a super size of %d makes a %d x %d picture, "
                                       "more than %d pixels",
                                       n, w * n, h * n, int(kScreenshotMaxPixels))
                            .c_str());
            // This early return skips the release at the end, so the request is dropped here;
            // otherwise every later call would refuse it again.
            FreePending();
            return;
        }
        else
        {
            image = RAROD_NEW(PixelImage, kMemTexture, w * n, h * n, kTexFormatRGBA32);
            PixelImage tile(w, h, kTexFormatRGBA32);
            bool ok = true;
            // A failed pass leaves the loops through ok rather than returning, so EndSupersample
            // still runs and the scene can restore itself.
            scene.BeginSupersample(n);
            for (int o = 0; o < n && ok; ++o)
                for (int j = 0; j < n && ok; ++j)
                {
                    scene.RenderPass(j, o, n);
                    // A failed pass read would leave garbage in the image.
                    ok = scene.ReadScreenPixels(x, y, w, h, tile.GetData());
                    if (!ok)
                        break;
                    // Each pass fills one pixel of every n x n block. With n = 2 and w = 100, pass
                    // j = 1, o = 0 puts tile pixel (3, 2) at column 7, row 4, which is index 4 *
                    // 200 + 7 = 807.
                    const uint32_t* src = (const uint32_t*)tile.GetData();
                    uint32_t* dst = (uint32_t*)image->GetData();
                    for (int ty = 0; ty < h; ++ty)
                        for (int tx = 0; tx < w; ++tx)
                            dst[(size_t)(ty * n + o) * (w * n) + (tx * n + j)] = src[(size_t)ty * w + tx];
                }
            scene.EndSupersample();
            if (!ok)
            {
                RAROD_DELETE(image, kMemTexture);
                image = nullptr;
            }
        }
    }
    if (image)
    {
        ScreenshotJob* job = RAROD_NEW(ScreenshotJob, kMemTexture);
        // The job keeps its own copy of the path, because the pending one is freed before the
        // writer may have finished.
        job->path = g_PendingPath;
        job->image = image;
        // The single thread object must be idle before it is started again.
        JoinScreenshotThread();
        // If the thread cannot start, the file is written here instead of being lost. Only a
        // started thread is registered, so that stopping the writer threads joins it.
        if (g_WritesInFrame || !ScreenshotThread().Start(WriteScreenshotJob, job))
            WriteScreenshotJob(job);
        else
            AddEngineThreadOwner(kStopWriterThreads, "ScreenshotThread", [](void*) { JoinScreenshotThread(); },
                                 &ScreenshotThread());
    }
    else
        ErrorString("Failed to capture screen shot");
    FreePending();
}

void JoinScreenshotThread()
{
    // The registration goes first, so no entry remains for a thread that has already been joined.
    RemoveEngineThreadOwner(&ScreenshotThread());
    ScreenshotThread().WaitUntilFinished(false);
}
