/*
 * Keeps each component's own mesh in step with its text fields. A wake-up, or a setter on an awake
 * component, ends in RebuildMesh, which takes a layout from the cache behind TextMeshLayout::Get,
 * works out an offset and a scale, and copies the layout's mesh through that matrix; the layout
 * itself may serve several components and is left as it is. The constructor links each component
 * into one list and the destructor unlinks it, so RebuildAll can reach every live one.
 * AwakeAfterLoad has to run before setters have a visible effect.
 */
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshLayout.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(TextMesh, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

namespace
{
List<TextMesh>& LiveTextMeshes()
{
    // Being local to the function, the list exists by the time the first constructor links itself
    // in, whatever the order of static initialisation.
    static List<TextMesh> list;
    return list;
}

void InitializeTextMeshClass()
{
    InstallTextLayoutHooks();
}

void CleanupTextMeshClass()
{
    // Cached layouts own Mesh objects, so they are dropped along with the class.
    TextMeshLayout::PurgeAll();
}
} // namespace

void InstallTextLayoutHooks()
{
    // Both functions are needed: a cached layout holds texture coordinates from its generation,
    // and each component holds a copy of them in its own mesh.
    SetTextLayoutPurgeFunction(&TextMeshLayout::PurgeAll);
    SetTextMeshRebuildFunction(&TextMesh::RebuildAll);
}

void TextMesh::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeTextMeshClass, nullptr, &CleanupTextMeshClass);
}

TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_OffsetZ(0.0f), m_CharacterSize(1.0f), m_LineSpacing(1.0f), m_Anchor(0),
      m_Alignment(0), m_TabSize(4.0f), m_FontSize(0), m_FontStyle(0), m_RichText(true),
      m_Color(255, 255, 255, 255), m_Mesh(nullptr), m_Awake(false), m_Node(this)
{
    LiveTextMeshes().push_back(m_Node);
}

TextMesh::~TextMesh()
{
    // Unlinked first, so that RebuildAll can't reach a component whose mesh is gone.
    m_Node.RemoveFromList();
    if (m_Mesh != nullptr)
        DestroyObjectNow(m_Mesh);
}

void TextMesh::SetDefaults()
{
    Super::SetDefaults();
    m_Text = "Hello World";
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_TabSize = 4.0f;
    m_FontSize = 0;
    m_FontStyle = 0;
    m_RichText = true;
    m_Color = ColorRGBA32(255, 255, 255, 255);
}

template <class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    // The bool takes less than a full field, so the stream is aligned before the font reference.
    // The order of these calls is the stored order.
    transfer.AlignField();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}

void TextMesh::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Stored values from outside stay inside what layout takes.
    if (m_Anchor < 0 || m_Anchor > 8)
        m_Anchor = 0;
    if (m_Alignment < 0 || m_Alignment > 2)
        m_Alignment = 0;
    // Set after the range checks and before the first layout; from here on each setter rebuilds at
    // once.
    m_Awake = true;
    RebuildMesh();
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
        m_Mesh->SetDefaults();
        m_Mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Mesh->SetHideFlags(13);
    }
    return m_Mesh;
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return GetBuiltinFont();
}

// Safe to repeat: the mesh object is reused and only its contents, bounds and renderer reference
// are set again.
void TextMesh::RebuildMesh()
{
    Font* font = GetFont();
    const UTF16String text(m_Text.c_str(), m_Text.size());
    // The cache owns the layout, so the pointer is used within this call and not kept. A wrap
    // width of 0 turns word wrap off, and the false leaves positions unsnapped.
    TextMeshLayout* layout = TextMeshLayout::Get(text, font, m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing,
                                                 m_RichText, false, m_Color, m_FontSize, m_FontStyle);
    const Rectf& r = layout->GetRect();
    // The odd rectangle turns the anchor into a shift of the text around the origin. For a text 10
    // wide and 4 high, the columns give x = 0, -5, -10 and the rows y = 0, 2, 4. Layout y grows
    // downwards and is flipped below, so a positive shift lifts the text.
    Vector2f o = layout->GetTextOffset(Rectf(0.0f, 0.0f, -r.width, 2.0f * r.height));
    // Layout has moved centred lines left by half their width and right-aligned ones by all of it;
    // adding that back makes the block start at x = 0 before the anchor shift. Anchor 1 with
    // alignment 1 at width 10 gives -5 + 5 = 0, so the lines stay centred on the origin.
    if (m_Alignment == 1)
        o.x += r.width * 0.5f;
    else if (m_Alignment == 2)
        o.x += r.width;
    const float k = m_CharacterSize * (font ? font->GetPixelScale() : 1.0f);
    Matrix4x4f matrix;
    matrix.SetTranslation(Vector3f(k * o.x, k * o.y, m_OffsetZ));
    matrix.Scale(Vector3f(k, -k, k));
    Mesh* mesh = GetMesh();
    if (Mesh* source = layout->GetMesh())
    {
        mesh->CopyTransformedFrom(*source, matrix);
        MinMaxAABB box;
        Vector3f corners[8];
        MinMaxAABB(source->GetLocalAABB()).GetCorners(corners);
        // The negative y scale swaps top and bottom, so the box is gathered again from all eight
        // moved corners instead of from the moved minimum and maximum.
        for (const Vector3f& corner : corners)
            box.Encapsulate(matrix.MultiplyPoint3(corner));
        mesh->SetBounds(AABB(box));
    }
    GameObject* go = GetGameObjectPtr();
    // Without a game object the mesh is still up to date; there is just no renderer to point at
    // it.
    if (go == nullptr)
        return;
    if (MeshRenderer* renderer = static_cast<MeshRenderer*>(go->FindComponentOfExactClass(CLASS_MeshRenderer)))
        renderer->SetMeshReference(mesh->GetInstanceID());
}

void TextMesh::RebuildAll()
{
    List<TextMesh>& list = LiveTextMeshes();
    for (ListNode<TextMesh>* node = list.first(); node != list.end();)
    {
        // Read before the rebuild, so the walk doesn't depend on the node afterwards.
        ListNode<TextMesh>* next = node->GetNext();
        if (node->GetOwner()->m_Awake)
            node->GetOwner()->RebuildMesh();
        node = next;
    }
}

// The field is stored even before the component is awake; AwakeAfterLoad then lays out all stored
// values in one go.
#define TEXT_MESH_SETTER(Name, Type, field)                                                                            \
    void TextMesh::Name(Type value)                                                                                    \
    {                                                                                                                  \
        field = value;                                                                                                 \
        if (m_Awake)                                                                                                   \
            RebuildMesh();                                                                                             \
    }
TEXT_MESH_SETTER(SetText, const EngineString&, m_Text)
TEXT_MESH_SETTER(SetCharacterSize, float, m_CharacterSize)
TEXT_MESH_SETTER(SetOffsetZ, float, m_OffsetZ)
TEXT_MESH_SETTER(SetAnchor, int, m_Anchor)
TEXT_MESH_SETTER(SetAlignment, int, m_Alignment)
TEXT_MESH_SETTER(SetLineSpacing, float, m_LineSpacing)
TEXT_MESH_SETTER(SetTabSize, float, m_TabSize)
TEXT_MESH_SETTER(SetFontSize, int, m_FontSize)
TEXT_MESH_SETTER(SetFontStyle, int, m_FontStyle)
TEXT_MESH_SETTER(SetRichText, bool, m_RichText)
TEXT_MESH_SETTER(SetColor, const ColorRGBA32&, m_Color)
#undef TEXT_MESH_SETTER

void TextMesh::SetFont(Font* font)
{
    m_Font = PPtr<Font>(font);
    if (m_Awake)
        RebuildMesh();
}
