/*
 * Stores flattened copies of an avatar memory as timed frames and finds them again by time. A
 * positive capacity makes the array a ring, 0 lets it grow without limit, and -1, the initial
 * state, refuses recording. The first and last indices bound the stored range, while the current
 * index is both the playback position and the point where recording resumes. Recording after a
 * seek therefore discards the later frames.
 */
#include "Runtime/Animator/AnimatorRecorder.h"
#include <cstring>
#include "Runtime/Motrix/BlobBuilder.h"
#include "Runtime/Motrix/EvaluationRecords.h"
#include "Runtime/Utilities/LogAssert.h"

AnimatorRecorder::AnimatorRecorder(MemLabelId label)
    : m_Frames(label), m_Capacity(-1), m_FirstIndex(-1), m_LastIndex(-1), m_CurrentIndex(-1), m_Allocator(label)
{
}

AnimatorRecorder::~AnimatorRecorder()
{
    ClearFrames();
}

void AnimatorRecorder::Init(MemLabelId label)
{
    // Frames must be freed before the allocator is replaced, because their blocks came from the
    // old one.
    ClearFrames();
    m_Allocator = motrix::memory::MotrixAllocator(label);
    m_Capacity = -1;
}

void AnimatorRecorder::SetCapacity(int capacity)
{
    ClearFrames();
    m_Capacity = capacity < 0 ? -1 : capacity;
}

void AnimatorRecorder::FreeEntry(int index)
{
    if (index < 0 || size_t(index) >= m_Frames.size())
        return;
    motrix::DestroyAvatarMemory(m_Frames[size_t(index)].block, m_Allocator);
    // Clearing the pointer keeps a later ClearFrames from freeing the same block twice.
    m_Frames[size_t(index)].block = nullptr;
}

void AnimatorRecorder::ClearFrames()
{
    for (size_t i = 0; i < m_Frames.size(); ++i)
        FreeEntry(int(i));
    m_Frames.clear();
    m_FirstIndex = m_LastIndex = m_CurrentIndex = -1;
}

int AnimatorRecorder::Next(int index) const
{
    return m_Capacity > 0 ? (index + 1) % m_Capacity : index + 1;
}

size_t AnimatorRecorder::GetFrameCount() const
{
    if (m_FirstIndex < 0)
        return 0;
    // Adding the capacity keeps the difference positive after a wrap. With capacity 5, first 3 and
    // last 1: (1 - 3 + 5) % 5 + 1 = 4 frames, in slots 3, 4, 0 and 1.
    if (m_Capacity > 0)
        return size_t((m_LastIndex - m_FirstIndex + m_Capacity) % m_Capacity) + 1;
    return size_t(m_LastIndex - m_FirstIndex) + 1;
}

void AnimatorRecorder::DropFramesAfterCurrent()
{
    if (m_CurrentIndex < 0 || m_CurrentIndex == m_LastIndex)
        return;
    for (int i = Next(m_CurrentIndex);; i = Next(i))
    {
        FreeEntry(i);
        if (i == m_LastIndex)
            break;
    }
    // Only the growing array is cut; a ring keeps its full size, with the freed slots left null.
    if (m_Capacity <= 0)
        m_Frames.resize_uninitialized(size_t(m_CurrentIndex) + 1);
    m_LastIndex = m_CurrentIndex;
}

void AnimatorRecorder::RecordFrame(float deltaTime, const motrix::AvatarMemory* memory)
{
    if (m_Capacity == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    if (memory == nullptr)
        return;
    const bool hadFrame = m_CurrentIndex >= 0;
    DropFramesAfterCurrent();
    // The first frame is at time 0 whatever deltaTime is. Later ones add to the current frame's
    // time, so times go on rising after the oldest frames are overwritten.
    const float time = hadFrame ? CurrentFrameTime() + deltaTime : 0.0f;

    dynamic_array<uint8_t> bytes(kMemAnimation);
    motrix::MotrixBlobBuilder builder(bytes, 0, motrix::MotrixBlobBuilder::kRunningEngine);
    builder.Write(*memory, "Base");
    m_Allocator.Bookkeeping(bytes.size(), 1, 16, motrix::kAllocationSite, 0, 0);
    void* block = m_Allocator.Allocate(bytes.size(), 16);
    if (block == nullptr)
        return;
    // The image moves to a new address here, so it must not contain absolute pointers into itself.
    memcpy(block, bytes.data(), bytes.size());

    const int c = m_Capacity > 0 ? (m_CurrentIndex + 1) % m_Capacity : m_CurrentIndex + 1;
    m_CurrentIndex = c;
    if (!hadFrame)
        m_FirstIndex = 0;
    else if (c == m_FirstIndex)
    {
        // The ring is full and its oldest slot is about to be reused. With capacity 3, first 0 and
        // current 2, c is 0: slot 0 is freed and first becomes 1. Without this the old block would
        // leak.
        FreeEntry(c);
        m_FirstIndex = Next(m_FirstIndex);
    }
    m_LastIndex = c;
    const Frame frame = {static_cast<motrix::AvatarMemory*>(block), time, uint32_t(bytes.size())};
    if (m_Capacity > 0)
    {
        if (m_Frames.size() < size_t(m_Capacity))
            m_Frames.resize_initialized(size_t(m_Capacity), Frame{nullptr, 0.0f, 0});
        m_Frames[size_t(c)] = frame;
    }
    else
        m_Frames.push_back(frame);
}

const AnimatorRecorder::Frame* AnimatorRecorder::FindFrame(float time)
{
    if (m_FirstIndex < 0)
        return nullptr;
    // Picks the last frame not later than the time. For frames at 0, 0.1 and 0.2, a time of 0.15
    // gives 0.1, 5 gives 0.2 and -1 gives the first. The scan relies on times never falling.
    int answer = m_LastIndex;
    int previous = -1;
    for (int i = m_FirstIndex;; i = Next(i))
    {
        if (m_Frames[size_t(i)].time > time)
        {
            answer = previous >= 0 ? previous : m_FirstIndex;
            break;
        }
        if (i == m_LastIndex)
            break;
        previous = i;
    }
    // Moves the current position, so the next RecordFrame continues from this frame.
    m_CurrentIndex = answer;
    return &m_Frames[size_t(answer)];
}

float AnimatorRecorder::CurrentFrameTime() const
{
    // The -1 marks that there is no current frame; RecordFrame tests hadFrame first so it never
    // adds to it.
    return m_CurrentIndex >= 0 ? m_Frames[size_t(m_CurrentIndex)].time : -1.0f;
}
