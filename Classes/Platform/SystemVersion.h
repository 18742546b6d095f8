#pragma once
// The system version the shell behaves as (7.0 unless set).
#include <string>

void ShellSetOSVersion(int major, int minor);
bool ShellIsOSVersionAtLeast(int major, int minor);
void ShellOSVersion(int& major, int& minor);
// The same version as text, "major.minor".
std::string ShellOSVersionText();
