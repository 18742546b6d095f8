#pragma once
// Counts the frames in which something happened at least once: any thread
// marks the frame, the main thread closes it once per frame.
#include <atomic>

class FrameTally
{
  public:
    void Mark() { m_Marked.store(true, std::memory_order_relaxed); }

    // Ends the frame: it counts when it was marked since the last close.
    void CloseFrame()
    {
        if (m_Marked.exchange(false, std::memory_order_relaxed))
            ++m_Frames;
    }

    int Frames() const { return m_Frames; }

  private:
    std::atomic<bool> m_Marked{false};
    int m_Frames = 0;
};
