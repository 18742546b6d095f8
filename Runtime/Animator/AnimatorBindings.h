#pragma once
// The internal calls of the managed Animator and of sampling a clip onto a
// game object; executables that run scripts add them as an internal-call group.
#include <cstdint>
#include <string>

void RegisterAnimatorBindings();
// The hash of a name as scripts see it: the CRC-32 of its UTF-8 bytes, as a
// signed int; 0 for an empty name.
int32_t AnimatorStringToHash(const std::string& utf8);
