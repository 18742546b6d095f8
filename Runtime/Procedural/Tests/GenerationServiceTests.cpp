/*
 * Drives the generation service step by step from the test body and looks at its queues in
 * between. A material's update request first lands in the packing queue; once the material has
 * linked data, its changes wait as pending until a request takes them, and finished batches reach
 * the textures through ApplyFinishedOutputs. Materials find the service through SetInstance, so a
 * test that needs them connected installs its local service before it builds or changes a
 * material.
 */
#include <gtest/gtest.h>
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"

namespace
{
typedef ProceduralTest GenerationServiceTest;

// Makes one 2 by 2 image of four bytes a pixel, 16 bytes in all, with one level. Both the batch
// and its pixels are allocated under kMemSubstance, and the service owns them once
// AddFinishedBatch has taken the batch.
SubstanceGenerationService::OutputBatch* Batch(ProceduralTexture* texture)
{
    auto* batch = RAROD_NEW(SubstanceGenerationService::OutputBatch, kMemSubstance);
    void* pixels = RAROD_MALLOC(kMemSubstance, 2 * 2 * 4);
    memset(pixels, 0x40, 2 * 2 * 4);
    batch->images[texture] = SubstanceOutputImage{pixels, 2, 2, 1};
    return batch;
}
} // namespace

TEST_F(GenerationServiceTest, ThePlayerHasNoServiceAndChangesGoStraightIn)
{
    EXPECT_EQ(nullptr, SubstanceGenerationService::Get());
    ProceduralMaterial* material = m_Objects.Material(nullptr, {}, {MakeInput("mortar", 1)});
    material->RequestUpdate(); // reaches nobody, breaks nothing
    material->SetInputValue("mortar", Scalars(0.75f));
    EXPECT_EQ(0.75f, material->FindInput("mortar")->value.scalar[0]);
}

TEST_F(GenerationServiceTest, ChangesWaitWithTheirMaterialsRequestAndRequestsFollowTheCounter)
{
    SubstanceGenerationService service;
    SubstanceGenerationService::SetInstance(&service);
    SubstanceArchive* package = m_Objects.Package({{{12, "mortar"}}, {20}});
    ProceduralMaterial* material = m_Objects.Material(package, {m_Objects.Texture(20)}, {MakeInput("mortar", 12)});

    // Not packed yet: the request queues it for packing, a change goes straight in.
    material->RequestUpdate();
    EXPECT_EQ(std::vector<ProceduralMaterial*>({material}), service.GetPackingQueue());
    material->SetInputValue("mortar", Scalars(0.25f));
    EXPECT_EQ(0.25f, material->FindInput("mortar")->value.scalar[0]);
    EXPECT_FALSE(service.AllRequestsDone());
    // The request keeps the counter value it was made under, so raising the counter counts it as
    // done although the material is still in the packing queue.
    service.IncrementGenerationCounter();
    EXPECT_TRUE(service.AllRequestsDone()); // queued under an older generation

    PackSubstances(service.GetPackingQueue());
    service.RemoveMaterial(*material);
    ASSERT_NE(nullptr, material->GetLinkedData());
    EXPECT_TRUE(service.GetPackingQueue().empty());

    // Packed: a change waits as pending, the request takes it, later changes join it.
    material->SetInputValue("mortar", Scalars(0.5f));
    ASSERT_EQ(1u, service.GetPendingChanges().size());
    EXPECT_EQ(0.25f, material->FindInput("mortar")->value.scalar[0]);
    material->RequestUpdate();
    EXPECT_TRUE(service.GetPendingChanges().empty());
    material->SetInputValue("mortar", Scalars(0.6f));
    // The request took 0.5 when it was made, and the later 0.6 replaced it there, so one entry
    // holds the newest value.
    std::vector<SubstanceGenerationService::Entry> requests = service.GetRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0.6f, requests[0].values.at("mortar").scalar[0]);
    material->RequestUpdate(); // one request a material
    EXPECT_EQ(1u, service.GetRequests().size());

    // Pending changes outside a request are dropped at the next apply; a flush drops requests.
    material->SetInputValue("other", Scalars(1));
    service.ApplyFinishedOutputs(false);
    EXPECT_EQ(1u, service.GetRequests().size());
    service.ApplyFinishedOutputs(true);
    EXPECT_TRUE(service.GetRequests().empty());

    // The flush above left no requests, so an empty list after RequestUpdate means the failed
    // material was turned away.
    material->AddSubstanceFlags(ProceduralMaterial::kFlagPackingFailed);
    material->RequestUpdate();
    EXPECT_TRUE(service.GetRequests().empty());
}

TEST_F(GenerationServiceTest, FinishedOutputsApplyFortyBatchesACallAndLeaveWithTheirMaterial)
{
    SubstanceGenerationService service;
    SubstanceGenerationService::SetInstance(&service);
    ProceduralTexture* mine = m_Objects.Texture(20);
    ProceduralTexture* other = m_Objects.Texture(21);
    ProceduralMaterial* material = m_Objects.Material(nullptr, {mine}, {});
    m_Objects.Material(nullptr, {other}, {});
    // 45 batches against 40 a call leave 5 for the next call.
    for (int i = 0; i < 45; ++i)
        service.AddFinishedBatch(Batch(mine));
    service.ApplyFinishedOutputs(false);
    EXPECT_EQ(5u, service.FinishedBatchCount());
    EXPECT_EQ(ProceduralTexture::kUploadGenerated, mine->GetUploadState());
    EXPECT_EQ(2, m_Device.images[mine->GetTextureID()].width);

    // Five batches for the first texture and two for the other are now waiting; removing the first
    // material takes its five and leaves two.
    service.AddFinishedBatch(Batch(other));
    service.AddFinishedBatch(Batch(other));
    service.SetLastWorkedOn(material);
    service.RemoveMaterial(*material);
    EXPECT_EQ(2u, service.FinishedBatchCount());
    EXPECT_EQ(nullptr, service.GetLastWorkedOn());
    // The service frees what is left when it goes.
}

TEST_F(GenerationServiceTest, ModesSetTheWorkerPriorityAndAnimatedMaterialsJoinOnce)
{
    SubstanceGenerationService service;
    // The list ends on mode 0, which is the mode ScopedMode must bring back when its block closes
    // below.
    for (const auto& [mode, priority] : {std::pair{2, 2}, {3, 2}, {1, 0}, {0, 0}})
    {
        service.SetMode(mode);
        EXPECT_EQ(priority, service.GetWorkerPriority()) << mode;
    }
    {
        SubstanceGenerationService::ScopedMode high(service, 3);
        EXPECT_EQ(3, service.GetMode());
    }
    EXPECT_EQ(0, service.GetMode());

    SubstanceGenerationService::SetInstance(&service);
    ProceduralMaterial* still = m_Objects.Material(nullptr, {}, {});
    service.AddAnimated(*still);
    EXPECT_TRUE(service.GetAnimated().empty());
    ProceduralMaterial* animated = m_Objects.Material(nullptr, {}, {MakeInput("$time", 1)});
    // The material above had neither the $time input nor this flag and stayed out of the list.
    animated->SetSubstanceFlags(ProceduralMaterial::kFlagAnimated);
    service.AddAnimated(*animated);
    animated->AwakeAfterLoad(kDefaultAwakeFromLoad); // joins again: still once
    EXPECT_EQ(std::vector<ProceduralMaterial*>({animated}), service.GetAnimated());
    service.RemoveMaterial(*animated);
    EXPECT_TRUE(service.GetAnimated().empty());
}
