/*
 * Holds the working state behind the shader grammar and the helpers its actions call.
 * ParseShaderText sets up the globals, runs the tokens and takes everything down again. Render
 * state sits on a stack, where a push copies the state below, and a pop discards the block or
 * copies one group of fields down. Programs wait in slots until MakePass moves them into a pass.
 * As all of this is global, just one parse can be in progress at a time.
 */
#include "External/shaderscript/Library/ShaderParser.h"
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include "External/shaderscript/Library/ShaderParserSupport.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderScript
{
// Its errors, shader and tempStrings pointers are set by ParseShaderText for the length of one
// parse and are null again afterwards.
ParserContext gParser;

namespace
{
// Pointers in chunks of 128, so that a push never moves a state.
class StateStack
{
public:
    enum
    {
        kChunkSize = 128
    };
    // A chunk is added when the present ones are full: the 129th push finds 128 == 1 * 128 and
    // lands in chunk 1, place 0. Pop keeps the chunks, so later pushes use them again.
    void Push(ParserState* state)
    {
        if (m_Count == m_Chunks.size() * kChunkSize)
            m_Chunks.emplace_back(new ParserState*[kChunkSize]);
        m_Chunks[m_Count / kChunkSize][m_Count % kChunkSize] = state;
        ++m_Count;
    }
    ParserState* Top() const { return m_Count ? m_Chunks[(m_Count - 1) / kChunkSize][(m_Count - 1) % kChunkSize] : nullptr; }
    // Hands the state to the caller, who must delete it; null on an empty stack.
    ParserState* Pop()
    {
        ParserState* top = Top();
        if (m_Count)
            --m_Count;
        return top;
    }
    size_t Size() const { return m_Count; }
    // Frees the chunks but not the states they point to, so those must be popped first.
    void Reset()
    {
        m_Chunks.clear();
        m_Count = 0;
    }

private:
    std::vector<std::unique_ptr<ParserState*[]>> m_Chunks;
    size_t m_Count = 0;
};

StateStack gStates;
// Filled by StoreProgram and emptied by MakePass, so programs belong to the next pass made.
std::unique_ptr<ParserProgram> gProgramSlots[ParserPass::kProgramSlotCount];
// Refers to the subprogram being read without owning it. Null between subprograms and for one
// skipped on this API, and then the Add functions drop what they are given.
ParserSubProgram* gSubProgram = nullptr;
bool gSkipSubProgram = false;

// Consumes the text: the pointer must not be used afterwards. Null gives an empty string.
std::string TakeText(char* text)
{
    std::string copy(text ? text : "");
    FreeTempString(text);
    return copy;
}

// Vectors and matrices go into the last opened constant buffer, when any.
ParserSubProgram::ConstantBuffer* OpenConstantBuffer()
{
    // Good until the next constant buffer is added, which may move the vector's elements.
    return gSubProgram && !gSubProgram->constantBuffers.empty() ? &gSubProgram->constantBuffers.back() : nullptr;
}
} // namespace

ParserState* ParserContext::Top()
{
    return gStates.Top();
}

// NaN is tested first because it fails both comparisons and would reach the cast, which is
// undefined for it. In range the fraction is cut off: -2.9 gives -2.
int SaturateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

// The text need not end in a zero; one is added. Memory comes from the parse's allocator while
// there is one, else from the heap. FreeTempString decides the same way, so a string must be freed
// under the same setting it was made under.
char* AllocTempString(const char* text, size_t length)
{
    char* copy = gParser.tempStrings ? static_cast<char*>(gParser.tempStrings->Allocate(length + 1, 1))
                                     : new char[length + 1];
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void FreeTempString(char* text)
{
    if (!text)
        return;
    if (gParser.tempStrings)
        gParser.tempStrings->Deallocate(text);
    else
        delete[] text;
}

// The 0 it returns carries no verdict; whether the parse failed is told by the result of
// ParseTokens.
int ReportParseError(const char* message)
{
    if (gParser.errors)
        gParser.errors->Add(FormatToString("Parse error: %s", message).c_str(), CurrentScanLine(), false);
    return 0;
}

// The copy lets a block inherit the settings around it while its changes stay its own. On an empty
// stack the state is a bare one, without SetDefaults.
void PushParserState()
{
    ParserState* top = gStates.Top();
    gStates.Push(top ? new ParserState(*top) : new ParserState());
}

void PopParserState()
{
    delete gStates.Pop();
}

void ClearParserStateStack()
{
    while (gStates.Size())
        PopParserState();
    gStates.Reset();
}

// Targets 13 to 28 take any known source, the lower ones are fixed: TexCoord0 may go to 5, but
// Normal goes to 3 and not to 5. A refusal is logged, and the caller must act on the false.
bool CheckChannelBinding(int source, int target)
{
    // An unknown source name (-1) feeds nothing, whatever the target.
    bool valid = source >= 0 && target >= 13 && target <= 28;
    valid = valid || (source == kVertexChannelVertex && target == 1);
    valid = valid || (source == kVertexChannelNormal && target == 3);
    valid = valid || (source == kVertexChannelColor && target == 2);
    valid = valid || ((source == kVertexChannelTexCoord0 || source == kVertexChannelTexCoord1 ||
                       source == kVertexChannelTangent) &&
                      target >= 4 && target <= 12);
    if (!valid && gParser.errors)
        gParser.errors->Add(FormatToString("Invalid channel binding (%d to %d)", source, target).c_str(), 0, false);
    return valid;
}

// The reset comes first, so fields not listed below take their constructed values and nothing of
// an earlier state survives.
void ParserState::SetDefaults()
{
    *this = ParserState();
    zTest = 4;
    cull = 2;
    zWrite = true;
    srcBlend = 1;
    dstBlend = 0;
    srcBlendAlpha = 1;
    dstBlendAlpha = 0;
    colorMask = 15;
    for (ParserVectorOrProperty* v : {&color, &diffuse, &ambient, &specular, &emission})
        v->Set(0, 0, 0, 1);
    // Index 3 is the compare function; the three operations before it stay as constructed.
    for (int* set : {stencilOp, stencilOpFront, stencilOpBack})
        set[3] = 8;
    stencilReadMask = 255;
    stencilWriteMask = 255;
    // Fog starts out tied to named properties, so it follows those values unless the text sets its
    // own.
    fogStart.Set(0, FastPropertyName::InternName("rarod_FogStart"));
    fogEnd.Set(0, FastPropertyName::InternName("rarod_FogEnd"));
    fogDensity.Set(0, FastPropertyName::InternName("rarod_FogDensity"));
    fogColor.Set(0, 0, 0, 0);
    fogColor.ID = FastPropertyName::InternName("rarod_FogColor");
    fogMode = -1;
}

// True when the type text lacks the marker of the API. The space in "gles " matters: without it
// the type "glesdesktop " would match too. Kind 5 skips whatever has a type, and unlisted kinds
// skip nothing.
bool SkipSubProgramForApi(int apiKind, const char* type)
{
    if (!type)
        return false;
    const char* marker = nullptr;
    switch (apiKind)
    {
    case 0: marker = "opengl"; break;
    case 1: marker = "d3d9"; break;
    case 2: marker = "d3d11"; break;
    case 3: marker = "ps3"; break;
    case 5: return true;
    case 6: marker = "xbox360"; break;
    case 8: marker = "gles "; break;
    case 9: marker = "flash"; break;
    case 10: marker = "glesdesktop "; break;
    default: return false;
    }
    return strstr(type, marker) == nullptr;
}

// ---- what the grammar's actions call

void SetShaderName(char* name)
{
    gParser.shader->name = TakeText(name);
    gCurrentShaderName = gParser.shader->name;
}

// Takes over both strings. When given, values must hold as many floats as the defaults array,
// since its full size is copied.
ParserProperty* MakeProperty(int flags, char* name, char* description, int kind, const float* values)
{
    auto* property = new ParserProperty();
    property->flags = flags;
    property->name = TakeText(name);
    property->description = TakeText(description);
    property->kind = kind;
    if (values)
        memcpy(property->defaults, values, sizeof(property->defaults));
    return property;
}

// The name must be interned before its memory is released.
int InternProperty(char* name)
{
    const int id = FastPropertyName::InternName(name);
    FreeTempString(name);
    return id;
}

// Sets the components and leaves the vector's own ID as constructed, so ConvertVector can treat
// them one by one.
ParserVectorOrProperty* MakeVector(float x, int xID, float y, int yID, float z, int zID, float w, int wID)
{
    auto* vector = new ParserVectorOrProperty();
    vector->v[0].Set(x, xID);
    vector->v[1].Set(y, yID);
    vector->v[2].Set(z, zID);
    vector->v[3].Set(w, wID);
    return vector;
}

void SetBlend(int src, int dst, int srcAlpha, int dstAlpha)
{
    ParserState* top = gParser.Top();
    top->srcBlend = src;
    top->dstBlend = dst;
    top->srcBlendAlpha = srcAlpha;
    top->dstBlendAlpha = dstAlpha;
}

// Just the named group reaches the state below; other changes in the block are lost with it. Needs
// two states on the stack, as the lower one is written without a check.
void PopCopying(CopyBack fields)
{
    ParserState* block = gStates.Pop();
    ParserState* below = gStates.Top();
    switch (fields)
    {
    case kCopyMaterial:
        below->ambient = block->ambient;
        below->diffuse = block->diffuse;
        below->specular = block->specular;
        below->emission = block->emission;
        below->shininess = block->shininess;
        break;
    case kCopyFog:
        below->fogColor = block->fogColor;
        below->fogMode = block->fogMode;
        below->fogDensity = block->fogDensity;
        below->fogStart = block->fogStart;
        below->fogEnd = block->fogEnd;
        break;
    case kCopyStencil:
        memcpy(below->stencilOp, block->stencilOp, sizeof(below->stencilOp));
        memcpy(below->stencilOpFront, block->stencilOpFront, sizeof(below->stencilOpFront));
        memcpy(below->stencilOpBack, block->stencilOpBack, sizeof(below->stencilOpBack));
        below->stencilReadMask = block->stencilReadMask;
        below->stencilWriteMask = block->stencilWriteMask;
        below->stencilRef = block->stencilRef;
        break;
    }
    delete block;
}

void ClearProgramSlots()
{
    for (auto& slot : gProgramSlots)
        slot.reset();
}

// Copies the top state without popping it and takes over the stages vector. Moving the programs
// out leaves the slots empty, so they do not leak into the next pass.
ParserPass* MakePass(std::vector<ParserTextureStage>* stages)
{
    auto* pass = new ParserPass();
    pass->state = *gParser.Top();
    pass->stages = std::move(*stages);
    delete stages;
    for (int i = 0; i < ParserPass::kProgramSlotCount; ++i)
        pass->programs[i] = std::move(gProgramSlots[i]);
    return pass;
}

void StoreProgram(char* type, ParserProgram* program)
{
    // Takes ownership at once, so a program of unknown type is deleted on return.
    std::unique_ptr<ParserProgram> owned(program);
    static const char* const kTypes[] = {"vp", "fp", "gp", "hp", "dp"};
    int slot = -1;
    for (int i = 0; i < 5; ++i)
        if (strcmp(type, kTypes[i]) == 0)
            slot = i + 1;
    const int line = CurrentScanLine();
    if (slot < 0)
        gParser.errors->Add("Shader program had errors", line, false);
    else
    {
        // A second program of one type is logged as an error, yet it replaces the first.
        if (gProgramSlots[slot])
            gParser.errors->Add(FormatToString("Shader program of type '%s' already exists", type).c_str(), line,
                                false);
        gProgramSlots[slot] = std::move(owned);
    }
    // Freed last because the message above still reads the type.
    FreeTempString(type);
}

ParserSubProgram* BeginSubProgram(const char* type)
{
    gSkipSubProgram = SkipSubProgramForApi(gParser.apiKind, type);
    gSubProgram = gSkipSubProgram ? nullptr : new ParserSubProgram();
    return gSubProgram;
}

ParserSubProgram* SubProgramTarget()
{
    return gSubProgram;
}

// Forgets the subprogram but does not delete it.
void EndSubProgram()
{
    gSubProgram = nullptr;
    gSkipSubProgram = false;
}

void DiscardSubProgram(ParserSubProgram* subProgram)
{
    // Clears the global before the delete, so no later Add call writes into freed memory. For a
    // skipped subprogram both are null, which just ends it.
    if (subProgram == gSubProgram)
        EndSubProgram();
    delete subProgram;
}

void AddVectorParam(char* name, int index, int dim)
{
    // The name is taken before the check, so it is freed even when the subprogram is skipped.
    std::string text = TakeText(name);
    if (!gSubProgram)
        return;
    ParserSubProgram::ConstantBuffer* buffer = OpenConstantBuffer();
    (buffer ? buffer->vectorParams : gSubProgram->vectorParams).push_back({std::move(text), index, dim});
}

void AddMatrixParam(char* name, int index, int rows)
{
    std::string text = TakeText(name);
    if (!gSubProgram)
        return;
    ParserSubProgram::ConstantBuffer* buffer = OpenConstantBuffer();
    (buffer ? buffer->matrixParams : gSubProgram->matrixParams).push_back({std::move(text), index, rows});
}

void AddTextureParam(char* name, int unit, int sampler, int dim)
{
    std::string text = TakeText(name);
    if (!gSubProgram)
        return;
    // Without a unit, the texture is numbered by its position: the third one gets 2 for unit and
    // sampler alike.
    if (unit < 0)
        unit = sampler = int(gSubProgram->textureParams.size());
    gSubProgram->textureParams.push_back({std::move(text), unit, sampler, dim});
}

void AddBufferParam(char* name, int index)
{
    std::string text = TakeText(name);
    if (gSubProgram)
        gSubProgram->bufferParams.push_back({std::move(text), index});
}

// Vectors and matrices added from now on go into this buffer, until another is added or the
// subprogram ends.
void AddConstantBuffer(char* name, int size)
{
    std::string text = TakeText(name);
    if (gSubProgram)
        gSubProgram->constantBuffers.push_back({std::move(text), {}, {}, size});
}

// Recorded by name apart from the buffers; no match with an existing buffer is checked.
void AddConstantBufferBinding(char* name, int index)
{
    std::string text = TakeText(name);
    if (gSubProgram)
        gSubProgram->constantBufferBindings.push_back({std::move(text), index});
}

// ---- the entry

std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int apiKind, ShaderErrorList& errors)
{
    // Skips a UTF-8 byte order mark. The casts are needed where char is signed, as 0xEF would then
    // read as negative and not compare equal.
    if (text && length > 2 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
        (unsigned char)text[2] == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    gParser.apiKind = apiKind;
    ParserState* root = new ParserState();
    root->SetDefaults();
    gStates.Push(root);
    gCurrentShaderName.clear();
    gCurrentShaderName.reserve(99);
    gParser.errors = &errors;
    auto shader = std::make_unique<ParserShader>();
    gParser.shader = shader.get();
    StackAllocator* strings = new StackAllocator(32768, "ALLOC_TEMP_STRINGS");
    gParser.tempStrings = strings;

    BeginScanText(text, length);
    const int result = ParseTokens();
    EndScanText();

    // Whatever a failed parse left behind goes before the strings do.
    ClearProgramSlots();
    EndSubProgram();
    // Cleared before the delete, so a string made later comes from the heap and not from a dead
    // allocator.
    gParser.tempStrings = nullptr;
    delete strings;
    gParser.errors = nullptr;
    gParser.shader = nullptr;
    // A failed parse may leave nested states behind. They are deleted here, while the root is
    // taken off and deleted through its own pointer.
    while (gStates.Size() > 1)
        PopParserState();
    gStates.Pop();
    gStates.Reset();
    delete root;
    // A result of 0 returns the tree even if errors were logged on the way, so the caller has to
    // look at the list as well.
    if (result != 0)
        return nullptr;
    return shader;
}
} // namespace ShaderScript
