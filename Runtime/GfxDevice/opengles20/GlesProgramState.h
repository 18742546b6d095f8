#pragma once
// The ES 2.0 device state that GLSL programs read: the program last made
// current and the fog of the last FogOn. The device fills it; tests set it.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GlesProgramState
{
    enum : uint32_t
    {
        kUnknownProgram = 0xFFFFFFFFu // the next UseProgramCached always sends
    };
    uint32_t currentProgram = kUnknownProgram;
    GfxFogParams fog;
    bool vertexColorPresent = true; // the draw feeds the colour attribute
};

GlesProgramState& GetGlesProgramState();

// glUseProgram only when another program is current.
void UseProgramCached(uint32_t program);
// After a state-cache drop, and before a program's name is given back to GL
// (a later program may get the same name).
void ForgetCurrentProgram();

// Whether the next draw supplies per-vertex colours (the fixed-function
// programs take the constant colour otherwise).
void SetVertexColorPresentGLES20(bool present);
