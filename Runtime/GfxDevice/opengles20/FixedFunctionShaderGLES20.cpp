/*
 * Generates GLSL ES vertex and fragment shaders that imitate the fixed-function pipeline, and
 * links a pair of them into a program. A key describes the wanted state, and its three orders sort
 * keys by what shapes the vertex text, the fragment text or both. The two builders walk the same
 * units and share the varying declarations, so texts built from one key fit together. The program
 * class fixes the samplers to their units and records the uniforms once, when it links;
 * ApplyUniforms then makes the program current and sends the values.
 */
#include "Runtime/GfxDevice/opengles20/FixedFunctionShaderGLES20.h"
#include <GLES2/gl2.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/Utilities/LogAssert.h"

// ---------------------------------------------------------------------------
// The key and its orders

void FixedFunctionKey::Clear()
{
    // The memset covers padding as well, so two cleared keys are equal byte for byte. Combiners
    // then become all ones rather than 0, and specular starts switched on.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (int i = 0; i < kFixedFunctionUnitCount; ++i)
        colorCombiners[i] = alphaCombiners[i] = 0xFFFFFFFFu;
    specular = 1;
}

namespace
{
int Units(const FixedFunctionKey& k)
{
    // The raw count is limited because it bounds the loops over the per-unit arrays; a larger one
    // would read past their end.
    return std::clamp(int(k.unitCount), 0, int(kFixedFunctionUnitCount));
}

// -1, 0 or 1 over the fields in order; the first that differs decides.
template <class T> int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
int CompareFlag(uint8_t a, uint8_t b)
{
    // Flags compare as set or clear, so 1 and 2 are equal, just as the builders treat them.
    return Compare(a != 0, b != 0);
}

int CompareVertexFields(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    int c;
    // Each assignment leaves its result in c and the || chain stops at the first non-zero one, so
    // c holds the sign of the deciding field.
    if ((c = CompareFlag(a.lighting, b.lighting)) || (c = CompareFlag(a.specular, b.specular)) ||
        (c = Compare(a.lightCount, b.lightCount)) || (c = CompareFlag(a.allDirectional, b.allDirectional)) ||
        (c = Compare(a.lightTypes, b.lightTypes)) || (c = Compare(a.textureMatrixBits, b.textureMatrixBits)) ||
        (c = CompareFlag(a.constantColor, b.constantColor)) ||
        (c = CompareFlag(a.colorMaterialAmbientDiffuse, b.colorMaterialAmbientDiffuse)) ||
        (c = CompareFlag(a.colorMaterialEmission, b.colorMaterialEmission)))
        return c;
    return 0;
}

int CompareFragmentFields(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    int c;
    // The counts are compared before the units, so the loop runs with equal counts and a bound
    // taken from a suits b as well. Entries past the count are ignored, as the builders do not
    // read them.
    if ((c = Compare(a.fogMode, b.fogMode)) || (c = Compare(a.unitCount, b.unitCount)))
        return c;
    for (int i = 0; i < Units(a); ++i)
        if ((c = CompareFlag(a.cubeMap[i], b.cubeMap[i])) || (c = Compare(a.texGen[i], b.texGen[i])) ||
            (c = Compare(a.colorCombiners[i], b.colorCombiners[i])) ||
            (c = Compare(a.alphaCombiners[i], b.alphaCombiners[i])))
            return c;
    if ((c = CompareFlag(a.extraFlag, b.extraFlag)) || (c = Compare(a.alphaFunction, b.alphaFunction)))
        return c;
    return 0;
}
} // namespace

bool FixedFunctionKey::LessVertex(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    int c;
    // Fog, cube maps and coordinate generation also shape the vertex text, so they count here.
    // Combiners and the alpha function do not, which lets keys that differ just in those share a
    // vertex shader.
    if ((c = CompareVertexFields(a, b)) || (c = Compare(a.fogMode, b.fogMode)) ||
        (c = Compare(a.unitCount, b.unitCount)))
        return c < 0;
    for (int i = 0; i < Units(a); ++i)
        if ((c = CompareFlag(a.cubeMap[i], b.cubeMap[i])) || (c = Compare(a.texGen[i], b.texGen[i])))
            return c < 0;
    return false;
}

bool FixedFunctionKey::LessFragment(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    // Lighting and texture-matrix fields stay out because the fragment text does not depend on
    // them.
    return CompareFragmentFields(a, b) < 0;
}

bool FixedFunctionKey::LessProgram(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    int c;
    // Together the two comparisons cover what LessVertex looks at too, so keys that tie here also
    // tie in the other two orders.
    if ((c = CompareVertexFields(a, b)) || (c = CompareFragmentFields(a, b)))
        return c < 0;
    return false;
}

uint32_t MakeCombiner(int operation, int source0, int operand0, int source1, int operand1, int scale)
{
    // Packs the two-argument form that EmitCombinerStage takes apart: source1 in bits 0-1,
    // operand1 in 2-7, operation in 8-15, source0 in 16-17, operand0 in 18-23 and scale in 24-31.
    // Operation 1, source0 1, operand0 2, source1 2, operand1 1 and scale 2 give 0x02090106. The
    // masks cut off values too large for their field.
    return uint32_t(source1 & 3) | (uint32_t(operand1 & 0x3F) << 2) | (uint32_t(operation & 0xFF) << 8) |
           (uint32_t(source0 & 3) << 16) | (uint32_t(operand0 & 0x3F) << 18) | (uint32_t(scale & 0xFF) << 24);
}

// ---------------------------------------------------------------------------
// Texts

namespace
{
std::string N(int k)
{
    return std::to_string(k);
}

bool UsesMatrix(const FixedFunctionKey& key, int k)
{
    // Each unit has two bits: bit 2k for using the matrix and bit 2k + 1 for a projective result.
    // For unit 1 these are bits 2 and 3, so the value 12 sets both.
    return (key.textureMatrixBits >> (2 * k)) & 1u;
}
bool Projective(const FixedFunctionKey& key, int k)
{
    return (key.textureMatrixBits >> (2 * k + 1)) & 1u;
}
std::string TextureMatrix(int k)
{
    return "glstate_matrix_texture" + N(k);
}

// The varying of unit k without its number.
const char* UnitVarying(const FixedFunctionKey& key, int k)
{
    // Both builders call this, because a varying must have the same name and type in the two
    // stages. Object generation carries four components so that the division by w can wait for the
    // fragment shader.
    if (key.cubeMap[k])
        return "varying highp vec3 v_texCoord";
    if (key.texGen[k] == kTexGenObject)
        return "varying highp vec4 v_texGenObjCoord";
    return "varying mediump vec2 v_texCoord";
}

// The light number is appended to these names, as in rarod_LightColor0.
const char* const kLightColor = "rarod_LightColor";
const char* const kLightPosition = "rarod_LightPosition";
const char* const kLightAtten = "rarod_LightAtten";
std::string SpotDirection(int k)
{
    return "glstate_light" + N(k) + "_spotDirection";
}

void AppendLightFunctions(std::string& s, const FixedFunctionKey& key)
{
    // With colour material on, the vertex colour takes the place of the material's diffuse colour.
    const char* diffuse = key.colorMaterialAmbientDiffuse ? "vertexColor" : "_glesFrontMaterial.diffuse";
    s += "struct LightSourceParameters {\n    vec4 diffuse;\n    vec4 position;\n    vec3 spotDirection;\n"
         "    vec4 atten;\n};\n";
    s += "uniform vec4 glstate_lightmodel_ambient;\n";
    // Four lights are declared whatever the key's count is; main() reads those it needs.
    for (int k = 0; k < 4; ++k)
    {
        s += "uniform vec4 " + std::string(kLightColor) + N(k) + ";\n";
        s += "uniform vec4 " + std::string(kLightPosition) + N(k) + ";\n";
        s += "uniform vec4 " + SpotDirection(k) + ";\n";
        s += "uniform vec4 " + std::string(kLightAtten) + N(k) + ";\n";
    }
    s += "uniform mat3 _glesNormalMatrix;\n";
    // Scaling each point by the other's w avoids a division. With w = 1 on both this is the plain
    // difference; a light with w = 0 yields its own xyz, for an eye position with w = 1.
    s += "\nvec3 direction (vec4 from, vec4 to)\n{\n    return (to.xyz * from.w - from.xyz * to.w);\n}\n";
    s += "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n"
         "{\n    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n    vec3 color = NdotL * ";
    s += diffuse;
    s += ".rgb * light.diffuse.rgb;\n";
    // The half vector takes the viewer to lie along +z in eye space, so no view direction is
    // worked out per vertex. The NdotL test keeps highlights off surfaces that face away from the
    // light.
    if (key.specular)
        s += "    if (NdotL > 0.0)\n    {\n        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n"
             "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n        color += pow(HdotN, "
             "_glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * light.diffuse.rgb;\n    }\n";
    s += "    return color;\n}\n";
    // A directional light's position already is the direction towards it. It is used without
    // normalising, so it must arrive with unit length, and no distance attenuation applies.
    s += "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n{\n"
         "    vec3 dirToLight = light.position.xyz;\n"
         "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
    // Shared opening of the point and spot functions. The squared distance is taken before the
    // vector is normalised, as both the attenuation and the normalising need it. With atten.z 0.25
    // and a distance of 2, att is 1 / (1 + 0.25 * 4) = 0.5.
    const char* const attenuated = "{\n    vec3 dirToLight = direction(eyePosition, light.position);\n"
                                   "    float distSqr = dot(dirToLight, dirToLight);\n"
                                   "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
                                   "    dirToLight *= inversesqrt(distSqr);\n";
    s += "\nvec3 computePointLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n";
    s += attenuated;
    s += "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
    s += "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n";
    s += attenuated;
    // The cone's edge fades linearly with the cosine rho: atten.x is where light begins and
    // atten.y the steepness. With 0.8 and 10, a rho of 0.85 gives 0.5, and 0.9 or more gives full
    // strength.
    s += "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
         "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
         "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, "
         "1.0);\n}\n";
}
} // namespace

std::string BuildFixedFunctionVertexShader(const FixedFunctionKey& key)
{
    const int units = Units(key);
    // The eye-space position serves point lights, spot lights and cube reflection, and is left out
    // otherwise. allDirectional must agree with lightTypes: if it were set with a point or spot
    // light present, main() could name an eyePosition that was not declared.
    bool eye = key.lighting && key.lightCount >= 1 && !key.allDirectional;
    for (int k = 0; k < units; ++k)
        eye = eye || key.texGen[k] == kTexGenCubeReflect;

    std::string s;
    s += "uniform highp mat4 glstate_matrix_mvp;\n";
    if (eye)
        s += "uniform highp mat4 glstate_matrix_modelview0;\n";
    s += "attribute highp vec4 _glesVertex;\nattribute mediump vec3 _glesNormal;\n";
    // A constant colour arrives as a uniform, so the shader then has no colour attribute.
    s += key.constantColor ? "uniform lowp vec4 _glesFFColor;\n" : "attribute lowp vec4 _glesColor;\n";
    s += "varying lowp vec4 v_color;\n";
    if (key.fogMode > 0)
        s += "uniform highp vec4 _glesFogParams;\nuniform lowp  vec4 _glesFogColor;\n"
             "varying lowp  vec4 _glesFogColorPreMul;\nvarying lowp  vec4 _glesFogVar;\n";
    for (int k = 0; k < units; ++k)
    {
        s += "attribute " + std::string(UsesMatrix(key, k) ? "highp" : "mediump") + " vec4 _glesMultiTexCoord" + N(k) +
             ";\n";
        s += UnitVarying(key, k) + N(k) + ";\n";
        // A cube map is multiplied by its texture matrix whether or not the matrix bit is set, so
        // it needs the uniform too.
        if (UsesMatrix(key, k) || key.cubeMap[k])
            s += "uniform highp mat4 " + TextureMatrix(k) + ";\n";
    }
    if (key.lighting)
    {
        // Declared even when the light count is 0, because main() still adds emission and ambient
        // from them.
        s += "struct LightModelParameters {\n    vec4 ambient;\n};\n";
        s += "struct MaterialParameters {\n    vec4 emission;\n    vec4 ambient;\n    vec4 diffuse;\n"
             "    vec4 specular;\n    float shininess;\n};\n";
        s += "uniform LightModelParameters _glesLightModel;\nuniform MaterialParameters _glesFrontMaterial;\n";
        if (key.lightCount >= 1)
            AppendLightFunctions(s, key);
    }

    // The position is written first, since the fog code further down reads gl_Position.z.
    s += "\nvoid main()\n{\n    gl_Position = glstate_matrix_mvp * _glesVertex;\n";
    s += key.constantColor ? "    vec4 vertexColor = _glesFFColor;\n" : "    vec4 vertexColor = _glesColor;\n";
    if (eye)
        s += "    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n";
    for (int k = 0; k < units; ++k)
    {
        const std::string n = N(k), m = TextureMatrix(k);
        // The cases are tested in the same order as in UnitVarying, so the varying assigned here
        // is the one declared above.
        if (key.cubeMap[k])
        {
            s += "    v_texCoord" + n + " = vec3(" + m + " * _glesMultiTexCoord" + n + ");\n";
            // For reflection the transformed coordinate serves as the normal: it is copied to n
            // and then overwritten with the reflected eye vector. The extra braces keep n local,
            // so several units can do this in one main().
            if (key.texGen[k] == kTexGenCubeReflect)
                s += "{\n    vec3 n = v_texCoord" + n + ".xyz;\n    v_texCoord" + n +
                     " = reflect(eyePosition.xyz * eyePosition.w, n);\n}\n";
        }
        else if (key.texGen[k] == kTexGenObject)
            s += "    v_texGenObjCoord" + n + " = (" + m + " * _glesMultiTexCoord" + n + ").xyzw;\n";
        else if (UsesMatrix(key, k))
        {
            s += "    vec4 tmpTexCoord" + n + " = (" + m + " * _glesMultiTexCoord" + n + ").xyzw;\n";
            // A projective unit is divided by w per vertex: (2, 4, 0, 2) becomes (1, 2).
            s += "    v_texCoord" + n + " = tmpTexCoord" + n +
                 (Projective(key, k) ? ".xy / tmpTexCoord" + n + ".w;\n" : std::string(".xy;\n"));
        }
        else
            s += "    v_texCoord" + n + " = _glesMultiTexCoord" + n + ".xy;\n";
    }
    if (key.fogMode > 0)
    {
        // The factor runs from 1 for no fog to 0 for full fog. In the kFogExp case,
        // _glesFogParams.y of 0.5 and a z of 2 give exp2(-1) = 0.5. Its alpha is forced to 1 so
        // that fog leaves the fragment's alpha alone.
        if (key.fogMode == kFogExp2)
            s += "    float _patchFog = _glesFogParams.x * gl_Position.z;\n    _patchFog = _patchFog * _patchFog;\n"
                 "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
        else if (key.fogMode == kFogExp)
            s += "    float _patchFog = _glesFogParams.y * gl_Position.z;\n"
                 "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
        else
            s += "    _glesFogVar = vec4(clamp (_glesFogParams.z * gl_Position.z + _glesFogParams.w, 0.0, 1.0)); "
                 "_glesFogVar.a = 1.0;\n";
        // The fog colour is weighted here per vertex, leaving one multiply and one add per pixel.
        // Its alpha comes out as 0 because _glesFogVar.a is 1.
        s += "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
    }
    if (!key.lighting)
        s += "    v_color = vertexColor;\n";
    else
    {
        const char* emission = key.colorMaterialEmission ? "vertexColor" : "_glesFrontMaterial.emission";
        const char* ambient = key.colorMaterialAmbientDiffuse ? "vertexColor" : "_glesFrontMaterial.ambient";
        const char* diffuse = key.colorMaterialAmbientDiffuse ? "vertexColor" : "_glesFrontMaterial.diffuse";
        // The light-independent part; each light below adds its share to it.
        s += "    vec3 color        = " + std::string(emission) + ".rgb + " + ambient +
             ".rgb * _glesLightModel.ambient.rgb;\n";
        if (key.lightCount >= 1)
        {
            s += "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            // Capped at 4 because AppendLightFunctions declares uniforms for four lights.
            for (int k = 0; k < std::min(int(key.lightCount), 4); ++k)
            {
                const std::string n = N(k), light = "light" + n;
                s += "    LightSourceParameters " + light + ";\n";
                s += "    " + light + ".diffuse = " + kLightColor + n + ";\n";
                s += "    " + light + ".position = " + kLightPosition + n + ";\n";
                s += "    " + light + ".spotDirection = " + SpotDirection(k) + ".xyz;\n";
                s += "    " + light + ".atten = " + kLightAtten + n + ";\n";
                // Each light has four bits, light 0 in the lowest: 0 is a spot light, 1 a
                // directional one, and other values a point light. So 0x21 makes light 0
                // directional and light 1 a point light.
                const uint32_t type = (key.lightTypes >> (4 * k)) & 0xFu;
                if (type == 0)
                    s += "    color += computeSpotLight(" + light + ", eyePosition, eyeNormal, vertexColor);\n";
                else if (type == 1)
                    s += "    color += computeDirLight(" + light + ", eyeNormal, vertexColor);\n";
                else
                    s += "    color += computePointLight(" + light + ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        // Alpha comes from the diffuse source alone; the lights do not change it.
        s += "    float alpha = " + std::string(diffuse) + ".a;\n    v_color = vec4(color, alpha);\n";
    }
    s += "}\n";
    return s;
}

void EmitCombinerArgument(std::string& out, int unit, CombinerPart part, int operand, int source)
{
    // Writes text such as (vec4(1.0) - texture).rgb. The complement is taken on the whole vector
    // inside the brackets, and the swizzle then picks the components.
    out += "(";
    if (operand == kCombinerOperandOneMinusColor || operand == kCombinerOperandOneMinusAlpha)
        out += "vec4(1.0) - ";
    switch (source)
    {
    case kCombinerSourcePrevious: out += "prev"; break;
    case kCombinerSourceTexture: out += "texture"; break;
    case kCombinerSourceConstant: out += "_glesTextureEnvColor" + N(unit); break;
    case kCombinerSourcePrimary: out += "v_color"; break;
    default:
        // An unknown source is logged and replaced by white, so the expression stays complete.
        ConsolePrintf("Error: Unsupported combiner source %d\n", source);
        out += "vec4(1.0)";
        break;
    }
    out += ")";
    if (operand > 3)
        return;
    const bool alpha = operand == kCombinerOperandAlpha || operand == kCombinerOperandOneMinusAlpha;
    if (part == kCombinerWhole)
        out += alpha ? ".aaaa" : ".rgba";
    else if (part == kCombinerColorPart)
        out += alpha ? ".aaa" : ".rgb";
    else
        out += ".a";
}

void EmitCombinerStage(std::string& out, int unit, uint32_t d, CombinerPart part)
{
    int operation;
    int source2 = 0, operand2 = 0;
    // In the three-argument form, bits 8 to 14 describe the third argument and a function instead
    // of an operation. Function 1 is multiply-add, 3 is multiply-subtract, and the others become
    // LERP, with an error logged for 2.
    if (d & kCombinerThreeArgument)
    {
        const int function = int((d >> 13) & 3u);
        source2 = int((d >> 8) & 3u);
        operand2 = 1 + 2 * int((d >> 11) & 1u) + 4 * int((d >> 12) & 1u);
        if (function == 2)
            ErrorString("Combiner function not supported by OpenGLES, defaulting to LERP!");
        operation = function == 1 ? kCombinerMultiplyAdd : function == 3 ? kCombinerMultiplySubtract : kCombinerLerp;
    }
    else
    {
        operation = int((d >> 8) & 0xFFu);
        // A dot product fills the whole vector, so the colour stage is widened to four components.
        // An alpha stage that asks for one adds no text.
        if (operation == kCombinerDot3 || operation == kCombinerDot3RGBA)
        {
            if (part == kCombinerAlphaPart)
                return;
            part = kCombinerWhole;
        }
    }
    // Both tables are indexed by part, so they depend on the enumerators keeping the order whole,
    // colour, alpha.
    const char* const swizzles[3] = {"", ".rgb", ".a"};
    const char* const types[3] = {"vec4", "vec3", "float"};
    const std::string type = types[part];
    const int source0 = int((d >> 16) & 3u), operand0 = int((d >> 18) & 0x3Fu);
    const int source1 = int(d & 3u), operand1 = int((d >> 2) & 0x3Fu);
    // The part is a parameter because some operations need a different one from the stage's: LERP
    // takes its weight as alpha, and the dot products take rgb.
    auto arg = [&](int which, CombinerPart as) {
        std::string a;
        if (which == 0)
            EmitCombinerArgument(a, unit, as, operand0, source0);
        else if (which == 1)
            EmitCombinerArgument(a, unit, as, operand1, source1);
        else
            EmitCombinerArgument(a, unit, as, operand2, source2);
        return a;
    };

    out += "        color" + std::string(swizzles[part]) + " = ";
    switch (operation)
    {
    case kCombinerReplace: out += arg(0, part); break;
    case kCombinerModulate: out += arg(0, part) + " * " + arg(1, part); break;
    case kCombinerAdd: out += "(" + arg(0, part) + " + " + arg(1, part) + ")"; break;
    case kCombinerAddSigned: out += "(" + arg(0, part) + " + " + arg(1, part) + " - " + type + "(0.5))"; break;
    case kCombinerSubtract: out += "(" + arg(0, part) + " - " + arg(1, part) + ")"; break;
    // mix(b, a, t) is a * t + b * (1 - t), so a weight of 0.25 gives a quarter of argument 0 and
    // three quarters of argument 1.
    case kCombinerLerp: out += "mix(" + arg(1, part) + ", " + arg(0, part) + ", " + arg(2, kCombinerAlphaPart) + ")"; break;
    case kCombinerDot3:
        // Subtracting 0.5 centres the arguments on zero, and the factor 4 scales the result back
        // up: two vectors of (0.5, 0.5, 1.0) give 4 * 0.25 = 1.0. Alpha is taken from argument 0,
        // whereas kCombinerDot3RGBA puts the dot product there too.
        out += type + "(vec3(4.0 * dot(" + arg(0, kCombinerColorPart) + " - vec3(0.5), " + arg(1, kCombinerColorPart) +
               " - vec3(0.5))), " + arg(0, kCombinerAlphaPart) + ")";
        break;
    case kCombinerDot3RGBA:
        out += type + "(4.0 * dot(" + arg(0, kCombinerColorPart) + " - vec3(0.5), " + arg(1, kCombinerColorPart) +
               " - vec3(0.5)))";
        break;
    case kCombinerMultiplyAdd: out += "(" + arg(0, part) + " * " + arg(2, part) + " + " + arg(1, part) + ")"; break;
    case kCombinerMultiplySubtract: out += "(" + arg(0, part) + " * " + arg(2, part) + " - " + arg(1, part) + ")"; break;
    default:
        ErrorString(FormatToString("Error: Unsupported combiner operation %d\n", operation).c_str());
        out += type + "(1.0)";
        break;
    }
    // The top byte is a whole-number factor: 1 adds no text, and 2 appends a multiplication by
    // float(2.0).
    const uint32_t scale = d >> 24;
    if (scale != 1)
        out += " * float(" + std::to_string(scale) + ".0)";
    out += ";\n";
}

std::string BuildFixedFunctionFragmentShader(const FixedFunctionKey& key)
{
    const int units = Units(key);
    std::string s = "varying lowp vec4 v_color;\n";
    if (key.alphaFunction != kFuncDisabled && key.alphaFunction != kFuncAlways)
        s += "uniform lowp float _glesAlphaTestReference;\n";
    if (key.fogMode > 0)
        s += "varying lowp vec4 _glesFogColorPreMul;\nvarying lowp vec4 _glesFogVar;\n";
    for (int k = 0; k < units; ++k)
    {
        s += UnitVarying(key, k) + N(k) + ";\n";
        s += (key.cubeMap[k] ? "uniform samplerCube u_sampler" : "uniform sampler2D u_sampler") + N(k) + ";\n";
        s += "uniform lowp vec4 _glesTextureEnvColor" + N(k) + ";\n";
    }
    s += "\nvoid main()\n{\n    lowp vec4 color = v_color;\n";
    // Declares a local with the name the texture lookups below expect, so it has to come before
    // them. Dividing by w per pixel keeps projected coordinates right between vertices, where
    // interpolating divided values would not.
    for (int k = 0; k < units; ++k)
        if (!key.cubeMap[k] && key.texGen[k] == kTexGenObject)
            s += "\thighp vec2 v_texCoord" + N(k) + " = v_texGenObjCoord" + N(k) + ".xy / v_texGenObjCoord" + N(k) +
                 ".w;\n";
    for (int k = 0; k < units; ++k)
    {
        s += "    {\n        /* Combiner " + N(k) + " */\n";
        s += "        lowp vec4 texture = " + std::string(key.cubeMap[k] ? "textureCube" : "texture2D") + "(u_sampler" +
             N(k) + ", v_texCoord" + N(k) + ");\n";
        // A copy of the result so far. The colour stage changes color before the alpha stage runs,
        // and both must see the same previous value.
        s += "        lowp vec4 prev = " + std::string(k == 0 ? "v_color" : "color") + ";\n";
        // Equal words need a single statement on the whole vector; different ones are written as
        // rgb first and alpha second.
        if (key.colorCombiners[k] != key.alphaCombiners[k])
        {
            EmitCombinerStage(s, k, key.colorCombiners[k], kCombinerColorPart);
            EmitCombinerStage(s, k, key.alphaCombiners[k], kCombinerAlphaPart);
        }
        else
            EmitCombinerStage(s, k, key.colorCombiners[k], kCombinerWhole);
        s += "    }\n";
    }
    s += key.fogMode > 0 ? "    gl_FragColor = color * _glesFogVar + _glesFogColorPreMul;\n"
                         : "    gl_FragColor = color;\n";
    // The shader discards where the test fails, so each entry is the negated comparison: a "less"
    // test discards on >=. The entries must follow the order of the kFunc enumerators.
    static const char* const opposites[kFuncCount] = {"", "", ">=", "!=", ">", "<=", "==", "<", ""};
    if (key.alphaFunction == kFuncNever)
        s += "        discard;\n";
    else if (key.alphaFunction >= kFuncLess && key.alphaFunction <= kFuncGEqual)
        s += "    if (color.a " + std::string(opposites[key.alphaFunction]) +
             "_glesAlphaTestReference)\n        discard;\n";
    s += "}\n";
    return s;
}

// ---------------------------------------------------------------------------
// The program

FixedFunctionProgramGLES20::FixedFunctionProgramGLES20(uint32_t vertexShader, uint32_t fragmentShader)
    : m_VertexShader(vertexShader), m_FragmentShader(fragmentShader)
{
    if (!DeviceRunsGLSL())
        return;
    m_Program = GLES_CALL(CreateProgram);
    int count = 0;
    // Attribute locations take effect at link time, so they are bound before LinkProgram. Those
    // outside the device's limit are skipped, because GL would reject them.
    const GLSLAttribute* attributes = GLSLAttributeTable(count);
    const int maxAttributes = GetGfxDeviceCaps().gles20MaxAttributes;
    for (int i = 0; i < count; ++i)
        if (attributes[i].location >= 0 && attributes[i].location < maxAttributes)
            GLES_CALL(BindAttribLocation, m_Program, GLuint(attributes[i].location), attributes[i].name);
    GLES_CALL(AttachShader, m_Program, m_VertexShader);
    GLES_CALL(AttachShader, m_Program, m_FragmentShader);
    GLES_CALL(LinkProgram, m_Program);
    GLint status = 0;
    GLES_CALL(GetProgramiv, m_Program, GL_LINK_STATUS, &status);
    // After a failed link the name is 0, which makes ApplyUniforms return at once and the
    // destructor skip its GL delete.
    if (!status)
    {
        PrintGLSLLog(m_Program, kGLSLLogProgram, nullptr);
        GLES_CALL(DeleteProgram, m_Program);
        m_Program = 0;
        return;
    }

    // Uniform1i writes to the program in use, so this one must be current before the samplers are
    // set.
    UseProgramCached(m_Program);
    for (int unit = 0; unit < 8; ++unit)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "u_sampler%d", unit);
        // Sampler n reads unit n for the program's whole life, so this is done once. A name the
        // linked program does not use gives -1 and is skipped.
        const GLint location = GLES_CALL(GetUniformLocation, m_Program, name);
        if (location >= 0)
            GLES_CALL(Uniform1i, location, unit);
    }
    GLint uniforms = 0;
    GLES_CALL(GetProgramiv, m_Program, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i)
    {
        char name[1024];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        GLES_CALL(GetActiveUniform, m_Program, GLuint(i), sizeof(name), &length, &size, &type, name);
        const GLint location = GLES_CALL(GetUniformLocation, m_Program, name);
        // A uniform known to the built-in lookup is recorded under the name returned there, others
        // under their GLSL name. The location is still queried with the GLSL name.
        const char* builtin = LookupGLSLBuiltinName(name);
        const char* parameter = builtin ? builtin : name;
        switch (type)
        {
        case GL_FLOAT: m_Params.AddVectorParam(parameter, location, 1, nullptr); break;
        case GL_FLOAT_VEC2: m_Params.AddVectorParam(parameter, location, 2, nullptr); break;
        case GL_FLOAT_VEC3: m_Params.AddVectorParam(parameter, location, 3, nullptr); break;
        case GL_FLOAT_VEC4: m_Params.AddVectorParam(parameter, location, 4, nullptr); break;
        case GL_FLOAT_MAT3: m_Params.AddMatrixParam(parameter, location, 3, 3, nullptr); break;
        case GL_FLOAT_MAT4: m_Params.AddMatrixParam(parameter, location, 4, 4, nullptr); break;
        // Samplers end up here: their values were fixed above, so they are not recorded as
        // parameters.
        default: break;
        }
    }
    // Comes after the loop, because the cache is set up from the filled parameter list.
    m_Cache.Allocate(m_Params, -1, -1);
}

FixedFunctionProgramGLES20::~FixedFunctionProgramGLES20()
{
    if (m_Program)
    {
        // GL may give the deleted name to a later program, and a remembered current program would
        // then be mistaken for the new one.
        if (GetGlesProgramState().currentProgram == m_Program)
            ForgetCurrentProgram();
        // The two shader objects are not deleted here, so the program does not end their life.
        GLES_CALL(DeleteProgram, m_Program);
    }
    m_Cache.Free();
}

void FixedFunctionProgramGLES20::ApplyUniforms(const ShaderScript::PropertySheet* sheet)
{
    if (m_Program == 0)
        return;
    // Value uniforms also go to the program in use, so this has to precede the send. Without a
    // sheet the values come from the global one.
    UseProgramCached(m_Program);
    m_Params.Finalize();
    SendGLSLValueParams(m_Params, m_Cache, sheet ? *sheet : ShaderScript::GlobalPropertySheet());
}
