// The audio kit's DSP units: made by the system, placed in a group's chain
// or played alone on a channel, bypassed, removed and released.
#include <algorithm>
#include "Kits/SoundKit/SoundKitState.h"

namespace SoundKit
{
namespace
{
// The live channel that plays the unit alone, or null.
ChannelState* AloneChannel(SystemState& s, DspUnit& unit)
{
    // The flag alone is not proof, since a channel can stop without telling the unit. It is
    // checked against the channel's slot on each call.
    if (!unit.playedAlone)
        return nullptr;
    ChannelState* c = LiveChannel(&s, unit.channelIndex, unit.channelGeneration);
    // The channel must also still point back at this unit, because a live channel with another
    // unit or a sound in it is no link of ours.
    if (c == nullptr || c->dsp != &unit)
    {
        // Clearing the stale flag here lets a unit whose channel has ended be played or added
        // again without an explicit remove.
        unit.playedAlone = false;
        return nullptr;
    }
    return c;
}

// playDSP and addDSP both ask this first and answer kResultDspConnection, which keeps a unit in
// one place at a time: one group's chain or one channel. The caller holds the system lock, as
// AloneChannel may write to the unit.
bool IsConnected(SystemState& s, DspUnit& unit)
{
    return unit.group != nullptr || AloneChannel(s, unit) != nullptr;
}
} // namespace

// Breaks whichever link the unit has and does nothing when it has none, so release, remove and
// disconnectAll call it without asking first. The system lock must be held, since it edits the
// group's list and the channel.
void DetachUnit(SystemState& s, DspUnit& unit)
{
    if (unit.group != nullptr)
    {
        std::erase(unit.group->units, &unit);
        unit.group = nullptr;
    }
    if (ChannelState* c = AloneChannel(s, unit))
    {
        // The channel's sound is gone with it.
        c->active = false;
        c->dsp = nullptr;
    }
    unit.playedAlone = false;
}

// Pins the units against Dsp::release, which waits until inUse is 0 before it frees one. Each hold
// needs a matching LetGoUnits with the same units, or that release never returns.
void HoldUnits(SystemState& s, const std::vector<DspUnit*>& units)
{
    std::lock_guard<std::mutex> guard(s.dspMutex);
    for (DspUnit* unit : units)
        ++unit->inUse;
}

void LetGoUnits(SystemState& s, const std::vector<DspUnit*>& units)
{
    {
        // The scope ends before the notify, so a woken release can take dspMutex at once.
        std::lock_guard<std::mutex> guard(s.dspMutex);
        for (DspUnit* unit : units)
            --unit->inUse;
    }
    // Several releases may be waiting on different units. All are woken and each checks the count
    // of its own.
    s.dspIdle.notify_all();
}

Result System::createDSP(const DspDescription* description, Dsp** dsp)
{
    Result injected;
    if (TakeInjectedFailure("createDSP", injected))
        return injected;
    if (m_State == nullptr)
        return kResultInvalidHandle;
    if (description == nullptr || dsp == nullptr || description->channels < 0)
        return kResultInvalidParam;
    SystemState& s = *m_State;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // The handle given out is a member of the unit, so the caller's Dsp pointer lives exactly as
    // long as the unit does, until Dsp::release deletes it.
    DspUnit* unit = new DspUnit();
    unit->system = &s;
    unit->handle.m_State = unit;
    unit->read = description->read;
    unit->channels = description->channels;
    unit->callbackState.instance = &unit->handle;
    unit->callbackState.plugindata = description->userdata;
    // This set is what playDSP, addDSP and release look in to tell whether a unit belongs to this
    // system.
    s.units.insert(unit);
    *dsp = &unit->handle;
    return kResultOk;
}

Result System::playDSP(int channelIndex, Dsp* dsp, bool paused, Channel* channel)
{
    Result injected;
    if (TakeInjectedFailure("playDSP", injected))
        return injected;
    if (m_State == nullptr)
        return kResultInvalidHandle;
    SystemState& s = *m_State;
    if (!s.initialized)
        return kResultNotReady;
    // A unit with headOf set is a group's built-in head. It cannot be played, added, removed or
    // released like a unit from createDSP.
    if (dsp == nullptr || channel == nullptr || dsp->m_State == nullptr || dsp->m_State->headOf != nullptr)
        return kResultInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    DspUnit& unit = *dsp->m_State;
    if (s.units.count(&unit) == 0)
        return kResultInvalidHandle;
    // Tested before a channel is taken, so a refused call does not use up or replace one.
    if (IsConnected(s, unit))
        return kResultDspConnection;
    size_t index = 0;
    ChannelState* taken = TakeChannel(s, channelIndex, index);
    if (taken == nullptr)
        return kResultChannelAlloc;
    ChannelState& c = *taken;
    // The unit and the caller's Channel get the same index and generation, the pair that
    // LiveChannel checks later.
    const uint32_t generation = c.generation;
    c.dsp = &unit;
    // There is no sound to supply a rate, so the channel starts at the system's own sample rate.
    c.frequency = float(s.sampleRate);
    c.paused = paused;
    c.mode = kMode2D | kModeLoopOff;
    unit.playedAlone = true;
    unit.channelIndex = uint32_t(index);
    unit.channelGeneration = generation;
    *channel = Channel(this, uint32_t(index), generation);
    return kResultOk;
}

Result ChannelGroup::getDSPHead(Dsp** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParam;
    *dsp = &m_State->head.handle;
    return kResultOk;
}

Result ChannelGroup::addDSP(Dsp* dsp)
{
    Result injected;
    if (TakeInjectedFailure("addDSP", injected))
        return injected;
    if (dsp == nullptr || dsp->m_State == nullptr || dsp->m_State->headOf != nullptr)
        return kResultInvalidParam;
    SystemState& s = *m_State->system;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    DspUnit& unit = *dsp->m_State;
    if (s.units.count(&unit) == 0)
        return kResultInvalidHandle;
    if (IsConnected(s, unit))
        return kResultDspConnection;
    unit.group = m_State;
    // New units go to the end of the group's list. DetachUnit takes them out by pointer, so the
    // order of the others stays.
    m_State->units.push_back(&unit);
    return kResultOk;
}

// Works in two stages: under the system lock the unit leaves the set and its chain or channel,
// then, with that lock given back, it waits for its holders and is deleted. Waiting with the
// system lock held would block every other call that needs it.
Result Dsp::release()
{
    DspUnit* unit = m_State;
    if (unit == nullptr || unit->headOf != nullptr)
        return kResultInvalidParam;
    if (SystemState* s = unit->system)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(s->lock);
            if (s->units.erase(unit) == 0)
                return kResultInvalidHandle;
            DetachUnit(*s, *unit);
            unit->released = true;
        }
        // A block that already holds the unit runs it, or skips it now that
        // it is released; either way it lets go before the unit is freed.
        std::unique_lock<std::mutex> held(s->dspMutex);
        // The predicate is tested before sleeping and after each wake, so a unit nobody holds is
        // freed without waiting.
        s->dspIdle.wait(held, [unit] { return unit->inUse == 0; });
    }
    delete unit;
    return kResultOk;
}

Result Dsp::remove()
{
    Result injected;
    if (TakeInjectedFailure("removeDSP", injected))
        return injected;
    DspUnit* unit = m_State;
    if (unit == nullptr || unit->headOf != nullptr)
        return kResultInvalidParam;
    // A unit without a system has no links left to break, so this counts as success.
    if (unit->system == nullptr)
        return kResultOk;
    std::lock_guard<std::recursive_mutex> guard(unit->system->lock);
    DetachUnit(*unit->system, *unit);
    return kResultOk;
}

// The first flag is ignored. For a group's head, only the outputs flag has an effect: it marks the
// group as not connected until addGroup places it again. For other units both flags are ignored.
Result Dsp::disconnectAll(bool, bool outputs)
{
    Result injected;
    if (TakeInjectedFailure("disconnectAll", injected))
        return injected;
    DspUnit* unit = m_State;
    if (unit == nullptr || unit->system == nullptr)
        return kResultInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(unit->system->lock);
    if (unit->headOf != nullptr)
    {
        if (outputs)
            unit->headOf->connected = false;
        return kResultOk;
    }
    // A unit in a chain or on a channel has its only links there.
    DetachUnit(*unit->system, *unit);
    return kResultOk;
}

Result Dsp::setBypass(bool bypass)
{
    if (m_State == nullptr)
        return kResultInvalidHandle;
    m_State->bypass = bypass;
    return kResultOk;
}

Result Dsp::getBypass(bool* bypass)
{
    if (m_State == nullptr || bypass == nullptr)
        return kResultInvalidParam;
    *bypass = m_State->bypass;
    return kResultOk;
}

Result Dsp::setUserData(void* data)
{
    if (m_State == nullptr)
        return kResultInvalidHandle;
    // The same field that createDSP fills from the description's userdata, so a later value
    // replaces that one.
    m_State->callbackState.plugindata = data;
    return kResultOk;
}

Result Dsp::getUserData(void** data)
{
    if (m_State == nullptr || data == nullptr)
        return kResultInvalidParam;
    *data = m_State->callbackState.plugindata;
    return kResultOk;
}

Result Dsp::getGroup(ChannelGroup** group)
{
    if (m_State == nullptr || group == nullptr)
        return kResultInvalidParam;
    SystemState* s = m_State->system;
    if (s == nullptr)
    {
        *group = nullptr;
        return kResultOk;
    }
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    *group = m_State->group != nullptr ? &m_State->group->handle : nullptr;
    return kResultOk;
}

Result Dsp::isPlayedAlone(bool* alone)
{
    if (m_State == nullptr || alone == nullptr)
        return kResultInvalidParam;
    SystemState* s = m_State->system;
    if (s == nullptr)
    {
        *alone = false;
        return kResultOk;
    }
    // The lock is needed even for this query, because AloneChannel can clear a stale playedAlone.
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    *alone = AloneChannel(*s, *m_State) != nullptr;
    return kResultOk;
}
} // namespace SoundKit
