// rarod-author-trak [DATA_FOLDER] [--recording FOLDER] [--sample-recording FOLDER] [--trial-recording FOLDER]
//                   [--frame-marker NUMBER PNG]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <string>
#include "Tools/DataAuthoring/AuthorTrak.h"

int main(int argc, char** argv)
{
    std::string data, recording, sample, trial;
    bool bad = false;
    std::vector<std::pair<int, std::string>> markers;
    for (int i = 1; i < argc; ++i)
    {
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
        std::fprintf(stderr, "usage: %s [DATA_FOLDER] [--recording FOLDER] [--sample-recording FOLDER]\n"
                     "       [--trial-recording FOLDER] [--frame-marker NUMBER PNG]...\n", argv[0]);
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
