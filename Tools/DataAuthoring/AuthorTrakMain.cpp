// rarod-author-trak DATA_FOLDER [--recording FOLDER]
#include <cstdio>
#include <cstring>
#include <string>
#include "Tools/DataAuthoring/AuthorTrak.h"

int main(int argc, char** argv)
{
    std::string data, recording;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--recording") == 0 && i + 1 < argc)
            recording = argv[++i];
        else if (data.empty() && argv[i][0] != '-')
            data = argv[i];
        else
            data.clear(), i = argc;
    }
    if (data.empty())
    {
        std::fprintf(stderr, "usage: %s DATA_FOLDER [--recording FOLDER]\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!AuthorMarkerDataSet(data, error) || (!recording.empty() && !AuthorMarkerRecording(recording, error)))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
