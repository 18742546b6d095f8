#pragma once
// The tracker module's readers that pull in the heavy libraries (OpenCV's
// image and video readers, with their hundreds of codec and container
// libraries, and Tesseract). They live in a module of their own, loaded the
// first time one is needed: camera recordings and pictures (read by the
// engine's checked image reader) and data sets of grey pictures never need
// it, so the tracker's start maps only OpenCV's core, image-processing,
// feature and flow libraries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include "Kits/Trak/Vision/TrakVision.h"

class TrakMediaSource
{
public:
    virtual ~TrakMediaSource() = default;
    virtual bool Read(cv::Mat& frame) = 0;
};

class TrakWordReader
{
public:
    virtual ~TrakWordReader() = default;
    // False with the reason when the language data cannot be loaded.
    virtual bool Start(std::string& error) = 0;
    virtual int Read(const uint8_t* gray, int width, int height, int stride, TrakVisionWord* out, int capacity) = 0;
};

class TrakMedia
{
public:
    virtual ~TrakMedia() = default;
    // What cv::imdecode(bytes, IMREAD_GRAYSCALE) gives.
    virtual cv::Mat DecodeGrayImage(const uint8_t* bytes, size_t count) = 0;
    // What cv::imencode(".png", gray, png) gives.
    virtual bool EncodeGrayPng(const cv::Mat& gray, std::vector<uint8_t>& png) = 0;
    // A video file (only through the backends that read files, and only with
    // frames within the camera budget) or a device; null when it does not
    // open, with the reason in `why` when there is one.
    virtual std::unique_ptr<TrakMediaSource> OpenSource(const char* path, bool file, std::string& why) = 0;
    virtual std::unique_ptr<TrakWordReader> CreateWordReader() = 0;
};

#define TRAK_MEDIA_INTERFACE_VERSION 2
typedef TrakMedia* (*TrakMediaGetFunction)(int interfaceVersion);

// The media module, loaded once beside the tracker module; null with the reason when it cannot be.
TrakMedia* TrakLoadMedia(std::string& error);

// An 8-bit grey or colour PNG decoded to grey exactly as the image reader
// decodes it, without it; false for any other.
bool TrakDecodeGrayPng(const uint8_t* bytes, size_t count, cv::Mat& out);
