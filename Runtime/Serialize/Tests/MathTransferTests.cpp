// The math value types and the colour gradient through the engine's own
// stream and type-tree transfers.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
// One field of each value type, shared by both tests. The order of the Transfer calls fixes the
// stream layout: 12 bytes of position, three fields of 16, 4 for the 32-bit colour, so the matrix
// starts at byte 64.
struct MathFields
{
    Vector3f position = Vector3f(1, 2, 3);
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    Rectf rect = Rectf(0, 0, 4, 5);
    ColorRGBAf color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1);
    ColorRGBA32 color32 = ColorRGBA32(1, 2, 3, 4);
    Matrix4x4f matrix;
    GradientNEW gradient;
    static const char* GetTypeString() { return "MathFields"; }
    // The same template serves writing, reading and building the type tree, which keeps the three
    // in step when a field is added or moved.
    template <class TF>
    void Transfer(TF& t)
    {
        t.Transfer(position, "m_Position");
        t.Transfer(rotation, "m_Rotation");
        t.Transfer(rect, "m_Rect");
        t.Transfer(color, "m_Color");
        t.Transfer(color32, "m_Color32");
        t.Transfer(matrix, "m_Matrix");
        t.Transfer(gradient, "m_Gradient");
    }
};
} // namespace

TEST(MathTransfer, ValueTypesAndGradientRoundTripThroughTheStream)
{
    MathFields source;
    // Sixteen different values, so that any two swapped elements would show.
    for (int i = 0; i < 16; ++i)
        source.matrix.m_Data[i] = float(i);
    GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.f}};
    GradientAlphaKey alphas[2] = {{1.f, 0.f}, {0.f, 1.f}};
    source.gradient.SetKeys(colors, 3, alphas, 2);

    dynamic_array<uint8_t> bytes = WriteToBytes(source);
    // Matrices stream row by row: e01 is memory element 4.
    const size_t matrixOffset = 12 + 16 + 16 + 16 + 4;
    float e01;
    // Copies the float out because the byte buffer promises no float alignment at this position.
    // The offset is 64 + 4 = 68, the second value of the first row, and element 4 was filled with
    // 4.
    memcpy(&e01, bytes.data() + matrixOffset + 4, 4);
    EXPECT_EQ(e01, 4.f);

    MathFields back;
    // The default equals the source's position, so without this reset a read that skipped the
    // field would still pass.
    back.position = Vector3f(0, 0, 0);
    ReportCapture reports;
    // The reader has to use up exactly what the writer produced, fill bytes included.
    EXPECT_EQ(ReadFromBytes(back, bytes), bytes.size());
    EXPECT_EQ(reports.Stop(), "");
    EXPECT_EQ(back.position, source.position);
    EXPECT_EQ(back.color32, source.color32);
    EXPECT_EQ(back.rect.width, 4.f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back.matrix.m_Data[i], float(i));
    EXPECT_EQ(back.gradient.m_NumColorKeys, 3);
    EXPECT_EQ(back.gradient.m_NumAlphaKeys, 2);
    // Compares all eight slots, not just the three colour and two alpha keys in use, since the
    // whole arrays are streamed.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(back.gradient.key[i], source.gradient.key[i]);
        EXPECT_EQ(back.gradient.ctime[i], source.gradient.ctime[i]);
        EXPECT_EQ(back.gradient.atime[i], source.gradient.atime[i]);
    }
}

TEST(MathTransfer, TypeTreeNamesTheValueTypesAndVersionsThe32BitColour)
{
    MathFields fields;
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0, &fields, int32_t(sizeof(fields)));
    // The root node is opened and closed by hand around Transfer, which adds only the fields; the
    // paths looked up below start beneath the root.
    transfer.AddNode("Base", "MathFields", &fields, 0);
    fields.Transfer(transfer);
    transfer.EndNode();

    const TypeTree* position = TypeTree::FindNodeByPath(tree, "m_Position");
    // ASSERT, not EXPECT: the next lines dereference the node, so the test has to stop if it is
    // missing.
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->m_Type, "Vector3f");
    EXPECT_EQ(position->m_ByteSize, 12);
    const TypeTree* color = TypeTree::FindNodeByPath(tree, "m_Color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->m_Type, "ColorRGBA");
    EXPECT_EQ(color->m_Version, 1);
    const TypeTree* color32 = TypeTree::FindNodeByPath(tree, "m_Color32");
    ASSERT_NE(color32, nullptr);
    EXPECT_EQ(color32->m_Type, "ColorRGBA");
    // Both colour types share one type name, and only the version tells them apart: 1 for four
    // floats, 2 for the packed form.
    EXPECT_EQ(color32->m_Version, 2);
    const TypeTree* rgba = TypeTree::FindNodeByPath(tree, "m_Color32.rgba");
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->m_Type, "UInt32");
    EXPECT_EQ(rgba->m_ByteSize, 4);
    EXPECT_EQ(rgba->m_MetaFlag & 1u, 1u);
    const TypeTree* key0 = TypeTree::FindNodeByPath(tree, "m_Gradient.key0");
    ASSERT_NE(key0, nullptr);
    EXPECT_EQ(key0->m_Type, "ColorRGBA");
    // Version 2 shows that the gradient stores its keys as packed 32-bit colours.
    EXPECT_EQ(key0->m_Version, 2);
    const TypeTree* gradient = TypeTree::FindNodeByPath(tree, "m_Gradient");
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->m_Type, "GradientNEW");
    EXPECT_EQ(gradient->m_ByteSize, 66); // the stream pads to 68; the tree marks the alignment instead
    const TypeTree* alphaCount = TypeTree::FindNodeByPath(tree, "m_Gradient.m_NumAlphaKeys");
    ASSERT_NE(alphaCount, nullptr);
    EXPECT_EQ(alphaCount->m_MetaFlag & 0x4000u, 0x4000u);
    // The matrix appears as separately named elements, so its last one can be found by path.
    EXPECT_NE(TypeTree::FindNodeByPath(tree, "m_Matrix.e33"), nullptr);
}
