/*
 * Writes every N-th presented frame as a numbered PNG file and clears such files out of a folder
 * again. A presented frame, whether skipped or delivered, passes through one counter, which gives
 * it its index and prints the first-frame mark. The presenter asks whether the next frame is
 * wanted before it reads pixels back. A failed write sets a flag that refuses further frames until
 * the writer is configured again.
 */
#include "Classes/Platform/FrameWriter.h"

#include <dirent.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/WholeFile.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

void FrameWriter::Configure(const std::string& folder, int everyNFrames)
{
    m_Folder = folder;
    // A negative interval becomes 0, which also keeps the modulo in WantsNextFrame from dividing
    // by zero.
    m_Interval = everyNFrames > 0 ? everyNFrames : 0;
    m_FrameIndex = 0;
    m_Written = 0;
    m_LastFile.clear();
    m_FirstFrameMarked = false;
    m_WriteFailed = false;
}

bool FrameWriter::WantsNextFrame() const
{
    // With an interval of 3 the frames 0, 3 and 6 are wanted; the index is that of the frame still
    // to come.
    return m_Interval > 0 && !m_Folder.empty() && !m_WriteFailed && m_FrameIndex % m_Interval == 0;
}

void FrameWriter::OnFramePresented(const uint8_t* rgba, int width, int height)
{
    // Asked before counting, since CountPresentedFrame moves the index on and the answer would
    // then be for the following frame.
    const bool wanted = WantsNextFrame();
    const int index = CountPresentedFrame();
    if (!wanted)
        return;
    dynamic_array<uint8_t> rgb(kMemTexture);
    rgb.resize_uninitialized((size_t)width * height * 3);
    for (size_t i = 0, n = (size_t)width * height; i < n; ++i)
    {
        // Drops the alpha byte: pixel 2 is read from bytes 8 to 10 and written to bytes 6 to 8.
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    std::string path(JoinPath(m_Folder, FormatToString("frame_%06d.png", index)).c_str());
    dynamic_array<uint8_t> png(kMemTexture);
    int error = 0;
    std::string cause;
    if (!EncodeImageAsPNG(ImageView(kTexFormatRGB24, width, height, width * 3, rgb.data()), png))
        cause = "the picture could not be encoded as PNG";
    else if (!WriteBufferToFileWhole(png.data(), png.size(), path, error))
        cause = std::strerror(error);
    if (!cause.empty())
    {
        m_WriteFailed = true;
        if (m_OnWriteFailure)
            m_OnWriteFailure(path, cause);
        else
            ErrorStringMsg("Failed to write frame %d to %s (%s)", index, path.c_str(), cause.c_str());
        return;
    }
    ++m_Written;
    m_LastFile = path;
}

int FrameWriter::CountPresentedFrame()
{
    if (m_MarkFirstFrame && !m_FirstFrameMarked)
    {
        m_FirstFrameMarked = true;
        std::fputs("First frame presented\n", stdout);
        // Flushed at once so that a process reading the output through a pipe sees the mark
        // without delay.
        std::fflush(stdout);
    }
    return m_FrameIndex++;
}

FrameWriter& DefaultFrameWriter()
{
    static FrameWriter writer;
    return writer;
}

namespace
{
// "frame_" and six digits, then ".png" or ".png.partial".
bool IsWrittenFrameName(const char* name)
{
    if (std::strncmp(name, "frame_", 6) != 0)
        return false;
    // A name shorter than twelve characters fails here at its terminating NUL, so the comparison
    // after the loop starts inside the string.
    for (int i = 6; i < 12; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return std::strcmp(name + 12, ".png") == 0 || std::strcmp(name + 12, ".png.partial") == 0;
}
} // namespace

bool RemoveWrittenFrames(const std::string& folder, std::string& error)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return true; // no folder there: no frames either
        error = "the frames folder '" + folder + "' could not be read (" + std::strerror(errno) + ")";
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir))
    {
        if (!IsWrittenFrameName(entry->d_name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        // A file that has vanished since it was listed counts as removed.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        {
            error = "the earlier run's frame '" + path + "' could not be removed (" + std::strerror(errno) + ")";
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}
