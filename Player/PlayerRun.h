#pragma once
// The player process on this machine: the command line, the platform
// settings it makes (folders, screen, frame writer, logs, input script), and
// the process entry in its order.
#include <string>
#include <vector>

struct PlayerOptions
{
    std::string dataFolder;   // the bundle's "Data" folder; its parent is the bundle
    std::string inputScript;  // recorded input (touches, sensors, life-cycle events); empty: none
    std::string outputFolder = "RarodOutput"; // frames, preferences, logs
    int frames = -1;          // display-link ticks to run; -1: until terminated
    int width = 320, height = 480; // main screen, points
    float scale = 1;
    int frameEvery = 30;      // write every N-th presented frame; 0: none
    std::string monoLibrary;  // the managed runtime's core library folder; empty: the system's
    std::vector<std::string> cameras; // camera sources: video files, image patterns, devices
    bool pinnedClock = false; // --clock pinned: one tick a tick on the clocks, background loads in by the next frame (after the first shown one)
    bool help = false;        // --help: print the usage, run nothing
    bool verbose = false;     // --verbose: also print the GL context's extension list
    bool markFirstFrame = false; // --mark-first-frame: say on standard output when the first frame is presented
    std::string movie;        // --movie: a movie played full-screen once the game has started; empty: none
    int movieScaling = 1;     // --movie-scaling: 0 none, 1 aspect fit, 2 aspect fill, 3 fill
    int movieControls = 0;    // --movie-controls: 0 full, 1 minimal, 2 cancel on touch, 3 hidden
    std::string webPage;      // --web-page: a page opened in the web view once the game has started; empty: none
};

// The file in the output folder that a running player holds locked.
inline constexpr const char* kPlayerLockFileName = "rarod-player.lock";

// Parses the command line into options; false with a message for the user.
// The paths come out absolute, resolved against the working directory.
bool ParsePlayerCommandLine(int argc, char** argv, PlayerOptions& options, std::string& error);
const char* PlayerUsage();

// Reads the bundle's settings file ("key = value" lines, '#' comments) into
// the shell's property list; a missing file leaves it empty. False when the
// file cannot be read or a line is no setting (each such line is reported on
// standard error with its number).
bool LoadBundleSettings(const std::string& path);

// For a camera source that is an image sequence none of whose frames decode
// whole, why (its frame count and the first one's cause); empty for any other
// source, and for a sequence with a frame that decodes.
std::string CameraSequenceWithoutFrames(const std::string& source);

// Lines the executable adds to the run summary (what the tracker kit saw);
// empty adds nothing.
void SetRunSummaryLines(std::string (*lines)());

// main: platform features, pre-initialisation, module registration, then the
// application's run loop. The process exit code.
int RunPlayer(int argc, char** argv, const PlayerOptions& options);
