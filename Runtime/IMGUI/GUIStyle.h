#pragma once
// The native side of a GUI style: the serialized members only. References
// (backgrounds, font) are kept as instance IDs until the GUI lands.
#include <cstdint>
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/EngineString.h"

struct GUIStyleState
{
    int32_t background = 0; // instance ID of a Texture2D
    ColorRGBAf textColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    void TransferWrite(StreamWriteTransfer& transfer);
    void TransferRead(StreamReadTransfer& transfer);
    void TransferRemap(ReferenceRemapTransfer& transfer);
    void TransferTypeTree(TypeTreeBuildTransfer& transfer);
};

class GUIStyle
{
public:
    enum { kStateCount = 8 };

    GUIStyle();
    GUIStyle(const GUIStyle& other) { *this = other; }
    // Copies every member; bools keep only their lowest bit.
    GUIStyle& operator=(const GUIStyle& other);

    void TransferWrite(StreamWriteTransfer& transfer);
    void TransferRead(StreamReadTransfer& transfer);
    void TransferRemap(ReferenceRemapTransfer& transfer);
    void TransferTypeTree(TypeTreeBuildTransfer& transfer);

    EngineString m_Name;
    GUIStyleState m_States[kStateCount]; // normal, hover, active, focused, then the four "on" states
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    int32_t m_Font = 0; // instance ID of a Font
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    uint8_t m_WordWrap = 0;
    uint8_t m_RichText = 1;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    uint8_t m_StretchWidth = 1;
    uint8_t m_StretchHeight = 0;

private:
    template <class TransferFunction>
    void TransferMembers(TransferFunction& transfer);
};

extern const char* const kGUIStyleStateNames[GUIStyle::kStateCount];
