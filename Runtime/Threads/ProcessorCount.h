#pragma once
// The number of processors the process may run on (its affinity), else the
// number online; at least 1.
int ProcessorCount();
