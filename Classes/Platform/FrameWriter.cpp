#include "Classes/Platform/FrameWriter.h"

#include <cstdio>

#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

void FrameWriter::Configure(const std::string& folder, int everyNFrames)
{
    m_Folder = folder;
    m_Interval = everyNFrames > 0 ? everyNFrames : 0;
    m_FrameIndex = 0;
    m_Written = 0;
    m_LastFile.clear();
    m_FirstFrameMarked = false;
}

bool FrameWriter::WantsNextFrame() const
{
    return m_Interval > 0 && !m_Folder.empty() && m_FrameIndex % m_Interval == 0;
}

void FrameWriter::OnFramePresented(const uint8_t* rgba, int width, int height)
{
    const bool wanted = WantsNextFrame();
    const int index = CountPresentedFrame();
    if (!wanted)
        return;
    dynamic_array<uint8_t> rgb(kMemTexture);
    rgb.resize_uninitialized((size_t)width * height * 3);
    for (size_t i = 0, n = (size_t)width * height; i < n; ++i)
    {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    std::string path(JoinPath(m_Folder, FormatToString("frame_%06d.png", index)).c_str());
    if (!WriteImageAsPNGFile(ImageView(kTexFormatRGB24, width, height, width * 3, rgb.data()), path))
    {
        ErrorStringMsg("Failed to write frame %d to %s", index, path.c_str());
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
        std::fflush(stdout);
    }
    return m_FrameIndex++;
}

FrameWriter& DefaultFrameWriter()
{
    static FrameWriter writer;
    return writer;
}
