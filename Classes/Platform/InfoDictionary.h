#pragma once
// The bundle's property list (string values; absent keys are absent).
#include <string>
#include "Classes/Rarod/ShellContainers.h"

shell_map<std::string, std::string>& ShellInfoDictionary();
const std::string* ShellInfoValue(const std::string& key);
// A property-list boolean: "YES"/"true"/a non-zero number are true.
bool ShellInfoBool(const std::string& value);
