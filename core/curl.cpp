#include "core/curl.h"

#include <mutex>

void gf_curlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CurlHandle gf_curlEasyInit() {
    gf_curlGlobalInit();
    CurlHandle handle(curl_easy_init());
    // Without this the threaded resolver makes an ended transfer wait for its name lookup, which a name
    // server that never answers holds for 10 s and more, past every limit the transfer has.
    if (handle) curl_easy_setopt(handle.get(), CURLOPT_QUICK_EXIT, 1L);
    return handle;
}
