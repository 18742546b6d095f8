#pragma once
// A fixed-depth stack of matrices with which the scripts' GL push and pop
// save and restore the device's model, view and projection matrices. Push
// stores the matrix in the entry that becomes the top again after the
// matching pop, so at most 15 saves can be outstanding. Main thread only.
#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
  public:
    enum
    {
        kDepth = 16
    };
    MatrixStack();
    // At full depth: "Matrix stack full depth reached", nothing stored.
    void Push(const Matrix4x4f& matrix);
    // At depth 1: "Matrix stack empty", the depth stays.
    void Pop();
    const Matrix4x4f& Top() const { return m_Matrices[m_Depth - 1]; }
    int Depth() const { return m_Depth; }

  private:
    Matrix4x4f m_Matrices[kDepth];
    int m_Depth;
};

// The three stacks of the GL matrix calls.
MatrixStack& GetModelMatrixStack();
MatrixStack& GetViewMatrixStack();
MatrixStack& GetProjectionMatrixStack();
