// SPDX-License-Identifier: GPL-3.0-or-later
// The watch on the mount table: a call at start and one per wake, never two at once, none after
// the watch is gone; and a call that is stuck (a reader that does not answer) does not hold up
// the watch's end. A plain file stands in for the table: the kernel never marks it changed.

#include "device/mountwatch.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TestMountWatch : public QObject {
    Q_OBJECT
private slots:
    void callsAtStartAndOncePerWake();
    void aMissingTableIsNotFollowed();
    void aStuckCallDoesNotHoldUpTheEnd();
};

void TestMountWatch::callsAtStartAndOncePerWake()
{
    QTemporaryDir tmp;
    const QString table = tmp.filePath("mountinfo");
    QFile(table).open(QIODevice::WriteOnly);
    std::atomic<int> calls{0}, running{0}, overlaps{0};
    {
        MountWatch watch(
            [&] {
                if (running.fetch_add(1) > 0)
                    ++overlaps;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                --running;
                ++calls;
            },
            table.toStdString());
        QVERIFY(watch.watching());
        QTRY_COMPARE(calls.load(), 1);
        watch.wake();
        QTRY_COMPARE(calls.load(), 2);
        // Wakes that come while a call runs make one more call, not one each.
        for (int i = 0; i < 5; ++i)
            watch.wake();
        QTRY_VERIFY(calls.load() >= 3);
        QTest::qWait(200);
        QVERIFY(calls.load() <= 4);
    }
    const int atEnd = calls.load();
    QTest::qWait(100);
    QCOMPARE(calls.load(), atEnd);
    QCOMPARE(overlaps.load(), 0);
}

void TestMountWatch::aMissingTableIsNotFollowed()
{
    std::atomic<int> calls{0};
    MountWatch watch([&] { ++calls; }, "/nonexistent/mountinfo");
    QVERIFY(!watch.watching());
    QTRY_COMPARE(calls.load(), 1); // the look at start still happens
    watch.wake();
    QTRY_COMPARE(calls.load(), 2);
}

void TestMountWatch::aStuckCallDoesNotHoldUpTheEnd()
{
    QTemporaryDir tmp;
    const QString table = tmp.filePath("mountinfo");
    QFile(table).open(QIODevice::WriteOnly);
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> inside{false}, left{false};
    };
    auto gate = std::make_shared<Gate>();
    auto watch = std::make_unique<MountWatch>(
        [gate] {
            gate->inside = true;
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->opened.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
            gate->left = true;
        },
        table.toStdString());
    QTRY_VERIFY(gate->inside.load());
    watch.reset(); // the call is stuck: the watch ends without it
    QVERIFY(!gate->left.load());
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    QTRY_VERIFY(gate->left.load()); // it ends on its own, later
}

QTEST_GUILESS_MAIN(TestMountWatch)
#include "tst_mountwatch.moc"
