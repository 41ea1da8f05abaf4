// A folder that cannot be listed or entered, as a folder without access is for any user. Its permissions
// are cleared; as the tests may run as root, whom permissions do not stop, the calling thread (and every
// thread it starts meanwhile) also gives up the capabilities that pass over them. Both come back at the end.
#pragma once

#include <filesystem>

#include <linux/capability.h>

namespace ozk::test {

class LockedFolder {
public:
    explicit LockedFolder(std::filesystem::path folder);
    ~LockedFolder();
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::perms permissions_;
    __user_cap_data_struct capabilities_[_LINUX_CAPABILITY_U32S_3]{};
};

} // namespace ozk::test
