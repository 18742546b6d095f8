/*
 * Copies GUI styles and moves them through serialisation. A shared template for each style type
 * lists the fields once, and the write, read, remap and type-tree entry points run it with their
 * own transfer class, so the passes agree on the order. Compile-time branches cover the places
 * where the type tree needs named nodes and the others just data. Adding or moving a field changes
 * the stored layout, and operator= has to be extended by hand.
 */
#include "Runtime/IMGUI/GUIStyle.h"

// Entry i names m_States[i], so the order here must follow the order of the states: index 4 is
// m_OnNormal.
const char* const kGUIStyleStateNames[GUIStyle::kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                                 "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};

namespace
{
// A reference kept as an instance ID, under the given PPtr type name.
template <class TransferFunction>
void TransferStyleReference(TransferFunction& transfer, int32_t& instanceID, const char* name, const char* type)
{
    // The branch not taken is not instantiated, so the other transfer classes need no AddNode or
    // EndNode.
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.AddNode(name, type, nullptr, 0);
        transfer.TransferReference(instanceID);
        transfer.EndNode();
    }
    else
        transfer.TransferReference(instanceID);
}

template <class TransferFunction>
void TransferStyleName(TransferFunction& transfer, EngineString& name)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        // Describes the string as a node around an array of characters, with an alignment after
        // each of the two levels.
        transfer.AddNode("m_Name", "string", nullptr, 0);
        transfer.AddArrayNode("Array", "Array", nullptr, 1);
        transfer.AddLeaf("data", "char", nullptr, 1, 0);
        transfer.EndNodeVariableSize();
        transfer.AlignField();
        transfer.EndNodeVariableSize();
        transfer.AlignField();
    }
    else if constexpr (!TransferFunction::IsRemapping())
    {
        // The two alignments below answer to the two in the type-tree branch. The remap pass skips
        // the name altogether, since it holds no reference.
        transfer.TransferString(name);
        transfer.AlignField();
        transfer.AlignField();
    }
}

template <class TransferFunction>
void TransferStyleBool(TransferFunction& transfer, uint8_t& value, const char* name)
{
    // The flag is stored as a byte but appears in the type tree as a bool.
    transfer.TransferWithTypeString(value, name, "bool");
}
} // namespace

template <class TransferFunction>
void TransferStyleState(TransferFunction& transfer, GUIStyleState& state)
{
    TransferStyleReference(transfer, state.background, "m_Background", "PPtr<Texture2D>");
    transfer.Transfer(state.textColor, "m_TextColor");
}

void GUIStyleState::TransferWrite(StreamWriteTransfer& transfer) { TransferStyleState(transfer, *this); }
void GUIStyleState::TransferRead(StreamReadTransfer& transfer) { TransferStyleState(transfer, *this); }
void GUIStyleState::TransferRemap(ReferenceRemapTransfer& transfer) { TransferStyleState(transfer, *this); }
void GUIStyleState::TransferTypeTree(TypeTreeBuildTransfer& transfer) { TransferStyleState(transfer, *this); }

GUIStyle::GUIStyle() {}

GUIStyle& GUIStyle::operator=(const GUIStyle& other)
{
    if (this == &other)
        return *this;
    m_Name = other.m_Name;
    for (int i = 0; i < kStateCount; ++i)
        m_States[i] = other.m_States[i];
    m_Border = other.m_Border;
    m_Margin = other.m_Margin;
    m_Padding = other.m_Padding;
    m_Overflow = other.m_Overflow;
    m_Font = other.m_Font;
    m_FontSize = other.m_FontSize;
    m_FontStyle = other.m_FontStyle;
    m_Alignment = other.m_Alignment;
    // Only the lowest bit of a flag is copied, so 3 becomes 1 and 2 becomes 0.
    m_WordWrap = other.m_WordWrap & 1;
    m_RichText = other.m_RichText & 1;
    m_TextClipping = other.m_TextClipping;
    m_ImagePosition = other.m_ImagePosition;
    m_ContentOffset = other.m_ContentOffset;
    // Copied here but absent from TransferMembers, so it is not part of the serialised style.
    clipOffset = other.clipOffset;
    m_FixedWidth = other.m_FixedWidth;
    m_FixedHeight = other.m_FixedHeight;
    m_StretchWidth = other.m_StretchWidth & 1;
    m_StretchHeight = other.m_StretchHeight & 1;
    return *this;
}

template <class TransferFunction>
void GUIStyle::TransferMembers(TransferFunction& transfer)
{
    TransferStyleName(transfer, m_Name);
    for (int i = 0; i < kStateCount; ++i)
    {
        // Only the type tree gives each state a name; the other passes tell the states apart by
        // their order.
        if constexpr (TransferFunction::IsBuildingTypeTree())
        {
            transfer.AddNode(kGUIStyleStateNames[i], "GUIStyleState", nullptr, 0);
            TransferStyleState(transfer, m_States[i]);
            transfer.EndNode();
        }
        else
            TransferStyleState(transfer, m_States[i]);
    }
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    TransferStyleReference(transfer, m_Font, "m_Font", "PPtr<Font>");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    TransferStyleBool(transfer, m_WordWrap, "m_WordWrap");
    TransferStyleBool(transfer, m_RichText, "m_RichText");
    // The two flags take one byte each, so the position is aligned before the next field.
    transfer.AlignField();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset", 0x200000);
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    TransferStyleBool(transfer, m_StretchWidth, "m_StretchWidth");
    TransferStyleBool(transfer, m_StretchHeight, "m_StretchHeight");
    // Aligned again after the last two flags, so what follows the style starts at an aligned
    // position.
    transfer.AlignField();
}

void GUIStyle::TransferWrite(StreamWriteTransfer& transfer) { TransferMembers(transfer); }
void GUIStyle::TransferRead(StreamReadTransfer& transfer) { TransferMembers(transfer); }
// Only the references matter: the eight backgrounds in state order, then the font.
void GUIStyle::TransferRemap(ReferenceRemapTransfer& transfer) { TransferMembers(transfer); }
void GUIStyle::TransferTypeTree(TypeTreeBuildTransfer& transfer) { TransferMembers(transfer); }

// The field order of an offset is decided in RectOffset::Transfer, which the three passes here
// share.
void RectOffset::TransferWrite(StreamWriteTransfer& transfer) { Transfer(transfer); }
void RectOffset::TransferRead(StreamReadTransfer& transfer) { Transfer(transfer); }
void RectOffset::TransferTypeTree(TypeTreeBuildTransfer& transfer) { Transfer(transfer); }
