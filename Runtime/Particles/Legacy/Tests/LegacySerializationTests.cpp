// The four classes written and read back through the engine's own writer,
// and the layout details their type trees carry.
#include <string>
#include "Runtime/Particles/Legacy/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Writes the source to memory and reads it into a new object of the same class. The caller owns
// the copy and must destroy it. The checks are EXPECT because a gtest ASSERT cannot be used in a
// function that returns a value.
template <class T> T* ReadBack(T& source)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(WriteObjectToMemory(source, bytes, 0));
    T* copy = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    return copy;
}

// The names of the root's fields, after the first `skip`.
std::string FieldNames(Object& object, size_t skip)
{
    // Builds one string of "name:type " entries, with a space after the last one too, so a single
    // comparison pins names, types and order together. Only direct children of the root are
    // listed; the fields inside a nested struct are not.
    TypeTree tree;
    BuildObjectTypeTree(object, tree, 0);
    std::string names;
    size_t i = 0;
    for (const TypeTree& child : tree.m_Children)
        if (i++ >= skip)
            names += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
    return names;
}

// Looks a node up by its path, with dots between levels. The result points into the tree, so the
// tree must outlive it.
const TypeTree* Field(const TypeTree& tree, const char* name)
{
    return TypeTree::FindNodeByPath(tree, name);
}
} // namespace

TEST_F(LegacyParticleTest, TheEmitterReadsBackEveryFieldInItsOrder)
{
    EllipsoidParticleEmitter* e = Emitter(Make("Written", "EllipsoidParticleEmitter"));
    // Neighbouring fields of the same type get different numbers, such as 0.2 and 0.3 for the
    // sizes, so two fields exchanged in the transfer would be noticed.
    e->m_Enabled = false;
    e->SetEmit(false);
    e->minSize = 0.2f;
    e->maxSize = 0.3f;
    e->minEnergy = 1;
    e->maxEnergy = 2;
    e->minEmission = 7;
    e->maxEmission = 8;
    e->worldVelocity = Vector3f(1, 2, 3);
    e->localVelocity = Vector3f(4, 5, 6);
    e->rndVelocity = Vector3f(7, 8, 9);
    e->emitterVelocityScale = 0.5f;
    e->tangentVelocity = Vector3f(-1, -2, -3);
    e->angularVelocity = 45;
    e->rndAngularVelocity = 10;
    e->rndRotation = true;
    e->m_UseWorldSpace = false;
    e->m_OneShot = true;
    e->m_Ellipsoid = Vector3f(2, 3, 4);
    e->m_MinEmitterRange = 0.25f;
    EllipsoidParticleEmitter* c = ReadBack(*e);
    EXPECT_FALSE(c->m_Enabled);
    EXPECT_FALSE(c->GetEmit());
    EXPECT_EQ(0.2f, c->minSize);
    EXPECT_EQ(0.3f, c->maxSize);
    EXPECT_EQ(1.0f, c->minEnergy);
    EXPECT_EQ(2.0f, c->maxEnergy);
    EXPECT_EQ(7.0f, c->minEmission);
    EXPECT_EQ(8.0f, c->maxEmission);
    EXPECT_EQ(Vector3f(1, 2, 3), c->worldVelocity);
    EXPECT_EQ(Vector3f(4, 5, 6), c->localVelocity);
    EXPECT_EQ(Vector3f(7, 8, 9), c->rndVelocity);
    EXPECT_EQ(0.5f, c->emitterVelocityScale);
    EXPECT_EQ(Vector3f(-1, -2, -3), c->tangentVelocity);
    EXPECT_EQ(45.0f, c->angularVelocity);
    EXPECT_EQ(10.0f, c->rndAngularVelocity);
    EXPECT_TRUE(c->rndRotation);
    EXPECT_FALSE(c->m_UseWorldSpace);
    EXPECT_TRUE(c->m_OneShot);
    EXPECT_EQ(Vector3f(2, 3, 4), c->m_Ellipsoid);
    EXPECT_EQ(0.25f, c->m_MinEmitterRange);
    DestroyObjectNow(c);

    // This is the stored layout in its exact order. m_UseWorldSpace is stored as "Simulate in
    // Worldspace?", so renaming the member is harmless to the layout, but renaming the string is
    // not. The 1 leaves out the root's first child.
    EXPECT_EQ("m_Enabled:bool m_Emit:bool minSize:float maxSize:float minEnergy:float maxEnergy:float "
              "minEmission:float maxEmission:float worldVelocity:Vector3f localVelocity:Vector3f "
              "rndVelocity:Vector3f emitterVelocityScale:float tangentVelocity:Vector3f angularVelocity:float "
              "rndAngularVelocity:float rndRotation:bool Simulate in Worldspace?:bool m_OneShot:bool "
              "m_Ellipsoid:Vector3f m_MinEmitterRange:float ",
              FieldNames(*e, 1));
    TypeTree tree;
    BuildObjectTypeTree(*e, tree, 0);
    EXPECT_EQ(2, tree.m_Version);
    EXPECT_EQ(1u, Field(tree, "m_Enabled")->m_MetaFlag);
    // Two bools come before minSize, and the alignment sits on the second, so padding is added
    // once after the pair.
    EXPECT_EQ(2048u | kMetaAlignAfter, Field(tree, "m_Emit")->m_MetaFlag);
    EXPECT_EQ(0x200000u | 2048u, Field(tree, "worldVelocity")->m_MetaFlag);
    EXPECT_EQ(0x200000u, Field(tree, "tangentVelocity")->m_MetaFlag);
    // Three bools follow each other here, and only the last of them, m_OneShot, carries the
    // alignment.
    EXPECT_EQ(2048u, Field(tree, "rndRotation")->m_MetaFlag) << "no alignment between the last bools";
    EXPECT_EQ(0u, Field(tree, "Simulate in Worldspace?")->m_MetaFlag);
    EXPECT_EQ(kMetaAlignAfter, Field(tree, "m_OneShot")->m_MetaFlag) << "the ellipsoid aligns before its own";
}

TEST_F(LegacyParticleTest, TheAnimatorReadsBackItsKeysForcesAndArming)
{
    ParticleAnimator* a = Animator(Make("Written", "ParticleAnimator"));
    a->m_DoesAnimateColor = false;
    // Every key and channel gets its own value, for example (3, 13, 23, 33) for key 3, so a
    // mixed-up key or channel cannot pass.
    for (int i = 0; i < 5; ++i)
        a->colorAnimation[i] = ColorRGBA32(uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i));
    a->worldRotationAxis = Vector3f(1, 0, 0);
    a->localRotationAxis = Vector3f(0, 1, 0);
    a->sizeGrow = 0.5f;
    a->rndForce = Vector3f(1, 2, 3);
    a->force = Vector3f(0, -9, 0);
    a->damping = 0.75f;
    a->stopSimulation = true;
    a->SetAutodestructState(ParticleAnimator::kAutodestructArmed);
    ParticleAnimator* c = ReadBack(*a);
    EXPECT_FALSE(c->m_DoesAnimateColor);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a->colorAnimation[i], c->colorAnimation[i]) << i;
    EXPECT_EQ(Vector3f(1, 0, 0), c->worldRotationAxis);
    EXPECT_EQ(Vector3f(0, 1, 0), c->localRotationAxis);
    EXPECT_EQ(0.5f, c->sizeGrow);
    EXPECT_EQ(Vector3f(1, 2, 3), c->rndForce);
    EXPECT_EQ(Vector3f(0, -9, 0), c->force);
    EXPECT_EQ(0.75f, c->damping);
    EXPECT_TRUE(c->stopSimulation);
    EXPECT_EQ(ParticleAnimator::kAutodestructArmed, c->GetAutodestructState());
    // The second round starts from the opposite side: the source is off and the copy has already
    // seen particles. Reading has to replace that state, not just leave it as it was.
    a->SetAutodestructState(ParticleAnimator::kAutodestructOff);
    c->SetAutodestructState(ParticleAnimator::kAutodestructSeenParticles);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*a, bytes, 0));
    ASSERT_TRUE(ReadObjectFromMemory(*c, bytes, 0));
    EXPECT_EQ(ParticleAnimator::kAutodestructOff, c->GetAutodestructState()) << "reading false disarms";
    DestroyObjectNow(c);
    // The five colours are stored as five separate fields with the index in the name, not as one
    // array. The autodestruct state appears as a plain bool, so only on or off survives a write.
    EXPECT_EQ("Does Animate Color?:bool colorAnimation[0]:ColorRGBA colorAnimation[1]:ColorRGBA "
              "colorAnimation[2]:ColorRGBA colorAnimation[3]:ColorRGBA colorAnimation[4]:ColorRGBA "
              "worldRotationAxis:Vector3f localRotationAxis:Vector3f sizeGrow:float rndForce:Vector3f "
              "force:Vector3f damping:float stopSimulation:bool autodestruct:bool ",
              FieldNames(*a, 1));
}

TEST_F(LegacyParticleTest, TheRenderersReadBackTheirOwnFieldsAfterTheRenderersPart)
{
    // Both renderers sit on one game object, and each is written, read back and destroyed by
    // itself.
    GameObject* go = Make("Written", "ParticleRenderer", "TrailRenderer");
    ParticleRenderer* r = go->QueryComponent<ParticleRenderer>();
    // None of the numbers is shared by two neighbouring fields, and xTile and yTile differ, so
    // exchanged tiles would show.
    r->m_CameraVelocityScale = 0.5f;
    r->m_StretchParticles = kLegacyStretched;
    r->m_LengthScale = 3;
    r->m_VelocityScale = 0.25f;
    r->m_MaxParticleSize = 0.75f;
    r->m_UVAnimation.xTile = 4;
    r->m_UVAnimation.yTile = 2;
    r->m_UVAnimation.cycles = 2;
    ParticleRenderer* rc = ReadBack(*r);
    EXPECT_EQ(0.5f, rc->m_CameraVelocityScale);
    EXPECT_EQ(int(kLegacyStretched), rc->m_StretchParticles);
    EXPECT_EQ(3.0f, rc->m_LengthScale);
    EXPECT_EQ(0.25f, rc->m_VelocityScale);
    EXPECT_EQ(0.75f, rc->m_MaxParticleSize);
    EXPECT_EQ(4, rc->m_UVAnimation.xTile);
    EXPECT_EQ(2, rc->m_UVAnimation.yTile);
    EXPECT_EQ(2.0f, rc->m_UVAnimation.cycles);
    DestroyObjectNow(rc);
    TypeTree tree;
    BuildObjectTypeTree(*r, tree, 0);
    // The path goes into the nested struct; "x Tile" is the stored name of xTile, space included.
    // ASSERT stops the test here if the nested field cannot be found.
    ASSERT_NE(nullptr, Field(tree, "UV Animation.x Tile"));
    EXPECT_EQ("UVAnimation", std::string(Field(tree, "UV Animation")->m_Type.c_str()));
    EXPECT_NE(nullptr, Field(tree, "m_Materials")) << "the renderer's fields come first";

    TrailRenderer* t = go->QueryComponent<TrailRenderer>();
    t->m_Time = 0.3f;
    t->m_StartWidth = 70;
    t->m_EndWidth = 0.5f;
    // Only key 2 is changed. Key 4 is compared further down with (255, 255, 255, 0), which the
    // test did not set, so untouched keys are checked as well.
    t->m_Colors.keys[2] = ColorRGBA32(1, 2, 3, 4);
    t->m_MinVertexDistance = 0.2f;
    t->m_Autodestruct = true;
    TrailRenderer* tc = ReadBack(*t);
    EXPECT_EQ(0.3f, tc->m_Time);
    EXPECT_EQ(70.0f, tc->m_StartWidth);
    EXPECT_EQ(0.5f, tc->m_EndWidth);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), tc->m_Colors.keys[2]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 0), tc->m_Colors.keys[4]);
    EXPECT_EQ(0.2f, tc->m_MinVertexDistance);
    EXPECT_TRUE(tc->m_Autodestruct);
    DestroyObjectNow(tc);
    TypeTree trail;
    BuildObjectTypeTree(*t, trail, 0);
    // The trail's tree is separate from the particle renderer's, and its root type has to be the
    // class name.
    EXPECT_EQ("TrailRenderer", std::string(trail.m_Type.c_str()));
    EXPECT_EQ("Gradient", std::string(Field(trail, "m_Colors")->m_Type.c_str()));
    // The path runs through the gradient and an indexed key down to the packed colour, so it pins
    // the names on all three levels.
    ASSERT_NE(nullptr, Field(trail, "m_Colors.m_Color[4].rgba"));
}
