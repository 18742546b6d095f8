#pragma once
// Shaders, materials and the script mapper.
void RegisterShaderClasses();
