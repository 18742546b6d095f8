/*
 * Feeds arbitrary bytes to the calibration parser as text and aborts when it accepts values
 * outside the promised ranges; a refusal is a normal result and returns 0. The seed function
 * supplies texts to mutate from.
 */
#include "Kits/Trak/DataSet/Fuzz/TrakCalibrationFuzzEntry.h"
#include <cmath>
#include <cstdlib>
#include <string>
#include "Kits/Trak/DataSet/TrakCalibrationFile.h"

int FuzzTrakCalibrationInput(const uint8_t* data, size_t size)
{
    if (size > kTrakMaxCalibrationBytes)
        return 0; // the file reader refuses it unread
    float values[6];
    if (!ParseTrakCalibration(std::string(reinterpret_cast<const char*>(data), size), values))
        return 0;
    // What the kit projects with is finite, with a positive focus and size.
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(values[i]) || (i != 2 && i != 3 && !(values[i] > 0)))
            std::abort();
    return 0;
}

std::vector<std::vector<uint8_t>> MakeTrakCalibrationSeeds()
{
    // The second text carries keys the parser ignores; the third repeats fx, so 510 replaces 500,
    // and its cx of -1 is allowed.
    const std::string texts[] = {
        "fx 520.5\nfy 521\ncx 319.5\ncy 239.5\nwidth 640\nheight 480\n",
        "width 1280 height 720 fx 1.1e3 fy 1100 cx 640 cy 360 skew 0 k1 -0.2 k2 0.05\n",
        "fx 500 fy 500 cx -1 cy 2 width 64 height 48 fx 510\n",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& text : texts)
        seeds.emplace_back(text.begin(), text.end());
    return seeds;
}
