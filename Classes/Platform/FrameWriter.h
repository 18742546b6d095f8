#pragma once
// Where presented frames go on a machine without a display: every N-th
// presented frame is written as "frame_NNNNNN.png" (24-bit RGB, top row
// first) into a folder. An interval of 0 (the default) writes nothing. Each
// file is written whole or not at all; after a frame that cannot be written
// the writer writes no more.
#include <functional>
#include <string>
#include "Classes/Platform/FrameSink.h"

class FrameWriter : public FrameSink
{
public:
    void Configure(const std::string& folder, int everyNFrames);
    const std::string& Folder() const { return m_Folder; }
    int Interval() const { return m_Interval; }

    // Whether the next presented frame is one to write (saves the read-back otherwise).
    bool WantsNextFrame() const override;
    void SkipFrame() override { CountPresentedFrame(); }
    void OnFramePresented(const uint8_t* rgba, int width, int height) override;
    // With the mark on, the first frame presented prints "First frame
    // presented" on standard output (a written frame is read back first).
    void SetMarkFirstFrame(bool mark) { m_MarkFirstFrame = mark; }

    // Called once, for the first frame that cannot be written, with its file
    // and the cause; without one the failure is reported as an error.
    void SetWriteFailureHandler(std::function<void(const std::string& path, const std::string& cause)> handler)
    {
        m_OnWriteFailure = std::move(handler);
    }
    bool WriteFailed() const { return m_WriteFailed; }

    int FramesPresented() const { return m_FrameIndex; }
    int FramesWritten() const { return m_Written; }
    // The file of the last written frame (empty before the first).
    const std::string& LastFile() const { return m_LastFile; }

private:
    // The index of this presented frame.
    int CountPresentedFrame();

    std::string m_Folder;
    bool m_MarkFirstFrame = false;
    bool m_FirstFrameMarked = false;
    int m_Interval = 0;
    int m_FrameIndex = 0;
    int m_Written = 0;
    std::string m_LastFile;
    bool m_WriteFailed = false;
    std::function<void(const std::string&, const std::string&)> m_OnWriteFailure;
};

FrameWriter& DefaultFrameWriter();

// Removes the frames an earlier run wrote into the folder (its
// "frame_NNNNNN.png" files and any partial one), nothing else. False with the
// file and the cause when one cannot be removed; a missing folder (or a
// file in its place) holds none.
bool RemoveWrittenFrames(const std::string& folder, std::string& error);
