#pragma once
// The language of every banner's caption ("en" until changed); the banner
// class's changeLanguage sets it.
#include <string>

namespace Banner
{
void changeLanguage(const std::string& code);
const std::string& currentLanguage();
} // namespace Banner
