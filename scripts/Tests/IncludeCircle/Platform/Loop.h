#pragma once
// Platform/Loop.h: stands below the shell.
