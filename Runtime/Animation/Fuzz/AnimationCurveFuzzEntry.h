#pragma once
// The animation curves' fuzz entry: the first byte picks the value type
// (float, Vector3f or Quaternionf), the rest is read as that curve's stream;
// the curve as read is evaluated at a spread of times under every wrap and
// its keys edited. Shared by the replay that every test run makes and by the
// libFuzzer target.
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzAnimationCurveInput(const uint8_t* data, size_t size);
// The writer's streams of a few curves of each type, behind their type byte.
std::vector<std::vector<uint8_t>> MakeAnimationCurveSeeds();
