// The level's lightmap set: the 254 limit on appending, the texture table,
// dual lightmaps in forward, the file form, the additive-load merge, and the
// probe set the forward loop reads.
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/Tests/ObjectStreamTestSupport.h"

namespace
{
// Building on the light fixture gives these tests its texture helper and its asset list.
class LightmapSettingsTest : public LightTest
{
protected:
    // The count fills the set with entries that hold no textures, which is enough for tests that
    // depend on the number of lightmaps alone. The object goes into m_Assets, so callers do not
    // own it.
    LightmapSettings* Make(int count = 0)
    {
        LightmapSettings* settings = static_cast<LightmapSettings*>(
            CreateObjectOfClass(CLASS_LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(settings);
        settings->SetLightmaps(LightmapSettings::Lightmaps(size_t(count)));
        return settings;
    }
};
} // namespace

TEST_F(LightmapSettingsTest, AppendingKeepsWhatFitsUnderTheLimitAndSaysSo)
{
    // The rows cover a partial fit (254 - 250 = 4 of 10), a set that is already full (0 of 5), an
    // empty append, and one that fits completely. The last two must not write anything to the log.
    struct Case
    {
        int current, appended, expected;
        const char* message;
    } cases[] = {
        {250, 10, 254, "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 "
                       "lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps."},
        {254, 5, 254, "Can't append 5 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 "
                      "lightmaps."},
        {3, 0, 3, nullptr},
        {3, 4, 7, nullptr},
    };
    for (const Case& c : cases)
    {
        LightmapSettings* settings = Make(c.current);
        // The capture starts after the set is built, so a message can come only from the append or
        // the reads after it.
        LogCapture log;
        settings->AppendLightmaps(LightmapSettings::Lightmaps(size_t(c.appended)));
        EXPECT_EQ(int(settings->GetLightmaps().size()), c.expected) << c.current << " + " << c.appended;
        // The table is counted apart from the list, so this catches an append that grows the list
        // but leaves the table at its old size.
        EXPECT_EQ(settings->GetTextureTableLightmapCount(), c.expected);
        if (c.message != nullptr)
            EXPECT_EQ(log.Count(c.message), 1) << log.Output();
        else
            EXPECT_TRUE(log.Empty()) << log.Output();
    }
}

TEST_F(LightmapSettingsTest, TheTextureTableHoldsThreeIDsPerLightmapAndZeroForAMissingOne)
{
    Texture2D* near = MakeTexture(4, 4);
    Texture2D* far = MakeTexture(4, 4);
    // The first entry has no indirect texture and the second has both, so one table shows a filled
    // and a missing slot side by side.
    LightmapSettings::Lightmaps maps(2);
    maps[0].m_Lightmap = PPtr<Texture2D>(near);
    maps[1].m_Lightmap = PPtr<Texture2D>(far);
    maps[1].m_IndirectLightmap = PPtr<Texture2D>(near);
    LightmapSettings* settings = Make();
    settings->SetLightmaps(maps);
    // Lightmap i starts at index 3 x i: the lightmap itself, then the indirect one, then the
    // third. The second lightmap therefore begins at table[3].
    const int* table = settings->GetTextureTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], int(near->GetTextureID()));
    // Without this the check above would also pass if both sides were 0, the value for a missing
    // texture.
    EXPECT_NE(table[0], 0);
    EXPECT_EQ(table[1], 0) << "no indirect texture";
    EXPECT_EQ(table[2], 0) << "the third is never set";
    EXPECT_EQ(table[3], int(far->GetTextureID()));
    EXPECT_EQ(table[4], int(near->GetTextureID()));
}

TEST_F(LightmapSettingsTest, DualLightmapsInForwardOnlyInDualModeAndTheFileFormKeepsEveryField)
{
    LightmapSettings* settings = Make();
    EXPECT_EQ(settings->GetLightmapsMode(), LightmapSettings::kDualLightmapsMode) << "initial mode";
    // Four modes times two flag values give eight combinations, and just mode 1 with the flag set
    // may answer true. The getter joins the flag with the mode, so a stored flag has no effect in
    // the other modes.
    for (int mode = 0; mode < 4; ++mode)
        for (bool flag : {false, true})
        {
            settings->SetLightmapsMode(mode);
            settings->SetUseDualLightmapsInForward(flag);
            EXPECT_EQ(settings->UseDualLightmapsInForward(), mode == 1 && flag) << mode << " " << flag;
        }

    Texture2D* map = MakeTexture(4, 4);
    // Only the last of the three entries has textures, so both the empty entries and the order
    // have to survive the file form.
    LightmapSettings::Lightmaps maps(3);
    maps[2].m_Lightmap = PPtr<Texture2D>(map);
    maps[2].m_ThirdLightmap = PPtr<Texture2D>(map);
    settings->SetLightmaps(maps);
    settings->SetLightmapsMode(LightmapSettings::kDirectionalLightmapsMode);
    settings->SetBakedColorSpace(1);
    settings->SetUseDualLightmapsInForward(true);
    LightmapSettings* copy = Make();
    ReadObjectStream(*copy, WriteObjectStream(*settings));
    // Reading restores references, not texture IDs. The table is built from them on awake, which
    // is why its check comes after this call.
    copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(copy->GetLightmaps().size(), 3u);
    EXPECT_EQ(copy->GetLightmaps()[2].m_Lightmap.GetInstanceID(), map->GetInstanceID());
    EXPECT_EQ(copy->GetLightmaps()[2].m_ThirdLightmap.GetInstanceID(), 0) << "not in the file form";
    EXPECT_EQ(copy->GetLightmapsMode(), LightmapSettings::kDirectionalLightmapsMode);
    EXPECT_EQ(copy->GetBakedColorSpace(), 1);
    // The flag was written as true, but the getter still answers false because the copy is in
    // directional mode.
    EXPECT_FALSE(copy->UseDualLightmapsInForward()) << "directional mode";
    // Index 6 is the first slot of the third lightmap: 2 x 3.
    EXPECT_EQ(copy->GetTextureTable()[6], int(map->GetTextureID())) << "rebuilt on awake";
    EXPECT_EQ(copy->GetLightProbes(), nullptr) << "no probe class is registered";
}

TEST_F(LightmapSettingsTest, AnAdditiveLoadShiftsLightmappedRenderersAndAppendsItsLightmaps)
{
    ASSERT_NE(GetEngineServiceHooks().mergeAdditiveLightmaps, nullptr) << "installed by the class";
    LightmapSettings* current = Make(3);
    current->SetLightmapsMode(LightmapSettings::kSingleLightmapsMode);
    // The merge works on the set in the manager slot. The former occupant is kept and put back at
    // the end so that other tests do not see this one.
    Object* previous = GetManagerSlotOrNull(kLightmapSettings);
    SetManagerSlot(kLightmapSettings, current);
    // This set keeps the initial dual mode while the current one was switched to single, and that
    // difference is what brings up the message below.
    LightmapSettings* loaded = Make(2);
    auto makeRenderer = [&](int index) {
        MeshRenderer* r =
            static_cast<MeshRenderer*>(CreateObjectOfClass(CLASS_MeshRenderer, 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(r);
        r->SetLightmapIndex(index);
        return r;
    };
    // Index 1 belongs to the loaded level. Its lightmaps go behind the three already there, so it
    // has to become 1 + 3 = 4.
    MeshRenderer* lightmapped = makeRenderer(1);
    // With at most 254 lightmaps the real indices end at 253, so 254 refers to no lightmap and
    // must not be shifted.
    MeshRenderer* plain = makeRenderer(254);
    LoadedObjectAwakeQueue queue(kMemSerialization);
    // The merge finds the renderers to shift through this queue, so just the objects of the loaded
    // level are put in it.
    queue.Add(*loaded);
    queue.Add(*lightmapped);
    queue.Add(*plain);
    {
        LogCapture log;
        MergeAdditiveLightmaps(*loaded, queue);
        EXPECT_EQ(log.Count("The loaded level has a different lightmaps mode than the current one. Current: Single "
                            "Lightmaps. Loaded: Dual Lightmaps. Will use: Single Lightmaps."),
                  1);
    }
    EXPECT_EQ(current->GetLightmaps().size(), 5u);
    EXPECT_EQ(current->GetLightmapsMode(), LightmapSettings::kSingleLightmapsMode);
    EXPECT_EQ(lightmapped->GetLightmapIndex(), 4);
    EXPECT_EQ(plain->GetLightmapIndex(), 254);

    // This set is in dual mode as well, yet no message may appear: with nothing to append, the
    // merge stops before it compares modes. Another shift would have moved the renderer from 4 to
    // 9.
    LightmapSettings* none = Make(0);
    LogCapture log;
    MergeAdditiveLightmaps(*none, queue);
    EXPECT_TRUE(log.Empty()) << "an empty loaded list changes nothing";
    EXPECT_EQ(lightmapped->GetLightmapIndex(), 4);
    SetManagerSlot(kLightmapSettings, previous);
}

TEST_F(LightmapSettingsTest, TheCurrentProbeSetIsTheLightmapSettingsOne)
{
    LightmapSettings* current = Make();
    Object* previous = GetManagerSlotOrNull(kLightmapSettings);
    SetManagerSlot(kLightmapSettings, current);
    EXPECT_EQ(GetCurrentLightProbes(), nullptr);
    LightProbes* probes = RAROD_NEW(LightProbes, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    // The reference below finds its target by instance ID, so the ID must be assigned first.
    AssignNewInstanceID(probes);
    current->SetLightProbesReference(PPtr<LightProbes>(probes));
    EXPECT_EQ(GetCurrentLightProbes(), probes);
    // The reference is cleared and the slot restored before the probes are destroyed, so nothing
    // still points to them when they go.
    current->SetLightProbesReference(PPtr<LightProbes>());
    SetManagerSlot(kLightmapSettings, previous);
    DestroyObjectNow(probes);
}
