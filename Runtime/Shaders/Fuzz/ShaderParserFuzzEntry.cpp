/*
 * Feeds arbitrary bytes to the shader parser as shader text and counts how many inputs gave a
 * tree. The fuzzer and the replay program share the entry function, and the replay also takes its
 * starting texts from here. An input that yields neither a tree nor an error aborts the process,
 * which is how a silent failure becomes visible. The counters are shared by all calls and run on
 * for the life of the process.
 */
#include "Runtime/Shaders/Fuzz/ShaderParserFuzzEntry.h"
#include <cstdlib>
#include <string>
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include "External/shaderscript/Library/ShaderConversion.h"
#include "External/shaderscript/Library/ShaderParser.h"

namespace
{
// Running totals that are not reset between inputs. The replay reads them straight after the seeds
// to learn how many of those parsed.
ShaderParserFuzzStats gStats;

// The raw string needs its SEED delimiter because the text itself contains a parenthesis followed
// by a quote, as in "Base (RGB)", which would end a plain raw string. The replay fails when fewer
// than three inputs have parsed after the seeds, so edits here must keep enough of them valid.
// MakeShaderParserSeeds also relies on the first entry's opening characters.
const char* const kSeeds[] = {
    R"SEED(Shader "Seed/Everything" {
    Properties {
        [HideInInspector] _Color ("Main Color", Color) = (1, 0.5, 0.5, 1)
        _Vec ("Vec", Vector) = (0, 1, 2, 3)
        _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
        _Cut ("Cutoff", Float) = 0.5
        _MainTex ("Base (RGB)", 2D) = "white" { TexGen EyeLinear Matrix [_Mat] LightmapMode }
        _Cube ("Reflect", Cube) = "" {}
    }
    Category {
        Tags { "Queue" = "Transparent" RenderType = Opaque }
        ZWrite Off
        Blend SrcAlpha OneMinusSrcAlpha, One Zero
        BlendOp Add, Max
        SubShader {
            LOD 200
            Name "base"
            Pass {
                Tags { "LightMode" = "Vertex" }
                Material { Diffuse [_Color] Ambient (1, 1, 1, 1) Specular [_SpecColor] Emission (0, 0, 0) Shininess [_Shininess] }
                Fog { Color (0, 0, 0, 0) Mode Linear Density 0.1 Range 1, [_FogEnd] }
                Stencil { Ref [_Ref] ReadMask 255 WriteMask 3 Comp Always Pass Replace Fail Keep ZFail IncrWrap
                          CompFront Less PassFront Zero FailFront Invert ZFailFront DecrSat
                          CompBack GEqual PassBack IncrSat FailBack DecrWrap ZFailBack Keep }
                Lighting On SeparateSpecular On AlphaToMask Off
                ZTest LEqual AlphaTest Greater [_Cut] Cull Front ColorMask RGB
                ColorMaterial AmbientAndDiffuse
                Offset -1, -1
                Color [_Color]
                BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 Bind "color", color Bind "normal", ATTR3 }
                SetTexture [_MainTex] { ConstantColor (1, 0, 1, 1) Combine Texture * Primary Double, Texture Alpha }
                SetTexture [_Cube] { Matrix [_Mat] Combine One - Previous Lerp (Constant) Texture Quad }
                SetTexture [_MainTex] { Combine Texture * Primary + - Constant, Previous Dot3rgba Texture }
                SetTexture [_MainTex]
            }
            Pass {
                Program "vp" {
                    SubProgram "gles " {
                        Keywords { "FOG_OFF" "SHADOWS_NATIVE" }
                        Bind "vertex" Vertex
                        Vector 4 [_Color]
                        Matrix 0 [_Object2World] 3
                        Float 8 [_Cut]
                        ConstBuffer "Globals" 128
                        Vector 0 [_InBuffer] 2
                        BindCB "Globals" 0
                        SetBuffer 1 [_Data]
                        "!!GLES
#ifdef VERTEX
void main() { gl_Position = vec4(0.0); }
#endif"
                    }
                    SubProgram "opengl " { "!!ARBvp1.0 END" }
                    SubProgram { SetTexture 0 [_MainTex] 2D 0 SetTexture [_Cube] Cube "text" }
                }
                Program "fp" { SubProgram "gles " { "!!GLES" } }
            }
            GrabPass { Name "grab" "_GrabTexture" Tags { "A" = "B" } }
            UsePass "Seed/Other/BASE"
        }
    }
    Fallback "VertexLit", 1
    Dependency "BaseShader" = "Diffuse"
    CustomEditor "SeedEditor"
}
)SEED",
    "\xEF\xBB\xBFShader \"Seed/Bom\" {\r\n/* nested /* comment */ */\n#line 40\n SubShader { Pass { Cull Off } }\r"
    " Fallback Off }\n",
    "Shader \"Seed/Directives\" {\n#warning careful here\n SubShader { Pass { ZTest Always ZWrite On } }\n#error "
    "stop\n}\n",
    "Shader \"Seed/Broken\" { SubShader { Pass { SetTexture [_A] ZWrite Off } } }",
};
} // namespace

int FuzzShaderParserInput(const uint8_t* data, size_t size)
{
    // Errors and tree are local, so nothing from one input is carried into the next.
    ShaderErrorList errors;
    std::unique_ptr<ShaderScript::ParserShader> shader;
    // The conversion runs too, on the device without pixels.
    delete ShaderScript::ParseShader(reinterpret_cast<const char*>(data), size, nullptr, 0, shader, errors, 8);
    // A parse that fails always says why.
    if (!shader && !errors.HasErrors())
        abort();
    // The tree alone decides the counter: an input that reports errors but still yields a tree
    // counts as parsed.
    ++(shader ? gStats.parsed : gStats.refused);
    return 0;
}

ShaderParserFuzzStats& GetShaderParserFuzzStats()
{
    return gStats;
}

// Returns eight inputs: the four short texts first, then four built around a very long name.
std::vector<std::vector<uint8_t>> MakeShaderParserSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // The length is measured up to the terminating null, which is left out, so the parser gets
    // exactly the text and has to respect the size it is given.
    for (const char* text : kSeeds)
        seeds.emplace_back(text, text + std::string(text).size());
    // Names longer than a block of the parser's string stack are heap blocks of
    // their own, where a value freed twice on an error path shows at once.
    const std::string longName(33000, 'x');
    // The first three texts break off or leave out a value at different depths, so that long names
    // are already held when the parser meets the error: the first lacks the opening brace, the
    // second has nothing after "Float) =", the third ends after a comma. The last swaps the name
    // in the first seed: offset 8 is just past the opening quote and "Seed/Everything" has 15
    // characters, so both numbers must follow any change of that name.
    const std::string longTexts[] = {
        "Shader \"" + longName + "\" \"y\" }",
        "Shader \"" + longName + "\" { Properties { _" + longName + " (\"" + longName +
            "\", Float) = } SubShader { Pass { Name \"" + longName + "\" Tags { \"" + longName + "\" = } } } }",
        "Shader \"S\" { SubShader { Pass { Program \"" + longName + "\" { SubProgram \"" + longName +
            "\" { Keywords { \"" + longName + "\" } \"" + longName + "\" } } } } Fallback \"" + longName + "\" ,",
        std::string(kSeeds[0]).replace(8, 15, longName),
    };
    for (const std::string& text : longTexts)
        seeds.emplace_back(text.begin(), text.end());
    return seeds;
}
