/*
 * Runs the value-array functions through a table of named cases, from building and freeing to
 * copying, blending, mixing and lookup. A case describes its values with a Constant, makes arrays
 * from it and checks the numbers that come out. Memory layout is checked with a
 * RecordingAllocator, whose log gives the size and order of blocks, while the cases about values
 * use the Values wrapper, which frees its array on scope exit. Expected values are written out by
 * slot for the blocks and by position in the constant for masks and weight sums, and these two
 * orders are often made to differ on purpose.
 */
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"
#include "Runtime/Motrix/ValueArray.h"

using namespace motrix;
using motrix_test::RecordingAllocator;

namespace
{
// A constant over its own entries: (identifier, kind, slot).
class Constant
{
  public:
    // The aggregate form lets a case list its values as brace triples; neither kind nor slot is
    // checked, so a case can pass kinds that have no block.
    struct Entry
    {
        uint32_t id, type, index;
    };
    Constant(std::initializer_list<Entry> entries)
    {
        // The 0 goes to m_TypeID, which the functions under test do not read; they choose by
        // m_Type.
        for (const Entry& e : entries)
            m_Entries.push_back(ValueConstant{e.id, 0, e.type, e.index});
        m_Constant.m_Count = uint32_t(m_Entries.size());
        // The pointer is taken only after the last push_back, because a growing vector may move
        // its entries.
        m_Constant.m_ValueArray = m_Entries.data();
    }
    // A copy would own a second vector while its m_ValueArray was never set to point at it.
    Constant(const Constant&) = delete;
    // Lets a case write &c and get the pointer the value-array functions take, instead of the
    // address of this wrapper.
    const ValueArrayConstant* operator&() const { return &m_Constant; }

  private:
    std::vector<ValueConstant> m_Entries;
    ValueArrayConstant m_Constant{};
};

// A value array made and freed through the labelled heap.
class Values
{
  public:
    explicit Values(const Constant& constant)
        : m_Allocator(kMemAnimation), m_Values(CreateValueArray(&constant, m_Allocator))
    {
    }
    // The blocks go back to the same allocator they came from, which is why it is kept as a
    // member.
    ~Values() { DestroyValueArray(m_Values, m_Allocator); }
    Values(const Values&) = delete;
    ValueArray* operator->() const { return m_Values; }
    ValueArray* get() const { return m_Values; }
    // Takes a slot in the float block, not a position in the constant; with entries listed as int,
    // float, the float at position 1 can be f(0).
    float& f(uint32_t i) const { return m_Values->m_FloatValues[i]; }

  private:
    // Must stay declared before m_Values: members are initialised in this order, and
    // CreateValueArray already allocates from it.
    memory::MotrixAllocator m_Allocator;
    ValueArray* m_Values;
};

// One row of the table; the name is what a failing expectation prints to tell the rows apart.
struct Case
{
    const char* name;
    std::function<void()> run;
};
} // namespace

TEST(MotrixValueArray, Operations)
{
    const Case cases[] = {
        {"kind 2 is counted nowhere",
         []
         {
             Constant c{{1, 2, 0}, {2, 2, 1}};
             RecordingAllocator allocator;
             ValueArray* v = CreateValueArray(&c, allocator);
             EXPECT_EQ(v->m_BoolCount + v->m_IntCount + v->m_FloatCount + v->m_VectorCount, 0u);
             EXPECT_TRUE(v->m_BoolValues.IsNull() && v->m_IntValues.IsNull() && v->m_FloatValues.IsNull() &&
                         v->m_VectorValues.IsNull());
             DestroyValueArray(v, allocator);
             // A log entry is "+size@alignment" for an allocation and "-size" for a release. Only
             // the 48-byte header appears, since a kind with count 0 asks for no block.
             EXPECT_EQ(allocator.Blocks(), (std::vector<std::string>{"+48@4", "-48"}));
         }},
        {"blocks made and freed in kind order",
         []
         {
             // Kinds are listed out of order so that the block order below can only come from the
             // code. The entry of kind 9 lies past the last kind and must not add to a count.
             Constant c{{1, kVectorType, 0}, {2, kFloatType, 0}, {3, kInt32Type, 0}, {4, kBoolType, 0},
                        {5, kBoolType, 1},   {6, kFloatType, 1}, {7, 9, 0},          {8, kFloatType, 2}};
             RecordingAllocator allocator;
             ValueArray* v = CreateValueArray(&c, allocator);
             EXPECT_EQ(v->m_BoolCount, 2u);
             EXPECT_EQ(v->m_IntCount, 1u);
             EXPECT_EQ(v->m_FloatCount, 3u);
             EXPECT_EQ(v->m_VectorCount, 1u);
             EXPECT_EQ(v->m_FloatValues[2], 0.0f);
             EXPECT_EQ(v->m_BoolValues[1], 0);
             EXPECT_EQ(v->m_VectorValues[0].w, 0.0f);
             DestroyValueArray(v, allocator);
             // Destroying null must leave the log as it is, so the expected list ends with the
             // header's release.
             DestroyValueArray(nullptr, allocator);
             EXPECT_TRUE(allocator.EachAllocateAnnounced());
             // Two bools take 2 bytes, one int 4, three floats 12 and one vector 16. The header is
             // made first and freed last, because it holds the pointers to the others.
             EXPECT_EQ(allocator.Blocks(), (std::vector<std::string>{"+48@4", "+2@1", "+4@4", "+12@4", "+16@16", "-2",
                                                                     "-4", "-12", "-16", "-48"}));
         }},
        {"a block the allocator cannot give leaves its kind empty",
         []
         {
             Constant c{{1, kBoolType, 0}, {2, kFloatType, 0}, {3, kFloatType, 1}};
             // The 48-byte header and the one bool leave 3 of the 52 bytes, too few for the 8 that
             // two floats need.
             alignas(16) uint8_t buffer[52];
             memory::InPlaceAllocator allocator(buffer, sizeof(buffer));
             ValueArray* v = CreateValueArray(&c, allocator);
             // A fatal assertion returns from this lambda only, so the later cases still run.
             ASSERT_NE(v, nullptr);
             EXPECT_EQ(v->m_BoolCount, 1u);
             EXPECT_EQ(v->m_FloatCount, 0u);
             EXPECT_TRUE(v->m_FloatValues.IsNull());
             // The same constant on the heap gets both floats, which gives two arrays of one
             // layout with different counts.
             Values full(c);
             full.f(1) = 5.0f;
             // Both directions copy min(2, 0) = 0 floats, so the empty block is not touched and
             // the 5 written above survives.
             ValueArrayCopy(full.get(), v);
             ValueArrayCopy(v, full.get());
             EXPECT_EQ(full.f(1), 5.0f);
         }},
        {"copy stops at the smaller count; bools keep bit 0",
         []
         {
             Constant three{{1, kFloatType, 0}, {2, kFloatType, 1}, {3, kFloatType, 2}, {9, kBoolType, 0}};
             Constant five{{1, kFloatType, 0}, {2, kFloatType, 1}, {3, kFloatType, 2},
                           {4, kFloatType, 3}, {5, kFloatType, 4}, {9, kBoolType, 0}};
             Values src(three), dst(five);
             for (uint32_t i = 0; i < 3; ++i)
                 src.f(i) = float(i + 1);
             for (uint32_t i = 0; i < 5; ++i)
                 dst.f(i) = -1.0f;
             // 0x02 has bit 0 clear and must arrive as 0; the destination starts at 1 so that the
             // change shows.
             src->m_BoolValues[0] = 0x02;
             dst->m_BoolValues[0] = 1;
             ValueArrayCopy(src.get(), dst.get());
             EXPECT_EQ(std::vector<float>(dst->m_FloatValues.Get(), dst->m_FloatValues.Get() + 5),
                       (std::vector<float>{1, 2, 3, -1, -1}));
             EXPECT_EQ(dst->m_BoolValues[0], 0);
         }},
        {"matching copy by identifier and kind",
         []
         {
             Constant from{{10, kFloatType, 0},  {11, kInt32Type, 0}, {12, kBoolType, 0}, {13, kFloatType, 1},
                           {14, kVectorType, 0}, {15, 7, 0},          {16, kFloatType, 2}};
             // Shares five identifiers of matching kind with the source but at other positions and
             // slots; 11 changes kind and 16 is absent.
             Constant to{{14, kVectorType, 0}, {13, kFloatType, 0}, {12, kBoolType, 0},
                         {11, kFloatType, 1},  {10, kFloatType, 2}, {15, 7, 0}};
             Values src(from), dst(to);
             src.f(0) = 1.5f;
             src.f(1) = 2.5f;
             src->m_IntValues[0] = 42;
             src->m_BoolValues[0] = 0x03;
             src->m_VectorValues[0] = float4(1, 2, 3, 4);
             dst.f(1) = -7.0f;
             // One element per destination entry, filled with 9 so that a 0 afterwards proves the
             // function cleared it.
             std::vector<float> mask(6, 9.0f);
             ValueArrayCopyMatching(&from, src.get(), nullptr, 7, &to, dst.get(), mask.data());
             // Identifier 13 moves from source slot 1 to destination slot 0, and 10 from slot 0 to
             // slot 2.
             EXPECT_EQ(dst.f(0), 2.5f);
             EXPECT_EQ(dst.f(2), 1.5f);
             EXPECT_EQ(dst.f(1), -7.0f); // 11 is an int there and a float here
             EXPECT_EQ(dst->m_BoolValues[0], 1);
             EXPECT_EQ(dst->m_VectorValues[0].z, 3.0f);
             // Kind 7 copies nothing but still counts as written.
             EXPECT_EQ(mask, (std::vector<float>{1, 1, 1, 0, 1, 1}));

             // An index list picks the source positions; no destination: nothing.
             const int32_t pick[] = {3};
             dst.f(0) = 0.0f;
             ValueArrayCopyMatching(&from, src.get(), pick, 1, &to, dst.get(), mask.data());
             EXPECT_EQ(dst.f(0), 2.5f);
             // Source position 3 is identifier 13, found at destination position 1, so only that
             // element is 1 and the marks of the earlier call are gone.
             EXPECT_EQ(mask, (std::vector<float>{0, 1, 0, 0, 0, 0}));
             ValueArrayCopyMatching(&from, src.get(), nullptr, 7, nullptr, dst.get(), nullptr);
         }},
        {"a missing value blends the default and still adds its weight",
         []
         {
             Constant a{{1, kFloatType, 0}, {2, kFloatType, 1}};
             Constant b{{2, kFloatType, 0}};
             // The int comes first, so identifier 2 has position 1 and slot 1, while identifier 1
             // has position 2 and slot 0.
             Constant out{{3, kInt32Type, 0}, {2, kFloatType, 1}, {1, kFloatType, 0}};
             Values va(a), vb(b), defaults(out), dst(out);
             va.f(0) = 10.0f;
             va.f(1) = 20.0f;
             vb.f(0) = 40.0f;
             defaults.f(0) = 100.0f;
             defaults.f(1) = 1000.0f;
             dst->m_IntValues[0] = 5;
             // The third source has an array but no constant, so its values cannot be looked up
             // and the defaults stand in.
             const ValueArrayConstant* constants[] = {&a, &b, nullptr};
             const ValueArray* sources[] = {va.get(), vb.get(), va.get()};
             const float weights[] = {0.25f, 0.5f, 0.125f};
             float sums[3] = {-1, -1, -1};
             ValueArrayBlendFloats(constants, sources, weights, 3, &out, defaults.get(), dst.get(), sums);
             // 5 + 20 + 125 = 150: the first two sources have identifier 2, and the third gives
             // the default 1000.
             EXPECT_FLOAT_EQ(dst.f(1), 20.0f * 0.25f + 40.0f * 0.5f + 1000.0f * 0.125f);
             EXPECT_FLOAT_EQ(dst.f(0), 10.0f * 0.25f + 100.0f * 0.5f + 100.0f * 0.125f);
             EXPECT_EQ(dst->m_IntValues[0], 5);
             EXPECT_EQ(sums[0], 0.0f);
             EXPECT_FLOAT_EQ(sums[1], 0.875f);
             EXPECT_FLOAT_EQ(sums[2], 0.875f);

             // With no sources the result is 0, not the default, because defaults only enter
             // through a source's weight.
             ValueArrayBlendFloats(constants, sources, weights, 0, &out, defaults.get(), dst.get(), sums);
             EXPECT_EQ(dst.f(0), 0.0f);
             EXPECT_EQ(sums[2], 0.0f);
         }},
        {"a same-named value of another kind out of the float block's range blends the default",
         []
         {
             // Identifier 2 is an int at slot 5 here, and the array has a single float, so slot 5
             // is outside the float block.
             Constant src{{1, kFloatType, 0}, {2, kInt32Type, 5}};
             Constant out{{2, kFloatType, 0}};
             Values vs(src), defaults(out), dst(out);
             defaults.f(0) = 3.0f;
             const ValueArrayConstant* constants[] = {&src};
             const ValueArray* sources[] = {vs.get()};
             const float weights[] = {1.0f};
             float sums[1];
             ValueArrayBlendFloats(constants, sources, weights, 1, &out, defaults.get(), dst.get(), sums);
             EXPECT_EQ(dst.f(0), 3.0f);
         }},
        {"lerp and add on floats under weights and mask",
         []
         {
             Constant c{{1, kFloatType, 0}, {2, kFloatType, 1}, {3, kInt32Type, 0}, {4, kFloatType, 2}};
             Values dst(c), src(c);
             auto reset = [&]
             {
                 for (uint32_t i = 0; i < 3; ++i)
                 {
                     dst.f(i) = 1.0f;
                     src.f(i) = 5.0f;
                 }
                 dst->m_IntValues[0] = 1;
                 src->m_IntValues[0] = 5;
             };
             auto floats = [&] { return std::vector<float>{dst.f(0), dst.f(1), dst.f(2)}; };
             reset();
             ValueArrayLerp(&c, dst.get(), src.get(), 1.0f, nullptr, nullptr);
             EXPECT_EQ(floats(), (std::vector<float>{5, 5, 5}));
             EXPECT_EQ(dst->m_IntValues[0], 1);
             reset();
             ValueArrayLerp(&c, dst.get(), src.get(), 0.0f, nullptr, nullptr);
             EXPECT_EQ(floats(), (std::vector<float>{1, 1, 1}));
             // Both lists go by position: the int sits at position 2, so the last float, slot 2,
             // takes weight 0.25 and mask 3. Mask 2 has bit 0 clear and skips slot 1.
             const float perValue[] = {0.5f, 1.0f, 1.0f, 0.25f};
             const uint8_t mask[] = {1, 2, 1, 3};
             reset();
             ValueArrayLerp(&c, dst.get(), src.get(), 1.0f, perValue, mask);
             // Slot 0 is 5 x 0.5 + 1 x 0.5 = 3 and slot 2 is 5 x 0.25 + 1 x 0.75 = 2.
             EXPECT_EQ(floats(), (std::vector<float>{3, 1, 2}));
             reset();
             ValueArrayAdd(&c, dst.get(), src.get(), 0.5f, perValue, mask);
             // Slot 0 is 1 + 0.5 x 5 x 0.5 = 2.25 and slot 2 is 1 + 0.5 x 5 x 0.25 = 1.625.
             EXPECT_EQ(floats(), (std::vector<float>{2.25f, 1, 1.625f}));
             EXPECT_EQ(dst->m_IntValues[0], 1);
         }},
        {"lookups give the first of equal identifiers",
         []
         {
             Constant c{{7, kFloatType, 0}, {0x80000001u, kFloatType, 1}, {7, kInt32Type, 0}};
             EXPECT_EQ(FindValueIndex(&c, 7), 0);
             EXPECT_EQ(FindValueIndex(&c, 0x80000001u), 1);
             EXPECT_EQ(FindValueIndex(&c, 8), -1);
             EXPECT_EQ(FindValueIndex(nullptr, 7), -1);
         }},
    };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, so a failure inside run() is reported with this case's
        // name.
        SCOPED_TRACE(c.name);
        c.run();
    }
}
