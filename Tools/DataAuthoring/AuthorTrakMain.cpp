// rarod-author-trak [DATA_FOLDER] [--recording FOLDER] [--sample-recording FOLDER] [--trial-recording FOLDER]
//                   [--frame-marker NUMBER PNG]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "Tools/DataAuthoring/AuthorTrak.h"

namespace
{
// Turns a command line into calls to the authoring functions and an exit code. The whole line is
// parsed before anything is written, so a malformed one leaves the disk untouched. Requests then
// run in a fixed order, whatever their order on the line: data set, recording, sample recording,
// trial recording, frame markers. The exit code is 0 on success or help, 1 when authoring fails
// and 2 for a bad command line.
const char* const kUsage =
    "usage: rarod-author-trak [DATA_FOLDER] [--recording FOLDER] [--sample-recording FOLDER]\n"
    "                         [--trial-recording FOLDER] [--frame-marker NUMBER PNG]...\n"
    "  DATA_FOLDER               the printed marker into the data folder: Raw/RarodMarker.png and the data set Raw/Trak/RarodMarker.xml\n"
    "  --recording FOLDER        the tracker tests' camera recording of the printed marker, with its poses\n"
    "  --sample-recording FOLDER the camera recording make run plays, with its ground truth\n"
    "  --trial-recording FOLDER  the tracker trial: other backgrounds, a look-alike, blur, dim light, occlusion,\n"
    "                            small and steep views, with ground truth\n"
    "  --frame-marker NUMBER PNG the picture of frame marker NUMBER (0 to 511)\n"
    "  --help                    this text\n";
} // namespace

int main(int argc, char** argv)
{
    std::string data, recording, sample, trial;
    // Doubles as the parser's stop flag: the first message ends the loop, so a --help after a
    // mistake is not reached.
    std::string wrong; // what is wrong with the command line
    // Kept in command-line order with repeats, while a repeated folder option keeps only its last
    // folder.
    std::vector<std::pair<int, std::string>> markers;
    for (int i = 1; i < argc && wrong.empty(); ++i)
    {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool folderFlag = flag == "--recording" || flag == "--sample-recording" || flag == "--trial-recording";
        // A following "--" argument counts as a missing folder, so "--recording --trial-recording
        // out" is refused rather than writing to a folder named after an option.
        if (folderFlag && (i + 1 >= argc || argv[i + 1][0] == '\0' || std::strncmp(argv[i + 1], "--", 2) == 0))
            wrong = flag + " needs a folder";
        else if (folderFlag)
            (flag == "--recording" ? recording : flag == "--sample-recording" ? sample : trial) = argv[++i];
        else if (flag == "--frame-marker")
        {
            char* end = nullptr;
            const long number = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            // The count check comes first because end is still null when no number follows. "12x"
            // fails since parsing stops at the x, and the range is tested before the narrowing to
            // int.
            if (i + 2 >= argc || end == argv[i + 1] || *end != '\0' || number < 0 || number > 511 ||
                argv[i + 2][0] == '\0')
                wrong = "--frame-marker takes a marker number from 0 to 511 and a PNG file";
            else
                markers.emplace_back(int(number), argv[i + 2]), i += 2;
        }
        else if (flag.rfind("-", 0) == 0)
            wrong = "unknown option " + flag;
        else if (!data.empty())
            wrong = "unexpected argument " + flag + " (the data folder is " + data + ")";
        else
            data = flag;
    }
    if (wrong.empty() && data.empty() && recording.empty() && sample.empty() && trial.empty() && markers.empty())
        wrong = "nothing to author: name a data folder or an option";
    if (!wrong.empty())
    {
        std::fprintf(stderr, "rarod-author-trak: %s\n%s", wrong.c_str(), kUsage);
        return 2;
    }
    std::string error;
    // Short-circuiting stops at the first failure, so error still holds that step's message; files
    // written earlier stay.
    bool ok = (data.empty() || AuthorMarkerDataSet(data, error)) &&
              (recording.empty() || AuthorMarkerRecording(recording, error)) && (sample.empty() || AuthorSampleRecording(sample, error)) &&
              (trial.empty() || AuthorTrialRecording(trial, error));
    // With 16-pixel cells, 8 cells plus a margin cell on either side give a 160-pixel square.
    for (size_t i = 0; ok && i < markers.size(); ++i)
        ok = AuthorFrameMarkerPicture(markers[i].first, 16, markers[i].second, error);
    if (!ok)
    {
        std::fprintf(stderr, "rarod-author-trak: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
