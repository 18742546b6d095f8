#pragma once
// Colour gradient: up to eight colour keys and eight alpha keys with 16-bit
// times and 8-bit channels, so that evaluation is integer arithmetic only.
#include <cstdint>
#include "Runtime/Math/Color.h"

enum { kGradientMaxNumKeys = 8 };

// Script-side key records (the layout of RarodEngine.GradientColorKey and
// RarodEngine.GradientAlphaKey).
struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

class GradientNEW
{
public:
    GradientNEW() { SetDefaultKeys(); }
    ~GradientNEW() {}

    void SetDefaultKeys();
    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount)
    {
        SetColorKeys(colorKeys, colorCount);
        SetAlphaKeys(alphaKeys, alphaCount);
    }

    static const char* GetTypeString() { return "GradientNEW"; }

    // One description of the serialized fields for every transfer kind:
    // Transfer(field, name, metaFlags) per field, AlignField() after the two
    // counts, and the count repair when IsReading().
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Brings counts read from a stream back into 2..8.
    void RepairAfterRead();

    // Key i holds colour key i's r, g, b and alpha key i's a: the two
    // sequences share the storage but never touch each other's bytes.
    ColorRGBA32 key[kGradientMaxNumKeys];
    uint16_t ctime[kGradientMaxNumKeys];
    uint16_t atime[kGradientMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};

// The gradient's colour at t (clamped to [0, 1]).
void EvaluateGradientColor32(ColorRGBA32& out, const GradientNEW& gradient, float t);

// Precomputed form for per-particle evaluation: the distinct key times of both
// sequences with the colour at each, and reciprocals that turn the segment
// division into a multiply-and-shift.
struct OptimizedGradient
{
    void Build(const GradientNEW& gradient);

    ColorRGBA32 color[16];
    uint32_t time[16];
    uint32_t rcp[16]; // rcp[0] is never written
    int32_t count;
};

template<class TransferFunction>
void GradientNEW::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kGradientMaxNumKeys] = {"key0", "key1", "key2", "key3",
                                                              "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kGradientMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                    "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kGradientMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                    "atime4", "atime5", "atime6", "atime7"};
    const uint32_t kMeta = 1;

    // Each key is the 32-bit colour node: one "rgba" word whose low byte is r.
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        transfer.Transfer(key[i], kKeyNames[i], kMeta);
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        transfer.Transfer(ctime[i], kColorTimeNames[i], kMeta);
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        transfer.Transfer(atime[i], kAlphaTimeNames[i], kMeta);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kMeta);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kMeta);
    transfer.AlignField();

    if (transfer.IsReading())
        RepairAfterRead();
}
