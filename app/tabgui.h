#pragma once
// The "Dump" page: the cartridge settings, the operation buttons, the log and the progress bar.
// It owns the twelve workers (an identify and a dump worker per console), starts the one that
// belongs to the selected console and the pressed button, and turns their signals into log
// lines, progress and the end of the busy state. The reader serves one operation at a time.

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <vector>

class Console;
class DumpThread;
class InfoThread;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Settings;
class WorkerThread;

class TabGui : public QWidget {
    Q_OBJECT
public:
    explicit TabGui(QWidget *parent = nullptr);
    // Cancels every running worker, waits for it, then deletes them all.
    ~TabGui() override;

    // A console button was clicked: log it, load its settings, remember it.
    void setConsole(int consoleCode);
    int selectedConsole() const { return consoleCode; }

    // The workers of a console (nullptr for an unknown code).
    InfoThread *infoWorker(int consoleCode) const;
    DumpThread *dumpWorker(int consoleCode) const;
    // True while any worker runs.
    bool busy() const;

    // Asks for the output file of a dump; returns "" when the user cancels. Replaceable by tests.
    using SaveDialog = std::function<QString(QWidget *parent, const QString &caption,
                                             const QString &dir, const QString &filter)>;
    static SaveDialog saveDialog;
    // Milliseconds of a steady clock, for the speed shown while dumping. Replaceable by tests.
    std::function<qint64()> clock;

public slots:
    void setProgress(int ile, int max);
    void info(QString text);
    void print_error(int err);
    void push_info();
    void push_read_rom();
    void push_read_ram();
    void push_write_flash();
    void push_write_ram();

private:
    // Makes the connections of a worker (created without parent).
    void wire(WorkerThread *worker);
    void setOperationButtons(bool enabled);
    // Buttons enabled, Cancel disabled, the bar at 0 of 1.
    void enterIdle();
    QString progressFormat(int ile, int max) const;

    Settings *settings;
    QVBoxLayout *buttonColumn;
    QHBoxLayout *topRow;
    QHBoxLayout *bottomRow;
    QVBoxLayout *pageLayout;
    QPushButton *infoButton;
    QPushButton *dumpButton;
    QPushButton *flashButton;
    QPushButton *readSramButton;
    QPushButton *writeSramButton;
    Console *console;
    QProgressBar *progressBar;
    QPushButton *cancelButton;

    // The two workers of each console, in the order of consoles().
    struct Workers {
        int code;
        InfoThread *info;
        DumpThread *dump;
    };
    std::vector<Workers> workers;

    int consoleCode;
    bool dumping = false;
    qint64 dumpStarted = 0; // clock() when the running dump started
};
