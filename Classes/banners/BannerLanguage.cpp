#include "Classes/banners/BannerLanguage.h"

namespace
{
std::string& Language()
{
    static std::string language = "en";
    return language;
}
} // namespace

void Banner::changeLanguage(const std::string& code)
{
    Language() = code;
}

const std::string& Banner::currentLanguage()
{
    return Language();
}
