#pragma once
// Opening a URL in the system. Every URL asked for is recorded; with the
// setting on, a well-formed one is also handed to "xdg-open" (started
// directly with an argument vector, never through a shell).
#include "Classes/Rarod/ShellContainers.h"
#include <string>
#include <vector>

void OpenURLInSystem(const char* url);
const shell_vector<std::string>& OpenedURLs();
void ClearOpenedURLs();

// Off by default: a headless run opens nothing on the machine.
void SetOpenURLWithSystemHandler(bool enabled);
// The program that opens URLs ("xdg-open" unless set).
void SetSystemURLHandler(const std::string& program);

// A URL the system can be given: a scheme (a letter, then letters, digits,
// '+', '-' or '.') and ':', no control characters or spaces.
bool IsWellFormedURL(const std::string& url);
