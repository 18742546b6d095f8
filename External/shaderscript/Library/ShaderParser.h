#pragma once
// The way into the ShaderScript compiler: scanning, parsing, the per-device
// subprogram filter, and the process-wide context one parse runs in.
#include <cstddef>
#include <memory>
#include "External/shaderscript/Library/ShaderParserInterm.h"

class BaseAllocator;
class ShaderErrorList;

namespace ShaderScript
{
// Scanner (one text at a time, main thread).
void BeginScanText(const char* text, size_t length);
int ScanToken();
void EndScanText();
int CurrentScanLine();

// Parser over the current scanner input: 0 done, 1 syntax error, 2 stack
// exhausted.
int ParseTokens();
// "Parse error: <message>" at the scanner's line; returns 0.
int ReportParseError(const char* message);
void PushParserState();
void PopParserState();
// Destroys every state left on the stack.
void ClearParserStateStack();
// Whether a BindChannels entry may feed the target from the source; reports
// the refused ones.
bool CheckChannelBinding(int source, int target);

// Null when the text does not parse; the records are in the error list.
std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int apiKind, ShaderErrorList& errors);
// Whether a SubProgram block with this type string is for another API.
bool SkipSubProgramForApi(int apiKind, const char* type);

// Where token texts live while a parse runs ("ALLOC_TEMP_STRINGS").
char* AllocTempString(const char* text, size_t length);
void FreeTempString(char* text);

// The context of the running parse.
struct ParserContext
{
    ParserShader* shader = nullptr;
    ShaderErrorList* errors = nullptr;
    BaseAllocator* tempStrings = nullptr;
    int apiKind = 0;
    ParserState* Top();
};
extern ParserContext gParser;

// Saturating float to int for counts and numbers the text spells.
int SaturateToInt(double value);
} // namespace ShaderScript
