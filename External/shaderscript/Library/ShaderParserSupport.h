#pragma once
// What the grammar's actions call: building the tree records, the program
// slots of the pass being parsed and the subprogram being read. Every text
// argument is a token text and is freed back to the temporary strings here.
#include "External/shaderscript/Library/ShaderParserInterm.h"

namespace ShaderScript
{
void SetShaderName(char* name);
ParserProperty* MakeProperty(int flags, char* name, char* description, int kind, const float* values);
int InternProperty(char* name);
ParserVectorOrProperty* MakeVector(float x, int xID, float y, int yID, float z, int zID, float w, int wID);
void SetBlend(int src, int dst, int srcAlpha, int dstAlpha);

enum CopyBack
{
    kCopyMaterial,
    kCopyFog,
    kCopyStencil
};
// Pops a block's state, first copying the block's own fields to the state below.
void PopCopying(CopyBack fields);

void ClearProgramSlots();
// The pass from the top state, the stages (adopted) and the program slots.
ParserPass* MakePass(std::vector<ParserTextureStage>* stages);
// Puts the program (adopted) into the slot the type names.
void StoreProgram(char* type, ParserProgram* program);

// Null when the subprogram is for another API; its items are then dropped.
ParserSubProgram* BeginSubProgram(const char* type);
ParserSubProgram* SubProgramTarget();
void EndSubProgram();
// A subprogram the failed parse left on the stack.
void DiscardSubProgram(ParserSubProgram* subProgram);
void AddVectorParam(char* name, int index, int dim);
void AddMatrixParam(char* name, int index, int rows);
// A unit below 0: the next free one, also taken as the sampler.
void AddTextureParam(char* name, int unit, int sampler, int dim);
void AddBufferParam(char* name, int index);
void AddConstantBuffer(char* name, int size);
void AddConstantBufferBinding(char* name, int index);
} // namespace ShaderScript
