// LOD groups over the live renderer scene: which level a camera sees at a
// distance, the cross-fade, the quality limits and bias, renderers claimed by
// one or two groups, disabled groups, moving records and the file form.
#include <cmath>
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/Tests/ObjectStreamTestSupport.h"

namespace
{
// 2 tan(fov / 2) = 1: a distance times the view size is the distance itself.
const float kUnitViewFov = float(2.0 * std::atan(0.5) * 180.0 / 3.14159265358979);
// In front of the culling camera, which looks down minus z from the origin. Groups and renderers
// share this place, so the renderers stay in view and the level alone decides what is seen.
const Vector3f kGroupPosition(0, 0, -5);

// Builds groups in code and culls them at a chosen distance. That distance goes in as the LOD
// position while the camera stays put, so changing it affects the choice of level but not the
// frustum.
class LODGroupTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        ASSERT_NE(LODGroupRegistryInstanceUnchecked(), nullptr);
        // Bias and maximum level live in the shared registry and would leak from one test into the
        // next, so they are set to neutral values both before and after.
        LODGroupRegistryInstance().SetLODBias(1.0f);
        LODGroupRegistryInstance().SetMaximumLODLevel(0);
    }
    void TearDown() override
    {
        LODGroupRegistryInstance().SetLODBias(1.0f);
        LODGroupRegistryInstance().SetMaximumLODLevel(0);
        RendererSceneTest::TearDown();
        // Checked after the base has torn down the objects, so a group that failed to leave the
        // registry would be counted. Record 0 is the dummy that disabled groups point at.
        EXPECT_EQ(LODGroupRegistryInstance().GetRecordCount(), 1u) << "only the dummy record is left";
    }

    // A group on its own game object; level i lists the renderers of lists[i].
    LODGroup* MakeGroup(const char* name, const std::vector<float>& heights,
                        const std::vector<std::vector<Renderer*>>& lists, float transition = 0, bool enabled = true)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetWorldPosition(kGroupPosition);
        LODGroup* group =
            static_cast<LODGroup*>(CreateObjectOfClass(CLASS_LODGroup, 0, kMemBaseObject, kCreateObjectDefault));
        for (size_t i = 0; i < heights.size(); ++i)
        {
            LOD lod;
            lod.screenRelativeHeight = heights[i];
            // There may be fewer lists than heights; the remaining levels then have no renderers.
            if (i < lists.size())
                for (Renderer* renderer : lists[i])
                {
                    LODRenderer entry;
                    entry.renderer = renderer;
                    lod.renderers.push_back(entry);
                }
            group->GetLODsForEdit().push_back(lod);
        }
        // All settings come before the component is added, because adding it wakes the group and
        // registers it with the values it has at that moment.
        group->SetScreenRelativeTransitionHeight(transition);
        group->SetEnabled(enabled);
        go->AddComponentInternal(group); // awakes it on the active game object
        return group;
    }

    // What a camera with a unit view size sees from the distance in front of the group.
    VisibleNodes Cull(float distance, bool orthographic = false)
    {
        // The view size equals the distance in both modes. In perspective the field of view makes
        // 2 tan(fov / 2) equal to 1; in orthographic the size is half the distance and the view is
        // twice the size. A distance of 2 thus gives 2 either way.
        SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
        params.fieldOfView = kUnitViewFov;
        params.isOrthographic = orthographic;
        params.orthographicSize = distance * 0.5f; // view size 2 x size
        params.lodPosition = kGroupPosition + Vector3f(0, 0, distance);
        CameraCullState state;
        VisibleNodes visible;
        RunSceneCulling(state, params, nullptr, visible);
        return visible;
    }

    static std::string Seen(const VisibleNodes& visible)
    {
        // Names are joined by spaces in the order of the visible nodes, and an empty string means
        // that nothing was seen.
        std::string names;
        for (const VisibleNode& node : visible)
            names += std::string(names.empty() ? "" : " ") + static_cast<Renderer*>(node.renderer)->GetName();
        return names;
    }

    static float FadeOf(const VisibleNodes& visible, const char* name)
    {
        for (const VisibleNode& node : visible)
            if (std::string(static_cast<Renderer*>(node.renderer)->GetName()) == name)
                return node.lodFade;
        // Outside the range of real fades, so a renderer that was not seen can't pass for one that
        // is faded out.
        return -1;
    }

    // With a group size of 1 a level ends at one over its height: 0.6 gives 1.667, 0.3 gives 3.333
    // and 0.1 gives 10. Past the last of these the whole group is culled.
    void MakeThreeLevels(float transition = 0)
    {
        m_Levels[0] = MakeRenderer("Near", kGroupPosition);
        m_Levels[1] = MakeRenderer("Middle", kGroupPosition);
        m_Levels[2] = MakeRenderer("Far", kGroupPosition);
        m_Group = MakeGroup("Group", {0.6f, 0.3f, 0.1f}, {{m_Levels[0]}, {m_Levels[1]}, {m_Levels[2]}}, transition);
    }

    Renderer* m_Levels[3] = {};
    LODGroup* m_Group = nullptr;
};
} // namespace

TEST_F(LODGroupTest, ALevelGivesWayWhereDistanceTimesViewSizeReachesSizeOverHeight)
{
    MakeThreeLevels();
    const LODGroupRecord& record = LODGroupRegistryInstance().GetRecord(m_Group->GetRegistryIndex());
    EXPECT_NEAR(record.switchDistances[0], 1.6667f, 1e-4f);
    EXPECT_NEAR(record.switchDistances[1], 3.3333f, 1e-4f);
    EXPECT_NEAR(record.switchDistances[2], 10.0f, 1e-4f);
    EXPECT_NEAR(record.squaredCullDistance, 100.0f, 1e-3f);
    EXPECT_EQ(record.fadeDistance, 0.0f);

    struct Case
    {
        float distance;
        // The distances stand in pairs close around each switch, such as 1.65 and 1.7 around
        // 1.667, and a last one lies far beyond the cull distance.
        const char* seen;
    } cases[] = {{1.0f, "Near"}, {1.65f, "Near"}, {1.7f, "Middle"}, {3.3f, "Middle"},
                 {3.4f, "Far"},  {9.9f, "Far"},   {10.1f, ""},       {40.0f, ""}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Seen(Cull(c.distance)), c.seen) << "perspective at " << c.distance;
        EXPECT_EQ(Seen(Cull(c.distance, true)), c.seen) << "orthographic at " << c.distance;
    }
    for (const VisibleNode& node : Cull(2.0f))
        EXPECT_FLOAT_EQ(node.lodFade, 0.999f) << "no transition, no fade";
}

TEST_F(LODGroupTest, ATransitionDrawsBothLevelsWithComplementaryFades)
{
    MakeThreeLevels(0.05f);
    const LODGroupRecord& record = LODGroupRegistryInstance().GetRecord(m_Group->GetRegistryIndex());
    // The transition is a height, so the zone is the distance between heights 0.6 and 0.6 - 0.05:
    // 1.8182 - 1.6667 = 0.1515.
    const float fadeDistance = 1.0f / 0.55f - 1.0f / 0.6f;
    EXPECT_NEAR(record.fadeDistance, 0.1515f, 1e-4f);
    EXPECT_NEAR(record.fadeDistance, fadeDistance, 1e-5f);

    const float distance = 1.0f / 0.6f - 0.05f; // 0.05 before the first switch
    const VisibleNodes visible = Cull(distance);
    EXPECT_EQ(Seen(visible), "Near Middle");
    // The fade is the part of the zone still ahead: 0.05 / 0.1515 is about 0.33 for the level
    // going out, and the level coming in gets the remaining 0.67.
    const float fade = 0.05f / fadeDistance;
    EXPECT_NEAR(FadeOf(visible, "Near"), fade, 1e-3f);
    EXPECT_NEAR(FadeOf(visible, "Middle"), 1.0f - fade, 1e-3f);
    // Bits 0 and 1, as both levels are drawn. The mask is the one left by the last culling, so
    // this has to come before the next Cull.
    EXPECT_EQ(LODGroupRegistryInstance().GetLODMask(m_Group->GetRegistryIndex()), 3);

    // The zone starts at 1.6667 - 0.1515 = 1.515, so at 1.0 the first level is alone and has the
    // value for no fade.
    EXPECT_EQ(Seen(Cull(1.0f)), "Near") << "outside the fade zone";
    EXPECT_FLOAT_EQ(FadeOf(Cull(1.0f), "Near"), 0.999f);
}

TEST_F(LODGroupTest, QualityLimitsAndBiasChangeWhichLevelIsChosen)
{
    MakeThreeLevels();
    LODGroupRegistry& registry = LODGroupRegistryInstance();
    struct Case
    {
        int maximumLevel;
        float bias;
        float distance;
        const char* seen;
    } cases[] = {
        {1, 1, 1.0f, "Middle"}, // level 0 is never chosen
        {1, 1, 9.0f, "Far"},
        {-1, 1, 1.0f, "Near"},  // a negative level acts as 0
        {2, 1, 1.0f, "Far"},
        {3, 1, 1.0f, ""},       // past the group's levels: culled
        {40, 1, 1.0f, ""},      // past the mask's byte: culled, no shift
        {0, 2, 3.0f, "Near"},   // bias 2 doubles every switch distance
        {0, 2, 6.0f, "Middle"},
        {0, 2, 19.0f, "Far"},
        {0, 2, 21.0f, ""},
    };
    // The quality settings reach the registry through their hooks.
    GetQualitySettingsHooks().setLODBias(3.0f);
    // Neither value is the one SetUp put there, so the checks prove that the hooks reached the
    // registry. The loop then sets its own values for each case.
    GetQualitySettingsHooks().setMaximumLODLevel(2);
    EXPECT_EQ(registry.GetLODBias(), 3.0f);
    EXPECT_EQ(registry.GetMaximumLODLevel(), 2);
    for (const Case& c : cases)
    {
        registry.SetMaximumLODLevel(c.maximumLevel);
        registry.SetLODBias(c.bias);
        EXPECT_EQ(Seen(Cull(c.distance)), c.seen)
            << "maximum level " << c.maximumLevel << ", bias " << c.bias << ", distance " << c.distance;
    }
}

TEST_F(LODGroupTest, RenderersInSeveralLevelsOrGroupsAndDisabledGroups)
{
    Renderer* shared = MakeRenderer("Shared", kGroupPosition);
    Renderer* last = MakeRenderer("Last", kGroupPosition);
    {
        LogCapture log;
        MakeGroup("Own", {0.6f, 0.3f, 0.1f}, {{shared}, {shared}, {last}});
        EXPECT_TRUE(log.Empty()) << log.Output();
    }
    const SceneNode& node = GetRendererScene().GetNode(shared->GetSceneHandle());
    // Levels 0 and 1 both list the renderer, so its mask is 1 | 2 = 3 and it stays visible across
    // the first switch. Listing it twice in one group is no conflict and logs nothing.
    EXPECT_EQ(node.lodMask, 3);
    EXPECT_EQ(Seen(Cull(1.0f)), "Shared");
    EXPECT_EQ(Seen(Cull(2.0f)), "Shared");
    EXPECT_EQ(Seen(Cull(5.0f)), "Last");

    {
        LogCapture log;
        MakeGroup("Other", {0.5f}, {{shared}});
        // The awake registers twice, so the warning may come twice.
        EXPECT_GE(log.Count("Renderer 'Shared' is registered with more than one LODGroup ('Other' and 'Own')."), 1)
            << log.Output();
    }
    // The first group keeps the renderer. The second claim brings a warning but changes neither
    // the owner nor the mask.
    EXPECT_STREQ(shared->GetLODGroup()->GetName(), "Own");
    EXPECT_EQ(node.lodMask, 3);

    Renderer* hidden = MakeRenderer("Hidden", kGroupPosition);
    LODGroup* disabled = MakeGroup("Disabled", {0.6f}, {{hidden}}, 0, false);
    // A disabled group has no record of its own and points at record 0. Its renderer keeps mask
    // bit 1, but ANDed with that record's mask of 0 nothing remains, so it is hidden and not
    // treated as ungrouped.
    EXPECT_EQ(disabled->GetRegistryIndex(), 0);
    const SceneNode& hiddenNode = GetRendererScene().GetNode(hidden->GetSceneHandle());
    EXPECT_EQ(hiddenNode.lodGroupIndex, 0);
    EXPECT_EQ(hiddenNode.lodMask, 1);
    EXPECT_EQ(hidden->GetLODGroup(), disabled);
    EXPECT_EQ(Seen(Cull(1.0f)).find("Hidden"), std::string::npos) << "record 0's mask is always 0";
}

TEST_F(LODGroupTest, RemovingAGroupMovesTheLastRecordAndRenderersForgetTheirGroup)
{
    Renderer* a = MakeRenderer("A", kGroupPosition);
    Renderer* b = MakeRenderer("B", kGroupPosition);
    LODGroup* first = MakeGroup("First", {0.6f}, {{a}});
    LODGroup* second = MakeGroup("Second", {0.3f}, {{b}});
    const int firstIndex = first->GetRegistryIndex();
    EXPECT_EQ(second->GetRegistryIndex(), firstIndex + 1);

    // Deactivating takes the group's record out. The last record moves into the gap to keep the
    // array dense, so the moved group and the nodes of its renderers must all take over the new
    // index.
    first->GetGameObject().MakeInactive(kNormalDeactivate);
    EXPECT_EQ(first->GetRegistryIndex(), -1);
    EXPECT_EQ(a->GetLODGroup(), nullptr);
    EXPECT_EQ(GetRendererScene().GetNode(a->GetSceneHandle()).lodMask, 0);
    EXPECT_EQ(second->GetRegistryIndex(), firstIndex) << "the last record took the slot";
    EXPECT_EQ(GetRendererScene().GetNode(b->GetSceneHandle()).lodGroupIndex, firstIndex);
    EXPECT_EQ(LODGroupRegistryInstance().GetRecord(firstIndex).group, second);
    EXPECT_EQ(Seen(Cull(2.0f)), "A B") << "an ungrouped renderer is always drawn; B's switch is at 3.33";

    // Moving the group moves its record; scaling it rebuilds the switch distances.
    Transform* transform = second->GetGameObject().QueryComponent<Transform>();
    transform->SetWorldPosition(Vector3f(0, 0, -20));
    EXPECT_FLOAT_EQ(LODGroupRegistryInstance().GetRecord(firstIndex).worldReferencePoint.z, -20.0f);
    transform->SetLocalScale(Vector3f(1, 3, 2));
    // The largest axis of the scale counts: size 1 times 3, divided by the height 0.3, gives 10.
    EXPECT_NEAR(LODGroupRegistryInstance().GetRecord(firstIndex).switchDistances[0], 10.0f, 1e-4f);

    // A destroyed renderer leaves its group's list.
    DestroyObjectChecked(&b->GetGameObject(), true);
    EXPECT_TRUE(second->GetCachedRenderers().empty());
}

TEST_F(LODGroupTest, TheFileFormKeepsEveryFieldAndLongListsAreCut)
{
    Renderer* r = MakeRenderer("R", kGroupPosition);
    LODGroup* group = MakeGroup("Saved", {0.6f, 0.3f}, {{r}, {r}}, 0.02f);
    group->SetLocalReferencePoint(Vector3f(1, 2, 3));
    group->SetSize(2.5f);
    LODGroup* copy =
        static_cast<LODGroup*>(CreateObjectOfClass(CLASS_LODGroup, 0, kMemBaseObject, kCreateObjectDefault));
    // The copy sits on no game object, so it is read and compared on its own and has to be
    // destroyed by hand at the end of its checks.
    ReadObjectStream(*copy, WriteObjectStream(*group));
    EXPECT_EQ(copy->GetLocalReferencePoint().z, 3.0f);
    EXPECT_EQ(copy->GetSize(), 2.5f);
    EXPECT_FLOAT_EQ(copy->GetScreenRelativeTransitionHeight(), 0.02f);
    ASSERT_EQ(copy->GetLODs().size(), 2u);
    EXPECT_FLOAT_EQ(copy->GetLODs()[1].screenRelativeHeight, 0.3f);
    ASSERT_EQ(copy->GetLODs()[1].renderers.size(), 1u);
    // The file keeps a reference to the renderer, so the check compares instance IDs and not the
    // contents of a copied renderer.
    EXPECT_EQ(copy->GetLODs()[1].renderers[0].renderer.GetInstanceID(), r->GetInstanceID());
    EXPECT_TRUE(copy->GetEnabled());
    DestroyObjectNow(copy);

    LODGroup* fresh =
        static_cast<LODGroup*>(CreateObjectOfClass(CLASS_LODGroup, 0, kMemBaseObject, kCreateObjectDefault));
    fresh->SetDefaults();
    fresh->FitDefaultsToContext();
    ASSERT_EQ(fresh->GetLODs().size(), 3u);
    EXPECT_FLOAT_EQ(fresh->GetLODs()[2].screenRelativeHeight, 0.1f);
    EXPECT_EQ(fresh->GetSize(), 1.0f);
    for (int i = 0; i < 10; ++i)
        fresh->GetLODsForEdit().push_back(LOD());
    fresh->CheckConsistency();
    // Three default levels plus ten make 13, which are cut to 8: a LOD mask is one byte with one
    // bit for each level.
    EXPECT_EQ(fresh->GetLODs().size(), 8u);
    DestroyObjectNow(fresh);
}

TEST_F(LODGroupTest, TheFadeOfARendererFollowsTheGroupsMask)
{
    LODGroupRegistry& registry = LODGroupRegistryInstance();
    // No group exists here, so record 0 is the dummy and its mask is 0. Masks without a bit in
    // common with a fading level give 0.999, the value for no fade.
    EXPECT_FLOAT_EQ(registry.GetLODFade(0, 0), 0.999f);
    EXPECT_FLOAT_EQ(registry.GetLODFade(0, 4), 0.999f) << "a culled group's mask has no bit outside";
    // There is one record, so index 1000 must be caught before the array is read and gives the
    // same value.
    EXPECT_FLOAT_EQ(registry.GetLODFade(1000, 1), 0.999f) << "an index past the records";
}
