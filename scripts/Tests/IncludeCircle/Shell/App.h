#pragma once
#include "Platform/Loop.h"
