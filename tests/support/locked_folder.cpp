/*
 * Takes access to a folder away for the object's lifetime. The constructor saves the folder's
 * permissions and the thread's capability sets before it changes either, and the destructor has to
 * run on the same thread to put both back.
 */
#include "tests/support/locked_folder.h"

#include <algorithm>
#include <stdexcept>

#include <sys/syscall.h>
#include <unistd.h>

namespace ozk::test {

namespace {

constexpr unsigned overrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;

__user_cap_header_struct lf_thisThread() {
    return {_LINUX_CAPABILITY_VERSION_3, 0};
}

} // namespace

LockedFolder::LockedFolder(std::filesystem::path folder, std::filesystem::perms permissions)
    : folder_(std::move(folder)), permissions_(std::filesystem::status(folder_).permissions()) {
    __user_cap_header_struct header = lf_thisThread();
    if (syscall(SYS_capget, &header, capabilities_) != 0) throw std::runtime_error("capget");
    __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
    std::copy(std::begin(capabilities_), std::end(capabilities_), std::begin(reduced));
    // Only the effective set loses the two bits; they stay in the permitted set, from which the
    // destructor can raise them again.
    reduced[0].effective &= ~overrides;
    if (syscall(SYS_capset, &header, reduced) != 0) throw std::runtime_error("capset");
    std::filesystem::permissions(folder_, permissions);
}

LockedFolder::~LockedFolder() {
    __user_cap_header_struct header = lf_thisThread();
    syscall(SYS_capset, &header, capabilities_);
    std::filesystem::permissions(folder_, permissions_);
}

} // namespace ozk::test
