#pragma once
// A camera recording that is an image sequence, such as "frames/%04d.jpg":
// the files the pattern names, in the order of their numbers from the
// lowest there is. A number missing between two files and a file that does
// not decode are each reported once on standard error, by name, and the
// next frame plays; frames of another size are scaled to the first's. After
// the last frame the recording starts again from its first, as a camera
// would go on showing. A single picture is a recording of one frame.
// Header-only: the capture module and the tracker's vision module each read
// recordings with it, both through the checked camera frame reader.
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

class CaptureImageSequence
{
public:
    // A file's pixels (BGR or BGRA), or an empty picture and the reason when it does not decode.
    using FileReader = std::function<cv::Mat(const std::string& path, std::string& why)>;
    explicit CaptureImageSequence(FileReader read) : m_Read(std::move(read)) {}

    // False when the pattern names no file (or is no "%d" / "%0Nd" pattern
    // in its last component).
    bool Open(const std::string& pattern)
    {
        Release();
        std::string folder, prefix, suffix;
        if (!SplitPattern(pattern, folder, prefix, suffix))
            return false;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return false;
        while (const dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
                int(digits.size()) < m_Width || (int(digits.size()) > std::max(m_Width, 1) && digits[0] == '0'))
                continue;
            m_Frames.emplace_back(std::stol(digits), folder + "/" + name);
        }
        ::closedir(dir);
        std::sort(m_Frames.begin(), m_Frames.end());
        m_Pattern = pattern;
        return !m_Frames.empty();
    }
    // A single picture as the recording: false when it is no regular file.
    bool OpenFile(const std::string& path)
    {
        Release();
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        m_Frames.emplace_back(0, path);
        m_Pattern = path;
        return true;
    }
    void Release()
    {
        m_Frames.clear();
        m_Next = 0;
        m_Width = 0;
        m_Size = cv::Size();
    }
    bool IsOpened() const { return !m_Frames.empty(); }

    // The next frame that decodes, as the image reader gives it; false
    // when no frame of the recording decodes.
    bool Read(cv::Mat& frame)
    {
        for (size_t tried = 0; tried < m_Frames.size(); ++tried)
        {
            const size_t index = m_Next;
            m_Next = (m_Next + 1) % m_Frames.size();
            if (index > 0 && m_Frames[index].first != m_Frames[index - 1].first + 1)
            {
                const long first = m_Frames[index - 1].first + 1, last = m_Frames[index].first - 1;
                ReportOnce("the camera recording '" + m_Pattern + "' has no " +
                           (first == last ? "frame " + std::to_string(first)
                                          : "frames " + std::to_string(first) + " to " + std::to_string(last)) +
                           "; it goes on with frame " + std::to_string(last + 1));
            }
            std::string why;
            frame = m_Read(m_Frames[index].second, why);
            if (frame.empty())
            {
                ReportOnce("the camera frame '" + m_Frames[index].second + "' cannot be read (" + why +
                           "); it is skipped");
                continue;
            }
            if (m_Size.empty())
                m_Size = frame.size();
            else if (frame.size() != m_Size)
            {
                ReportOnce("the camera frame '" + m_Frames[index].second + "' is " + std::to_string(frame.cols) +
                           " x " + std::to_string(frame.rows) + " pixels, the recording's first " +
                           std::to_string(m_Size.width) + " x " + std::to_string(m_Size.height) +
                           "; frames of another size are scaled to the first's");
                cv::resize(frame, frame, m_Size, 0, 0, cv::INTER_AREA);
            }
            return true;
        }
        return false;
    }

private:
    // "folder/prefix%0Nd suffix" into its parts; m_Width is N (0 for "%d").
    bool SplitPattern(const std::string& pattern, std::string& folder, std::string& prefix, std::string& suffix)
    {
        const size_t slash = pattern.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
        const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
        const size_t percent = name.find('%');
        if (percent == std::string::npos || folder.find('%') != std::string::npos)
            return false;
        size_t at = percent + 1;
        int width = 0;
        if (at < name.size() && name[at] == '0')
            ++at;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9')
            width = width * 10 + (name[at++] - '0');
        if (at >= name.size() || name[at] != 'd' || width > 9)
            return false;
        prefix = name.substr(0, percent);
        suffix = name.substr(at + 1);
        if (suffix.find('%') != std::string::npos)
            return false;
        m_Width = width;
        return true;
    }
    void ReportOnce(const std::string& message)
    {
        if (m_Reported.insert(message).second)
            std::fprintf(stderr, "%s\n", message.c_str());
    }

    FileReader m_Read;
    std::string m_Pattern;
    std::vector<std::pair<long, std::string>> m_Frames; // number, file; by number
    size_t m_Next = 0;
    int m_Width = 0; // the pattern's digits at least
    cv::Size m_Size; // the first decoded frame's
    std::set<std::string> m_Reported;
};
