#pragma once
// Running the tool and the player as the user does: a work folder per test,
// commands with their output, and the reports of a run that no one expects.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Testing/CommandOutput.h"

namespace gamerun
{
namespace fs = std::filesystem;

inline fs::path WorkFolder(const char* name)
{
    const fs::path work = fs::path(RAROD_GAME_TEST_TMP) / (std::string(name) + "-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    return work;
}

// A bundle's data folder in the work folder.
inline fs::path BundleDataFolder(const fs::path& work)
{
    return work / "Bundle" / "Data";
}

// `data`, made, holding the build's assemblies.
inline fs::path WithAssemblies(const fs::path& data)
{
    fs::create_directories(data);
    fs::copy(RAROD_MANAGED_DIR, data / "Managed", fs::copy_options::recursive);
    return data;
}

// The work folder's bundle data folder, holding the build's assemblies.
inline fs::path DataFolderWithAssemblies(const fs::path& work)
{
    return WithAssemblies(BundleDataFolder(work));
}

// The player, with the build's camera recording as its camera as in `make run`:
// the play level's AR session starts, so no init-error window covers the GUI.
inline std::string PlayerCommand()
{
    return std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --camera '" + RAROD_TRAK_RECORDING_DIR + "/frame%03d.jpg'";
}

// The player playing the game's data folder as `make run` does: a retina
// 3.5-inch phone (640 x 960), the pinned clock and the scripts' draws
// seeded; with `camera` (a source pattern) as its camera when one is given.
inline std::string SampleCommand(const std::string& input, const fs::path& output, int frames, int frameEvery,
                                 const std::string& camera = std::string())
{
    return std::string("RAROD_DEVICE_MODEL=iPhone3,1 RAROD_RANDOM_SEED=7 '") + RAROD_PLAYER_EXECUTABLE + "' --data '" +
           RAROD_GAME_DATA_DIR + "' --input '" + input + "'" + (camera.empty() ? "" : " --camera '" + camera + "'") +
           " --size 640x960 --clock pinned --frames " + std::to_string(frames) + " --frame-every " +
           std::to_string(frameEvery) + " --output '" + output.string() + "'";
}

// An input script's tap: pressed at tick f, lifted two ticks later (the
// press acts then).
inline std::string Tap(int f, int x, int y)
{
    return "f" + std::to_string(f) + " touch 0 began " + std::to_string(x) + " " + std::to_string(y) + "\nf" +
           std::to_string(f + 2) + " touch 0 ended " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

inline bool RunCommand(const std::string& command, std::string& out)
{
    const int status = RunCommandCapturingOutput(command + " 2>&1", out);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game's data written into the data folder with the probes (each
// "ASSEMBLY.dll:CLASS") on its first level; false with the tool's output.
inline bool AuthorGameWithProbes(const fs::path& data, const std::vector<std::string>& probes, std::string& out)
{
    std::string command = std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data.string() + "' --game";
    for (const std::string& probe : probes)
        command += " --script " + probe;
    return RunCommand(command, out);
}

// A player run of the game's data with probes on its first level, on the
// pinned clock so that every run shows the same frames.
struct ProbeRun
{
    std::vector<std::string> probes; // "ASSEMBLY.dll:CLASS"
    std::string size;                // the --size value
    int frames = 0, frameEvery = 0;
    std::string model;               // RAROD_DEVICE_MODEL, or the machine's when empty
    bool markerPicture = false;      // the printable marker in the streaming assets
    std::string language;            // LANG, the phone's language, or the machine's when empty
    bool cameraRecording = true;     // false: no camera, the input script's tracker feed stands in
    int seed = 0;                    // RAROD_RANDOM_SEED, the scripts' draws seeded, when not 0
};

// The game's data with the run's probes (and the marker picture when asked)
// in a new data folder holding the build's assemblies.
inline bool AuthorProbeData(const fs::path& data, const ProbeRun& run, std::string& out)
{
    WithAssemblies(data);
    if (run.markerPicture)
    {
        fs::create_directories(data / "Raw");
        fs::copy_file(fs::path(RAROD_TEST_DATA_DIR) / "Raw" / "RarodMarker.png", data / "Raw" / "RarodMarker.png");
    }
    return AuthorGameWithProbes(data, run.probes, out);
}

// The run's data folder in the work folder's bundle. Under ctest (which sets
// RAROD_TEST_TMP) the data of each set of probes is authored once per ctest
// run, in a folder the fixture AuthoredProbeData empties as the run starts,
// and copied from there: many tests play the same probes, and the data
// depends on nothing else. One test authors while the others wait on the
// set's lock. Outside ctest every run authors its own.
inline bool PrepareProbeData(const fs::path& data, const ProbeRun& run, std::string& out)
{
    const char* testTmp = std::getenv("RAROD_TEST_TMP");
    if (testTmp == nullptr || *testTmp == '\0')
        return AuthorProbeData(data, run, out);
    std::string key;
    for (const std::string& probe : run.probes)
        key += (key.empty() ? "" : "+") + probe;
    if (run.markerPicture)
        key += "+marker";
    const fs::path shared = fs::path(testTmp) / "AuthoredProbeData" / key;
    fs::create_directories(shared.parent_path());
    const int lock = open((shared.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock == -1 || flock(lock, LOCK_EX) != 0)
    {
        out = "cannot lock " + shared.string() + ".lock";
        if (lock != -1)
            close(lock);
        return false;
    }
    bool ok = fs::exists(shared / "authored");
    if (ok)
        out = ReadFile(shared / "author.txt");
    else
    {
        fs::remove_all(shared);
        ok = AuthorProbeData(shared / "Data", run, out);
        std::ofstream(shared / "author.txt") << out;
        if (ok)
            std::ofstream(shared / "authored");
    }
    close(lock);
    if (!ok)
        return false;
    fs::create_directories(data.parent_path());
    fs::copy(shared / "Data", data, fs::copy_options::recursive);
    return true;
}

// Authors the game's data with the probes into the work folder's bundle (see
// PrepareProbeData) and plays it with the build's camera recording (so no
// init-error window covers the GUI), or without a camera when the input
// script's tracker feed stands in, on the input script (work/input.txt); the
// run's files go to work/Output and what it printed to `out` and work/run.txt.
// False when the tool or the player fails.
inline bool PlayWithProbes(const fs::path& work, const ProbeRun& run, const std::string& input, std::string& out)
{
    const fs::path data = BundleDataFolder(work);
    std::ofstream(work / "input.txt") << input;
    bool ok = PrepareProbeData(data, run, out);
    if (ok)
        ok = RunCommand((run.model.empty() ? std::string() : "RAROD_DEVICE_MODEL=" + run.model + " ") +
                            (run.seed == 0 ? std::string() : "RAROD_RANDOM_SEED=" + std::to_string(run.seed) + " ") +
                            (run.language.empty() ? std::string() : "LANG=" + run.language + " ") +
                            (run.cameraRecording ? PlayerCommand() : "'" + std::string(RAROD_PLAYER_EXECUTABLE) + "'") +
                            " --data '" + data.string() + "'" +
                            " --clock pinned --size " + run.size + " --frames " +
                            std::to_string(run.frames) + " --frame-every " + std::to_string(run.frameEvery) +
                            " --input '" + (work / "input.txt").string() + "' --output '" +
                            (work / "Output").string() + "'",
                        out);
    std::ofstream(work / "run.txt") << out;
    return ok;
}

// The camera game's shared runs: the ticks they play, every how many a frame
// is written, and the frame whose GL calls the census player counts (tracked
// before the first flick: the video background, the creature and the
// heads-up display are all on screen).
constexpr int kCameraSampleFrames = 3300, kCameraSampleFrameEvery = 30, kCameraSampleCensusFrame = 390;

// A run that several tests read: its own test plays it into a folder of
// its name (ctest runs that test first: the readers require its fixture),
// keeping what the player printed in run.txt and, when it exited 0, a file
// "passed".
inline fs::path SharedRunFolder(const char* name)
{
    return fs::path(RAROD_GAME_TEST_TMP) / "SharedRuns" / name;
}

inline bool PlaySharedRun(const fs::path& folder, const std::string& command, std::string& out)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    const bool ok = RunCommand(command, out);
    std::ofstream(folder / "run.txt") << out;
    if (ok)
        std::ofstream(folder / "passed");
    return ok;
}

// What the shared run printed; false (with the reason in `out`) when it has
// not been played or the player failed.
inline bool ReadSharedRun(const fs::path& folder, std::string& out)
{
    out = ReadFile(folder / "run.txt");
    if (fs::exists(folder / "passed"))
        return true;
    out = "the run in " + folder.string() + " is missing or failed (its own test plays it; ctest runs that first)\n" + out;
    return false;
}

// The lines a probe logged ("<probe>: ..."), without the probe's name.
inline std::vector<std::string> ProbeLines(const std::string& out, const std::string& probe)
{
    std::vector<std::string> lines;
    const std::regex line(probe + ": ([^\n]*)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        lines.push_back((*it)[1]);
    return lines;
}

// The preferences file the run's summary names; "?" without a summary.
inline std::string PreferencesOf(const std::string& out)
{
    std::smatch m;
    return std::regex_search(out, m, std::regex("preferences in ([^,]+),")) ? ReadFile(m[1].str()) : "?";
}

// The reports of a run (a message, its stack line, then "(Filename: ...)";
// or all on one line) other than those saying the allowed text and those of
// the managed types later work brings.
inline std::vector<std::string> UnexpectedReports(const std::string& out, std::vector<std::string> allowed = {})
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < out.size(); start = end + 1)
    {
        end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        lines.push_back(out.substr(start, end - start));
    }
    // The play level's Game Center manager logs its sign-in, as it should.
    allowed.push_back("Game Center sign-in: ");
    // So does the creature on each return to idle.
    allowed.push_back("Creature: ");
    // And the launcher each time it is shown or hidden.
    allowed.push_back("Launcher: ");
    // The AR session says what it starts.
    allowed.push_back("AR session: ");
    allowed.push_back("Setting tracker hint ");
    allowed.push_back("Found trackable RarodMarker ");
    // The bundles these tests author carry no tracker data set (the build
    // adds it to its own bundle only), so the play level's loader reports it.
    allowed.push_back("The data set \"RarodMarker\" does not exist");
    allowed.push_back("Unable to find method");
    std::vector<std::string> found;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const size_t trailer = lines[i].find("(Filename:");
        if (trailer == std::string::npos)
            continue;
        const std::string report = trailer > 0 ? lines[i] : i >= 2 ? lines[i - 2] : std::string();
        if (std::none_of(allowed.begin(), allowed.end(),
                         [&](const std::string& text) { return report.find(text) != std::string::npos; }))
            found.push_back(report);
    }
    return found;
}

inline int Channel(float value)
{
    return int(value * 255.0f + 0.5f);
}
} // namespace gamerun
