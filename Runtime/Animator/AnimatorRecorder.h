#pragma once
// Snapshots of one Animator's persistent memory (the compacted avatar memory
// with its controller memory inside), each with a time: appended after every
// written evaluation while recording, looked up by time for playback. A
// snapshot is a compacted blob, so storing and restoring is a block copy.
#include <cstddef>
#include <cstdint>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace motrix
{
struct AvatarMemory;
}

class AnimatorRecorder
{
  public:
    struct Frame
    {
        motrix::AvatarMemory* block;
        float time;
        uint32_t size; // the snapshot's byte size
    };

    explicit AnimatorRecorder(MemLabelId label = kMemAnimation);
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    void Init(MemLabelId label);
    // -1: no frame storage (recording is refused); 0: an unbounded list; a
    // positive count: a ring of that many entries. Drops the frames.
    void SetCapacity(int capacity);
    int GetCapacity() const { return m_Capacity; }

    // Recording after a look-up moved the current frame back drops the
    // frames after it: the new frame follows the one looked up.
    void RecordFrame(float deltaTime, const motrix::AvatarMemory* memory);
    // The frame at or before the time (the first one before every frame, the
    // last one after them), which becomes current; null without frames.
    const Frame* FindFrame(float time);
    float CurrentFrameTime() const;

    // Frees every snapshot.
    void ClearFrames();

    int GetFirstIndex() const { return m_FirstIndex; }
    int GetLastIndex() const { return m_LastIndex; }
    int GetCurrentIndex() const { return m_CurrentIndex; }
    const dynamic_array<Frame>& GetFrames() const { return m_Frames; }
    // The recorded frames from first to last.
    size_t GetFrameCount() const;

  private:
    int Next(int index) const;
    void FreeEntry(int index);
    void DropFramesAfterCurrent();

    dynamic_array<Frame> m_Frames;
    int m_Capacity;
    int m_FirstIndex;
    int m_LastIndex;
    int m_CurrentIndex;
    motrix::memory::MotrixAllocator m_Allocator;
};
