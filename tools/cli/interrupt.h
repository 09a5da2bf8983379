#pragma once
// Ctrl-C (SIGINT) and SIGTERM as a Qt signal. The handler only writes one byte into a pipe;
// the event loop reads it and emits interrupted(), so nothing but write() runs in the handler.
// On Windows, Ctrl-C and Ctrl-Break of the console, queued on the event loop.

#include <QObject>

class QSocketNotifier;

class InterruptNotifier : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process.
    explicit InterruptNotifier(QObject *parent = nullptr);
    // Restores the handlers that were there before.
    ~InterruptNotifier() override;
    bool installed() const { return installed_; }

signals:
    void interrupted(int signal); // once per signal received: SIGINT or SIGTERM

private:
    void drain();
    QSocketNotifier *notifier_ = nullptr;
    bool installed_ = false;
};
