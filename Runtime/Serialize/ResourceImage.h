#pragma once
// A companion file of a serialized file that holds large data. The "resG" and
// "res" images are read whole when the file is opened; the "resS" image keeps
// only its path, its data are streamed later by the class that uses them.
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/EngineString.h"

enum ResourceImageKind
{
    kResourceImageGPU = 0,   // "resG"
    kResourceImageRes = 1,   // "res"
    kResourceImageStream = 2, // "resS"
    kResourceImageCount = 3
};

class ResourceImage
{
public:
    ResourceImage(const EngineString& path, bool streaming);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    // Null for the streaming image and for an image that failed to load.
    uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    const EngineString& GetPathName() const { return m_PathName; }
    bool IsStreaming() const { return m_Streaming; }
    bool IsValid() const { return !m_LoadFailed; }

private:
    uint8_t* m_Data;
    size_t m_Size;
    EngineString m_PathName;
    bool m_Streaming;
    bool m_LoadFailed;
};

// The suffix of image kind i ("resG", "res", "resS").
const char* GetResourceImageSuffix(int kind);

// For each kind whose file path + "." + suffix exists, makes its image (the
// third one streaming); the others stay null.
void OpenResourceImages(const EngineString& serializedFilePath, ResourceImage* images[kResourceImageCount]);
void CloseResourceImages(ResourceImage* images[kResourceImageCount]);
