// Seams between Wavelore and the desktop: file and folder dialogs, the shell
// that opens documents and web addresses, and the message-box notifier. The
// program installs the real ones; tests install recording stand-ins so that
// nothing blocks.
#pragma once

#include <QString>

#include "core/signal/Notify.h"

class QWidget;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Returns the chosen file, or an empty string on Cancel. filter uses Qt's
    // form ("WAV file (*.wav);;All files (*)").
    virtual QString GetOpenFileName(QWidget* parent, const QString& title, const QString& dir,
                                    const QString& filter) = 0;
    virtual QString GetSaveFileName(QWidget* parent, const QString& title, const QString& dir,
                                    const QString& filter, const QString& defaultSuffix) = 0;
    // Returns the chosen folder, or an empty string on Cancel.
    virtual QString GetExistingDirectory(QWidget* parent, const QString& title, const QString& dir) = 0;
};

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // Opens a local file or folder (an absolute path) or a URL with the
    // desktop's handler; false when that fails or a local path does not exist.
    virtual bool Open(const QString& pathOrUrl) = 0;
};

// The real ones.
class QtFileDialogs : public FileDialogs {
public:
    QString GetOpenFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter,
                            const QString& defaultSuffix) override;
    QString GetExistingDirectory(QWidget* parent, const QString& title, const QString& dir) override;
};

class DesktopShellOpener : public ShellOpener {
public:
    bool Open(const QString& pathOrUrl) override;
};

// Shows the core's boxes as modal QMessageBoxes over the active window.
class MessageBoxNotifier : public Notifier {
public:
    void Show(const std::string& text, const std::string& caption, BoxIcon icon) override;
    bool Ask(const std::string& text, const std::string& caption) override;
};
