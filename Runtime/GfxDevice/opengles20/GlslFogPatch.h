#pragma once
// Fog added to copies of a GLSL ES program's sources: uniforms and varyings
// declared after the leading directives, the fog factor computed right after
// the position is written, and the output colour fogged right after the
// statement that first writes it. Plain substring searches; nothing parses
// GLSL.
#include <cstddef>
#include <string>

// Both texts are changed in place, also when it fails. `room`: the vertex
// shader can take two more varyings (a vec4 factor and the premultiplied
// fog colour); else one float factor.
bool PatchGLSLFog(std::string& vertex, std::string& fragment, int mode, bool room);
// Whether the device's varying vectors hold the vertex text's varyings and two more.
bool HasRoomForFogVaryings(const std::string& vertex);
int CountVaryings(const std::string& vertex);
// The number of a "#version" directive that opens the text, else 0.
int GLSLVersionOf(const std::string& text);
// The first position after the leading white space and directive lines.
size_t SkipLeadingDirectives(const std::string& text, size_t start);
// Past the next ';' and the line breaks after it; false at the end of the text.
bool SkipPastStatement(const std::string& text, size_t& position);
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);
