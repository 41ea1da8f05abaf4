// A folder that cannot be listed or entered, as a folder without access is for any user; or a file that
// cannot be opened, or a folder given only some permissions (read and search, not write). Its permissions
// are set so (none by default); as the tests may run as root, whom permissions do not stop, the calling
// thread (and every thread it starts meanwhile) also gives up the capabilities that pass over them. Both
// come back at the end.
#pragma once

#include <filesystem>

#include <linux/capability.h>

namespace ozk::test {

class LockedFolder {
public:
    explicit LockedFolder(std::filesystem::path folder,
                          std::filesystem::perms permissions = std::filesystem::perms::none);
    ~LockedFolder();
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::perms permissions_;
    __user_cap_data_struct capabilities_[_LINUX_CAPABILITY_U32S_3]{};
};

} // namespace ozk::test
