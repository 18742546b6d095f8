/*
 * Holds the caption language in a function-local static, built on first use by whichever caller
 * comes first.
 */
#include "Classes/banners/BannerLanguage.h"

namespace
{
std::string& Language()
{
    static std::string language = "en";
    return language;
}
} // namespace

void BannerChangeLanguage(const std::string& code)
{
    Language() = code;
}

const std::string& BannerCurrentLanguage()
{
    return Language();
}
