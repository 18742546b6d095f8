// The per-tick input work: touch events into the slot table, the batch
// completion with mouse emulation, the axis update and an accelerometer sample.
#include <benchmark/benchmark.h>
#include "Runtime/Testing/BenchmarkMain.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/MotionSensors.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Runs one input tick per iteration in engine order: touches, then the axes, then the clearing of
// frame events.
void BM_TouchTick(benchmark::State& state)
{
    const int fingers = int(state.range(0));
    InputManager* input = RAROD_NEW(InputManager, kMemManager, kMemManager, kCreateObjectDefault);
    // The manager goes into the global table first, since input code finds it there.
    SetManagerSlot(kInputManager, input);
    ResetTouchSlots();
    PlatformView view{320, 480};
    // 16 entries match the largest Arg registered below; a larger one would overrun both arrays.
    PlatformTouch touches[16] = {};
    const PlatformTouch* all[16];
    for (int i = 0; i < fingers; ++i)
    {
        touches[i].view = &view;
        touches[i].location[0] = float(10 * i);
        all[i] = &touches[i];
    }
    for (auto _ : state)
    {
        for (int i = 0; i < fingers; ++i)
        {
            // The timestamp is 0 only before the first iteration, so each finger begins once and
            // moves from then on.
            touches[i].phase = touches[i].timestamp == 0 ? kTouchBegan : kTouchMoved;
            // Saved before the move, so each tick sees a step of one unit.
            touches[i].previousLocation[1] = touches[i].location[1];
            touches[i].location[1] += 1.0f;
            touches[i].timestamp += 1.0 / 60.0;
            // Passes one changed touch together with the full set of touches.
            UpdateTouchSlots(&all[i], 1, all, size_t(fingers));
        }
        AgeTouchSlots();
        input->UpdateAxes(1.0f / 60.0f);
        input->ClearFrameEvents();
    }
    // Cleared before the delete so that the table never holds a dangling pointer.
    SetManagerSlot(kInputManager, nullptr);
    RAROD_DELETE(input, kMemManager);
}
BENCHMARK(BM_TouchTick)->Arg(1)->Arg(5)->Arg(16);

void BM_AccelerationSample(benchmark::State& state)
{
    const float xyz[3] = {0, 0, -1};
    double t = 1.0;
    for (auto _ : state)
    {
        PushAccelerationSample(xyz, t);
        // Timestamps keep rising so that each sample is newer than the last.
        t += 0.01;
    }
}
BENCHMARK(BM_AccelerationSample);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
