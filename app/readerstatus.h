// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status line of the window: which reader is connected (its label, its firmware, where its
// drive is mounted) or that none is, with what to do about it. It follows the mount table (a
// drive mounted or unmounted, the reader pulled out) and looks for the reader again on a thread
// of its own, so that a reader that does not answer never freezes the window; while an
// operation runs it waits, and looks once the window is idle again.
//
// With the desktop's disk service it also offers to mount a USB drive that could be the reader,
// and to eject the reader (unmount, then power off) once nothing runs.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class MountWatch;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class UDisks;

// What a look for the reader found: absent, present (and perhaps busy with another program),
// or gone (its drive still mounted, its files vanished).
struct ReaderState {
    bool found = false;
    QString root;     // where its drive is mounted (gone: where it was)
    QString label;    // the drive's label
    QString firmware; // the identity record's text
    bool busy = false; // another operation holds the reader
    QString holder;    // which program holds it, where known ("carvex-cli", ...)
    bool gone = false; // not found, but its drive is still mounted at root
    bool operator==(const ReaderState &o) const
    {
        return found == o.found && root == o.root && label == o.label && firmware == o.firmware &&
               busy == o.busy && holder == o.holder && gone == o.gone;
    }
};

class ReaderStatus : public QWidget {
    Q_OBJECT
public:
    // `disks`: the disk service, or nullptr for none (not owned). `mountTable`: the file whose
    // changes are followed.
    explicit ReaderStatus(UDisks *disks, QWidget *parent = nullptr,
                          const QString &mountTable = QStringLiteral("/proc/self/mountinfo"));
    ~ReaderStatus() override;

    ReaderState state() const { return current; }
    // The line as it shows.
    QString text() const;
    // How many looks for the reader have ended (a look follows a change, never a clock).
    int looks() const { return lookCount; }
    // Whether the mount table is followed; false: only start-up and each operation's end look.
    bool following() const;

    // The line for a state. `offerMount`: an unmounted drive that could be the reader, described,
    // and `drives` how many such there are; `disks`: whether the disk service is there.
    static QString describe(const ReaderState &state, bool disks, const QString &offerMount, int drives = 1);

    // How the reader is looked for, on the status line's own thread. Replaceable by tests; by
    // default the device link's discovery, on a link of its own (the workers' stays as it is),
    // with the hold on the reader as the system lists it, and a reader found before whose drive
    // is still mounted told as gone.
    static std::function<ReaderState()> look;
    // The program that holds a lock on `file` as the system lists it ("carvex-cli", "carvex"),
    // "" when none does or it can not be told. Never takes the lock itself.
    static QString holderOf(const QString &file);

public slots:
    // An operation of this window started or ended: no look and no action meanwhile, and the
    // line says that this window uses the reader.
    void setBusy(bool busy);
    // Look again now (an operation that met the reader absent, busy or gone calls it too, so
    // that the line says what the log says).
    void refresh();

signals:
    // The line changed.
    void changed(const QString &text);
    // Something for the log (an action that ended).
    void message(const QString &text);

private:
    struct Relay;
    void showState(const ReaderState &state);
    void updateOffers();
    void mountPressed();
    void ejectPressed();
    void actionFinished(const QString &action, bool ok, const QString &where, const QString &reason);

    UDisks *disks;
    QLabel *line;
    QPushButton *mountButton;
    QPushButton *ejectButton;
    QMenu *mountMenu;
    std::shared_ptr<Relay> relay;
    std::unique_ptr<MountWatch> watch;
    ReaderState current;
    QString ejectBlock; // the disk service's object for the reader's file system
    bool busy = false;
    bool acting = false; // a mount or an eject runs
    bool looked = false; // the first look has ended
    QTimer *heldTimer;   // while another program holds the reader: look again now and then
    int lookCount = 0;
};
