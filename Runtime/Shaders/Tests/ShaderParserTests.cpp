/*
 * Runs shader texts through ParseShaderText and compares the tree and the error list that come
 * back. Parse, OnePass and Messages carry the text in and the result out: a test looks first at
 * whether a tree exists, then at its values, then at the list flattened to one string. State is
 * checked on the passes, where inheritance from the root, a Category and a SubShader has already
 * been applied. The parser also leaves the shader's name in the global gCurrentShaderName, so the
 * parses of this program are not independent of each other's leftovers.
 */
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include "External/shaderscript/Library/ShaderParser.h"
#include "Runtime/Shaders/ShaderGlobals.h"

using namespace ShaderScript;

namespace
{
// The API number decides which SubPrograms stay in the tree: with 8 those naming only other APIs
// are dropped, with 7 they stay.
const int kGles20 = 8;
const int kGles11 = 7;

// Returns null when the text does not parse. A returned tree does not mean an empty list:
// directives and bad channel bindings are reported without failing the parse.
std::unique_ptr<ParserShader> Parse(const std::string& text, ShaderErrorList& errors, int api = kGles20)
{
    return ParseShaderText(text.data(), text.size(), api, errors);
}

// The first pass of the first subshader of a shader with one pass body.
struct OnePass
{
    ShaderErrorList errors;
    std::unique_ptr<ParserShader> shader;
    explicit OnePass(const std::string& passBody, const std::string& outer = "")
    {
        shader = Parse("Shader \"T\" { SubShader { " + outer + " Pass { " + passBody + " } } }", errors);
    }
    // Call only after shader was found non-null. The body is wrapped in a plain Pass block, which
    // is what makes the unchecked cast to ParserPass valid; at() throws if the tree lacks the
    // subshader or the pass. The reference points into shader, so it must not outlive this object.
    const ParserPass& pass() const
    {
        return static_cast<const ParserPass&>(*shader->subShaders.at(0)->passes.at(0));
    }
    const ParserState& state() const { return pass().state; }
};

std::string Messages(const ShaderErrorList& errors)
{
    std::string all;
    for (const auto& e : errors.Entries())
        all += std::to_string(e.line) + (e.warning ? " warning " : " error ") + e.message + "\n";
    return all;
}
} // namespace

// The pass sets nothing, so each value checked here comes from the state the parser starts with.
// Changing a default breaks this test before it changes shaders that rely on it.
TEST(ShaderParser, RootDefaultsReachAnEmptyPass)
{
    OnePass p("");
    ASSERT_TRUE(p.shader) << Messages(p.errors);
    EXPECT_EQ(p.shader->name, "T");
    EXPECT_EQ(gCurrentShaderName, "T");
    const ParserState& s = p.state();
    // 4 and 2 are the values the words LEqual and Back scan to.
    EXPECT_EQ(s.zTest, 4);
    EXPECT_EQ(s.cull, 2);
    EXPECT_TRUE(s.zWrite);
    EXPECT_FALSE(s.lighting);
    // Colour source and destination, then the same pair for alpha. Blend Off yields these four
    // numbers too.
    EXPECT_EQ((std::vector<int>{s.srcBlend, s.dstBlend, s.srcBlendAlpha, s.dstBlendAlpha}), (std::vector<int>{1, 0, 1, 0}));
    // All channels: RGB gives 14 and A gives 1, and 14 | 1 is 15.
    EXPECT_EQ(s.colorMask, 15);
    EXPECT_EQ(s.color.v[3].val, 1.0f);
    // Slot 3 of the stencil arrays holds the comparison; Comp writes there, while Pass writes slot
    // 0.
    EXPECT_EQ(s.stencilOpFront[3], 8);
    EXPECT_EQ(s.stencilReadMask, 255);
    // -1 is also what the word Global scans to, so a pass without a Fog block behaves as if it had
    // asked for that mode.
    EXPECT_EQ(s.fogMode, -1);
    // Unset fog values refer to properties by interned name instead of holding numbers, so the ID
    // is compared and not val.
    EXPECT_EQ(s.fogStart.ID, FastPropertyName::InternName("rarod_FogStart"));
    EXPECT_EQ(s.fogColor.ID, FastPropertyName::InternName("rarod_FogColor"));
    EXPECT_EQ(s.channels.targetMask, 0u);
    EXPECT_EQ(s.lod, 0);
}

TEST(ShaderParser, StateCommandsAndStagesBuildTheTree)
{
    {
        // Covers short and extreme arguments: a colour of three numbers, one blend pair, a
        // fractional offset and a LOD too large for an int.
        OnePass p("Color (1, 0.5, 0) Blend SrcAlpha OneMinusSrcAlpha ZTest Greater Cull Off ColorMask RGB Offset -1, -1.7 LOD 99999999999");
        ASSERT_TRUE(p.shader) << Messages(p.errors);
        const ParserState& s = p.state();
        // The missing fourth component is filled with 1, not 0.
        EXPECT_EQ((std::vector<float>{s.color.v[0].val, s.color.v[1].val, s.color.v[2].val, s.color.v[3].val}),
                  (std::vector<float>{1, 0.5f, 0, 1}));
        // With one pair given, alpha takes the same factors as colour: 5, 10 becomes 5, 10, 5, 10.
        EXPECT_EQ((std::vector<int>{s.srcBlend, s.dstBlend, s.srcBlendAlpha, s.dstBlendAlpha}), (std::vector<int>{5, 10, 5, 10}));
        EXPECT_EQ(s.zTest, 5);
        EXPECT_EQ(s.cull, 0);
        EXPECT_EQ(s.colorMask, 14);
        EXPECT_EQ(s.offsetFactor, -1.0f);
        EXPECT_FLOAT_EQ(s.offsetUnits, -1.7f);
        // 99999999999 does not fit an int and is clamped to the largest one.
        EXPECT_EQ(s.lod, INT_MAX);
    }
    {
        // Mixes literal numbers with bracketed property names, and leaves some members of the
        // Stencil and Fog blocks out to see what they keep.
        OnePass p("Blend Off Color [_Tint] Stencil { Ref 3 ReadMask 300 Comp Equal Pass Replace } Fog { Mode Off Range 1, [_End] }");
        ASSERT_TRUE(p.shader) << Messages(p.errors);
        const ParserState& s = p.state();
        EXPECT_EQ((std::vector<int>{s.srcBlend, s.dstBlend, s.srcBlendAlpha, s.dstBlendAlpha}), (std::vector<int>{1, 0, 1, 0}));
        EXPECT_EQ(s.color.ID, FastPropertyName::InternName("_Tint"));
        // Binding a property clears the literal: the alpha of 1 from the root state does not
        // survive beside the name.
        EXPECT_EQ(s.color.v[3].val, 0.0f);
        EXPECT_EQ(s.stencilRef.val, 3.0f);
        // Only the low eight bits are kept, so 300 becomes 44.
        EXPECT_EQ(s.stencilReadMask, 300 & 0xFF);
        EXPECT_EQ(s.stencilOp[3], 3);
        EXPECT_EQ(s.stencilOp[0], 2);
        // WriteMask is not mentioned in the block and keeps its default, as does the fog density
        // below.
        EXPECT_EQ(s.stencilWriteMask, 255);
        EXPECT_EQ(s.fogMode, 0);
        EXPECT_EQ(s.fogStart.val, 1.0f);
        EXPECT_EQ(s.fogEnd.ID, FastPropertyName::InternName("_End"));
        EXPECT_EQ(s.fogDensity.ID, FastPropertyName::InternName("rarod_FogDensity"));
    }
    struct Stage
    {
        const char* text;
        // The top byte is the scale: 1 by default, 2 for Double, 4 for Quad. In a formula of one
        // source the next byte is that source, so Texture alone gives 0x01010000. A single formula
        // fills both words; after a comma the second one fills alpha only. Writing Texture there
        // gives 0x01050004, the same alpha word as a stage with no block at all.
        uint32_t color, alpha;
    } stages[] = {
        {"SetTexture [_MainTex]", 0x01010000, 0x01050004},
        {"SetTexture [_MainTex] { Combine Texture * Primary Double }", 0x02010103, 0x02010103},
        {"SetTexture [_MainTex] { Combine Texture * Primary, Texture }", 0x01010103, 0x01050004},
        {"SetTexture [_MainTex] { Combine One - Previous + - Texture Quad }", 0x04080301, 0x04080301},
        {"SetTexture [_MainTex] { Combine Texture Lerp(Constant) Previous }", 0x01018200, 0x01018200},
        {"SetTexture [_MainTex] { Combine Texture * Primary + Constant }", 0x0101A302, 0x0101A302},
        {"SetTexture [_MainTex] { Combine Texture * Primary - Constant Alpha }", 0x0101E306, 0x0101E306},
    };
    // Each text gets its own pass, so no stage can be affected by the one before it. The
    // assertions on the tree and on the stage count come first because the lines after them index
    // into it.
    for (const Stage& st : stages)
    {
        OnePass p(st.text);
        ASSERT_TRUE(p.shader) << st.text << "\n" << Messages(p.errors);
        ASSERT_EQ(p.pass().stages.size(), 1u);
        EXPECT_EQ(p.pass().stages[0].textureID, FastPropertyName::InternName("_MainTex"));
        EXPECT_EQ(p.pass().stages[0].colorCombiner, st.color) << st.text;
        EXPECT_EQ(p.pass().stages[0].alphaCombiner, st.alpha) << st.text;
    }
    // The second stage has no block, which shows that the closing brace of the first ends it and
    // that both are appended in order.
    OnePass constant("SetTexture [_A] { ConstantColor (1, 0, 1, 1) Combine Constant Matrix [_M] } SetTexture [_B]");
    ASSERT_TRUE(constant.shader) << Messages(constant.errors);
    ASSERT_EQ(constant.pass().stages.size(), 2u);
    EXPECT_TRUE(constant.pass().stages[0].hasConstantColor);
    EXPECT_EQ(constant.pass().stages[0].constantColor.v[2].val, 1.0f);
    EXPECT_EQ(constant.pass().stages[0].matrixID, FastPropertyName::InternName("_M"));
    // Constant as the only source puts 2 where Texture puts 1.
    EXPECT_EQ(constant.pass().stages[0].colorCombiner, 0x01020000u);
}

TEST(ShaderParser, ScopesInheritAndTagsKeepTheOuterValue)
{
    ShaderErrorList errors;
    // The nesting is the point: state and tags are set in the Category, again in the SubShader and
    // again in a pass, so the checks below can tell which level won.
    auto shader = Parse(R"(Shader "S" {
        Properties {
            [HideInInspector] [Other] _Color ("Main", Color) = (1, 0, 0)
            _Vec ("V", Float) = (1, 2, 3, 4)
            _Shine ("S", Range (0.01, 1)) = 0.5
            _F ("F", Float) = 2
            _MainTex ("Base", 2D) = "white" { TexGen SphereMap Matrix [_Mat] Cube LightmapMode }
            _Other ("O", Float) = 1
        }
        Category {
            ZWrite Off
            Tags { "Queue" = "Geometry" }
            SubShader {
                Tags { "Queue" = "Transparent" RenderType = Opaque }
                Name "base"
                Pass { }
                Pass { ZWrite On Name "Other" }
                GrabPass { Name "grab" "_Grab" Tags { "A" = "B" } }
                UsePass "Diffuse/BASE"
            }
        }
        Fallback "VertexLit", 1
        Dependency "Base" = "Diffuse"
        CustomEditor "Ed"
    })",
                        errors);
    ASSERT_TRUE(shader) << Messages(errors);
    ASSERT_EQ(shader->properties.size(), 6u);
    const ParserProperty& color = shader->properties[0];
    EXPECT_EQ(color.name, "_Color");
    EXPECT_EQ(color.description, "Main");
    EXPECT_EQ(color.kind, ParserProperty::kColor);
    // HideInInspector sets the flag; the unknown attribute Other is accepted and adds nothing.
    EXPECT_EQ(color.flags, 1);
    EXPECT_EQ(color.defaults[3], 1.0f);
    // The form of the default decides the kind: _Vec is declared Float, but four numbers in
    // parentheses make it a vector. _F, with a single number, stays a float.
    EXPECT_EQ(shader->properties[1].kind, ParserProperty::kVector);
    EXPECT_EQ(shader->properties[1].defaults[3], 4.0f);
    EXPECT_EQ(shader->properties[2].kind, ParserProperty::kRange);
    // The default value comes first and the bounds follow, although the text gives the bounds
    // first.
    EXPECT_EQ((std::vector<float>(shader->properties[2].defaults, shader->properties[2].defaults + 3)),
              (std::vector<float>{0.5f, 0.01f, 1.0f}));
    EXPECT_EQ(shader->properties[3].kind, ParserProperty::kFloat);
    const ParserTextureDefault& tex = shader->properties[4].texture;
    EXPECT_EQ(shader->properties[4].kind, ParserProperty::kTexture);
    EXPECT_EQ(tex.defaultName, "white");
    // The dimension comes from the 2D in the declaration; the word Cube inside the braces does not
    // change it.
    EXPECT_EQ(tex.dimension, 2);
    EXPECT_EQ(tex.texGen, 1);
    EXPECT_EQ(tex.matrixName, "_Mat");

    // A Category leaves no node of its own: its subshader hangs directly on the shader and only
    // the state passes down.
    ASSERT_EQ(shader->subShaders.size(), 1u);
    const ParserSubShader& sub = *shader->subShaders[0];
    // The subshader's own map holds what it wrote, Transparent, while its passes still see the
    // Category's Geometry, because an outer tag wins over an inner one in the inherited state.
    EXPECT_EQ(sub.tags.at(TagID("Queue")), TagID("Geometry"));
    EXPECT_EQ(sub.tags.at(TagID("RenderType")), TagID("Opaque"));
    ASSERT_EQ(sub.passes.size(), 4u);
    const auto& first = static_cast<const ParserPass&>(*sub.passes[0]);
    const auto& second = static_cast<const ParserPass&>(*sub.passes[1]);
    EXPECT_FALSE(first.state.zWrite);
    // Names are stored in upper case, and a pass without one inherits the subshader's: "base"
    // becomes "BASE".
    EXPECT_EQ(first.state.name, "BASE");
    EXPECT_EQ(first.state.tags.at(TagID("Queue")), TagID("Geometry"));
    EXPECT_TRUE(second.state.zWrite);
    EXPECT_EQ(second.state.name, "OTHER");
    // The kind is asserted before the cast, since static_cast would not notice a pass of another
    // type.
    ASSERT_EQ(sub.passes[2]->kind, ParserBasePass::kGrabPass);
    const auto& grab = static_cast<const ParserGrabPass&>(*sub.passes[2]);
    EXPECT_EQ(grab.name, "GRAB");
    EXPECT_EQ(grab.textureName, "_Grab");
    EXPECT_EQ(grab.tags.at(TagID("A")), TagID("B"));
    ASSERT_EQ(sub.passes[3]->kind, ParserBasePass::kUsePass);
    // The path of a UsePass keeps the case it was written in, unlike the names of passes.
    EXPECT_EQ(static_cast<const ParserUsePass&>(*sub.passes[3]).name, "Diffuse/BASE");
    // The number after the comma is accepted and does not become part of the name.
    EXPECT_EQ(shader->fallbackName, "VertexLit");
    EXPECT_EQ(shader->customEditorName, "Ed");
    ASSERT_EQ(shader->dependencies.size(), 1u);
    EXPECT_EQ(shader->dependencies[0], (std::pair<std::string, std::string>("Base", "Diffuse")));
    EXPECT_FALSE(shader->fallbackOff);
    EXPECT_TRUE(errors.Entries().empty()) << Messages(errors);
}

TEST(ShaderParser, ProgramsFillTheirSlotsAndFilterByApi)
{
    const std::string body = R"(
        Program "vp" {
            SubProgram "opengl " { "!!ARB" }
            SubProgram "gles d3d9 " {
                Keywords { "FOG_ON" "SHADOWS_OFF" }
                Bind "vertex" Vertex
                Bind "bogus" Normal
                Vector 4 [_Color]
                Float 9 [_F]
                Matrix 0 [_M] 3
                ConstBuffer "cb" 64
                Vector 1 [_InBuffer] 2
                BindCB "cb" 0
                SetBuffer 2 [_Buf]
                "!!GLES first"
                "!!GLES second"
                SetTexture 3 [_MainTex] 2D 1
                SetTexture [_Second] Cube
            }
            SubProgram { "plain" }
        }
        Program "fp" { }
        Program "fp" { SubProgram { "second" } }
        Program "xp" { }
    )";
    ShaderErrorList errors;
    auto shader = Parse("Shader \"P\" { SubShader { Pass {" + body + "} } }", errors);
    ASSERT_TRUE(shader) << Messages(errors);
    const auto& pass = static_cast<const ParserPass&>(*shader->subShaders[0]->passes[0]);
    // Slot 1 belongs to "vp" and slot 2 to "fp".
    ASSERT_TRUE(pass.programs[1]);
    const auto& subs = pass.programs[1]->subPrograms;
    // Of three SubPrograms the "opengl " one is dropped; the one without an API name is kept.
    ASSERT_EQ(subs.size(), 2u);
    const ParserSubProgram& gles = *subs[0];
    // When a SubProgram holds several texts, the last one stays.
    EXPECT_EQ(gles.text, "!!GLES second");
    // Only the binding of "vertex" counts, target bit 1 and source bit 0. The unknown source
    // "bogus" sets no bit.
    EXPECT_EQ(gles.channels.targetMask, 1u << 1);
    EXPECT_EQ(gles.channels.sourceMask, 1u);
    EXPECT_NE(gles.keywords, 0u);
    // Float parameters share this list with a dim of 1, while a Vector without a size gets 4.
    // _InBuffer is missing here because it follows ConstBuffer and so belongs to that buffer.
    ASSERT_EQ(gles.vectorParams.size(), 2u);
    EXPECT_EQ(gles.vectorParams[0].name, "_Color");
    EXPECT_EQ(gles.vectorParams[0].index, 4);
    EXPECT_EQ(gles.vectorParams[0].dim, 4);
    EXPECT_EQ(gles.vectorParams[1].dim, 1);
    ASSERT_EQ(gles.matrixParams.size(), 1u);
    EXPECT_EQ(gles.matrixParams[0].rows, 3);
    ASSERT_EQ(gles.constantBuffers.size(), 1u);
    EXPECT_EQ(gles.constantBuffers[0].size, 64);
    ASSERT_EQ(gles.constantBuffers[0].vectorParams.size(), 1u);
    EXPECT_EQ(gles.constantBuffers[0].vectorParams[0].dim, 2);
    ASSERT_EQ(gles.constantBufferBindings.size(), 1u);
    ASSERT_EQ(gles.bufferParams.size(), 1u);
    EXPECT_EQ(gles.bufferParams[0].index, 2);
    ASSERT_EQ(gles.textureParams.size(), 2u);
    EXPECT_EQ(gles.textureParams[0].unit, 3);
    EXPECT_EQ(gles.textureParams[0].sampler, 1);
    EXPECT_EQ(gles.textureParams[0].dim, 2);
    // Without a number the second texture gets unit 1, not the 4 that would follow the first one's
    // unit, and its sampler is the same number.
    EXPECT_EQ(gles.textureParams[1].unit, 1);
    EXPECT_EQ(gles.textureParams[1].sampler, 1);
    EXPECT_EQ(gles.textureParams[1].dim, 4);
    EXPECT_EQ(subs[1]->text, "plain");
    ASSERT_TRUE(pass.programs[2]);
    ASSERT_EQ(pass.programs[2]->subPrograms.size(), 1u);
    // The second "fp" replaces the empty first one, even though the duplicate is reported as an
    // error.
    EXPECT_EQ(pass.programs[2]->subPrograms[0]->text, "second");
    EXPECT_EQ(Messages(errors), "23 error Shader program of type 'fp' already exists\n"
                                "24 error Shader program had errors\n");

    // On ES 1.1 nothing is skipped.
    ShaderErrorList gles1;
    auto kept = Parse("Shader \"P\" { SubShader { Pass {" + body + "} } }", gles1, kGles11);
    ASSERT_TRUE(kept);
    EXPECT_EQ(static_cast<const ParserPass&>(*kept->subShaders[0]->passes[0]).programs[1]->subPrograms.size(), 3u);

    // The match needs the space after the name: "gles " is kept and "gles" is not, which is why
    // the names in the body end with a space. A null name, as from a SubProgram without one, is
    // kept.
    EXPECT_FALSE(SkipSubProgramForApi(kGles20, "gles "));
    EXPECT_TRUE(SkipSubProgramForApi(kGles20, "opengl"));
    EXPECT_TRUE(SkipSubProgramForApi(kGles20, "gles"));
    EXPECT_FALSE(SkipSubProgramForApi(kGles11, "opengl"));
    EXPECT_FALSE(SkipSubProgramForApi(kGles20, nullptr));
    EXPECT_TRUE(SkipSubProgramForApi(5, "anything"));
    EXPECT_FALSE(SkipSubProgramForApi(4, "anything"));
}

TEST(ShaderParser, ErrorsCarryTheirLines)
{
    struct Case
    {
        std::string text;
        bool parses;
        // The complete list as Messages writes it, so an empty string demands that nothing at all
        // was reported.
        std::string messages;
    } cases[] = {
        {"Shader \"x\" {\n SubShader { Tags { \"A\" = \"B\" } }\n}", false, "2 error Parse error: syntax error\n"},
        {"Shader \"x\" { SubShader { Pass {\n SetTexture [_A]\n ZWrite Off } } }", false, "3 error Parse error: syntax error\n"},
        {"Shader \"x\" { /* open", false, "1 error Parse error: Block comment not closed (EOF in comment)\n"
                                          "1 error Parse error: syntax error\n"},
        {"Shader \"x\" { }\n#warning", true, "2 error Parse error: #warning not terminated\n"},
        {"Shader \"x\" {\n#warning careful\n#error stop\n}", true, "2 warning careful\n3 error stop\n"},
        {"Shader \"x\" { SubShader { Pass { BindChannels { Bind \"normal\", Vertex Bind \"texcoord\", texcoord1 } } } }", true,
         "0 error Invalid channel binding (1 to 1)\n"},
        {"Shader \"x\" { Properties { _T (\"t\", 2D) = \"white\" _C (\"c\", Color) = (1,1,1,1) } }", false,
         "1 error Parse error: syntax error\n"},
        {"Shader \"x\" { Properties { _T (\"t\", 2D) = \"white\" _F (\"f\", Float) = 1 } }", true, ""},
        {"\xEF\xBB\xBF", false, "1 error Parse error: syntax error\n"},
        {"\xEF\xBB\xBFShader \"bom\" { }", true, ""},
        {"Shader \"x\" {\n\n#line 30\n}}", false, "30 error Parse error: syntax error\n"},
        {"Shader \"x\" { SubShader { Pass { Program \"fp\" { SubProgram \"gles \" { \"a\" } } } } Fallback Off }", true, ""},
    };
    for (const Case& c : cases)
    {
        ShaderErrorList errors;
        auto shader = Parse(c.text, errors);
        EXPECT_EQ(bool(shader), c.parses) << c.text;
        EXPECT_EQ(Messages(errors), c.messages) << c.text;
    }
    ShaderErrorList errors;
    auto bound = Parse("Shader \"x\" { SubShader { Pass { BindChannels { Bind \"texcoord\", texcoord1 Bind \"Vertex\", ATTR3 Bind \"bogus\", ATTR4 } } } }", errors);
    ASSERT_TRUE(bound);
    const auto& channels = static_cast<const ParserPass&>(*bound->subShaders[0]->passes[0]).state.channels;
    // The index is the target and the value is the source: texcoord1 is 6 and texcoord is 3.
    EXPECT_EQ(channels.channels[6], 3);
    // ATTR3 is target 16 and takes source 0, the vertex position's, so the masks below are what
    // prove the binding.
    EXPECT_EQ(channels.channels[16], 0);
    EXPECT_EQ(channels.targetMask, (1u << 6) | (1u << 16));
    EXPECT_EQ(channels.sourceMask, (1u << 3) | 1u);
    // The unknown name binds nothing and says so.
    EXPECT_EQ(Messages(errors), "0 error Invalid channel binding (-1 to 17)\n");
}

TEST(ShaderParser, DeepNestingExhaustsTheStackAndLongTextsFit)
{
    std::string deep = "Shader \"d\" {";
    for (int i = 0; i < 4000; ++i)
        deep += " Category {";
    ShaderErrorList errors;
    EXPECT_FALSE(Parse(deep, errors));
    EXPECT_EQ(Messages(errors), "1 error Parse error: memory exhausted\n");

    // Both strings must pass through scanner and parser without a fixed limit; the shader's name
    // has 102400 characters and is compared by length in the tree and in the global.
    std::string longText = "Shader \"" + std::string(100 * 1024, 'x') + "\" { SubShader { Pass { Name \"" +
                           std::string(40000, 'n') + "\" } } }";
    ShaderErrorList none;
    auto shader = Parse(longText, none);
    ASSERT_TRUE(shader) << Messages(none);
    EXPECT_EQ(shader->name.size(), 100u * 1024);
    EXPECT_EQ(gCurrentShaderName.size(), 100u * 1024);

    // A failed parse leaves nothing on the state stack for the next one.
    ShaderErrorList again;
    EXPECT_TRUE(Parse("Shader \"ok\" { SubShader { Pass { } } }", again));
}
