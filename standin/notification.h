// A notification as the editor sends it: a zeroed record larger than its header.
#pragma once

#include <windows.h>

#include <cstring>

#include "host/host.h"

namespace standin {

class Notification {
public:
    Notification(HWND from, unsigned code) noexcept {
        const quorvel::Sci_NotifyHeader header{from, 0, code};
        std::memcpy(bytes_, &header, sizeof header);
    }
    quorvel::SCNotification* get() noexcept { return reinterpret_cast<quorvel::SCNotification*>(bytes_); }

private:
    alignas(8) unsigned char bytes_[256] = {};
};

}  // namespace standin
