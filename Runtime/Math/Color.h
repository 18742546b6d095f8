#pragma once
// Colours: four floats (nominal range 0-1) and four bytes. Both are serialized as "ColorRGBA".
#include <cstdint>
#include "Runtime/Math/MathUtility.h"

struct ColorRGBA32;

struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default; // left uninitialised like the vectors
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}
    inline ColorRGBAf(const ColorRGBA32& c);

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    void Set(float inR, float inG, float inB, float inA) { r = inR; g = inG; b = inB; a = inA; }

    ColorRGBAf& operator+=(const ColorRGBAf& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    ColorRGBAf& operator*=(const ColorRGBAf& c) { r *= c.r; g *= c.g; b *= c.b; a *= c.a; return *this; }
    ColorRGBAf& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }

    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); }
inline ColorRGBAf operator*(float s, const ColorRGBAf& c) { return c * s; }
inline ColorRGBAf Lerp(const ColorRGBAf& from, const ColorRGBAf& to, float t) { return from + (to - from) * t; }

// A float channel clamped to 0-1 and scaled to the nearest byte.
inline uint8_t NormalizedToByte(float v) { return (uint8_t)(Clamp01(v) * 255.0f + 0.5f); }
inline float ByteToNormalized(uint8_t v) { return v * (1.0f / 255.0f); }

struct ColorRGBA32
{
    // In this byte order; read as one little-endian 32-bit word, r is the low byte.
    uint8_t r, g, b, a;

    ColorRGBA32() = default; // left uninitialised like the vectors
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit constexpr ColorRGBA32(uint32_t packed)
        : r((uint8_t)(packed & 0xff)), g((uint8_t)((packed >> 8) & 0xff)), b((uint8_t)((packed >> 16) & 0xff)),
          a((uint8_t)(packed >> 24))
    {
    }
    ColorRGBA32(const ColorRGBAf& c)
        : r(NormalizedToByte(c.r)), g(NormalizedToByte(c.g)), b(NormalizedToByte(c.b)), a(NormalizedToByte(c.a))
    {
    }

    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }

    void Set(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) { r = inR; g = inG; b = inB; a = inA; }

    constexpr uint32_t GetUInt32() const
    {
        return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | ((uint32_t)a << 24);
    }
    void SetUInt32(uint32_t packed) { *this = ColorRGBA32(packed); }

    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

    // One child "rgba": the four bytes as one 32-bit word whose low byte is r.
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The 32-bit colour's node is version 2 (the float colour's is 1).
        if constexpr (requires { transfer.SetVersion(2); })
            transfer.SetVersion(2);
        uint32_t packed = GetUInt32();
        transfer.TransferWithTypeString(packed, "rgba", "UInt32", 1);
        SetUInt32(packed);
    }
};

// lo + floor((hi - lo) b / 256) per channel, b in 0..255, two channels at a
// time in the 16-bit halves of a word: lo (256 - b) + hi b stays below 2^16
// in each half.
inline ColorRGBA32 BlendColor32Packed(ColorRGBA32 lo, ColorRGBA32 hi, uint32_t b)
{
    const uint32_t l = lo.GetUInt32(), h = hi.GetUInt32();
    const uint32_t ib = 256u - b;
    const uint32_t even = (((l & 0x00FF00FFu) * ib + (h & 0x00FF00FFu) * b) >> 8) & 0x00FF00FFu;
    const uint32_t odd = (((l >> 8) & 0x00FF00FFu) * ib + ((h >> 8) & 0x00FF00FFu) * b) & 0xFF00FF00u;
    return ColorRGBA32(even | odd);
}

inline ColorRGBAf::ColorRGBAf(const ColorRGBA32& c)
    : r(ByteToNormalized(c.r)), g(ByteToNormalized(c.g)), b(ByteToNormalized(c.b)), a(ByteToNormalized(c.a))
{
}
