#pragma once
// The engine's shader sources ("Name.shader.in") hold each GPU program once,
// beside the keyword sets it is compiled for; the build expands them into
// the ShaderScript text the shader assets carry, one `SubProgram` a set.
//
// Every line is copied as it is except the directives, the lines whose first
// character past the indentation is '@':
//   @flags WORD...            the flags the build may set for the whole
//                             source, when it makes more than one shader of it
//   @program NAME ... @end    a program's GLSL; nothing is copied there, it
//                             stands where its first subprograms follow
//   @keywords LIST: SET...    names a list of keyword sets (a further line
//                             of the name adds to it)
//   @subprograms NAME [with FLAG...]: SET...
//                             a `SubProgram "gles "` of the program for each
//                             set, at the directive's indentation; a set is
//                             { "KEYWORD" ... } ({ } for none) or a list's name
//   @if [!]WORD, @else, @endif
//                             the lines between are kept when WORD is set
//                             (with !, when it is not): in a program, one of
//                             the set's keywords or a flag of its subprograms
//                             or of the source; outside one, a flag of the
//                             source (and only plain lines stand there)
// and inside a program:
//   @defines                  a "#define KEYWORD 1" line for each keyword of
//                             the set, for a program that tests them itself
#include <string>
#include <string_view>
#include <vector>

// The shader's text in `output`; false with "source:line: what is wrong" in
// `error`. `flags` are the source's flags the build sets (of its `@flags`).
bool ExpandShaderSource(std::string_view source, std::string_view sourceName, const std::vector<std::string>& flags,
                        std::string& output, std::string& error);
