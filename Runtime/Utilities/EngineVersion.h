#pragma once
// Engine version strings such as "4.2.2f1" packed into numbers that compare
// in release order (alphas below betas below finals).
//
// Bits 28-31 and 24-27: the major version's tens and ones digits; 20-23
// minor; 16-19 patch; 12-15 release type (a/A 4, b/B 6, d/D 2, f/F/r/R 8,
// other letters 0); 8-11, 4-7, 0-3 the build number's hundreds, tens and ones.
// A text that ends before its release letter counts as a final release.
#include <cstdint>

uint32_t ParseEngineVersionNumber(const char* text);
