/*
 * Plain records that own each other from the top down: the shader holds its subshaders, a
 * subshader its passes, and a pass its render state, texture stages and programs, so dropping the
 * root frees the whole tree. Passes are held through a common base whose kind field tells which
 * record it really is. Properties are referred to by integer IDs with -1 for none, and unbound
 * channels use -1 as well. Apart from filling default values and recording channel bindings, the
 * types have no logic of their own.
 */
#pragma once
// The parse tree of one ShaderScript text: what the grammar builds and the
// conversion to runtime shaders reads, then throws away.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ShaderScript
{
// A number, or a property that supplies it (id -1: none).
struct ParserFloatOrProperty
{
    float val = 0.0f;
    int ID = -1;
    void Set(float value, int id = -1)
    {
        val = value;
        ID = id;
    }
};

// Four numbers or properties, or one property for the whole vector.
struct ParserVectorOrProperty
{
    ParserFloatOrProperty v[4];
    int ID = -1;
    void Set(float x, float y, float z, float w)
    {
        // The default id of -1 also detaches each component from a property it was tied to before.
        v[0].Set(x);
        v[1].Set(y);
        v[2].Set(z);
        v[3].Set(w);
        // Drops a property that stood for the whole vector, so the four plain numbers count.
        ID = -1;
    }
};

struct ParserChannelBindings
{
    enum
    {
        kTargetCount = 29
    };
    int channels[kTargetCount]; // the source channel feeding each target, -1 unbound
    uint32_t targetMask = 0;
    uint32_t sourceMask = 0;
    ParserChannelBindings()
    {
        // The array has no initializer of its own, and 0 is a valid source channel, so each entry
        // must be set to -1 here.
        for (int& c : channels)
            c = -1;
    }
    // Needs a target from 0 to 28 and a source below 32, since both also pick a bit in a 32-bit
    // mask. Binding source 3 to target 5 stores 3 in channels[5], sets bit 5 (32) in targetMask
    // and bit 3 (8) in sourceMask. A later bind to the same target replaces the array entry, while
    // the earlier source keeps its bit in sourceMask.
    void Bind(int source, int target)
    {
        channels[target] = source;
        targetMask |= 1u << target;
        sourceMask |= 1u << source;
    }
};

typedef std::map<int, int> ParserTagMap; // tag ID to tag ID

// The zeros given to the members are not the starting state of a parse; SetDefaults supplies that.
// The record holds everything by value, so copying it copies the channels and tags too and leaves
// the two states independent.
struct ParserState
{
    std::string name;
    int zTest = 0;
    int alphaTest = 0;
    ParserFloatOrProperty alphaTestRef;
    ParserFloatOrProperty shininess;
    int cull = 0;
    bool zWrite = false;
    bool lighting = false;
    bool alphaToMask = false;
    int srcBlend = 0, dstBlend = 0, srcBlendAlpha = 0, dstBlendAlpha = 0;
    int blendOp = 0, blendOpAlpha = 0;
    int colorMask = 0;
    ParserVectorOrProperty color, diffuse, ambient, specular, emission;
    bool separateSpecular = false;
    // pass, fail, zfail, compare
    int stencilOp[4] = {};
    int stencilOpFront[4] = {};
    int stencilOpBack[4] = {};
    uint8_t stencilReadMask = 0;
    uint8_t stencilWriteMask = 0;
    ParserFloatOrProperty stencilRef;
    ParserFloatOrProperty fogStart;
    ParserFloatOrProperty fogEnd;
    ParserFloatOrProperty fogDensity;
    ParserVectorOrProperty fogColor;
    int fogMode = 0;
    float offsetFactor = 0.0f, offsetUnits = 0.0f;
    int colorMaterial = 0;
    ParserChannelBindings channels;
    ParserTagMap tags;
    int lod = 0;

    // The root state of a parse.
    void SetDefaults();
};

struct ParserTextureDefault
{
    std::string matrixName;
    std::string defaultName;
    int dimension = 5; // any
    int texGen = 0;
};

struct ParserProperty
{
    enum Kind
    {
        kColor = 0,
        kVector,
        kFloat,
        kRange,
        kTexture
    };
    enum
    {
        // Flags are single bits, so they can be combined in the flags member.
        kHideInInspector = 1 << 0
    };
    std::string name;
    std::string description;
    int kind = kColor;
    int flags = 0;
    float defaults[4] = {};
    ParserTextureDefault texture;
};

struct ParserTextureStage
{
    int textureID = -1;
    int matrixID = -1;
    uint32_t colorCombiner = 0x01010000; // texture colour
    uint32_t alphaCombiner = 0x01050004; // texture alpha
    ParserVectorOrProperty constantColor;
    // Needed because a colour set to all zeros has the same value as the default one.
    bool hasConstantColor = false;
    ParserTextureStage()
    {
        constantColor.Set(0, 0, 0, 0);
    }
};

struct ParserSubProgram
{
    // The integers in these parameter records have no initial value, so whoever adds a record must
    // fill each of them.
    struct VectorParam
    {
        std::string name;
        int index;
        int dim;
    };
    struct MatrixParam
    {
        std::string name;
        int index;
        int rows;
    };
    struct TextureParam
    {
        std::string name;
        int unit;
        int sampler;
        int dim;
    };
    struct BufferParam
    {
        std::string name;
        int index;
    };
    // Describes only the layout: the size and the parameters inside. The index a buffer is bound
    // to is kept by name in constantBufferBindings.
    struct ConstantBuffer
    {
        std::string name;
        std::vector<MatrixParam> matrixParams;
        std::vector<VectorParam> vectorParams;
        int size;
    };
    std::string text;
    ParserChannelBindings channels;
    uint64_t keywords = 0;
    std::vector<VectorParam> vectorParams;
    std::vector<MatrixParam> matrixParams;
    std::vector<TextureParam> textureParams;
    std::vector<BufferParam> bufferParams;
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<BufferParam> constantBufferBindings;
    ParserSubProgram()
    {
        // Only sets memory aside; the lists start empty and still grow past these counts.
        vectorParams.reserve(8);
        matrixParams.reserve(4);
        textureParams.reserve(4);
    }
};

struct ParserProgram
{
    std::vector<std::unique_ptr<ParserSubProgram>> subPrograms;
};

struct ParserBasePass
{
    enum Kind
    {
        kPass = 0,
        kUsePass = 1,
        kGrabPass = 2
    };
    explicit ParserBasePass(int k) : kind(k) {}
    // Must stay virtual, because subshaders delete their passes through a pointer to this base.
    virtual ~ParserBasePass() = default;
    int kind;
};

struct ParserPass : ParserBasePass
{
    enum
    {
        kProgramSlotCount = 6 // 0 unused, then "vp", "fp", "gp", "hp", "dp"
    };
    ParserPass() : ParserBasePass(kPass) {}
    ParserState state;
    std::vector<ParserTextureStage> stages;
    // A slot stays null when the pass has no program of that type.
    std::unique_ptr<ParserProgram> programs[kProgramSlotCount];
};

struct ParserUsePass : ParserBasePass
{
    ParserUsePass() : ParserBasePass(kUsePass) {}
    std::string name;
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kGrabPass) {}
    std::string name;
    std::string textureName;
    ParserTagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ParserTagMap tags;
    int lod = 0;
};

struct ParserShader
{
    std::vector<ParserProperty> properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string customEditorName;
    std::string fallbackName;
    std::vector<std::pair<std::string, std::string>> dependencies;
    // A separate flag, so that a fallback switched off can be told from a name that is merely
    // empty.
    bool fallbackOff = false;
};
} // namespace ShaderScript
