#include "core/curl.h"

#include <mutex>

void gf_curlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CurlHandle gf_curlEasyInit() {
    gf_curlGlobalInit();
    return CurlHandle(curl_easy_init());
}
