/*
 * Exercises how program source text is accepted or refused by its prefix, and how shader
 * parameters are collected into a set. The source test runs one table of texts under several
 * device kinds and separates three outcomes: a silent refusal, a logged message, and an entry in
 * the caller's error list. The parameter tests add names in arbitrary order, then check what
 * finalizing leaves behind: built-in slots, values sorted by property ID, lookup entries and the
 * byte block filled from a property sheet. InstallPropertyNames comes first in each test, before a
 * name is interned or added.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamSet.h"
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/Tests/GlesProgramTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

TEST(GpuProgramKinds, PrefixTableOverRendererKinds)
{
    InstallPropertyNames();
    // The "!!GLES" row needs a context; the rest never reaches GL.
    const char* const refused[] = {"!!GLES3 anything", "!!GLSL", "!!ARBvp1.0", "3.0-!!ARBfp1.0", "vs_2_0",
                                   "ps_4_0_level_9", "agal_ps"};
    // Each pass builds its own device, and the scope ends it before the next kind is installed.
    for (int kind : {4, 8, 10})
    {
        ScopedDevice device(kind);
        for (const char* text : refused)
        {
            ShaderErrorList errors;
            EXPECT_EQ(MakeGpuProgramFromSource(nullptr, text, &errors, nullptr), nullptr) << text;
            EXPECT_TRUE(errors.Entries().empty()) << text;
            // Support and creation are separate questions: on kind 4 these texts count as
            // supported, yet the call above still makes no program from them and adds no error.
            EXPECT_EQ(IsGpuProgramSourceSupported(text), kind == 4) << text << " on kind " << kind;
        }
        {
            ReportCapture capture;
            ShaderErrorList errors;
            EXPECT_EQ(MakeGpuProgramFromSource(nullptr, "!!ATIfs1.0 x", &errors, nullptr), nullptr);
            EXPECT_EQ(capture.Count("@TODO: found ATIfs1.0 shader; those are not supported anymore\n"), 1);
        }
        {
            // An "!!error" text is reported to the log and not to the error list, so the caller
            // sees just a null result.
            ReportCapture capture;
            ShaderErrorList errors;
            EXPECT_EQ(MakeGpuProgramFromSource(nullptr, "!!error", &errors, nullptr), nullptr);
            EXPECT_EQ(capture.Count("Shader had programs with errors, disabling subshader\n"), 1);
            EXPECT_TRUE(errors.Entries().empty());
        }
        // One list serves both calls, so the entries pile up in call order. The second text has 40
        // characters, of which the message quotes the first ten, followed by " ...".
        ShaderErrorList errors;
        EXPECT_EQ(MakeGpuProgramFromSource(nullptr, "", &errors, nullptr), nullptr);
        EXPECT_EQ(MakeGpuProgramFromSource(nullptr, "0123456789abcdefghijklmnopqrstuvwxyzABCD", &errors, nullptr),
                  nullptr);
        ASSERT_EQ(errors.Entries().size(), 2u);
        EXPECT_EQ(errors.Entries()[0].message, "Empty program string");
        EXPECT_EQ(errors.Entries()[1].message, "Unrecognized program string: 0123456789 ...");
        for (const ShaderErrorList::Entry& e : errors.Entries())
        {
            // Line -1 marks an error that belongs to no source line.
            EXPECT_EQ(e.line, -1);
            EXPECT_FALSE(e.warning);
        }
        ShaderErrorList viaDevice;
        EXPECT_EQ(device.Device().CompileGpuProgram("", nullptr, &viaDevice, nullptr), nullptr);
        ASSERT_EQ(viaDevice.Entries().size(), 1u);
        EXPECT_EQ(viaDevice.Entries()[0].message, "Empty program string");
        // Text without a known prefix still counts as supported; it is the attempt to create a
        // program from it that reports the error.
        EXPECT_TRUE(IsGpuProgramSourceSupported("something else"));
        EXPECT_EQ(IsGpuProgramSourceSupported("!!GLES\n"), kind != 7);
    }
    ScopedDevice gles1(7);
    EXPECT_FALSE(IsGpuProgramSourceSupported("!!GLES\n"));
    EXPECT_EQ(MakeGpuProgramFromSource(nullptr, "!!GLES\n", nullptr, nullptr), nullptr);
}

TEST(GpuProgramParamSet, BuiltInSlotsTakeObjectMatricesAndTheScale)
{
    InstallPropertyNames();
    GpuProgramParamSet set;
    UsedPropertyList used;
    set.AddMatrixParam("glstate_matrix_mvp", 3, 4, 4, &used);
    // Adding the same built-in name again replaces the location, so slot 0 ends with 7 and not 3.
    set.AddMatrixParam("glstate_matrix_mvp", 7, 4, 4, &used);
    set.AddVectorParam("rarod_Scale", 9, 4, &used);
    // Built-in names that have a slot bypass the value list: they take no bytes, are not counted
    // as used and leave the state at new.
    EXPECT_TRUE(set.Values().empty());
    EXPECT_EQ(set.ValueByteSize(), 0);
    EXPECT_EQ(set.GetState(), GpuProgramParamSet::kStateNew);
    EXPECT_EQ(used.Count(), 0u);
    const BuiltinParamSlots& slots = set.Slots();
    EXPECT_EQ(slots.slots[0].location, 7);
    EXPECT_EQ(slots.slots[0].rows, 4);
    EXPECT_EQ(slots.slots[BuiltinParamSlots::kScaleSlot].location, 9);
    EXPECT_EQ(slots.slots[BuiltinParamSlots::kScaleSlot].rows, 4);
    for (int i = 1; i < BuiltinParamSlots::kScaleSlot; ++i)
        EXPECT_EQ(slots.slots[i].location, -1) << i;
    set.Finalize();
    EXPECT_TRUE(set.Lookup().empty());
    EXPECT_EQ(set.FindValueParam(0), nullptr);
}

TEST(GpuProgramParamSet, ValuesSortLookUpAndFillTheirBytes)
{
    InstallPropertyNames();
    // The interning order matters: the tint must get a lower ID than the amount for the byte check
    // at the end to find it first.
    const int tint = FastPropertyName::InternName("_ParamSetTint");
    const int amount = FastPropertyName::InternName("_ParamSetAmount");
    const int frame = FastPropertyName::InternName("_ParamSetFrame");
    const int mainTex = FastPropertyName::InternName("_ParamSetTex");
    const int count = FastPropertyName::InternName("_ParamSetCount");
    ASSERT_LT(tint, amount);

    GpuProgramParamSet set;
    UsedPropertyList used;
    set.AddMatrixParam("_ParamSetFrame", 30, 4, 4, &used);
    set.AddVectorParam("_ParamSetAmount", 20, 1, &used);
    set.AddVectorParam("_ParamSetTint", 10, 4, &used);
    set.AddVectorParam("_ParamSetTint", 11, 4, &used); // counted once in the used list
    set.AddVectorParam("glstate_lightmodel_ambient", 12, 4, &used); // built in: not a used property
    set.AddTextureParam("_ParamSetTex", 40, -1, 2, &used);
    set.AddBufferParam("_ParamSetCount", 3, &used);
    EXPECT_EQ(set.GetState(), GpuProgramParamSet::kStateChanged);
    EXPECT_EQ(used.Count(), 5u);
    // Five distinct names give 68 + 16 + 16 + 4 + 4 = 108 bytes.
    EXPECT_EQ(used.ByteCount(), 68 + 16 + 16 + 4 + 4);
    EXPECT_FALSE(used.Contains(FastPropertyName::InternName("glstate_lightmodel_ambient")));
    // Here the four vector entries count 16 bytes each, including the repeated tint, the ambient
    // colour and the one-column amount: 68 + 64 + 80 + 4 = 216.
    EXPECT_EQ(set.ValueByteSize(), 68 + 16 * 4 + 80 + 4);

    // The first lookup finalizes the set by itself; the state goes from changed to finalized
    // without a call to Finalize.
    const GpuValueParam* found = set.FindValueParam(amount);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->location, 20);
    EXPECT_EQ(found->columns, 1);
    EXPECT_EQ(set.GetState(), GpuProgramParamSet::kStateFinalized);
    // Equal neighbours are allowed because the tint was added twice under one ID.
    for (size_t i = 1; i < set.Values().size(); ++i)
        EXPECT_LE(set.Values()[i - 1].propertyId, set.Values()[i].propertyId);
    for (const GpuParamLookupEntry& e : set.Lookup())
    {
        // The upper 16 bits hold the index into Values() and the lower 16 are all ones, so index 2
        // is stored as 0x0002FFFF.
        EXPECT_EQ(e.indexWord & 0xFFFFu, 0xFFFFu);
        EXPECT_EQ(set.Values()[e.indexWord >> 16].propertyId, e.propertyId);
    }
    EXPECT_EQ(set.FindValueParam(frame)->rows, 4);
    EXPECT_EQ(set.FindValueParam(mainTex), nullptr);

    ShaderScript::PropertySheet sheet;
    const float tintValue[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    sheet.PutVectorValues(tint, tintValue[0], tintValue[1], tintValue[2], tintValue[3]);
    sheet.PutFloat(amount, 3.5f);
    // The 64 extra bytes are a guard: the byte right after the block must keep its 0xAB.
    std::vector<uint8_t> bytes(size_t(set.ValueByteSize()) + 64, 0xAB);
    // The returned pointer is one past the last byte written. The block is filled to its full size
    // although the sheet holds just the tint and the amount.
    uint8_t* end = set.PrepareValues(&sheet, bytes.data());
    ASSERT_EQ(end - bytes.data(), set.ValueByteSize());
    EXPECT_EQ(bytes[size_t(set.ValueByteSize())], 0xAB);

    // The first value in sorted order is the tint (its ID is the lowest).
    float first[4];
    std::memcpy(first, bytes.data(), sizeof(first));
    EXPECT_EQ(first[0], 0.25f);
    EXPECT_EQ(first[3], 1.0f);
    (void)count;
}
