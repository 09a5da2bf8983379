// SPDX-License-Identifier: GPL-3.0-or-later
// The dump's image buffer, as the benchmark found it must be: aligned so that every chunk read
// goes straight into it (a misaligned buffer sends each read through a bounce buffer and a
// copy), zeroed (also where an earlier image's memory is reused), and still both after it grows.
#include "drivers/dumpjob.h"

#include <QtTest>

#include <algorithm>

namespace {
constexpr std::size_t kDirectAlignment = 4096;

bool aligned(const std::uint8_t *p) { return reinterpret_cast<std::uintptr_t>(p) % kDirectAlignment == 0; }
bool allZero(const std::uint8_t *p, std::size_t n) { return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; }); }
} // namespace

class TestImageBuffer : public QObject {
    Q_OBJECT
private slots:
    void imageIsAlignedAndZeroed_data();
    void imageIsAlignedAndZeroed();
    void grownImageKeepsItsBytesAndStaysAligned();
};

void TestImageBuffer::imageIsAlignedAndZeroed_data()
{
    QTest::addColumn<int>("romSize");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("capacity");
    QTest::newRow("8 KiB, no rounding") << 0x2000 << 0 << 0x2000;
    QTest::newRow("48 KiB in 128 KiB units") << 0xC000 << 0x20000 << 0x20000;
    QTest::newRow("just under a huge page") << 0x1FF000 << 0x1000 << 0x1FF000;
    QTest::newRow("5 MiB in 128 KiB units") << 0x500000 << 0x20000 << 0x500000;
    QTest::newRow("a size off every unit, rounded up") << 0x300001 << 0x20000 << 0x320000;
}

void TestImageBuffer::imageIsAlignedAndZeroed()
{
    QFETCH(int, romSize);
    QFETCH(int, unit);
    QFETCH(int, capacity);
    // Twice: the second image takes the memory the first one gave back, which held a dump.
    for (int round = 0; round < 2; ++round) {
        DumpJob job(romSize, std::size_t(unit), [](int, int) {}, [] { return false; });
        QCOMPARE(job.capacity(), std::size_t(capacity));
        QVERIFY(aligned(job.image()));
        QVERIFY(allZero(job.image(), job.capacity()));
        std::fill(job.image(), job.image() + job.capacity(), std::uint8_t(0xA5));
    }
}

void TestImageBuffer::grownImageKeepsItsBytesAndStaysAligned()
{
    DumpJob job(0x8000, 0, [](int, int) {}, [] { return false; });
    std::fill(job.image(), job.image() + 0x8000, std::uint8_t(0xA5));
    job.reserveAtLeast(0x400000);
    QCOMPARE(job.capacity(), std::size_t(0x400000));
    QVERIFY(aligned(job.image()));
    QVERIFY(std::all_of(job.image(), job.image() + 0x8000, [](std::uint8_t b) { return b == 0xA5; }));
    QVERIFY(allZero(job.image() + 0x8000, job.capacity() - 0x8000));
}

QTEST_GUILESS_MAIN(TestImageBuffer)
#include "tst_image_buffer.moc"
