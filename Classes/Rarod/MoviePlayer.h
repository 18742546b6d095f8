#pragma once
// The full-screen movie player: a context that pauses the player, presents
// a movie controller on the next turn of the main loop, and finishes on the
// movie's end, on leaving full screen, on a touch of the cancel view, or on
// stop. Movie playback needs a backend (MovieBackend); this machine has none,
// so a movie reports that it is unavailable and the player resumes.
#include <string>
#include "Classes/Rarod/GLView.h"
#include "Classes/UI/ViewControllers.h"

struct ColorRGBAf;

// What a movie controller's player offers the context.
struct MoviePlayerState
{
    float background[4] = {0, 0, 0, 1};
    int controlStyle = 0;
    int scalingMode = 0;
    bool playing = false;
    bool observed = false; // the finish and exit-full-screen notifications
};

// A movie view controller made for a URL.
class MovieController : public RarodVideoViewController
{
public:
    MoviePlayerState player;
    bool presented = false;
};

// Makes controllers for URLs; null when the URL cannot be played.
class MovieBackend
{
public:
    virtual ~MovieBackend() {}
    virtual MovieController* CreateController(const std::string& url) = 0;
};
// Null: none (the default here).
void SetMovieBackend(MovieBackend* backend);

class MoviePlayerContext;

class CancelMovieView : public ShellView
{
public:
    CancelMovieView(const ShellRect& frame, MoviePlayerContext* context, float startTime);
    void TouchesEnded();
    MoviePlayerContext* moviePlayerContext;
    float movieStartTime;
};

class MoviePlayerContext
{
public:
    static bool IsPlaying();
    static MoviePlayerContext* CurrentPlayingContext();

    MoviePlayerContext() = default;
    ~MoviePlayerContext();
    void InitAndPlay(const std::string& url, const float backgroundColor[4], int movieControlMode, int scalingMode,
                     bool cancelOnTouch);
    void ActuallyStartTheMovie(const std::string& url);
    // The movie ended or left full screen.
    void MoviePlayBackDidFinish();
    void MoviePreloadDidFinish() {}
    void Stop();
    void Finish();

    MovieController* movieController = nullptr;
    ShellView* auxView = nullptr;
    int movieControlMode = 0;
    float backgroundColor[4] = {0, 0, 0, 1};
    int scalingMode = 0;
    bool cancelOnTouch = false;
};

// Stops the playing movie (the application is resigning active).
void StopPlayingMovie();
// Where the cancel view goes: the application's first window (the main
// display's window unless set).
void SetMovieWindow(ShellWindow* window);
