// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A disk that fills up: a small tmpfs of its own on a folder, for as long as the object lives.
// Mounting needs the right to (root, or a container that grants it); without it mounted() is
// false and the test that wanted it skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class SmallDisk {
public:
    SmallDisk(const QString &dir, int kib) : dir_(QFile::encodeName(dir))
    {
        QDir().mkpath(dir);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        mounted_ = ::mount("carvex-test", dir_.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                           options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(dir_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray dir_;
    bool mounted_ = false;
};
