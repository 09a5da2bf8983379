#include "frame.h"

#include <zlib.h>

std::uint32_t crc32(const std::uint8_t *data, std::size_t length)
{
    return std::uint32_t(crc32_z(0L, data, length));
}
