#pragma once
// A built-in vector or matrix of the device's table by name, its index looked
// up on first use (the name tables are made with the device's start-up).
// Kept as function-local statics by the code that writes them once a draw.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"

struct BuiltinVector
{
    const char* name;
    int index = -1;
    Vector4f* Get(GfxDevice& device)
    {
        if (index < 0 && !FindBuiltinVectorParam(name, index))
            return nullptr;
        return &device.GetBuiltinParams().Vector(index);
    }
    void Set(GfxDevice& device, const Vector4f& value)
    {
        if (Vector4f* v = Get(device))
            *v = value;
    }
};

struct BuiltinMatrix
{
    const char* name;
    int index = -1;
    Matrix4x4f* Get(GfxDevice& device)
    {
        if (index < 0 && !FindBuiltinMatrixParam(name, index))
            return nullptr;
        return &device.GetBuiltinParams().Matrix(index);
    }
    void Set(GfxDevice& device, const Matrix4x4f& value)
    {
        if (Matrix4x4f* m = Get(device))
            *m = value;
    }
};
