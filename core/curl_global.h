// libcurl's process-wide set-up: made once, before the first transfer of any subsystem, and undone at
// process end. Transfer code calls gf_curlGlobalInit() before it creates its first handle.
#pragma once

// Runs curl_global_init(CURL_GLOBAL_ALL) on the first call only; safe from any thread. Throws
// ozk::SysErrorException 45 when libcurl cannot be set up.
void gf_curlGlobalInit();
