// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated reader inside the test process: a platform backend whose removable volume is
// a Reader, so that the real device link runs against it without any mount.
#include "sim/reader.h"

#include "device/link.h"

#include <cerrno>

namespace sim {

void SimPlatform::addReader(const std::string &root, Reader *reader)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({root, true, {}, reader});
}

void SimPlatform::addVolume(const std::string &root, bool removable, const std::string &label)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({root, removable, label, nullptr});
}

void SimPlatform::removeAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

namespace {
platform::Volume volumeOf(const std::string &root, bool removable, const std::string &label)
{
    platform::Volume v;
    v.root = root;
    v.label = label;
    v.labelKnown = true;
    v.removable = removable;
    return v;
}
} // namespace

std::vector<platform::Volume> SimPlatform::volumes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<platform::Volume> out;
    for (const Entry &e : entries_) {
        if (e.reader && e.reader->pulledOut())
            continue;
        out.push_back(volumeOf(e.root, e.removable, e.reader ? e.reader->label() : e.label));
    }
    return out;
}

bool SimPlatform::describe(const std::string &root, platform::Volume &out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry &e : entries_) {
        if (e.root != root)
            continue;
        if (e.reader && e.reader->pulledOut())
            return false;
        out = volumeOf(e.root, e.removable, e.reader ? e.reader->label() : e.label);
        return true;
    }
    return false;
}

bool SimPlatform::entryFor(const std::string &path, Entry &entry, std::string &name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry &e : entries_) {
        for (const char *file : {kIdentityFile, kCommandFile, kWindowFile}) {
            if (path == device_path(e.root, file)) {
                entry = e;
                name = file;
                return true;
            }
        }
        // Any other file on a simulated volume: the volume holds nothing else.
        const std::string prefix = device_path(e.root, "");
        if (path.compare(0, prefix.size(), prefix) == 0) {
            entry = e;
            name.clear();
            return true;
        }
    }
    return false;
}

namespace {
// The reader's device side answers as a file system does: a byte count, or a negative errno value.
platform::IoResult fromDevice(long long count)
{
    return count < 0 ? platform::IoResult::failed(int(-count)) : platform::IoResult::done(std::size_t(count));
}
} // namespace

platform::IoResult SimPlatform::readDirect(const std::string &path, void *buffer, std::size_t length,
                                           std::uint64_t offset)
{
    Entry e;
    std::string name;
    if (!entryFor(path, e, name))
        return platform::system().readDirect(path, buffer, length, offset);
    if (!e.reader)
        return platform::IoResult::failed(ENOENT); // a volume that is not the reader holds no device files
    // The reader's own answers, errno values included, as the mounted drive gives them.
    if (name == kIdentityFile)
        return fromDevice(e.reader->readIdentityFile(offset, buffer, length));
    if (name == kWindowFile)
        return fromDevice(e.reader->readWindow(offset, buffer, length));
    if (name == kCommandFile)
        return fromDevice(e.reader->readCommandFile(offset, buffer, length));
    return platform::IoResult::failed(ENOENT);
}

platform::IoResult SimPlatform::writeFile(const std::string &path, const void *buffer, std::size_t length)
{
    Entry e;
    std::string name;
    if (!entryFor(path, e, name))
        return platform::system().writeFile(path, buffer, length);
    if (!e.reader || name.empty())
        return platform::IoResult::failed(EROFS); // the reader holds its three files and takes no others
    if (name != kCommandFile)
        return platform::IoResult::failed(EACCES); // its identity and its data window are read-only
    return fromDevice(e.reader->writeCommandFile(buffer, length));
}

platform::IoResult SimPlatform::replaceFile(const std::string &path, const void *buffer, std::size_t length,
                                            bool followLink)
{
    Entry e;
    std::string name;
    if (!entryFor(path, e, name))
        return platform::system().replaceFile(path, buffer, length, followLink);
    return writeFile(path, buffer, length);
}

ScopedSimReader::ScopedSimReader(Cartridge cartridge, const std::string &root) : reader_(std::move(cartridge))
{
    platform_.addReader(root, &reader_);
    platform::install(&platform_);
    default_device_link().reset();
}

ScopedSimReader::~ScopedSimReader()
{
    default_device_link().reset();
    platform::install(nullptr);
}

} // namespace sim
