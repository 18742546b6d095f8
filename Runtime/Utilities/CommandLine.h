#pragma once
// The process's command line, stored once at start-up before anything asks.
// Argument names are given without their leading '-' and compared ignoring
// ASCII case.
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/Word.h"

// Keeps a copy of the arguments and works out the batch-mode and automated flags.
void SetupCommandLine(int argc, const char* const* argv);

// Some argument (argument 0 included) equals "-" + name.
bool HasCommandLineArgument(const char* name);
// The arguments after the first "-" + name, up to the next one starting with '-'.
EngineStringList GetCommandLineValues(const char* name);
// The first of those, or an empty string.
EngineString GetCommandLineValue(const char* name);

// Neither "-batchmode" nor "-automated" was given.
bool IsInteractiveRun();
