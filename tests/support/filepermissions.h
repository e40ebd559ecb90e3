#pragma once

// Tests run as root on CI, and root reads and writes whatever the file modes
// say. While a FileModesApply lives, the calling thread gives up the two
// capabilities that override file modes, so that a file without read
// permission is unreadable for it as for any user; they are taken back at the
// end. Without root nothing needs to change.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FileModesApply
{
public:
    FileModesApply()
    {
        if (::geteuid() != 0 || !read(m_saved))
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        m_changed = write(reduced);
    }
    ~FileModesApply()
    {
        if (m_changed)
            write(m_saved);
    }
    FileModesApply(const FileModesApply &) = delete;
    FileModesApply &operator=(const FileModesApply &) = delete;

    // Whether file modes now hold for this thread (always so without root).
    bool active() const { return ::geteuid() != 0 || m_changed; }

private:
    static bool read(__user_cap_data_struct *data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }
    static bool write(__user_cap_data_struct *data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct m_saved[2] = {};
    bool m_changed = false;
};
