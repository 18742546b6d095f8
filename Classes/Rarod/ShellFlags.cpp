/*
 * Holds the one shared set of flags, made on first use.
 */
#include "Classes/Rarod/ShellFlags.h"

ShellFlags& ShellState()
{
    static ShellFlags flags;
    return flags;
}
