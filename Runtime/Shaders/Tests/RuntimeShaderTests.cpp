/*
 * Compiles small shader texts on an OpenGL ES 2.0 test device and checks the runtime objects that
 * come out, from parse messages down to drawn pixels. Tests pass text to the fixture's Compile or
 * CompilePasses, then walk from the IntShader to its subshaders, passes, state and programs.
 * Device capabilities are changed before the compile whose outcome they should influence, and
 * ChooseActiveSubShader runs before the checks on queues, tags, path slots and shadow passes. The
 * keyword set, the stencil switch, the parser's lookup and the grab hooks are global, so the
 * fixture or the test that changes them puts them back.
 */
#include <gtest/gtest.h>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "External/shaderscript/Library/ShaderConversion.h"
#include "External/shaderscript/Library/ShaderParser.h"
#include "External/shaderscript/Library/shaderprogram.h"
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLES20TestSupport.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace ShaderScript;

namespace
{
const int kGles20 = 8;

// A GLSL ES program drawing a constant colour over a clip-space quad.
std::string ColorProgram(const char* rgba)
{
    // Both stages sit in one text, split by #ifdef, so the same string can serve a "vp" or an "fp"
    // block, and a "vp" block alone is enough to draw the colour. rgba is pasted inside vec4( ),
    // so it must be a valid GLSL argument list such as "1.0, 0.0, 0.0, 1.0".
    return std::string("!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\n"
                       "void main() { gl_Position = _glesVertex; }\n#endif\n"
                       "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(") +
           rgba + "); }\n#endif\n";
}

// A SubProgram block for the ES 2.0 device, with its keywords.
std::string SubProgramBlock(const std::string& keywords, const char* rgba)
{
    // The keywords are pasted in as they come, so callers must supply the quotes themselves, as in
    // "\"VARIANT_A\" \"VARIANT_B\"". The program text is put between quotes here and must not
    // contain one.
    std::string block = "SubProgram \"gles \" { ";
    if (!keywords.empty())
        block += "Keywords { " + keywords + " } ";
    return block + "\"" + ColorProgram(rgba) + "\" } ";
}

std::string Messages(const ShaderErrorList& errors)
{
    // One line per entry: line number, severity, message. Tests search for or compare this exact
    // form, for example "-1 warning No subshaders can run on this graphics card", so a change of
    // format breaks them.
    std::string all;
    for (const auto& e : errors.Entries())
        all += std::to_string(e.line) + (e.warning ? " warning " : " error ") + e.message + "\n";
    return all;
}

// The shaders the fake lookup finds, by name.
std::map<std::string, IntShader*> gKnownShaders;
IntShader* FindKnownShader(const std::string& name, ShaderDependencyList*, int)
{
    // A name registered with a null shader gives the same null as an unknown name;
    // FallbacksAndUsePass relies on that for "Cycle". The dependency list and the last argument
    // are ignored.
    auto it = gKnownShaders.find(name);
    return it == gKnownShaders.end() ? nullptr : it->second;
}

// Owns every shader a test compiles and holds the messages of the latest compile. Tests that add
// known shaders or flip global switches count on TearDown to undo it.
class RuntimeShaderTest : public DeviceGLES20Test
{
protected:
    void SetUp() override
    {
        DeviceGLES20Test::SetUp();
        // Without a context the lookup is not installed. gtest still calls TearDown after this
        // return, which is why TearDown checks m_Gfx before using it.
        if (m_Context == nullptr)
            return;
        SetParserShaderLookup(&FindKnownShader);
        // Keywords are global, so one left enabled earlier would change which variant gets
        // selected here.
        g_ShaderKeywords.Reset();
    }

    void TearDown() override
    {
        // Unbinds before m_Shaders is cleared below, so the device is not left with programs that
        // are about to be destroyed.
        if (m_Gfx != nullptr)
            m_Gfx->BindShaderPrograms(nullptr, nullptr);
        // The map holds plain pointers to shaders that m_Shaders owns, so it has to be emptied
        // before they are freed.
        gKnownShaders.clear();
        SetParserShaderLookup(nullptr);
        gPassStencilSwitch = true;
        g_ShaderKeywords.Reset();
        m_Shaders.clear(); // their GL programs go while the context is current
        DeviceGLES20Test::TearDown();
    }

    // Null when the text does not compile; the messages and the console text
    // are kept.
    IntShader* Compile(const std::string& text)
    {
        // Starts from an empty list, so after a second Compile the messages of the first are gone.
        // Check m_Errors before compiling again.
        m_Errors = ShaderErrorList();
        // The parse tree ends with this call; the tests look at the compiled shader alone.
        std::unique_ptr<ParserShader> tree;
        ReportCapture console;
        IntShader* shader = ParseShader(text.data(), text.size(), nullptr, 0, tree, m_Errors, kGles20);
        m_Console = console.Stop();
        // The fixture takes ownership and the caller gets a borrowed pointer, good until TearDown.
        // Earlier shaders stay alive through later compiles, which matters when a fallback or
        // UsePass shares passes with one of them.
        if (shader)
            m_Shaders.emplace_back(shader);
        return shader;
    }

    // A shader of one subshader with these passes.
    IntShader* CompilePasses(const std::string& passes, const std::string& outer = "",
                             const std::string& properties = "")
    {
        // outer lands ahead of the passes inside the SubShader block, which is where subshader
        // tags go.
        return Compile("Shader \"T\" { Properties { " + properties + " } SubShader { " + outer + " " + passes +
                       " } }");
    }

    // Needs a non-null shader whose first subshader has at least one pass, so tests assert on the
    // compile result first.
    Pass& FirstPass(IntShader& shader) { return *shader.GetSubShader(0).GetPass(0); }

    ShaderErrorList m_Errors;
    std::string m_Console;
    std::vector<std::unique_ptr<IntShader>> m_Shaders;
};
} // namespace

TEST_F(RuntimeShaderTest, VariantsScoreKeywordsOnAndOff)
{
    const int a = ShaderKeywordIndex("VARIANT_A");
    const int b = ShaderKeywordIndex("VARIANT_B");
    // first and second are the quoted keyword lists of the two variants, on holds the enabled
    // keywords, and expected is the index of the variant that should win.
    struct Case
    {
        const char* first;
        const char* second;
        std::vector<int> on;
        int expected;
    };
    // With nothing enabled, A and B miss by one keyword each and the tie goes to the first. With A
    // and B enabled, the "A B" variant beats "A"; with A alone enabled, "A B" loses, because a
    // keyword the variant wants but does not get counts against it.
    const Case cases[] = {
        {"", "\"VARIANT_A\"", {a}, 1},
        {"", "\"VARIANT_A\"", {}, 0},
        {"\"VARIANT_A\"", "\"VARIANT_B\"", {}, 0},
        {"\"VARIANT_A\" \"VARIANT_B\"", "\"VARIANT_A\"", {a, b}, 0},
        {"\"VARIANT_A\" \"VARIANT_B\"", "\"VARIANT_A\"", {a}, 1},
    };
    for (const Case& c : cases)
    {
        IntShader* shader = CompilePasses("Pass { Program \"vp\" { " + SubProgramBlock(c.first, "1.0, 0.0, 0.0, 1.0") +
                                          SubProgramBlock(c.second, "0.0, 1.0, 0.0, 1.0") + "} }");
        ASSERT_TRUE(shader) << Messages(m_Errors) << m_Console;
        // Slot 1 holds the "vp" program, here and in the other tests that read GetProgram(1).
        Program* program = FirstPass(*shader).GetState().GetProgram(1);
        ASSERT_TRUE(program);
        // Both variants must have survived the compile, or the expected index would point at
        // something else.
        ASSERT_EQ(program->Count(), 2);
        ShaderKeywordSet keywords;
        for (int k : c.on)
            keywords.Enable(k);
        EXPECT_EQ(program->SelectVariant(keywords), program->GetSubProgram(c.expected)) << c.first << " / " << c.second;
        // The second selection with the same set is the cached one.
        EXPECT_EQ(program->CachedVariant(), c.expected);
        EXPECT_EQ(program->SelectVariant(keywords), program->GetSubProgram(c.expected));
    }
}

TEST_F(RuntimeShaderTest, ADroppedSubProgramMakesTheProgramUnusable)
{
    ParserProgram parsed;
    for (const char* text : {"", "!!GLES\n#ifdef VERTEX\nthis is not glsl\n#endif\n"})
    {
        parsed.subPrograms.push_back(std::make_unique<ParserSubProgram>());
        // An empty text is replaced by the working colour program; the other text goes in as
        // written and fails to compile as GLSL.
        parsed.subPrograms.back()->text = *text ? text : ColorProgram("1.0, 1.0, 1.0, 1.0");
        // The size after the push gives the entries different keyword values, 1 and 2, so the
        // second cannot be dropped as a duplicate of the first.
        parsed.subPrograms.back()->keywords = parsed.subPrograms.size();
    }
    ShaderErrorList errors;
    UsedPropertyList used;
    Program* program;
    {
        ReportCapture quiet; // the compile log of the broken one
        program = ConvertProgram(parsed, errors, used);
    }
    // The good variant is still there, yet one failed variant is enough to make the whole program
    // unusable.
    EXPECT_EQ(program->Count(), 1);
    EXPECT_TRUE(program->HasSubPrograms());
    EXPECT_TRUE(program->DroppedSubProgram());
    EXPECT_FALSE(program->IsUsable());
    std::vector<int> properties;
    Pass* pass = ConvertPass(ParserPass(), errors, properties);
    // An unusable program is not installed: slot 1 stays null and the pass reports itself
    // unsupported.
    EXPECT_EQ(pass->GetState().SetProgram(1, program), 0u);
    EXPECT_FALSE(pass->IsSupported(nullptr));
    EXPECT_EQ(pass->GetState().GetProgram(1), nullptr);
    // These two objects were made by direct Convert calls and not through Compile, so m_Shaders
    // does not own them and the test has to release them.
    program->Release();
    pass->Release();
}

TEST_F(RuntimeShaderTest, LightModesFromTags)
{
    struct Case
    {
        const char* pass;
        int mode;
        int word;
        const char* error;
    };
    // The word carries the light mode from bit 16 up and the required options below it:
    // "forwardbase" gives kLightModeForwardBase << 16, and "softvegetation" alone gives 1. Mode
    // names match in any letter case. A pass without a LightMode tag becomes Vertex when lighting
    // is on, and an unknown name falls back to Always with a logged message.
    const Case cases[] = {
        {"Lighting On", kLightModeVertex, kLightModeVertex << 16, nullptr},
        {"Lighting Off", kLightModeAlways, 0, nullptr},
        {"Tags { \"LightMode\" = \"forwardbase\" }", kLightModeForwardBase, kLightModeForwardBase << 16, nullptr},
        {"Tags { \"LightMode\" = \"Forward\" }", kLightModeAlways, 0, "Invalid lightMode: Forward"},
        {"Tags { \"RequireOptions\" = \"softvegetation\" }", kLightModeAlways, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        IntShader* shader = CompilePasses(std::string("Pass { ") + c.pass + " }");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        Pass& pass = FirstPass(*shader);
        // Opened after the compile, so the count covers just the two calls below. Exactly one
        // message is expected for a bad name, so reading the word must not log it a second time.
        ReportCapture log;
        EXPECT_EQ(pass.ParseLightMode(), c.mode) << c.pass;
        EXPECT_EQ(pass.GetLightModeWord(), c.word) << c.pass;
        EXPECT_EQ(log.Count("Invalid lightMode"), c.error ? 1 : 0) << log.Stop();
        if (c.error)
        {
            EXPECT_NE(log.Stop().find(c.error), std::string::npos);
        }
    }
}

TEST_F(RuntimeShaderTest, BlendFactorsNeedTheirCapabilities)
{
    GetGfxDeviceCaps().hasPassStateFlags[0] = false; // no colour factors on either side
    EXPECT_EQ(CompilePasses("Pass { Blend SrcColor Zero }"), nullptr);
    EXPECT_NE(Messages(m_Errors).find("No subshaders can run on this graphics card"), std::string::npos);
    // The flag is still off here: SrcColor is refused as the source factor but accepted as the
    // destination factor, so the check depends on which side a factor stands.
    EXPECT_NE(CompilePasses("Pass { Blend Zero SrcColor }"), nullptr) << Messages(m_Errors);
    // The capability is consulted while compiling, so the text refused above is accepted by a
    // fresh compile once the flag is back.
    GetGfxDeviceCaps().hasPassStateFlags[0] = true;
    EXPECT_NE(CompilePasses("Pass { Blend SrcColor Zero }"), nullptr);
    GetGfxDeviceCaps().hasBlendMinMax = false;
    EXPECT_EQ(CompilePasses("Pass { BlendOp Max }"), nullptr);
}

TEST_F(RuntimeShaderTest, AllUnitsTexCoordBindingSpreadsOverTheStages)
{
    IntShader* shader = CompilePasses("Pass { BindChannels { Bind \"texcoord\", texcoord Bind \"vertex\", vertex } "
                                      "SetTexture [_A] { combine texture } SetTexture [_B] { combine texture } }",
                                      "", "_A (\"A\", 2D) = \"white\" {} _B (\"B\", 2D) = \"white\" {}");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    const ChannelBindings& bindings = FirstPass(*shader).GetChannels();
    // Targets from 5 up belong to the texture units, 5 for unit 0 and 6 for unit 1. The single
    // texcoord bind is copied to one target per SetTexture stage, and target 4 must come out
    // unbound and absent from the mask.
    EXPECT_EQ(bindings.channels[5], kVertexChannelTexCoord0);
    EXPECT_EQ(bindings.channels[6], kVertexChannelTexCoord0);
    EXPECT_EQ(bindings.channels[4], ChannelBindings::kUnbound);
    EXPECT_FALSE(bindings.targetMask & (1u << 4));
    EXPECT_EQ(bindings.channels[1], kVertexChannelVertex);
}

TEST_F(RuntimeShaderTest, DefaultChannelsFollowTheStagesAndStopAtUnitEight)
{
    std::string stages;
    for (int i = 0; i < 10; ++i)
        stages += "SetTexture [_A] { combine texture } ";
    GetGfxDeviceCaps().gles20MaxAttributes = 16;
    IntShader* shader = CompilePasses("Pass { Lighting On " + stages + "}", "",
                                      "_A (\"A\", 2D) = \"white\" { TexGen SphereMap }");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    // Bits 1 and 3 make a mask of 10. SphereMap generates the coordinates, so none of the ten
    // stages sets a bit from 5 up.
    EXPECT_EQ(FirstPass(*shader).GetChannels().targetMask, (1u << 1) | (1u << 3));

    // Without texgen each unit below 8 reads its own coordinates; units from 8
    // up bind nothing rather than reaching the generic attributes.
    ParserPass parsed;
    // Ten stages are two more than the eight units that may bind coordinates.
    parsed.stages.resize(10);
    std::vector<int> properties;
    ShaderErrorList errors;
    Pass* pass = ConvertPass(parsed, errors, properties);
    // This pass was not built by Compile, so the test asks for its channels itself.
    pass->ComputeChannels(nullptr);
    const ChannelBindings& bindings = pass->GetChannels();
    // Targets 5 to 12 are units 0 to 7. Stages 8 and 9 would land on targets 13 and 14, so the
    // mask shifted right by 13 must be zero.
    for (int t = 5; t < 13; ++t)
        EXPECT_EQ(bindings.channels[t], kVertexChannelTexCoord0) << t;
    EXPECT_EQ(bindings.targetMask >> 13, 0u);
    pass->Release();
}

TEST_F(RuntimeShaderTest, StencilIsAppliedOnlyWhileTheSwitchIsSet)
{
    IntShader* shader = CompilePasses("Pass { Stencil { Ref 3 Comp Always Pass Replace } }");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    Pass& pass = FirstPass(*shader);
    ASSERT_TRUE(pass.GetState().stencilState->desc.stencilEnable);
    // Clears any stencil state on the device first, so the disabled case starts from a known
    // point. That case also has to run before the enabled one, which turns the GL test on.
    m_Gfx->ApplyStencilState(nullptr, 0);
    gPassStencilSwitch = false;
    pass.Apply(nullptr);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    gPassStencilSwitch = true;
    pass.Apply(nullptr);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(RuntimeShaderTest, SubShaderSupportRules)
{
    GetGfxDeviceCaps().hasPassStateFlags[0] = false; // Blend SrcColor Zero is unsupported
    const std::string bad = "Blend SrcColor Zero ";
    {
        IntShader* shader = CompilePasses("Pass { Name \"A\" } Pass { Name \"B\" " + bad +
                                          "Tags { \"LightMode\" = \"ShadowCaster\" } }");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        SubShader& sub = shader->GetSubShader(0);
        // An unsupported ShadowCaster pass does not sink the subshader: it stays in the total of 2
        // but not in the valid count of 1.
        EXPECT_EQ(sub.GetValidPassCount(), 1);
        ASSERT_EQ(sub.GetTotalPassCount(), 2);
        EXPECT_EQ(sub.GetPass(1)->GetName(), "B");
        shader->ChooseActiveSubShader();
        // Although the pass is still stored, it is unsupported and so must not be offered as the
        // shadow caster.
        EXPECT_EQ(sub.GetShadowCasterPass(), nullptr);
    }
    {
        // The kept shadow pass goes behind the counted one.
        IntShader* shader = CompilePasses("Pass { Name \"B\" " + bad +
                                          "Tags { \"LightMode\" = \"ShadowCaster\" } } Pass { Name \"A\" }");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        SubShader& sub = shader->GetSubShader(0);
        EXPECT_EQ(sub.GetValidPassCount(), 1);
        EXPECT_EQ(sub.GetPass(0)->GetName(), "A");
        EXPECT_EQ(sub.GetPass(1)->GetName(), "B");
    }
    {
        IntShader* shader = CompilePasses("Pass { Name \"A\" " + bad +
                                          "Tags { \"LightMode\" = \"VertexLMRGBM\" } } Pass { Name \"B\" }");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        SubShader& sub = shader->GetSubShader(0);
        // An unsupported VertexLMRGBM pass is removed outright, unlike the shadow pass above: the
        // total falls to 1 and "B" moves to index 0.
        EXPECT_EQ(sub.GetValidPassCount(), 1);
        ASSERT_EQ(sub.GetTotalPassCount(), 1);
        EXPECT_EQ(sub.GetPass(0)->GetName(), "B");
        EXPECT_FALSE(sub.OnlyShadowPassesLeft());
    }
    // An unsupported ForwardBase pass takes its subshader with it, and since that was the sole
    // subshader there is no shader at all.
    EXPECT_EQ(CompilePasses("Pass { " + bad + "Tags { \"LightMode\" = \"ForwardBase\" } }"), nullptr);

    // Without passes that lack programs: the ALWAYS pass goes, the shadow pass
    // (with both programs) stays alone.
    GetGfxDeviceCaps().allowsPassesWithoutBothPrograms = false;
    // Both blocks are filled so that this pass still qualifies once passes lacking a program are
    // refused.
    const std::string programs = "Program \"vp\" { " + SubProgramBlock("", "1.0, 1.0, 1.0, 1.0") +
                                 "} Program \"fp\" { " + SubProgramBlock("", "1.0, 1.0, 1.0, 1.0") + "} ";
    IntShader* shader =
        CompilePasses("Pass { Name \"A\" } Pass { Name \"B\" Tags { \"LightMode\" = \"ShadowCaster\" } " +
                      programs + "}");
    ASSERT_TRUE(shader) << Messages(m_Errors) << m_Console;
    SubShader& sub = shader->GetSubShader(0);
    ASSERT_EQ(sub.GetTotalPassCount(), 1);
    EXPECT_EQ(sub.GetPass(0)->GetName(), "B");
    EXPECT_TRUE(sub.OnlyShadowPassesLeft());
    shader->ChooseActiveSubShader();
    EXPECT_EQ(sub.GetShadowCasterPass(), sub.GetPass(0));
}

TEST_F(RuntimeShaderTest, PreparationFindsPathsShadowsAndQueue)
{
    // tags goes into the SubShader block, not into a pass. A queue of -1 means the subshader names
    // none.
    struct Case
    {
        const char* passes;
        const char* tags;
        int pathFlags;
        bool castsShadows;
        int queue;
    };
    // Path flags 5 are bits 0 and 2, the result for untagged passes; one added Vertex pass leaves
    // bit 0 alone. ForceNoShadowCasting acts when its value is "True" but not when it is "false".
    // "Transparent+1" is 3000 + 1 = 3001.
    const Case cases[] = {
        {"Pass { } Pass { }", "", 5, true, -1},
        {"Pass { } Pass { Tags { \"LightMode\" = \"Vertex\" } }", "", 1, true, -1},
        {"Pass { }", "Tags { \"ForceNoShadowCasting\" = \"True\" }", 5, false, -1},
        {"Pass { }", "Tags { \"ForceNoShadowCasting\" = \"false\" }", 5, true, -1},
        {"Pass { }", "Tags { \"Queue\" = \"Transparent+1\" }", 5, true, 3001},
    };
    for (const Case& c : cases)
    {
        IntShader* shader = CompilePasses(c.passes, c.tags);
        ASSERT_TRUE(shader) << Messages(m_Errors);
        shader->ChooseActiveSubShader();
        const SubShader& sub = shader->GetSubShader(0);
        EXPECT_EQ(sub.GetPathFlags(), c.pathFlags) << c.passes << c.tags;
        EXPECT_EQ(sub.CastsShadows(), c.castsShadows) << c.tags;
        EXPECT_EQ(sub.GetQueue(), c.queue) << c.tags;
        // A subshader without a queue of its own reports the shader's queue.
        EXPECT_EQ(shader->SubShaderQueue(0), c.queue == -1 ? shader->GetQueue() : c.queue);
    }
}

TEST_F(RuntimeShaderTest, PathSlotsPreferEarlierSubShaders)
{
    auto sub = [](const char* lightMode) {
        return std::string("SubShader { Pass { Tags { \"LightMode\" = \"") + lightMode + "\" } } } ";
    };
    struct Case
    {
        const char* first;
        const char* second;
        int slots[4];
    };
    // Each slot holds a subshader index or -1. Vertex goes to slot 0, VertexLM to slot 1 and
    // ForwardBase to slot 2. In these cases a later subshader may still fill a lower slot than the
    // earlier one did, as in the first and third, but not a higher one: after Vertex has slot 0,
    // ForwardBase in second place leaves slot 2 at -1.
    const Case cases[] = {
        {"ForwardBase", "Vertex", {1, -1, 0, -1}},
        {"Vertex", "ForwardBase", {0, -1, -1, -1}},
        {"VertexLM", "Vertex", {1, 0, -1, -1}},
    };
    for (const Case& c : cases)
    {
        IntShader* shader = Compile("Shader \"S\" { " + sub(c.first) + sub(c.second) + "}");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        shader->ChooseActiveSubShader();
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(shader->GetPathSubShader(s), c.slots[s]) << c.first << " " << c.second << " slot " << s;
        // The active subshader is the first supported one, whichever path slots the others fill.
        EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    }
}

// Pure text parsing, so it runs without the device fixture.
TEST(ShaderQueueNames, NamedQueuesWithOffsets)
{
    struct Case
    {
        const char* text;
        bool ok;
        int queue;
    };
    // Names match in any letter case and the offset is added to the base: "transparent-10" is 3000
    // - 10 = 2990. A sign is not required after a space, so "Background 5" is 1005, and text after
    // the digits is ignored. A letter right after the name or a bare number is refused, and an
    // offset too large for an int saturates.
    const Case cases[] = {
        {"Geometry+1", true, 2001},     {"transparent-10", true, 2990},     {"Overlay", true, 4000},
        {"AlphaTest", true, 2450},      {"Geometry+1abc", true, 2001},      {"GeometryX", false, 7},
        {"2000", false, 7},             {"", false, 7},                     {"Background 5", true, 1005},
        {"Overlay+99999999999999999999", true, INT_MAX}, {"Background-99999999999999999999", true, INT_MIN},
    };
    for (const Case& c : cases)
    {
        // 7 is no queue's value, so finding it afterwards shows that a refused text leaves the
        // output untouched.
        int queue = 7;
        EXPECT_EQ(ParseQueueName(c.text, queue), c.ok) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }
}

TEST_F(RuntimeShaderTest, ShaderQueueAndIgnoreProjectorFromTheActiveSubShader)
{
    struct Case
    {
        const char* tags;
        int queue;
        bool ignoreProjector;
        const char* error;
    };
    // An unknown queue name is logged and the shader keeps 2000. IgnoreProjector accepts "TRUE" in
    // capitals, while "yes" counts as false.
    const Case cases[] = {
        {"\"Queue\" = \"GeometryX\"", 2000, false, "Undefined Queue: 'GeometryX'"},
        {"\"Queue\" = \"Transparent+1\" \"IgnoreProjector\" = \"TRUE\"", 3001, true, nullptr},
        {"\"IgnoreProjector\" = \"yes\"", 2000, false, nullptr},
    };
    for (const Case& c : cases)
    {
        IntShader* shader = CompilePasses("Pass { }", std::string("Tags { ") + c.tags + " }");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        // Opened after the compile, so the message has to come from choosing the subshader or
        // reading its queue, not from parsing.
        ReportCapture log;
        shader->ChooseActiveSubShader();
        EXPECT_EQ(shader->GetQueue(), c.queue) << c.tags;
        EXPECT_EQ(shader->GetIgnoreProjector(), c.ignoreProjector) << c.tags;
        if (c.error)
        {
            EXPECT_NE(log.Stop().find(c.error), std::string::npos) << log.Stop();
        }
        else
        {
            EXPECT_EQ(log.Stop().find("Undefined Queue"), std::string::npos);
        }
    }
    IntShader* shader = Compile("Shader \"S\" { SubShader { Tags { \"A\" = \"1\" } Pass { } } "
                                "SubShader { Tags { \"A\" = \"2\" \"B\" = \"3\" } Pass { } } }");
    ASSERT_TRUE(shader);
    shader->ChooseActiveSubShader();
    // The result is the id of the tag's value, not its text. With false the search goes on past
    // the active subshader and finds B in the second; with true it stops at the active one and
    // gives -1. A is in both, and the first one wins.
    EXPECT_EQ(shader->TagValue(TagID("B"), false), TagID("3"));
    EXPECT_EQ(shader->TagValue(TagID("B"), true), -1);
    EXPECT_EQ(shader->TagValue(TagID("A"), false), TagID("1"));
}

TEST_F(RuntimeShaderTest, TheErrorShaderText)
{
    const std::string text = "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off "
                             "SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant }}}\t \n}";
    // Pins the length, so the tabs, spaces and line break inside the literal cannot change
    // unnoticed.
    ASSERT_EQ(text.size(), 150u);
    IntShader* shader = Compile(text);
    ASSERT_TRUE(shader) << Messages(m_Errors);
    EXPECT_TRUE(m_Errors.Entries().empty()) << Messages(m_Errors);
    ASSERT_EQ(shader->GetSubShaderCount(), 1);
    ASSERT_EQ(shader->GetSubShader(0).GetValidPassCount(), 1);
    Pass& pass = FirstPass(*shader);
    EXPECT_EQ(pass.GetState().rasterState->desc.cullMode, kCullOff);
    ASSERT_EQ(pass.GetStageCount(), 1);
    const TextureStage& stage = pass.GetStage(0);
    EXPECT_EQ(stage.colorCombiner, 0x01020000u);
    EXPECT_TRUE(stage.setsConstantColor);
    ColorRGBAf color;
    // The colour is written as a literal in the text, so it resolves without a property sheet.
    stage.constantColor.Resolve(color, nullptr);
    EXPECT_EQ((std::vector<float>{color.r, color.g, color.b, color.a}), (std::vector<float>{1, 0, 1, 1}));
    EXPECT_TRUE(pass.GetCombiners());
}

TEST_F(RuntimeShaderTest, FallbacksAndUsePass)
{
    IntShader* diffuse = Compile("Shader \"Diffuse\" { SubShader { Pass { Name \"Base\" } Pass { Name \"Base\" } "
                                 "Pass { Name \"Other\" } } }");
    ASSERT_TRUE(diffuse) << Messages(m_Errors);
    // From here on FindKnownShader can resolve "Diffuse" for the compiles below.
    gKnownShaders["Diffuse"] = diffuse;

    // Falling back to itself is a warning in the error list, not on the console, and the shader
    // still compiles.
    EXPECT_TRUE(Compile("Shader \"X\" { SubShader { Pass { } } Fallback \"X\" }"));
    EXPECT_NE(Messages(m_Errors).find("0 warning can't fallback to the same shader name 'X'"), std::string::npos)
        << Messages(m_Errors);
    EXPECT_EQ(m_Console, "");

    IntShader* missing = Compile("Shader \"X\" { SubShader { Pass { } } Fallback \"Y\" }");
    ASSERT_TRUE(missing);
    // A missing fallback goes to the console instead, and the shader keeps its own subshader.
    EXPECT_EQ(m_Console, "Shader 'X': fallback shader 'Y' not found\n");
    EXPECT_EQ(missing->GetSubShaderCount(), 1);
    EXPECT_TRUE(Compile("Shader \"X\" { SubShader { Pass { } } Dependency \"Base\" = \"Nope\" "
                        "Dependency \"Known\" = \"Diffuse\" }"));
    // The comparison is on the whole text, so it also shows that the "Known" dependency was found
    // and caused no message.
    EXPECT_EQ(m_Console, "Shader 'X': dependency 'Base' shader 'Nope' not found\n");

    // An unsupported own subshader gives way to the fallback's, which share
    // its passes.
    GetGfxDeviceCaps().hasPassStateFlags[0] = false;
    IntShader* falling = Compile("Shader \"F\" { SubShader { Pass { Blend SrcColor Zero } } Fallback \"Diffuse\" }");
    ASSERT_TRUE(falling) << Messages(m_Errors);
    ASSERT_EQ(falling->GetSubShaderCount(), 1);
    EXPECT_EQ(falling->GetSubShader(0).GetPass(0), diffuse->GetSubShader(0).GetPass(0));
    GetGfxDeviceCaps().hasPassStateFlags[0] = true;

    IntShader* used = Compile("Shader \"U\" { SubShader { UsePass \"Diffuse/BASE\" Pass { } } }");
    ASSERT_TRUE(used) << Messages(m_Errors);
    // UsePass ignores letter case and brings in every pass of that name: the two called "Base"
    // plus the shader's own make 3, and "Other" is left out.
    EXPECT_EQ(used->GetSubShader(0).GetValidPassCount(), 3);
    // Used passes are the same objects as in Diffuse, not copies.
    EXPECT_EQ(used->GetSubShader(0).GetPass(1), diffuse->GetSubShader(0).GetPass(1));

    IntShader* dropped = Compile("Shader \"U\" { SubShader { UsePass \"NoSlash\" } SubShader { Pass { Name \"Two\" } } "
                                 "SubShader { UsePass \"Diffuse/Base\" } }");
    ASSERT_TRUE(dropped) << Messages(m_Errors);
    EXPECT_NE(Messages(m_Errors).find("-1 error UsePass: unable to separate shader/passname part in 'NoSlash'"),
              std::string::npos);
    ASSERT_EQ(dropped->GetSubShaderCount(), 1);
    // Pass names are stored in upper case, so "Two" reads back as "TWO".
    EXPECT_EQ(FirstPass(*dropped).GetName(), "TWO");

    // A shader whose own parse is under way has no compiled form: not found.
    gKnownShaders["Cycle"] = nullptr;
    EXPECT_TRUE(Compile("Shader \"A\" { SubShader { Pass { } } Fallback \"Cycle\" }"));
    EXPECT_EQ(m_Console, "Shader 'A': fallback shader 'Cycle' not found\n");
    // UsePass has no such leniency: with the referenced shader unavailable and no other subshader,
    // nothing is left to return.
    EXPECT_EQ(Compile("Shader \"A\" { SubShader { UsePass \"Cycle/BASE\" } }"), nullptr);
}

TEST_F(RuntimeShaderTest, StencilFacesOffsetAndPropertyDefaults)
{
    for (const char* cull : {"Front", "Back"})
    {
        IntShader* shader =
            CompilePasses(std::string("Pass { Cull ") + cull + " Stencil { Comp Equal Pass Replace } }");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        const GfxStencilDesc& desc = FirstPass(*shader).GetState().stencilState->desc;
        // Culling "Back" leaves the front faces visible, so the stencil settings belong to the
        // front set and the back set keeps Always and Keep. Culling "Front" is the mirror image.
        const bool front = std::string(cull) == "Back";
        EXPECT_TRUE(desc.stencilEnable);
        EXPECT_EQ(desc.stencilFuncFront, front ? kFuncEqual : kFuncAlways) << cull;
        EXPECT_EQ(desc.stencilPassOpFront, front ? kStencilOpReplace : kStencilOpKeep) << cull;
        EXPECT_EQ(desc.stencilFuncBack, front ? kFuncAlways : kFuncEqual) << cull;
        EXPECT_EQ(desc.stencilPassOpBack, front ? kStencilOpKeep : kStencilOpReplace) << cull;
    }
    IntShader* shader = CompilePasses("Pass { Offset -1, -1.7 }", "", "_Tint (\"Tint\", Color) = (1, 0, 0)");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    const GfxRasterDesc& raster = FirstPass(*shader).GetState().rasterState->desc;
    EXPECT_EQ(raster.slopeScaledDepthBias, -1.0f);
    // The units value is cut towards zero: -1.7 becomes -1, where rounding would give -2.
    EXPECT_EQ(raster.depthBias, -1);
    EXPECT_FALSE(FirstPass(*shader).GetState().stencilState->desc.stencilEnable);
    const int tint = FastPropertyName::InternName("_Tint");
    const float* v = shader->GetDefaultProperties()->GetVectorPointer(tint, nullptr);
    // The colour was written with three components, and the missing alpha is filled in as 1.
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[2], v[3]}), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_TRUE(shader->GetDefaultProperties()->IsColorProperty(tint));
    PropertySheet* copy = shader->MakePropertySheet();
    EXPECT_EQ(copy->GetVectorPointer(tint, nullptr)[3], 1.0f);
    // The sheet comes with one reference that belongs to the caller, hence the Release below.
    EXPECT_EQ(copy->RefCount(), 1);
    copy->Release();

    // A huge offset and stencil reference saturate.
    shader = CompilePasses("Pass { Offset 0, 99999999999999999999 Stencil { Ref 99999999999999999999 Comp Always Pass Replace } }");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    EXPECT_EQ(FirstPass(*shader).GetState().rasterState->desc.depthBias, INT_MAX);
    // The stencil reference is checked on the device, so the pass has to be applied first.
    FirstPass(*shader).Apply(nullptr);
    EXPECT_EQ(m_Gfx->AppliedStencilRef(), INT_MAX);
}

TEST_F(RuntimeShaderTest, SubProgramFiltering)
{
    {
        // Of two supported duplicates the first stays.
        IntShader* shader = CompilePasses("Pass { Program \"vp\" { " + SubProgramBlock("", "1.0, 0.0, 0.0, 1.0") +
                                          SubProgramBlock("", "0.0, 1.0, 0.0, 1.0") + "} }");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        Program* program = FirstPass(*shader).GetState().GetProgram(1);
        ASSERT_EQ(program->Count(), 1);
        const GpuProgramGL* gl = dynamic_cast<const GpuProgramGL*>(program->GetSubProgram(0)->Program());
        ASSERT_TRUE(gl);
        // The two duplicates differ in colour alone, so the source text tells which one was kept:
        // red is the first.
        EXPECT_NE(std::string(gl->Source().c_str()).find("1.0, 0.0, 0.0"), std::string::npos);
    }
    {
        IntShader* shader = CompilePasses("Pass { Program \"vp\" { " +
                                          SubProgramBlock("\"SHADOWS_NATIVE\"", "1.0, 0.0, 0.0, 1.0") +
                                          SubProgramBlock("", "0.0, 1.0, 0.0, 1.0") + "} }");
        ASSERT_TRUE(shader) << Messages(m_Errors);
        Program* program = FirstPass(*shader).GetState().GetProgram(1);
        ASSERT_EQ(program->Count(), 1);
        // The SHADOWS_NATIVE variant is filtered out on this device even though it comes first,
        // leaving the one without keywords at index 0.
        EXPECT_TRUE(program->GetKeywords(0).IsEmpty());
    }
    {
        // Nine texture parameters on a device with eight units.
        std::string textures;
        for (int i = 0; i < 9; ++i)
            textures += "SetTexture " + std::to_string(i) + " [_T" + std::to_string(i) + "] 2D ";
        const std::string text = "Pass { Program \"vp\" { SubProgram \"gles \" { " + textures + "\"" +
                                 ColorProgram("1.0, 0.0, 0.0, 1.0") + "\" } } }";
        // Pins the premise: if the device had nine units or more, the text below would be no test
        // of the limit.
        EXPECT_EQ(GetGfxDeviceCaps().maxTexImageUnits, 8);
        EXPECT_EQ(CompilePasses(text), nullptr);
        EXPECT_NE(Messages(m_Errors).find("No subshaders can run"), std::string::npos);
    }
}

TEST_F(RuntimeShaderTest, WhenNothingRuns)
{
    GetGfxDeviceCaps().hasPassStateFlags[0] = false;
    EXPECT_EQ(CompilePasses("Pass { Blend SrcColor Zero }"), nullptr);
    // Compared whole, so no second message may appear beside it.
    EXPECT_EQ(Messages(m_Errors), "-1 warning No subshaders can run on this graphics card\n");
    EXPECT_EQ(Compile("Shader \"T\" { SubShader { Pass { Blend SrcColor Zero } } Fallback Off }"), nullptr);
    // "Fallback Off" still yields no shader but silences the warning.
    EXPECT_EQ(Messages(m_Errors), "");
    EXPECT_EQ(Compile("Shader \"T\" {\n#error stop here\n SubShader { Pass { } } }"), nullptr);
    EXPECT_TRUE(m_Errors.HasErrors());
    // Unlike #error, a #warning does not stop the compile.
    EXPECT_TRUE(Compile("Shader \"T\" {\n#warning careful\n SubShader { Pass { } } }"));
}

TEST_F(RuntimeShaderTest, PassesDrawTheirStateAndVariant)
{
    IntShader* shader = CompilePasses("Pass { Color (1,0,0,1) Blend One One ZTest Always Cull Off }");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    VBO* quad = MakeQuad(0.5f);
    // The pass adds its red to this green: (1, 0, 0) + (0, 0.5, 0) gives (1, 0.5, 0), and 0.5 is
    // read back from an 8-bit channel as 128/255.
    glClearColor(0, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const ChannelBindings* bindings = FirstPass(*shader).Apply(nullptr);
    ASSERT_TRUE(bindings);
    quad->DrawSubMeshRange(*bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    ExpectCentre(1.0f, 128 / 255.0f, 0.0f, "constant colour added to the green target");

    const int keyword = ShaderKeywordIndex("DRAW_BLUE");
    shader = CompilePasses("Pass { ZTest Always Cull Off Program \"vp\" { " +
                           SubProgramBlock("", "1.0, 0.0, 0.0, 1.0") +
                           SubProgramBlock("\"DRAW_BLUE\"", "0.0, 0.0, 1.0, 1.0") + "} }");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    // The final false shows that switching the keyword off returns to the first variant and does
    // not stay on the one selected last.
    for (bool on : {false, true, false})
    {
        if (on)
            g_ShaderKeywords.Enable(keyword);
        else
            g_ShaderKeywords.Disable(keyword);
        // Cleared on each round, so the previous colour cannot pass for this round's result.
        ClearBlack();
        // Applied again after the keyword change, so that the variant is selected anew before the
        // draw.
        bindings = FirstPass(*shader).Apply(nullptr);
        ASSERT_TRUE(bindings);
        quad->DrawSubMeshRange(*bindings, 0, 6, kPrimitiveTriangles, 0, 4);
        ExpectCentre(on ? 0.0f : 1.0f, 0.0f, on ? 1.0f : 0.0f, on ? "keyword on" : "keyword off");
    }
}

TEST_F(RuntimeShaderTest, StateHashGathersAtMostOneMatrixPerParameter)
{
    IntShader* shader = CompilePasses("Pass { Program \"vp\" { SubProgram \"gles \" { Matrix 0 [_Rows] 8 \"" +
                                      ColorProgram("1.0, 0.0, 0.0, 1.0") + "\" } } }");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    Pass& pass = FirstPass(*shader);
    EXPECT_TRUE(pass.GetUsedProperties().Contains(FastPropertyName::InternName("_Rows")));
    PropertySheet sheet;
    // The shader declares 8 rows of 4 floats, 32 values in all, while the hash reads one matrix,
    // the first 16.
    std::vector<float> values(32, 1.0f);
    const int rows = FastPropertyName::InternName("_Rows");
    sheet.PutFloatArray(rows, 32, values.data());
    ShaderKeywordSet keywords;
    const uint32_t first = pass.StateHash(keywords, &sheet);
    EXPECT_EQ(pass.StateHash(keywords, &sheet), first);
    values[20] = 5.0f; // past the gathered matrix
    sheet.PutFloatArray(rows, 32, values.data());
    EXPECT_EQ(pass.StateHash(keywords, &sheet), first);
    // Index 3 lies inside the first 16 values, so the hash has to change; index 20 above lay
    // outside and did not affect it.
    values[3] = 5.0f;
    sheet.PutFloatArray(rows, 32, values.data());
    EXPECT_NE(pass.StateHash(keywords, &sheet), first);
    keywords.Enable(3);
    // The enabled keywords are part of the hash too: the same sheet with an empty set gives
    // another value.
    EXPECT_NE(pass.StateHash(keywords, &sheet), pass.StateHash(ShaderKeywordSet(), &sheet));
}

TEST_F(RuntimeShaderTest, GrabPassesWithoutACameraDoNothing)
{
    IntShader* shader = CompilePasses("GrabPass { } GrabPass { \"_Named\" }");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    EXPECT_EQ(FirstPass(*shader).GetKind(), Pass::kGrab);
    EXPECT_EQ(shader->GetSubShader(0).GetPass(1)->GetGrabTextureName(), FastPropertyName::InternName("_Named"));
    // A grab pass has nothing to draw, so it returns no bindings; without a camera it does not
    // create a texture either.
    EXPECT_EQ(FirstPass(*shader).Apply(nullptr), nullptr);
    EXPECT_EQ(DefaultGrabTexture(), nullptr);
    EXPECT_EQ(NamedGrabTextureCount(), 0);
}

namespace
{
// A camera, a pool and a global-texture table of the test's own.
struct FakeGrabWorld
{
    // The hooks pass out the addresses of these bytes as Camera and RenderTexture pointers. They
    // serve as identities to compare and the hooks do not read through them.
    char camera = 0;
    char textures[8] = {};
    // Index of the next texture to give out. It only grows and released textures are not reused,
    // so one world can serve eight requests.
    int acquired = 0;
    std::vector<RenderTexture*> released;
    std::vector<RenderTexture*> copied;
    std::vector<int> published;
    int width = 0, height = 0, format = 0;
    ShaderTexEnv env;
};
// The hook lambdas capture nothing and reach the test's world through this pointer, so it must be
// set whenever one of them can run.
FakeGrabWorld* gWorld = nullptr;

GrabPassHooks FakeGrabHooks()
{
    GrabPassHooks hooks;
    hooks.currentCamera = []() { return reinterpret_cast<Camera*>(&gWorld->camera); };
    hooks.describeCamera = [](Camera*, GrabCameraInfo& info) {
        // Fractional on purpose: the test expects 10.4 by 20.6 to be rounded to 10 by 21.
        info.pixelRect[2] = 10.4f;
        info.pixelRect[3] = 20.6f;
        // An identity projection leaves just the scale and offset of the grab matrix for the test
        // to compare.
        info.projection.SetIdentity();
    };
    hooks.getTemporary = [](int width, int height, int, int format, int, int, int) {
        gWorld->width = width;
        gWorld->height = height;
        gWorld->format = format;
        return reinterpret_cast<RenderTexture*>(&gWorld->textures[gWorld->acquired++]);
    };
    hooks.releaseTemporary = [](RenderTexture* texture) { gWorld->released.push_back(texture); };
    hooks.copyFramebuffer = [](Camera*, RenderTexture* texture) { gWorld->copied.push_back(texture); };
    hooks.publishGlobal = [](RenderTexture*, int id) {
        gWorld->published.push_back(id);
        // The grab code writes its texgen mode and matrix into this environment, where the test
        // reads them back.
        return &gWorld->env;
    };
    return hooks;
}
} // namespace

TEST_F(RuntimeShaderTest, GrabPassesCopyThroughTheCameraAndPool)
{
    IntShader* shader = CompilePasses("GrabPass { } GrabPass { } GrabPass { \"_Named\" } GrabPass { \"_Named\" }");
    ASSERT_TRUE(shader) << Messages(m_Errors);
    FakeGrabWorld world;
    // Set before the hooks are installed, because they dereference it.
    gWorld = &world;
    SetGrabPassHooks(FakeGrabHooks());
    SubShader& sub = shader->GetSubShader(0);
    RenderTexture* first = reinterpret_cast<RenderTexture*>(&world.textures[0]);
    RenderTexture* second = reinterpret_cast<RenderTexture*>(&world.textures[1]);
    RenderTexture* named = reinterpret_cast<RenderTexture*>(&world.textures[2]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sub.GetPass(i)->Apply(nullptr), nullptr);
    // Two unnamed grabs copy twice and keep the second; two named ones copy once.
    EXPECT_EQ(world.copied, (std::vector<RenderTexture*>{first, second, named}));
    // The second unnamed grab replaces the first as the default texture, and the first goes back
    // to the pool.
    EXPECT_EQ(world.released, (std::vector<RenderTexture*>{first}));
    EXPECT_EQ(DefaultGrabTexture(), second);
    EXPECT_EQ(NamedGrabTextureCount(), 1);
    const int grab = FastPropertyName::InternName("_GrabTexture");
    const int name = FastPropertyName::InternName("_Named");
    // The second named grab copies nothing but is still published, so "_Named" appears twice.
    EXPECT_EQ(world.published, (std::vector<int>{grab, grab, name, name}));
    EXPECT_EQ(world.width, 10);
    EXPECT_EQ(world.height, 21);
    EXPECT_EQ(world.format, 7);
    EXPECT_EQ(world.env.GetTexGen(), kTexGenEyeLinear);
    const float* m = world.env.GetMatrix().matrix.GetPtr();
    // In column order this halves x, y and z and adds 0.5, mapping clip space to texture space: x
    // = -1 gives 0 and x = 1 gives 1.
    const float expected[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;

    ReleaseGrabPassTextures();
    // The list still begins with the texture released earlier; this call adds the default one and
    // then the named one.
    EXPECT_EQ(world.released, (std::vector<RenderTexture*>{first, second, named}));
    EXPECT_EQ(DefaultGrabTexture(), nullptr);
    EXPECT_EQ(NamedGrabTextureCount(), 0);
    // Takes a fourth texture, which the next call forgets without returning it. The release after
    // that finds nothing to give back, so the count stays at 3.
    sub.GetPass(0)->Apply(nullptr);
    ForgetGrabPassTextures();
    ReleaseGrabPassTextures();
    EXPECT_EQ(world.released.size(), 3u);
    // The default hooks go back in before gWorld is cleared, since the fake ones would dereference
    // a null pointer, and world itself ends with this test.
    SetGrabPassHooks(GrabPassHooks());
    gWorld = nullptr;
}
