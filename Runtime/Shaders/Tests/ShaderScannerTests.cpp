/*
 * Drives the scanner alone, without the grammar, and compares the tokens, line numbers and reports
 * it produces. Scan is the common path: it attaches an error list to the global gParser, begins a
 * text, pulls tokens until 0 and ends the text. Values arrive through the global ssyylval, so one
 * scan must be finished before the next begins. The last test needs no scanner and checks how
 * ShaderErrorList sorts, merges and removes entries.
 */
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include "External/shaderscript/Library/ShaderParser.h"
#include "ShaderGrammar.hpp"

using namespace ShaderScript;

namespace
{
// A token with its value, written so that a table can spell it.
struct Scanned
{
    // A token number from the grammar's header, or the character's own code for punctuation.
    int token;
    // Empty for tokens that carry no value. Numbers are compared as std::to_string writes them,
    // with six decimals.
    std::string value;
    bool operator==(const Scanned& o) const { return token == o.token && value == o.value; }
};
// GoogleTest finds this operator by the type's namespace and prints readable tokens when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Scanned& s)
{
    return os << s.token << ":" << s.value;
}

std::vector<Scanned> Scan(const std::string& text, ShaderErrorList* errors = nullptr, int* endLine = nullptr)
{
    // Must be set before the first token, because directives and open comments are reported while
    // scanning. It is reset at the end, since the list belongs to the caller and may be gone by
    // the next scan.
    gParser.errors = errors;
    BeginScanText(text.data(), text.size());
    std::vector<Scanned> out;
    for (int t = ScanToken(); t != 0; t = ScanToken())
    {
        std::string value;
        // The token tells which member of ssyylval holds the value; the others must not be read.
        switch (t)
        {
        case IDENT:
        case BRACKETED:
        case STRING:
            value = ssyylval.str;
            // The string is handed over with the token, so it is copied first and then released
            // here.
            FreeTempString(ssyylval.str);
            break;
        case NUMBER:
            value = std::to_string(ssyylval.num);
            break;
        case CULLVAL: case BLENDFACTOR: case BLENDOPVAL: case TEXDIM: case CMPFUNC: case COLORMASKVAL:
        case COMBSRC: case TEXGENVAL: case FOGMODE: case COLORMATVAL: case STENCILCMP: case STENCILOP:
        case CHANNEL:
            value = std::to_string(ssyylval.ival);
            break;
        default:
            break;
        }
        out.push_back({t, value});
    }
    // Read while the text is still open, before EndScanText.
    if (endLine)
        *endLine = CurrentScanLine();
    EXPECT_EQ(ScanToken(), 0) << "the end repeats";
    EndScanText();
    gParser.errors = nullptr;
    return out;
}

Scanned Num(float v)
{
    return {NUMBER, std::to_string(v)};
}
Scanned Id(const char* s)
{
    return {IDENT, s};
}
Scanned Val(int token, int v)
{
    return {token, std::to_string(v)};
}
Scanned Ch(char c)
{
    // Going through unsigned char keeps codes above 127 positive where char is signed.
    return {(unsigned char)c, ""};
}
Scanned Tok(int t)
{
    return {t, ""};
}
} // namespace

TEST(ShaderScanner, TokensFollowTheStates)
{
    struct Case
    {
        const char* text;
        std::vector<Scanned> tokens;
    } cases[] = {
        {"SUBSHADER subshader SubShader SubShaders Pass2", {Tok(SUBSHADER), Tok(SUBSHADER), Tok(SUBSHADER), Id("SubShaders"), Id("Pass2")}},
        {"ZTest LEqual Cull Back", {Tok(ZTEST), Val(CMPFUNC, 4), Tok(CULL), Val(CULLVAL, 2)}},
        {"ZTest Cull", {Tok(ZTEST), Id("Cull")}},
        {"ZTest Off Cull", {Tok(ZTEST), Tok(OFF), Tok(CULL)}},
        {"ColorMask RGB ColorMask A ColorMask 0", {Tok(COLORMASK), Val(COLORMASKVAL, 14), Tok(COLORMASK), Val(COLORMASKVAL, 1), Tok(COLORMASK), Val(COLORMASKVAL, 0)}},
        {"ColorMask Off", {Tok(COLORMASK), Id("Off")}},
        {"Blend SrcAlpha OneMinusSrcAlpha", {Tok(BLEND), Val(BLENDFACTOR, 5), Val(BLENDFACTOR, 10)}},
        {"Blend ConstantColor Zero", {Tok(BLEND), Val(BLENDFACTOR, 1), Val(BLENDFACTOR, 0)}},
        {"Fog { Mode Global Color (1) }", {Tok(FOG_), Ch('{'), Tok(MODE), Val(FOGMODE, -1), Tok(COLOR), Ch('('), Num(1), Ch(')'), Ch('}')}},
        {"-.5 - 5 1.5.2 1e3 1.", {Num(-0.5f), Ch('-'), Num(5), Num(1.5f), Num(0.2f), Num(1), Id("e3"), Num(1)}},
        {"/* a /* b */ c */ Pass", {Tok(PASS)}},
        {"/** x **/Pass", {Tok(PASS)}},
        {"SetTexture [_MainTex] { Combine Texture Alpha Blend } Blend",
         {Tok(SETTEXTURE), {BRACKETED, "_MainTex"}, Ch('{'), Tok(COMBINE), Val(COMBSRC, 5), Id("Blend"), Ch('}'), Tok(BLEND)}},
        {"SetTexture Previous  Alpha", {Tok(SETTEXTURE), Val(COMBSRC, 0), Id("Alpha")}},
        {"SetTexture TexGen CubeNormal Combine", {Tok(SETTEXTURE), Tok(TEXGEN_), Val(TEXGENVAL, 5), Tok(COMBINE)}},
        {"2D One Cube", {Val(TEXDIM, 2), Tok(ONE), Val(TEXDIM, 4)}},
        {"Bind Color Color", {Tok(BIND_), Val(CHANNEL, 2), Tok(COLOR)}},
        {"Bind TexCoord7 Bind ATTR15 Bind Bind Normal", {Tok(BIND_), Val(CHANNEL, 12), Tok(BIND_), Val(CHANNEL, 28), Tok(BIND_), Tok(BIND_), Val(CHANNEL, 3)}},
        {"Stencil { Pass Replace Comp Equal } Pass", {Tok(STENCIL_), Ch('{'), Tok(SPASS), Val(STENCILOP, 2), Tok(COMP), Val(STENCILCMP, 3), Ch('}'), Tok(PASS)}},
        {"ColorMaterial xx\n Emission\n AmbientAndDiffuse", {Tok(COLORMATERIAL), Val(COLORMATVAL, 1), Id("AmbientAndDiffuse")}},
        {"ColorMaterial AmbientEmission", {Tok(COLORMATERIAL), Val(COLORMATVAL, 1)}},
        {"\"a\nb\" [x] [ 1 #pragma #linex \"", {{STRING, "a\nb"}, {BRACKETED, "x"}, Ch('['), Num(1), Id("#pragma"), Id("#linex"), Ch('"')}},
        {"On True Off False // Pass\nCull", {Tok(ON), Tok(ON), Tok(OFF), Tok(OFF), Tok(CULL)}},
    };
    // What a word means depends on the command before it: Cull after ZTest is a plain identifier,
    // but after "ZTest Off" it is a command again. Blend inside a Combine is an identifier and
    // after the closing brace a command. Numbers have no exponent, so 1e3 is 1 and e3, and 1.5.2
    // is 1.5 and .2. A bracket or quote that is not closed comes out as a single character.
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(ShaderScanner, LinesCountEveryLineEndOnce)
{
    struct Case
    {
        const char* text;
        int line;
    } cases[] = {
        {"a\r\nb\n\rc\rd\ne", 5},
        {"\"one\ntwo\nthree\"", 3},
        {"/* \r\n \n */", 3},
        {"#line 40\nx", 40},
        {"#line 40 x", 40},
        {"#line\nx", 0},
        {"#line 999999999999999999999999999999\n", INT_MAX},
        {"ColorMaterial \n\n Emission", 1},
    };
    for (const Case& c : cases)
    {
        int line = 0;
        Scan(c.text, nullptr, &line);
        EXPECT_EQ(line, c.line) << c.text;
    }
}

TEST(ShaderScanner, DirectivesReportIntoTheList)
{
    ShaderErrorList errors;
    EXPECT_EQ(Scan("\n#warning  look here\r\n#error broken\nPass", &errors), std::vector<Scanned>{Tok(PASS)});
    ASSERT_EQ(errors.Entries().size(), 2u);
    EXPECT_EQ(errors.Entries()[0].message, "look here");
    EXPECT_EQ(errors.Entries()[0].line, 2);
    EXPECT_TRUE(errors.Entries()[0].warning);
    EXPECT_EQ(errors.Entries()[1].message, "broken");
    EXPECT_EQ(errors.Entries()[1].line, 3);
    EXPECT_FALSE(errors.Entries()[1].warning);

    struct Case
    {
        const char* text;
        const char* message;
        int line;
    } ends[] = {
        {"Pass\n/* /* */ Pass", "Parse error: Block comment not closed (EOF in comment)", 2},
        {"#warning\nPass", "Parse error: #warning not terminated", 1},
        {"#warning text", "Parse error: #warning not terminated", 1},
        {"\n#error   ", "Parse error: #error not terminated", 2},
    };
    // A directive needs both a message and a line end, or it is reported as not terminated. In the
    // first text the inner comment closes but the outer does not, so the second Pass is swallowed.
    for (const Case& c : ends)
    {
        ShaderErrorList list;
        const std::vector<Scanned> tokens = Scan(c.text, &list);
        EXPECT_LE(tokens.size(), 1u) << c.text;
        ASSERT_EQ(list.Entries().size(), 1u) << c.text;
        EXPECT_EQ(list.Entries()[0].message, c.message);
        EXPECT_EQ(list.Entries()[0].line, c.line) << c.text;
    }
}

TEST(ShaderErrorList, OrdersByLineThenMessageAndKeepsOneOfEach)
{
    ShaderErrorList errors;
    errors.Add("b", 3, true);
    errors.Add("a", 3, true);
    // The only entry added as an error, and the only one whose fourth argument is true, which lets
    // it survive RemoveTransient.
    errors.Add("ab", 3, false, true);
    errors.Add("z", 1, true);
    errors.Add("a", 3, true);
    ASSERT_EQ(errors.Entries().size(), 4u);
    const char* order[] = {"z", "a", "ab", "b"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(errors.Entries()[i].message, order[i]);
    EXPECT_TRUE(errors.HasErrors());
    errors.RemoveTransient();
    ASSERT_EQ(errors.Entries().size(), 1u);
    EXPECT_EQ(errors.Entries()[0].message, "ab");
    errors.RemoveTransient();
    EXPECT_EQ(errors.Entries().size(), 1u);
    ShaderErrorList warnings;
    warnings.Add("w", 0, true);
    // Warnings alone do not count as errors.
    EXPECT_FALSE(warnings.HasErrors());
}
