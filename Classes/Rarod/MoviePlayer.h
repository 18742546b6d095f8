#pragma once
// The full-screen movie player: a context that pauses the player, presents
// a movie controller on the next turn of the main loop, and finishes on the
// movie's end, on leaving full screen, on a touch of the cancel view, or on
// stop. Controllers come from a MovieBackend (the video player's, unless
// another is set); while one is presented it draws every presented frame and
// takes every touch.
#include <functional>
#include <string>
#include "Classes/Rarod/GLView.h"
#include "Classes/Rarod/MovieController.h"

struct ColorRGBAf;

// Null: the video player's backend.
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
// The display-link tick of a paused player: when a movie is presented, its
// frame is drawn into the main surface and presented, `now` seconds on the
// run loop's clock. False when no movie is presented.
bool PresentPlayingMovie(double now);
// With waiting on, a movie being opened holds the tick until it can show its
// first frame (a pinned run then repeats however fast the machine is).
void SetMovieOpensInFrame(bool wait);
// Plays a movie the way a script would ask for one: the process keeps the
// context until the next movie or ReleaseFullScreenMovie (at terminate).
void PlayFullScreenMovie(const std::string& url, const float backgroundColor[4], int controlMode, int scalingMode,
                         bool cancelOnTouch);
void ReleaseFullScreenMovie();
// Where the cancel view goes: the application's first window (the main
// display's window unless set).
void SetMovieWindow(ShellWindow* window);
