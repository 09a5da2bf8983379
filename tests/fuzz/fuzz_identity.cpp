// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's identity record (16 bytes of V-DRIVER.DMP) and its volume label: what the link
// makes of them, and the Master System driver's reading of board name and firmware.

#include "device/link.h"
#include "drivers/frame.h"
#include "drivers/sms/sms.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    DeviceInfo info;
    info.identity.fill(0);
    std::copy_n(data, std::min(size, info.identity.size()), info.identity.begin());
    info.label.assign(reinterpret_cast<const char *>(data), size);
    const std::string text = info.identityText();
    (void)sms_device(info.identity);
    (void)visible_text(QString::fromStdString(text));
    (void)visible_text(QString::fromStdString(info.label));
    return 0;
}
