#include "Shell/App.h"
#include "View.h"
#include "Shell/Missing.h"
#include <vector>
