#include "interrupt.h"

#ifdef _WIN32
// Windows has no signals for this: the console calls a handler on a thread of its own when
// Ctrl-C or Ctrl-Break is pressed, and the handler queues interrupted(SIGINT) on the event loop.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QMetaObject>

#include <atomic>
#include <csignal>

namespace {

std::atomic<InterruptNotifier *> instance{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // closing the console or logging off ends the process as usual
    if (InterruptNotifier *notifier = instance.load())
        QMetaObject::invokeMethod(notifier, [notifier] { emit notifier->interrupted(SIGINT); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

InterruptNotifier::InterruptNotifier(QObject *parent) : QObject(parent)
{
    instance.store(this);
    installed_ = ::SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

InterruptNotifier::~InterruptNotifier()
{
    if (installed_)
        ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    instance.store(nullptr);
}

void InterruptNotifier::drain() {}

#else

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
struct sigaction previousInt, previousTerm;

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    // A full pipe already holds enough interrupts to be noticed.
    (void)!::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

InterruptNotifier::InterruptNotifier(QObject *parent) : QObject(parent)
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InterruptNotifier::drain);
    installed_ = true;
}

InterruptNotifier::~InterruptNotifier()
{
    if (!notifier_)
        return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void InterruptNotifier::drain()
{
    char bytes[16];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit interrupted(int(bytes[i]));
}

#endif
