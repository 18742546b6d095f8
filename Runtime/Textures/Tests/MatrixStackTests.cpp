/*
 * Checks the fixed-depth matrix stack by pushing translations whose x value tells one matrix from
 * another. A fresh stack has depth 1 with the identity on top. Each test builds its own stack,
 * except the last, which reads the three shared global ones and so relies on nothing having
 * changed them.
 */
#include <gtest/gtest.h>
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Textures/MatrixStack.h"

namespace
{
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.SetTranslation(Vector3f(x, 0, 0));
    return m;
}

bool IsTranslation(const Matrix4x4f& m, float x)
{
    return Matrix4x4f::NearlyEqual(m, Translation(x), 1e-6f);
}
} // namespace

TEST(MatrixStack, PushesAndPopsRestoreTheSavedMatrices)
{
    MatrixStack stack;
    stack.Push(Translation(1)); // A
    stack.Push(Translation(2)); // B
    // Push keeps its argument for the matching Pop to bring back, so the first Pop yields 2 and
    // the second 1.
    stack.Pop();
    EXPECT_TRUE(IsTranslation(stack.Top(), 2));
    stack.Pop();
    EXPECT_TRUE(IsTranslation(stack.Top(), 1));
    EXPECT_EQ(stack.Depth(), 1);
}

TEST(MatrixStack, FullAndEmptyStacksReportAndChangeNothing)
{
    MatrixStack stack;
    {
        ReportCapture capture;
        stack.Pop();
        EXPECT_EQ(capture.Count("Matrix stack empty"), 1);
    }
    EXPECT_TRUE(IsTranslation(stack.Top(), 0)) << "the identity";
    {
        ReportCapture capture;
        for (int i = 1; i <= 16; ++i)
            stack.Push(Translation(float(i)));
        // Depth starts at 1, so fifteen pushes reach 16 and only the sixteenth is reported.
        EXPECT_EQ(capture.Count("Matrix stack full depth reached"), 1);
    }
    EXPECT_EQ(stack.Depth(), 16);
    // Fifteen were stored; the sixteenth was not.
    for (int i = 15; i >= 1; --i)
    {
        stack.Pop();
        EXPECT_TRUE(IsTranslation(stack.Top(), float(i))) << i;
    }
    EXPECT_EQ(stack.Depth(), 1);
}

TEST(MatrixStack, TheThreeGlobalStacksStartAtTheIdentity)
{
    for (MatrixStack* s : {&GetModelMatrixStack(), &GetViewMatrixStack(), &GetProjectionMatrixStack()})
    {
        EXPECT_EQ(s->Depth(), 1);
        EXPECT_TRUE(IsTranslation(s->Top(), 0));
    }
    EXPECT_NE(&GetModelMatrixStack(), &GetViewMatrixStack());
}
