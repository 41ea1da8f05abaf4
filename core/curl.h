// libcurl's process-wide set-up and the easy handle every transfer of the program uses.
#pragma once

#include <curl/curl.h>

#include <memory>

// Initialises libcurl's global state with all features, once per process, whichever thread asks first;
// later calls do nothing. It is never cleaned up: a detached thread may still hold a handle at exit.
void gf_curlGlobalInit();

// Releases a libcurl easy handle when its scope ends.
struct curlEasyCleanup {
    void operator()(CURL *handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, curlEasyCleanup>;

// A new easy handle, after the global initialisation; null when libcurl cannot make one. A transfer that
// ends (by a limit, a callback or its own failure) returns at once even while a name lookup runs: the
// lookup goes on alone and frees itself when it ends.
CurlHandle gf_curlEasyInit();
