// The media module's loader, and the reader the tracker's start needs
// without it: a data set's grey pictures.
#include <csetjmp>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <png.h>
#include "Kits/Trak/Vision/Module/TrakMedia.h"

namespace
{
const char kMediaModuleName[] = "librarod-trak-media.so";

std::mutex g_MediaLock;
// Guarded by `g_MediaLock` and set only after a complete load, so a failed load is tried again on
// the next call.
TrakMedia* g_Media = nullptr;

// The folder this module was loaded from: the media module lies beside it.
std::string ThisModuleFolder()
{
    Dl_info info;
    // The address of a function in this module makes dladdr report this module's own path:
    // "/a/b/x.so" gives "/a/b", and a bare "x.so" gives ".".
    if (dladdr(reinterpret_cast<void*>(&TrakLoadMedia), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A read cursor over the caller's bytes; it owns nothing.
struct PngBytes
{
    const uint8_t* at;
    size_t left;
};

void ReadPngBytes(png_structp png, png_bytep to, png_size_t count)
{
    auto* bytes = static_cast<PngBytes*>(png_get_io_ptr(png));
    // png_error does not return: it ends in PngFails, so the copy below never runs past the input.
    if (count > bytes->left)
        png_error(png, "truncated");
    std::memcpy(to, bytes->at, count);
    bytes->at += count;
    bytes->left -= count;
}

void PngFails(png_structp png, png_const_charp)
{
    // libpng requires its error handler not to return; this jumps back to the setjmp in
    // TrakDecodeGrayPng.
    png_longjmp(png, 1);
}

void PngSaysNothing(png_structp, png_const_charp) {}
} // namespace

bool TrakDecodeGrayPng(const uint8_t* bytes, size_t count, cv::Mat& out)
{
    // The length is tested first because the signature check reads eight bytes.
    if (count < 8 || png_sig_cmp(bytes, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFails, PngSaysNothing);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    cv::Mat image;
    // An error in a later libpng call comes back here with a non-zero value, so this one branch
    // frees the structures for all of them.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        return false;
    }
    PngBytes source{bytes, count};
    png_set_read_fn(png, &source, ReadPngBytes);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    // Rows are read in a single pass, which an interlaced picture would not allow. The side limit
    // keeps the grey image within 16384 x 16384 bytes, 256 MiB.
    if (depth != 8 || (type != PNG_COLOR_TYPE_GRAY && type != PNG_COLOR_TYPE_RGB) || interlace != PNG_INTERLACE_NONE ||
        png_get_valid(png, info, PNG_INFO_tRNS) != 0 || width > 16384 || height > 16384)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The image reader's grey: libpng's own conversion with these weights.
    if (type == PNG_COLOR_TYPE_RGB)
        png_set_rgb_to_gray(png, 1, 0.299, 0.587);
    // Applies the grey conversion to the row layout: each row is then `width` bytes, just what a
    // CV_8U row holds.
    png_read_update_info(png, info);
    image.create(int(height), int(width), CV_8U);
    for (int y = 0; y < int(height); ++y)
        png_read_row(png, image.ptr<uint8_t>(y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Reached only after the whole file was read, so `out` is unchanged on failure.
    out = image;
    return true;
}

TrakMedia* TrakLoadMedia(std::string& error)
{
    // Held through the whole load, so threads that arrive together load the module once.
    std::lock_guard<std::mutex> hold(g_MediaLock);
    if (g_Media != nullptr)
        return g_Media;
    const std::string path = ThisModuleFolder() + "/" + kMediaModuleName;
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call; RTLD_LOCAL keeps the
    // module's symbols out of other libraries' lookups.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        const char* why = dlerror();
        error = "cannot load the tracker's media module " + path + ": " + (why ? why : "unknown reason");
        return nullptr;
    }
    auto get = reinterpret_cast<TrakMediaGetFunction>(dlsym(module, "TrakMediaGet"));
    TrakMedia* media = get != nullptr ? get(TRAK_MEDIA_INTERFACE_VERSION) : nullptr;
    if (media == nullptr)
    {
        // A missing entry point ends here too, with the same message.
        dlclose(module);
        error = "the tracker's media module " + path + " speaks another interface version";
        return nullptr;
    }
    // The module stays open from here on, since the object and its code live in it.
    g_Media = media;
    return g_Media;
}
