#pragma once
// Full-screen movies over the video player: the controller plays the movie
// into textures, and each presented frame shows the frame due, scaled by the
// scaling mode, over the whole main surface in the background colour, with
// the control style's bars over it.
#include <memory>
#include <string>
#include "Classes/Rarod/MovieController.h"
#include "Classes/Rarod/ShellText.h"
#include "Classes/Rarod/VideoPlayer.h"

// Scaling modes: 0 none (the natural size), 1 aspect fit, 2 aspect fill, 3 fill.
struct MovieRect
{
    int x, y, width, height; // pixels, from the top left
};
MovieRect MovieFrameRect(int scalingMode, float videoWidth, float videoHeight, int screenWidth, int screenHeight,
                         float pixelsPerPoint);

// Control styles: 0 none; 1 embedded, a bar along the bottom with the
// play/pause mark and the time bar; 2 full screen, a top bar with the Done
// button and the time bar, and a bottom bar with the play/pause mark.
// Rectangles in points from the top left.
struct MovieControlBars
{
    ShellRect top, bottom, done, track, playPause;
};
MovieControlBars MovieControlLayout(int controlStyle, float screenWidth, float screenHeight);
// Whether a touch lifted at (x, y) points is on the full-screen style's Done button.
bool MovieDoneButtonContains(int controlStyle, float screenWidth, float screenHeight, float x, float y);

class VideoMovieController : public MovieController, public VideoPlayerDelegate
{
public:
    explicit VideoMovieController(const std::string& url);
    ~VideoMovieController() override;
    bool Load();
    void DrawFrame(double seconds, int width, int height, float pixelsPerPoint) override;
    bool IsLoading() const override { return !videoPlayer.ReadyToPlay() && !m_Finishing; }

    void OnPlayerReady() override;
    void OnPlayerDidFinishPlayingVideo() override;
    void OnPlayerFailed() override;

    VideoPlayer videoPlayer;

private:
    void FinishLater();
    std::string m_URL;
    bool m_Started = false;
    bool m_Finishing = false;
    ShellTextPicture m_DoneTitle;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

// The backend whose controllers play through the video player.
MovieBackend* VideoMovieBackend();
