/*
 * Finds the companion files beside a serialized file and turns them into images.
 * OpenResourceImages builds each path from the file's path, a dot and a suffix, as in
 * "level0.resS", and makes an image where a regular file exists; the constructor then reads it
 * whole or, for streaming, notes its path and size. The images belong to whoever holds the array
 * until CloseResourceImages deletes them.
 */
#include "Runtime/Serialize/ResourceImage.h"
#include <cstdio>
#include <sys/stat.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

ResourceImage::ResourceImage(const EngineString& path, bool streaming)
    : m_Data(nullptr), m_Size(0), m_Streaming(streaming), m_LoadFailed(false)
{
    if (streaming)
    {
        // The bytes stay on disk; the length bounds the places handed out.
        m_PathName = path;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            m_Size = size_t(st.st_size);
        return;
    }
    struct stat st;
    size_t length = 0;
    bool isFile = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (isFile)
        length = size_t(st.st_size);
    size_t got = 0;
    uint8_t* data = length ? static_cast<uint8_t*>(RAROD_MALLOC_NULL(kMemResource, length)) : nullptr;
    FILE* f = isFile ? fopen(path.c_str(), "rb") : nullptr;
    if (f != nullptr && (data != nullptr || length == 0))
    {
        if (length)
            got = fread(data, 1, length, f);
    }
    if (f != nullptr)
        fclose(f);
    // One test covers the failures: a file that is missing or can't be opened leaves f null, and a
    // failed allocation or short read leaves got below length, say 0 against 500. An empty file
    // passes as 0 == 0 and becomes a valid image with null data.
    if (f == nullptr || got != length)
    {
        // A partly filled image would hand out garbage: drop it, so that every
        // later lookup in it fails with its own report.
        ErrorString("Resource image couldn't be loaded completely");
        if (data)
            RAROD_FREE(kMemResource, data);
        m_LoadFailed = true;
        return;
    }
    m_Data = data;
    m_Size = length;
}

ResourceImage::~ResourceImage()
{
    if (m_Data)
        RAROD_FREE(kMemResource, m_Data);
}

const char* GetResourceImageSuffix(int kind)
{
    static const char* const kSuffixes[kResourceImageCount] = {"resG", "res", "resS"};
    // A kind outside 0 to 2 gives an empty string, not null, so the result can be appended to a
    // path unchecked.
    return kind >= 0 && kind < kResourceImageCount ? kSuffixes[kind] : "";
}

void OpenResourceImages(const EngineString& serializedFilePath, ResourceImage* images[kResourceImageCount])
{
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        images[i] = nullptr;
        EngineString path = serializedFilePath;
        path += ".";
        path += GetResourceImageSuffix(i);
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            images[i] = RAROD_NEW(ResourceImage, kMemResource, path, i == kResourceImageStream);
    }
}

void CloseResourceImages(ResourceImage* images[kResourceImageCount])
{
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        RAROD_DELETE(images[i], kMemResource);
        images[i] = nullptr;
    }
}
