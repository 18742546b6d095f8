/*
 * Binds libcurl at run time: it opens the shared library and fills one table with the addresses of
 * the functions that web requests call. LoadCurl does this a single time and remembers the
 * outcome, good or bad, while Curl hands out the table without a check. A caller therefore needs a
 * non-null answer from LoadCurl before calling anything through Curl.
 */
#include "Runtime/Network/CurlLibrary.h"

#include <dlfcn.h>
#include <mutex>
#include <string>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kLibraryName[] = "libcurl.so.4";
CurlEntryPoints g_Entries;
const CurlEntryPoints* g_Loaded = nullptr;

// Function is deduced from the table's field, so the cast holds only while that field's signature
// matches libcurl's.
template <class Function>
bool Resolve(void* library, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

const CurlEntryPoints* Load()
{
    // RTLD_NOW makes an unresolvable dependency fail here, where it can be reported, and not in
    // the middle of a later request.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* reason = dlerror();
        ErrorStringMsg("Web requests are unavailable: %s could not be loaded (%s)", kLibraryName,
                       reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    CurlEntryPoints& e = g_Entries;
    const char* missing = nullptr;
    // After the first miss the other lookups are skipped, so the message names the first absent
    // symbol.
    const auto need = [&](const char* name, auto& out) {
        if (missing == nullptr && !Resolve(library, name, out))
            missing = name;
    };
    need("curl_global_init", e.global_init);
    need("curl_easy_init", e.easy_init);
    need("curl_easy_setopt", e.easy_setopt);
    need("curl_easy_getinfo", e.easy_getinfo);
    need("curl_easy_perform", e.easy_perform);
    need("curl_easy_cleanup", e.easy_cleanup);
    need("curl_easy_strerror", e.easy_strerror);
    need("curl_multi_init", e.multi_init);
    need("curl_multi_add_handle", e.multi_add_handle);
    need("curl_multi_remove_handle", e.multi_remove_handle);
    need("curl_multi_perform", e.multi_perform);
    need("curl_multi_poll", e.multi_poll);
    need("curl_multi_info_read", e.multi_info_read);
    need("curl_multi_cleanup", e.multi_cleanup);
    need("curl_slist_append", e.slist_append);
    need("curl_slist_free_all", e.slist_free_all);
    if (missing != nullptr)
    {
        ErrorStringMsg("Web requests are unavailable: %s has no %s", kLibraryName, missing);
        dlclose(library);
        return nullptr;
    }
    // The library stays open, because the table points into its code.
    return &e;
}
} // namespace

const CurlEntryPoints* LoadCurl()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the load has finished; a null result is kept too,
    // so a failed load is not retried.
    std::call_once(once, []() { g_Loaded = Load(); });
    return g_Loaded;
}

const CurlEntryPoints& Curl()
{
    return g_Entries;
}
