#pragma once
// Images of the image utilities: a size in points and a pixel buffer of
// floor(width) x floor(height) pixels, 4 bytes each in the order alpha,
// red, green, blue, premultiplied, rows without gaps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include "Runtime/Images/ImageBudget.h"

struct QZImage
{
    double width = 0;
    double height = 0;
    std::vector<uint8_t> pixels;
};
typedef std::shared_ptr<QZImage> QZImageRef;

// A colour of the platform: (grey, alpha) or (red, green, blue, alpha), 0..1.
struct QZColor
{
    std::vector<float> components;
};

// A zeroed buffer with the image drawn into it (the caller frees it with
// free()); null, with the reason in the system log, on failure.
uint8_t* qz_createBytesFromImage(const QZImage* image);
// An image of that size from such a buffer; null, with the reason logged.
QZImageRef qz_imageWithBytes(const uint8_t* bytes, double width, double height);
// The image with the mask's red channel as its alpha over the background
// colour. A missing mask or colour, or a mask of another size, throws
// std::invalid_argument (a programming error).
QZImageRef qz_combineWithAlphaImage(const QZImage& image, const QZImage* alphaImage, const QZColor* backgroundColor);

// PNG or JPEG file bytes as an image; null when neither decoder takes them
// or the picture is beyond the budget.
QZImageRef QZImageFromFileBytes(const uint8_t* bytes, size_t length, const ImageBudget& budget);
// Whether the bytes are a PNG or JPEG file whose header names a picture
// within the budget (and that its data can hold); nothing is decoded.
bool QZImageHeaderFits(const uint8_t* bytes, size_t length, const ImageBudget& budget);
