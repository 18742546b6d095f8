/*
 * Registers a callback on the main run loop and passes each fire to a target's selector or to the
 * virtual update. A non-zero updateTimer means a registration exists, and starting, stopping and
 * changing the interval all go by it.
 */
#include "Classes/wickerlib/core/Timer.h"
#include "Classes/Platform/RunLoop.h"
#include "Classes/wickerlib/core/WLAssert.h"

Timer::~Timer()
{
    // The run loop's callback holds a plain this, so it must be removed before the object goes.
    stopTimer();
}

void Timer::startTimer()
{
    // Drops the earlier registration first; overwriting its id would leave it firing with no way
    // to remove it.
    if (updateTimer != 0)
        stopTimer();
    updateTimer = ShellRunLoop::Main().AddTimer(updateInterval, [this]() { internalUpdate(); });
}

void Timer::stopTimer()
{
    if (updateTimer != 0)
        ShellRunLoop::Main().RemoveTimer(updateTimer);
    updateTimer = 0;
}

void Timer::setTimerInterval(float seconds)
{
    updateInterval = seconds;
    if (running())
    {
        stopTimer();
        startTimer();
    }
}

void Timer::internalUpdate()
{
    // Both must be set; a target without a selector falls through to update().
    if (target != nullptr && selector != nullptr)
        (target->*selector)();
    else
        update();
}

void Timer::update()
{
    WL_CHECK(running(), "the timer is not running");
}

const WLFieldTable& Timer::fieldTable() const
{
    static const WLField fields[] = {WL_FIELD(Timer, target), WL_FIELD(Timer, selector), WL_FIELD(Timer, updateTimer),
                                     WL_FIELD(Timer, updateInterval)};
    static const WLFieldTable table = {fields, sizeof(fields) / sizeof(fields[0]), &WLObject::fieldTable()};
    return table;
}
