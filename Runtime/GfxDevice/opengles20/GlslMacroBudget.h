#pragma once
// A bound on what a GLSL text's macros make of it, checked before the text
// reaches the driver: the driver's preprocessor expands every macro in full,
// so a few lines of definitions that double each other make gigabytes.
#include <cstddef>
#include <string>

// Tokens the expanded text may hold, and tokens looked at or written on the
// way (definitions that expand to nothing cost no output, only work; the
// steps also bound the memory of the check itself, 16 bytes a token).
// Shaders of the engine and the game expand to a few thousand tokens.
constexpr size_t kGLSLMaxExpandedTokens = 1000000;
constexpr size_t kGLSLMaxExpansionSteps = 2000000;

// Whether the text, with its #define and #undef lines applied in order and
// every macro (object-like and function-like) expanded where it is used, in
// code and in #if and #elif lines, stays within the bounds. Every branch of a
// conditional is counted. On false, `error` says why.
bool GLSLMacroExpansionFits(const char* source, std::string& error);
