#pragma once
// The player's displays as the shell's display manager tells them apart:
// made again when a screen comes or goes, and a disconnected display's
// buffers given back.
class ShellDisplays
{
public:
    virtual ~ShellDisplays() = default;
    virtual void RecreateDisplays() = 0;
    virtual void DisplayDisconnected(void* colorBuffer, void* depthBuffer) = 0;
};

// Without a player there are no displays to keep.
class HeadlessDisplays : public ShellDisplays
{
public:
    void RecreateDisplays() override {}
    void DisplayDisconnected(void*, void*) override {}
};
