#pragma once
// The engine's own resources in "Library/rarod default resources" beyond the
// spot cookie: the GUI and text shaders (as source the player compiles) and
// the built-in "Arial.ttf", a dynamic font over Liberation Sans with its
// material and texture.
#include <string>
#include <utility>
#include <vector>

class Object;

// The path of the Liberation Sans file the built-in font carries.
extern const char* const kBuiltinFontFile;

// (object, local ID) pairs; empty after an error (reported).
std::vector<std::pair<Object*, int>> MakeBuiltinResources(const std::string& shaderFolder);
