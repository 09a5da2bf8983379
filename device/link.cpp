// Placeholder: the device link is being written.
#include "link.h"
#include "platform.h"

bool find_device() { return false; }
bool probe_drive(const std::string &) { return false; }
std::string DeviceInfo::identityText() const { return {}; }
DeviceInfo device_info() { return {}; }
void reset_device() {}
std::uint16_t crc16_xmodem(const std::uint8_t *, std::size_t) { return 0; }
std::size_t send_commands(std::uint8_t *, std::size_t) { return 0; }
std::size_t read_window(std::uint32_t, void *, std::size_t) { return 0; }
std::size_t read_unbuffered(const std::string &, void *, std::size_t, std::uint64_t) { return 0; }
std::size_t write_whole_file(const std::string &, const void *, std::size_t) { return 0; }
std::string device_path(const std::string &root, const char *name) { return root + "/" + name; }
const char *const kIdentityFile = "V-DRIVER.DMP";
const char *const kCommandFile = "CMD.CMD";
const char *const kWindowFile = "DUMP.ROM";
