#pragma once
// The shared error shader: compiled from its built-in text when the first
// shader is made, freed by the shader system's shutdown.
namespace ShaderScript
{
class IntShader;
}

#include <cstddef>

void EnsureErrorShader();
// Compiles the error shader from the text (the built-in one, or a broken one
// in tests); a text with errors is reported and used anyway.
void CompileErrorShader(const char* text, size_t length);
// Null before the first shader and after the shutdown.
ShaderScript::IntShader* GetErrorShader();
void DestroyErrorShader();
// The hidden default shader when it was made, else null.
class Shader;
Shader* DefaultShaderIfMade();

// The built-in text of the error shader (150 bytes).
extern const char kErrorShaderText[];
