%{
// The ShaderScript grammar. State commands write into the state on top of the
// parser's stack, so a command applies to the scope it stands in and to
// everything nested after it.
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include "External/shaderscript/Library/ShaderParser.h"
#include "External/shaderscript/Library/ShaderParserSupport.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Word.h"

using namespace ShaderScript;

static int ssyylex()
{
    return ScanToken();
}

static void ssyyerror(const char* message)
{
    ReportParseError(message);
}
%}

%define api.prefix {ssyy}

%code requires {
#include <cstdint>
#include <map>
#include <vector>
#include "External/shaderscript/Library/ShaderParserInterm.h"
}

%union {
    char* str;
    float num;
    int ival;
    uint64_t mask;
    struct { float val; int id; } fop;
    ShaderScript::ParserVectorOrProperty* vop;
    ShaderScript::ParserTagMap* tags;
    ShaderScript::ParserProperty* property;
    std::vector<ShaderScript::ParserProperty>* properties;
    ShaderScript::ParserTextureDefault* texdefault;
    ShaderScript::ParserBasePass* pass;
    ShaderScript::ParserGrabPass* grabpass;
    std::vector<std::unique_ptr<ShaderScript::ParserBasePass>>* passes;
    ShaderScript::ParserTextureStage* stage;
    std::vector<ShaderScript::ParserTextureStage>* stages;
    ShaderScript::ParserProgram* program;
    ShaderScript::ParserSubProgram* subprogram;
    float* defvec;
}

%token <str> IDENT BRACKETED STRING
%token <num> NUMBER
%token <ival> CULLVAL BLENDFACTOR BLENDOPVAL TEXDIM CMPFUNC COLORMASKVAL COMBSRC TEXGENVAL FOGMODE COLORMATVAL
%token <ival> STENCILCMP STENCILOP CHANNEL
%token PROPERTIES RANGE BIND_ BINDCHANNELS TAGS LOD SHADER SUBSHADER CATEGORY FALLBACK DEPENDENCY CUSTOMEDITOR
%token ON OFF SEPARATESPECULAR OFFSET NAME ZWRITE ZTEST ALPHATEST FOG_ STENCIL_ COLORMASK ALPHATOMASK CULL
%token MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS BLEND BLENDOP COLORMATERIAL LIGHTING
%token PASS GRABPASS USEPASS PROGRAM SUBPROGRAM COLOR
%token SETTEXTURE FLOAT_ VECTOR MATRIX KEYWORDS CONSTBUFFER BINDCB SETBUFFER
%token CONSTANTCOLOR COMBINE ONE QUAD DOUBLE_ LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN_
%token MODE DENSITY
%token REF READMASK WRITEMASK COMP COMPFRONT COMPBACK SPASS SFAIL SZFAIL
%token PASSFRONT FAILFRONT ZFAILFRONT PASSBACK FAILBACK ZFAILBACK

%type <ival> onoff combine src op scale
%type <fop> fop
%type <vop> vop
%type <tags> taglist
%type <property> property
%type <properties> properties propertylist
%type <ival> attributes
%type <texdefault> texoptions texoptionlist
%type <defvec> defvec
%type <pass> pass
%type <grabpass> grabitems
%type <passes> subshaderpasses
%type <stage> stageitems texturestage
%type <stages> texturestages
%type <program> subprograms
%type <subprogram> subprogram subprogramhead
%type <mask> keywordlist

%destructor { FreeTempString($$); } <str>
%destructor { delete $$; } <vop> <tags> <property> <properties> <texdefault> <pass> <grabpass> <passes>
%destructor { delete $$; } <stage> <stages> <program>
%destructor { delete[] $$; } <defvec>
%destructor { DiscardSubProgram($$); } <subprogram>

%%

shader:
    // The name is taken here; the slot is cleared so that error recovery,
    // which pops the rule's symbols through their destructors, frees it once.
    SHADER STRING { SetShaderName($2); $2 = nullptr; } '{' properties items '}' {
        if ($5)
            gParser.shader->properties = std::move(*$5);
        delete $5;
    }
    ;

items:
    %empty
    | items item
    ;

item:
    category
    | subshader
    | fallback
    | dependency
    | customeditor
    ;

category:
    CATEGORY '{' { PushParserState(); } statecommands items '}' { PopParserState(); }
    ;

subshader:
    SUBSHADER '{' { PushParserState(); } subshaderpasses '}' {
        auto* sub = new ParserSubShader();
        sub->passes = std::move(*$4);
        delete $4;
        sub->tags = gParser.Top()->tags;
        sub->lod = gParser.Top()->lod;
        PopParserState();
        gParser.shader->subShaders.emplace_back(sub);
    }
    ;

subshaderpasses:
    statecommands pass { $$ = new std::vector<std::unique_ptr<ParserBasePass>>(); $$->emplace_back($2); }
    | subshaderpasses statecommands pass { $$ = $1; $$->emplace_back($3); }
    ;

fallback:
    FALLBACK STRING { gParser.shader->fallbackName = $2; FreeTempString($2); }
    | FALLBACK STRING ',' NUMBER { gParser.shader->fallbackName = $2; FreeTempString($2); }
    | FALLBACK OFF { gParser.shader->fallbackOff = true; }
    ;

dependency:
    DEPENDENCY STRING '=' STRING {
        gParser.shader->dependencies.emplace_back($2, $4);
        FreeTempString($2);
        FreeTempString($4);
    }
    ;

customeditor:
    CUSTOMEDITOR STRING { gParser.shader->customEditorName = $2; FreeTempString($2); }
    ;

properties:
    %empty { $$ = nullptr; }
    | PROPERTIES '{' propertylist '}' { $$ = $3; }
    ;

propertylist:
    %empty { $$ = new std::vector<ParserProperty>(); }
    | propertylist property { $$ = $1; $$->push_back(std::move(*$2)); delete $2; }
    ;

attributes:
    %empty { $$ = 0; }
    | attributes BRACKETED {
        $$ = $1;
        if (CompareStringsIgnoreCase(static_cast<const char*>($2), "HideInInspector") == 0)
            $$ |= ParserProperty::kHideInInspector;
        FreeTempString($2);
    }
    ;

property:
    attributes IDENT '(' STRING ',' COLOR ')' '=' defvec {
        $$ = MakeProperty($1, $2, $4, ParserProperty::kColor, $9);
        delete[] $9;
    }
    | attributes IDENT '(' STRING ',' VECTOR ')' '=' defvec {
        $$ = MakeProperty($1, $2, $4, ParserProperty::kVector, $9);
        delete[] $9;
    }
    | attributes IDENT '(' STRING ',' FLOAT_ ')' '=' defvec {
        $$ = MakeProperty($1, $2, $4, ParserProperty::kVector, $9);
        delete[] $9;
    }
    | attributes IDENT '(' STRING ',' FLOAT_ ')' '=' NUMBER {
        float values[4] = {$9, 0, 0, 0};
        $$ = MakeProperty($1, $2, $4, ParserProperty::kFloat, values);
    }
    | attributes IDENT '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER {
        float values[4] = {$14, $8, $10, 0};
        $$ = MakeProperty($1, $2, $4, ParserProperty::kRange, values);
    }
    | attributes IDENT '(' STRING ',' TEXDIM ')' '=' STRING texoptions {
        $$ = MakeProperty($1, $2, $4, ParserProperty::kTexture, nullptr);
        $$->texture = std::move(*$10);
        delete $10;
        $$->texture.defaultName = $9;
        $$->texture.dimension = $6;
        FreeTempString($9);
    }
    ;

defvec:
    '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = new float[4]{$2, $4, $6, 1.0f}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = new float[4]{$2, $4, $6, $8}; }
    ;

texoptions:
    %empty { $$ = new ParserTextureDefault(); }
    | '{' texoptionlist '}' { $$ = $2; }
    ;

texoptionlist:
    %empty { $$ = new ParserTextureDefault(); }
    | texoptionlist TEXDIM { $$ = $1; $$->dimension = $2; }
    | texoptionlist TEXGEN_ TEXGENVAL { $$ = $1; $$->texGen = $3; }
    | texoptionlist MATRIX BRACKETED { $$ = $1; $$->matrixName = $3; FreeTempString($3); }
    | texoptionlist LIGHTMAPMODE { $$ = $1; }
    ;

pass:
    PASS '{' { PushParserState(); ClearProgramSlots(); } statecommands texturestages '}' {
        $$ = MakePass($5);
        PopParserState();
    }
    | GRABPASS '{' grabitems '}' { $$ = $3; }
    | USEPASS STRING {
        auto* use = new ParserUsePass();
        use->name = $2;
        FreeTempString($2);
        $$ = use;
    }
    ;

grabitems:
    %empty { $$ = new ParserGrabPass(); }
    | grabitems TAGS '{' taglist '}' {
        $$ = $1;
        for (const auto& tag : *$4)
            $$->tags[tag.first] = tag.second;
        delete $4;
    }
    | grabitems NAME STRING { $$ = $1; $$->name = UpperCaseCopy($3); FreeTempString($3); }
    | grabitems STRING { $$ = $1; $$->textureName = $2; FreeTempString($2); }
    ;

taglist:
    %empty { $$ = new ParserTagMap(); }
    | taglist IDENT '=' IDENT { $$ = $1; (*$$)[TagID($2)] = TagID($4); FreeTempString($2); FreeTempString($4); }
    | taglist STRING '=' STRING { $$ = $1; (*$$)[TagID($2)] = TagID($4); FreeTempString($2); FreeTempString($4); }
    ;

texturestages:
    %empty { $$ = new std::vector<ParserTextureStage>(); }
    | texturestages texturestage { $$ = $1; $$->push_back(*$2); delete $2; }
    ;

texturestage:
    SETTEXTURE BRACKETED { $$ = new ParserTextureStage(); $$->textureID = InternProperty($2); }
    | SETTEXTURE BRACKETED '{' stageitems '}' { $$ = $4; $$->textureID = InternProperty($2); }
    ;

stageitems:
    %empty { $$ = new ParserTextureStage(); }
    | stageitems CONSTANTCOLOR vop {
        $$ = $1;
        $$->constantColor = *$3;
        $$->hasConstantColor = true;
        delete $3;
    }
    | stageitems COMBINE combine { $$ = $1; $$->colorCombiner = $3; $$->alphaCombiner = $3; }
    | stageitems COMBINE combine ',' combine {
        $$ = $1;
        $$->colorCombiner = $3;
        // Both sources of the alpha combiner read alpha.
        $$->alphaCombiner = uint32_t($5) | 0x00040004u;
    }
    | stageitems MATRIX BRACKETED { $$ = $1; $$->matrixID = InternProperty($3); }
    ;

combine:
    src scale { $$ = ($2 << 24) | ($1 << 16); }
    | src op src scale { $$ = ($4 << 24) | ($1 << 16) | ($2 << 8) | $3; }
    | src '*' src scale { $$ = ($4 << 24) | ($1 << 16) | (1 << 8) | $3; }
    | src '*' src '+' src scale { $$ = ($6 << 24) | ($1 << 16) | ((0xA0 | $3) << 8) | $5; }
    | src '*' src '+' '-' src scale { $$ = ($7 << 24) | ($1 << 16) | ((0xC0 | $3) << 8) | $6; }
    | src '*' src '-' src scale { $$ = ($6 << 24) | ($1 << 16) | ((0xE0 | $3) << 8) | $5; }
    ;

src:
    COMBSRC { $$ = $1; }
    | ONE '-' COMBSRC { $$ = $3 + 8; }
    ;

op:
    '+' { $$ = 2; }
    | '+' '-' { $$ = 3; }
    | '-' { $$ = 4; }
    | DOT3 { $$ = 6; }
    | DOT3RGBA { $$ = 7; }
    | LERP '(' COMBSRC ')' { $$ = 0x80 + $3; }
    ;

scale:
    %empty { $$ = 1; }
    | DOUBLE_ { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

onoff:
    ON { $$ = 1; }
    | OFF { $$ = 0; }
    ;

fop:
    NUMBER { $$.val = $1; $$.id = -1; }
    | BRACKETED { $$.val = 0; $$.id = InternProperty($1); }
    ;

vop:
    '(' fop ',' fop ',' fop ')' { $$ = MakeVector($2.val, $2.id, $4.val, $4.id, $6.val, $6.id, 1.0f, -1); }
    | '(' fop ',' fop ',' fop ',' fop ')' { $$ = MakeVector($2.val, $2.id, $4.val, $4.id, $6.val, $6.id, $8.val, $8.id); }
    | BRACKETED {
        $$ = MakeVector(0, -1, 0, -1, 0, -1, 0, -1);
        $$->ID = InternProperty($1);
    }
    ;

statecommands:
    %empty
    | statecommands statecommand
    ;

statecommand:
    LOD NUMBER { gParser.Top()->lod = SaturateToInt($2); }
    | NAME STRING { gParser.Top()->name = UpperCaseCopy($2); FreeTempString($2); }
    | TAGS '{' taglist '}' {
        for (const auto& tag : *$3)
            gParser.Top()->tags.insert(tag);
        delete $3;
    }
    | BINDCHANNELS '{' bindings '}'
    | MATERIAL '{' { PushParserState(); } materialitems '}' { PopCopying(kCopyMaterial); }
    | FOG_ '{' { PushParserState(); } fogitems '}' { PopCopying(kCopyFog); }
    | STENCIL_ '{' { PushParserState(); } stencilitems '}' { PopCopying(kCopyStencil); }
    | COLOR vop { gParser.Top()->color = *$2; delete $2; }
    | LIGHTING onoff { gParser.Top()->lighting = $2; }
    | ALPHATOMASK onoff { gParser.Top()->alphaToMask = $2; }
    | ZWRITE onoff { gParser.Top()->zWrite = $2; }
    | SEPARATESPECULAR onoff { gParser.Top()->separateSpecular = $2; }
    | ZTEST CMPFUNC { gParser.Top()->zTest = $2; }
    | ZTEST OFF { gParser.Top()->zTest = 0; }
    | ALPHATEST CMPFUNC fop { gParser.Top()->alphaTest = $2; gParser.Top()->alphaTestRef.Set($3.val, $3.id); }
    | ALPHATEST OFF { gParser.Top()->alphaTest = 0; }
    | CULL CULLVAL { gParser.Top()->cull = $2; }
    | CULL OFF { gParser.Top()->cull = 0; }
    | COLORMASK COLORMASKVAL { gParser.Top()->colorMask = $2; }
    | COLORMATERIAL COLORMATVAL { gParser.Top()->colorMaterial = $2; }
    | BLEND BLENDFACTOR BLENDFACTOR { SetBlend($2, $3, $2, $3); }
    | BLEND BLENDFACTOR BLENDFACTOR ',' BLENDFACTOR BLENDFACTOR { SetBlend($2, $3, $5, $6); }
    | BLEND OFF { SetBlend(1, 0, 1, 0); }
    | BLENDOP BLENDOPVAL { gParser.Top()->blendOp = $2; gParser.Top()->blendOpAlpha = $2; }
    | BLENDOP BLENDOPVAL ',' BLENDOPVAL { gParser.Top()->blendOp = $2; gParser.Top()->blendOpAlpha = $4; }
    | OFFSET NUMBER ',' NUMBER { gParser.Top()->offsetFactor = $2; gParser.Top()->offsetUnits = $4; }
    | PROGRAM STRING '{' subprograms '}' { StoreProgram($2, $4); }
    ;

bindings:
    binding
    | bindings binding
    ;

binding:
    BIND_ STRING ',' CHANNEL {
        const int source = VertexInputChannelFromName($2);
        FreeTempString($2);
        // A refused pair, an unknown source name among them, is reported.
        if (CheckChannelBinding(source, $4))
            gParser.Top()->channels.Bind(source, $4);
    }
    ;

materialitems:
    %empty
    | materialitems AMBIENT vop { gParser.Top()->ambient = *$3; delete $3; }
    | materialitems DIFFUSE vop { gParser.Top()->diffuse = *$3; delete $3; }
    | materialitems SPECULAR vop { gParser.Top()->specular = *$3; delete $3; }
    | materialitems EMISSION vop { gParser.Top()->emission = *$3; delete $3; }
    | materialitems SHININESS fop { gParser.Top()->shininess.Set($3.val, $3.id); }
    ;

fogitems:
    %empty
    | fogitems COLOR vop { gParser.Top()->fogColor = *$3; delete $3; }
    | fogitems MODE FOGMODE { gParser.Top()->fogMode = $3; }
    | fogitems DENSITY fop { gParser.Top()->fogDensity.Set($3.val, $3.id); }
    | fogitems RANGE fop ',' fop {
        gParser.Top()->fogStart.Set($3.val, $3.id);
        gParser.Top()->fogEnd.Set($5.val, $5.id);
    }
    ;

stencilitems:
    %empty
    | stencilitems REF fop { gParser.Top()->stencilRef.Set($3.val, $3.id); }
    | stencilitems READMASK NUMBER { gParser.Top()->stencilReadMask = uint8_t(SaturateToInt($3) & 0xFF); }
    | stencilitems WRITEMASK NUMBER { gParser.Top()->stencilWriteMask = uint8_t(SaturateToInt($3) & 0xFF); }
    | stencilitems COMP STENCILCMP { gParser.Top()->stencilOp[3] = $3; }
    | stencilitems SPASS STENCILOP { gParser.Top()->stencilOp[0] = $3; }
    | stencilitems SFAIL STENCILOP { gParser.Top()->stencilOp[1] = $3; }
    | stencilitems SZFAIL STENCILOP { gParser.Top()->stencilOp[2] = $3; }
    | stencilitems COMPFRONT STENCILCMP { gParser.Top()->stencilOpFront[3] = $3; }
    | stencilitems PASSFRONT STENCILOP { gParser.Top()->stencilOpFront[0] = $3; }
    | stencilitems FAILFRONT STENCILOP { gParser.Top()->stencilOpFront[1] = $3; }
    | stencilitems ZFAILFRONT STENCILOP { gParser.Top()->stencilOpFront[2] = $3; }
    | stencilitems COMPBACK STENCILCMP { gParser.Top()->stencilOpBack[3] = $3; }
    | stencilitems PASSBACK STENCILOP { gParser.Top()->stencilOpBack[0] = $3; }
    | stencilitems FAILBACK STENCILOP { gParser.Top()->stencilOpBack[1] = $3; }
    | stencilitems ZFAILBACK STENCILOP { gParser.Top()->stencilOpBack[2] = $3; }
    ;

subprograms:
    %empty { $$ = new ParserProgram(); }
    | subprograms subprogram {
        $$ = $1;
        if ($2)
            $$->subPrograms.emplace_back($2);
    }
    ;

subprogram:
    subprogramhead subprogramitems '}' { $$ = $1; EndSubProgram(); }
    ;

subprogramhead:
    SUBPROGRAM STRING '{' { $$ = BeginSubProgram($2); FreeTempString($2); }
    | SUBPROGRAM '{' { $$ = BeginSubProgram(nullptr); }
    ;

subprogramitems:
    %empty
    | subprogramitems subprogramitem
    ;

subprogramitem:
    STRING { if (SubProgramTarget()) SubProgramTarget()->text = $1; FreeTempString($1); }
    | BIND_ STRING CHANNEL {
        const int source = VertexInputChannelFromName($2);
        FreeTempString($2);
        // An unknown source name binds nothing.
        if (SubProgramTarget() && source >= 0)
            SubProgramTarget()->channels.Bind(source, $3);
    }
    | FLOAT_ NUMBER BRACKETED { AddVectorParam($3, SaturateToInt($2), 1); }
    | VECTOR NUMBER BRACKETED { AddVectorParam($3, SaturateToInt($2), 4); }
    | VECTOR NUMBER BRACKETED NUMBER { AddVectorParam($3, SaturateToInt($2), SaturateToInt($4)); }
    | MATRIX NUMBER BRACKETED { AddMatrixParam($3, SaturateToInt($2), 4); }
    | MATRIX NUMBER BRACKETED NUMBER { AddMatrixParam($3, SaturateToInt($2), SaturateToInt($4)); }
    | SETTEXTURE NUMBER BRACKETED TEXDIM { AddTextureParam($3, SaturateToInt($2), SaturateToInt($2), $4); }
    | SETTEXTURE NUMBER BRACKETED TEXDIM NUMBER { AddTextureParam($3, SaturateToInt($2), SaturateToInt($5), $4); }
    | SETTEXTURE BRACKETED TEXDIM { AddTextureParam($2, -1, -1, $3); }
    | KEYWORDS '{' keywordlist '}' { if (SubProgramTarget()) SubProgramTarget()->keywords = $3; }
    | CONSTBUFFER STRING NUMBER { AddConstantBuffer($2, SaturateToInt($3)); }
    | BINDCB STRING NUMBER { AddConstantBufferBinding($2, SaturateToInt($3)); }
    | SETBUFFER NUMBER BRACKETED { AddBufferParam($3, SaturateToInt($2)); }
    ;

keywordlist:
    %empty { $$ = 0; }
    | keywordlist STRING {
        $$ = $1;
        const int index = ShaderKeywordIndex($2);
        if (index >= 0 && index < 64)
            $$ |= uint64_t(1) << index;
        FreeTempString($2);
    }
    ;

%%

namespace ShaderScript
{
int ParseTokens()
{
    return ssyyparse();
}
} // namespace ShaderScript
