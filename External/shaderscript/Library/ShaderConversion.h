#pragma once
// ShaderScript text to runtime shader: the parse, then the conversion of the
// parse tree into subshaders, passes and programs for the current device.
#include <cstddef>
#include <memory>
#include "External/shaderscript/Library/ShaderParserInterm.h"
#include "External/shaderscript/Library/intshader.h"

class ShaderErrorList;
class UsedPropertyList;

namespace ShaderScript
{
// Compiles one shader text: null when it does not parse, has errors or
// nothing in it runs here (then "No subshaders can run on this graphics card"
// unless it says Fallback Off). The parse tree goes to `tree` (null when the
// parse failed); the list and mode reach the shader lookups unchanged.
IntShader* ParseShader(const char* text, size_t length, ShaderDependencyList* list, int mode,
                       std::unique_ptr<ParserShader>& tree, ShaderErrorList& errors, int apiKind);

// The steps, each answering what it made (null where a step fails).
IntShader* ConvertShader(const ParserShader& tree, ShaderDependencyList* list, int mode, ShaderErrorList& errors);
SubShader* ConvertSubShader(const ParserSubShader& parsed, ShaderDependencyList* list, int mode,
                            ShaderErrorList& errors);
Pass* ConvertPass(const ParserPass& parsed, ShaderErrorList& errors, std::vector<int>& subShaderProperties);
Pass* ConvertGrabPass(const ParserGrabPass& parsed);
void ConvertPassState(const ParserState& parsed, PassRenderState& state, UsedPropertyList& used,
                      std::vector<int>& subShaderProperties);
Program* ConvertProgram(const ParserProgram& parsed, ShaderErrorList& errors, UsedPropertyList& used);
SubProgram* ConvertSubProgram(const ParserSubProgram& parsed, ShaderErrorList& errors, UsedPropertyList& used);
} // namespace ShaderScript
