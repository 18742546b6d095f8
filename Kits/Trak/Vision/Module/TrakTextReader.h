#pragma once
// Reading words with Tesseract, following them with optical flow, and their
// letter masks.
#include <cstdint>
#include <memory>
#include <string>
#include "Kits/Trak/Vision/TrakVision.h"

namespace tesseract
{
class TessBaseAPI;
}

class TrakTextReader
{
public:
    TrakTextReader();
    ~TrakTextReader();
    // Loads the English language data from Tesseract's data folder (TESSDATA_PREFIX
    // or the library's own); false with the reason when it cannot.
    bool Start(std::string& error);
    int Read(const uint8_t* gray, int width, int height, int stride, TrakVisionWord* out, int capacity);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_Api;
    bool m_Started = false;
};

bool TrakFollowQuad(const uint8_t* from, const uint8_t* to, int width, int height, float corners[8]);
void TrakLetterMask(const uint8_t* gray, int width, int height, uint8_t* out, int outWidth, int outHeight);
