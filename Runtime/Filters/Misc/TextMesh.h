#pragma once
// 3D text (class 102): a text laid out in the font's pixels, scaled by the
// character size into the object's space and copied into the component's own
// mesh, which the game object's MeshRenderer draws with the font's material.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/BaseClasses/GameObject.h"

class Font;
class Mesh;

class TextMesh : public Component
{
    RAROD_DECLARE_CLASS(TextMesh, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    TextMesh(MemLabelId label, ObjectCreationMode mode);
    ~TextMesh() override;

    void SetDefaults() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // The component's own hidden mesh, made on first use.
    Mesh* GetMesh();
    // The referenced font, else the built-in one.
    Font* GetFont() const;
    void RebuildMesh();
    // Every live text mesh (after a font texture rebuild).
    static void RebuildAll();

    const EngineString& GetText() const { return m_Text; }
    void SetText(const EngineString& text);
    void SetFont(Font* font);
    void SetCharacterSize(float size);
    void SetOffsetZ(float offset);
    void SetAnchor(int anchor);
    void SetAlignment(int alignment);
    void SetLineSpacing(float spacing);
    void SetTabSize(float size);
    void SetFontSize(int size);
    void SetFontStyle(int style);
    void SetRichText(bool rich);
    void SetColor(const ColorRGBA32& color);
    float GetCharacterSize() const { return m_CharacterSize; }
    float GetOffsetZ() const { return m_OffsetZ; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }

  private:
    EngineString m_Text;
    float m_OffsetZ;
    float m_CharacterSize;
    float m_LineSpacing;
    int m_Anchor;
    int m_Alignment;
    float m_TabSize;
    int m_FontSize;
    int m_FontStyle;
    bool m_RichText;
    PPtr<Font> m_Font;
    ColorRGBA32 m_Color;

    Mesh* m_Mesh;
    // Setters lay the text out only once the component is awake: one being
    // made or loaded is laid out when it wakes.
    bool m_Awake;
    ListNode<TextMesh> m_Node;
};

// Text layouts and text meshes follow a font texture rebuild; the text-mesh
// class's initialisation installs this (tests that replaced the hooks call it).
void InstallTextLayoutHooks();
