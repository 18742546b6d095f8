#pragma once
// The banner feed's fuzz entry: the bytes are a feed reply (an XML document
// whose banners carry Base64 pictures), applied by a promotional banner
// system as the feed's reply is, over a Documents folder and preferences of
// the process's own that every input starts from empty.
#include <cstddef>
#include <cstdint>
#include <vector>

// Once per process: the platform root in a fresh folder, no feed address.
void SetUpBannerFeedFuzzing();
int FuzzBannerFeedInput(const uint8_t* data, size_t size);
// Replies of the feed's shape with PNG and JPEG banners: the corpus seeds.
std::vector<std::vector<uint8_t>> MakeBannerFeedSeeds();
