#include "Platform/Loop.h"
// Reaches up into the shell: a circle with Shell/App once a header and its
// source are one unit.
#include "Shell/App.h"
