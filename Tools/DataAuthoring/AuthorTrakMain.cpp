// rarod-author-trak [DATA_FOLDER] [--recording FOLDER] [--sample-recording FOLDER] [--trial-recording FOLDER]
//                   [--frame-marker NUMBER PNG]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <string>
#include "Tools/DataAuthoring/AuthorTrak.h"

namespace
{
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
    bool bad = false;
    std::vector<std::pair<int, std::string>> markers;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--recording") == 0 && i + 1 < argc)
            recording = argv[++i];
        else if (std::strcmp(argv[i], "--sample-recording") == 0 && i + 1 < argc)
            sample = argv[++i];
        else if (std::strcmp(argv[i], "--trial-recording") == 0 && i + 1 < argc)
            trial = argv[++i];
        else if (std::strcmp(argv[i], "--frame-marker") == 0 && i + 2 < argc)
        {
            char* end = nullptr;
            const long number = std::strtol(argv[i + 1], &end, 10);
            if (end == argv[i + 1] || *end != '\0')
                bad = true, i = argc;
            else
                markers.emplace_back(int(number), argv[i + 2]), i += 2;
        }
        else if (data.empty() && argv[i][0] != '-')
            data = argv[i];
        else
            bad = true, i = argc;
    }
    if (bad || (data.empty() && recording.empty() && sample.empty() && trial.empty() && markers.empty()))
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    bool ok = (data.empty() || AuthorMarkerDataSet(data, error)) &&
              (recording.empty() || AuthorMarkerRecording(recording, error)) && (sample.empty() || AuthorSampleRecording(sample, error)) &&
              (trial.empty() || AuthorTrialRecording(trial, error));
    for (size_t i = 0; ok && i < markers.size(); ++i)
        ok = AuthorFrameMarkerPicture(markers[i].first, 16, markers[i].second, error);
    if (!ok)
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
