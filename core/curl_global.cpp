#include "core/curl_global.h"

#include "core/errors.h"

#include <curl/curl.h>

namespace {

// One per process: built on the first call, its clean-up runs when the process ends.
struct CurlGlobal {
    CurlGlobal() {
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) throw ozk::SysErrorException(45, "libcurl set-up failed");
    }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal &) = delete;
    CurlGlobal &operator=(const CurlGlobal &) = delete;
};

} // namespace

void gf_curlGlobalInit() {
    static const CurlGlobal global;
}
