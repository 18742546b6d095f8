/*
 * Reads six camera numbers from key and value text. The file function bounds the input and passes
 * it to the parser, which collects into locals and copies to the caller's array only once all six
 * have passed.
 */
#include "Kits/Trak/DataSet/TrakCalibrationFile.h"
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

bool ParseTrakCalibration(const std::string& text, float out[6])
{
    static const char* const kKeys[6] = {"fx", "fy", "cx", "cy", "width", "height"};
    float read[6] = {};
    bool present[6] = {};
    std::istringstream in(text);
    std::string key;
    float value;
    while (in >> key >> value)
        for (int i = 0; i < 6; ++i)
            if (key == kKeys[i])
                read[i] = value, present[i] = true;
    for (int i = 0; i < 6; ++i)
        if (!present[i] || !std::isfinite(read[i]) || (i != 2 && i != 3 && !(read[i] > 0)))
            return false;
    std::memcpy(out, read, sizeof(read));
    return true;
}

bool ReadTrakCalibrationFile(const std::string& path, float out[6])
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // One byte beyond the limit is asked for, so a file of exactly the limit passes and a longer
    // one shows itself without being read whole.
    std::string text(kTrakMaxCalibrationBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    const size_t got = size_t(in.gcount());
    if (got > kTrakMaxCalibrationBytes)
        return false;
    text.resize(got);
    return ParseTrakCalibration(text, out);
}
