#pragma once
// The language of every banner's caption ("en" until changed). The banner
// class's class-wide changeLanguage and its captions use this one value.
#include <string>

void BannerChangeLanguage(const std::string& code);
const std::string& BannerCurrentLanguage();
