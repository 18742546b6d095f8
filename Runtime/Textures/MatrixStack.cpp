/*
 * Keeps three file-wide matrix stacks, one each for model, view and projection, and hands them out
 * by reference. A refused push or pop reports an error and leaves its stack unchanged.
 */
#include "Runtime/Textures/MatrixStack.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
MatrixStack g_ModelStack;
MatrixStack g_ViewStack;
MatrixStack g_ProjectionStack;
} // namespace

MatrixStack::MatrixStack() : m_Depth(1)
{
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    // At depth 1 this fills entry 0.
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

MatrixStack& GetModelMatrixStack()
{
    return g_ModelStack;
}

MatrixStack& GetViewMatrixStack()
{
    return g_ViewStack;
}

MatrixStack& GetProjectionMatrixStack()
{
    return g_ProjectionStack;
}
