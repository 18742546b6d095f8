#include "Runtime/Math/Gradient.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Clamp to [0, 1]; NaN lands on 0 so the integer conversion below stays defined.
inline float ClampUnit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

inline uint8_t ChannelToByte(float v)
{
    return uint8_t(int(ClampUnit(v) * 255.0f + 0.5f));
}

inline uint16_t TimeToWord(float t)
{
    return uint16_t(int(ClampUnit(t) * 65535.0f + 0.5f));
}

// Adjacent-exchange sort by time: a key only moves back past a strictly later
// one, so keys with equal times keep their input order. Swap moves whatever
// belongs to a key besides its time.
template<class Time, class SwapFn>
void SortKeysByTime(Time* times, int n, SwapFn swapPayload)
{
    int i = 1;
    while (i < n)
    {
        if (times[i - 1] > times[i])
        {
            Time t = times[i - 1];
            times[i - 1] = times[i];
            times[i] = t;
            swapPayload(i - 1, i);
            if (i > 1)
                --i;
            else
                ++i;
        }
        else
            ++i;
    }
}

// The segment of one key sequence that holds T: the index of its later key and
// the 0..256 fraction of the way from the earlier key.
inline void FindSegment(const uint16_t* times, int count, uint32_t T, int& index, uint32_t& fraction)
{
    uint32_t first = times[0];
    uint32_t last = times[count - 1];
    uint32_t tc = T < first ? first : T;
    if (tc > last)
        tc = last;
    int i = 1;
    while (i < count - 1 && times[i] < tc)
        ++i;
    // A stored gradient's times may be out of order: before the earlier key
    // is the earlier key, past the later one the later one, so the fraction
    // stays within 0..256.
    const uint32_t t0 = times[i - 1], t1 = times[i];
    index = i;
    if (tc <= t0)
        fraction = 0;
    else if (tc >= t1)
        fraction = 256;
    else
        fraction = (((tc - t0) * 65536u) / (t1 - t0)) >> 8;
}

// c0 + floor((c1 - c0) * f / 256): the shift of a signed value rounds toward -inf.
inline uint8_t LerpByte(uint8_t c0, uint8_t c1, uint32_t f)
{
    int diff = int(c1) - int(c0);
    return uint8_t(int(c0) + ((diff * int(f)) >> 8));
}
} // namespace

void GradientNEW::SetDefaultKeys()
{
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
    {
        key[i] = ColorRGBA32(0, 0, 0, 0);
        ctime[i] = 0;
        atime[i] = 0;
    }
    key[0] = ColorRGBA32(255, 255, 255, 255);
    key[1] = ColorRGBA32(255, 255, 255, 255);
    ctime[1] = 65535;
    atime[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

void GradientNEW::SetColorKeys(const GradientColorKey* keys, int count)
{
    int n = count < kGradientMaxNumKeys ? count : kGradientMaxNumKeys;
    if (n < 0)
        n = 0;
    for (int i = 0; i < n; ++i)
    {
        key[i].r = ChannelToByte(keys[i].color.r);
        key[i].g = ChannelToByte(keys[i].color.g);
        key[i].b = ChannelToByte(keys[i].color.b);
        ctime[i] = TimeToWord(keys[i].time);
    }
    m_NumColorKeys = uint8_t(n);
    if (n >= 2)
    {
        SortKeysByTime(ctime, n, [this](int a, int b) {
            ColorRGBA32 ka = key[a];
            key[a].r = key[b].r;
            key[a].g = key[b].g;
            key[a].b = key[b].b;
            key[b].r = ka.r;
            key[b].g = ka.g;
            key[b].b = ka.b;
        });
    }
    else
    {
        m_NumColorKeys = 2;
        key[1].r = key[0].r;
        key[1].g = key[0].g;
        key[1].b = key[0].b;
        ctime[0] = 0;
        ctime[1] = 65535;
    }
}

void GradientNEW::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    int n = count < kGradientMaxNumKeys ? count : kGradientMaxNumKeys;
    if (n < 0)
        n = 0;
    for (int i = 0; i < n; ++i)
    {
        key[i].a = ChannelToByte(keys[i].alpha);
        atime[i] = TimeToWord(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(n);
    if (n >= 2)
    {
        SortKeysByTime(atime, n, [this](int a, int b) {
            uint8_t t = key[a].a;
            key[a].a = key[b].a;
            key[b].a = t;
        });
    }
    else
    {
        m_NumAlphaKeys = 2;
        key[1].a = key[0].a;
        atime[0] = 0;
        atime[1] = 65535;
    }
}

void GradientNEW::RepairAfterRead()
{
    // A count from a file must never reach past the eight keys (nor overflow
    // the sixteen entries of the precomputed form).
    if (m_NumColorKeys > kGradientMaxNumKeys)
    {
        WarningStringMsg("Gradient has %d colour keys, more than the %d it can hold; only the first %d are used.",
                         int(m_NumColorKeys), int(kGradientMaxNumKeys), int(kGradientMaxNumKeys));
        m_NumColorKeys = kGradientMaxNumKeys;
    }
    if (m_NumAlphaKeys > kGradientMaxNumKeys)
    {
        WarningStringMsg("Gradient has %d alpha keys, more than the %d it can hold; only the first %d are used.",
                         int(m_NumAlphaKeys), int(kGradientMaxNumKeys), int(kGradientMaxNumKeys));
        m_NumAlphaKeys = kGradientMaxNumKeys;
    }
    if (m_NumColorKeys <= 1)
    {
        m_NumColorKeys = 2;
        key[1].r = key[0].r;
        key[1].g = key[0].g;
        key[1].b = key[0].b;
        ctime[0] = 0;
        ctime[1] = 65535;
    }
    if (m_NumAlphaKeys <= 1)
    {
        m_NumAlphaKeys = 2;
        key[1].a = key[0].a;
        atime[0] = 0;
        atime[1] = 65535;
    }
}

void EvaluateGradientColor32(ColorRGBA32& out, const GradientNEW& gradient, float t)
{
    uint32_t T = uint32_t(int(ClampUnit(t) * 65535.0f + 0.5f));
    out = ColorRGBA32(255, 255, 255, 255);

    int i;
    uint32_t f;
    FindSegment(gradient.ctime, gradient.m_NumColorKeys, T, i, f);
    const ColorRGBA32& c0 = gradient.key[i - 1];
    const ColorRGBA32& c1 = gradient.key[i];
    out.r = LerpByte(c0.r, c1.r, f);
    out.g = LerpByte(c0.g, c1.g, f);
    out.b = LerpByte(c0.b, c1.b, f);
    out.a = LerpByte(c0.a, c1.a, f);

    FindSegment(gradient.atime, gradient.m_NumAlphaKeys, T, i, f);
    out.a = LerpByte(gradient.key[i - 1].a, gradient.key[i].a, f);
}

void OptimizedGradient::Build(const GradientNEW& gradient)
{
    int n = 0;
    for (int i = 0; i < gradient.m_NumColorKeys; ++i)
        time[n++] = gradient.ctime[i];
    for (int i = 0; i < gradient.m_NumAlphaKeys; ++i)
        time[n++] = gradient.atime[i];

    // Drop duplicates by moving the last entry into the duplicate's place.
    for (int i = 0; i < n - 1; ++i)
    {
        int j = i + 1;
        while (j < n)
        {
            if (time[j] == time[i])
            {
                time[j] = time[n - 1];
                --n;
            }
            else
                ++j;
        }
    }

    SortKeysByTime(time, n, [](int, int) {});

    for (int k = 0; k < n; ++k)
        EvaluateGradientColor32(color[k], gradient, float(time[k] / 65535.0));

    count = n;
    for (int k = 1; k < n; ++k)
    {
        uint32_t d = time[k] - time[k - 1];
        rcp[k] = 16777216u / (d == 0 ? 1u : d) + 1u;
    }
}
