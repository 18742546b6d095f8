#pragma once
// A full-screen movie's controller as the movie player presents it, and the
// backend that makes one for a URL (the video player's, MovieView.h, unless
// the movie player is given another).
#include <functional>
#include <string>
#include "Classes/UI/ViewControllers.h"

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
    virtual ~MovieController() = default;
    // Draws the movie into the bound framebuffer of width x height pixels,
    // `seconds` after the previous draw.
    virtual void DrawFrame(double seconds, int width, int height, float pixelsPerPoint)
    {
        (void)seconds, (void)width, (void)height, (void)pixelsPerPoint;
    }
    // Whether the movie is still being opened (its first frame not yet known).
    virtual bool IsLoading() const { return false; }
    MoviePlayerState player;
    bool presented = false;
    // The finish notification's observer (the movie ended or cannot play).
    std::function<void()> didFinish;
};

// Makes controllers for URLs; null when the URL cannot be played.
class MovieBackend
{
public:
    virtual ~MovieBackend() {}
    virtual MovieController* CreateController(const std::string& url) = 0;
};
