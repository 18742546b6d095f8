#pragma once
// The player's one list of libraries whose engine classes it has. The
// data-authoring tool calls the same list, so that what it writes is read
// back by the player's own classes. Calling it again does nothing.
void RegisterPlayerClasses();
