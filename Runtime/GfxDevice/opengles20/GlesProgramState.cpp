/*
 * Keeps one process-wide record of the current GL program and the vertex-colour flag, so that
 * binding the same program twice in a row costs only one GL call.
 */
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/GlesCalls.h"

GlesProgramState& GetGlesProgramState()
{
    static GlesProgramState state;
    return state;
}

void UseProgramCached(uint32_t program)
{
    GlesProgramState& state = GetGlesProgramState();
    if (state.currentProgram == program)
        return;
    GLES_CALL(UseProgram, program);
    state.currentProgram = program;
}

void ForgetCurrentProgram()
{
    GetGlesProgramState().currentProgram = GlesProgramState::kUnknownProgram;
}

void SetVertexColorPresentGLES20(bool present)
{
    GetGlesProgramState().vertexColorPresent = present;
}
