#pragma once
// A repeating timer on the main run loop's clock. Each fire calls the
// target's selector when a target is set, else update() (for subclasses).
#include <cstdint>
#include "Classes/wickerlib/core/WLObject.h"

class Timer : public WLObject
{
  public:
    void init() {}
    void startTimer();
    void stopTimer();
    // Stores the interval; a running timer restarts with it at once.
    void setTimerInterval(float seconds);
    void internalUpdate();
    // The base version only checks that the timer runs.
    virtual void update();

    bool running() const { return updateTimer != 0; }
    double interval() const { return updateInterval; }
    WLObject* getTarget() const { return target; }
    void setTarget(WLObject* object) { target = object; }
    WLSelector getSelector() const { return selector; }
    void setSelector(WLSelector operation) { selector = operation; }

    const WLFieldTable& fieldTable() const override;

  protected:
    ~Timer() override;

    WLObject* target = nullptr; // refers to
    WLSelector selector = nullptr;
    int32_t updateTimer = 0; // the run loop's timer while running, else 0
    double updateInterval = 0.0;
};
