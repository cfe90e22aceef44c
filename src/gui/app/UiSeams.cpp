/*
 * Implements the file-dialog, shell-opener and notifier seams with Qt. Each dialog call blocks in
 * a modal dialog and returns the user's choice, or an empty string when the user cancels. The
 * shell opener passes paths and addresses to the desktop.
 */
#include "gui/app/UiSeams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

QString QtFileDialogs::GetOpenFileName(QWidget* parent, const QString& title, const QString& dir,
                                       const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QString QtFileDialogs::GetSaveFileName(QWidget* parent, const QString& title, const QString& dir,
                                       const QString& filter, const QString& defaultSuffix) {
    QFileDialog dlg(parent, title, dir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Qt expects the suffix without its dot, so ".wav" becomes "wav", while "wav" passes through
    // unchanged.
    dlg.setDefaultSuffix(defaultSuffix.startsWith('.') ? defaultSuffix.mid(1) : defaultSuffix);
    // Clearing the option keeps Qt's confirmation before an existing file is overwritten.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    // Cancel, or an accept with nothing selected, returns an empty string, as the FileDialogs
    // contract requires.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

QString QtFileDialogs::GetExistingDirectory(QWidget* parent, const QString& title, const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, title, dir, QFileDialog::ShowDirsOnly);
}

bool DesktopShellOpener::Open(const QString& pathOrUrl) {
    // fromUserInput turns an absolute path into a file URL and other text into a web URL.
    const QUrl url = QUrl::fromUserInput(pathOrUrl);
    // A missing local file is reported as false without calling the desktop handler.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return false;
    return QDesktopServices::openUrl(url);
}

void MessageBoxNotifier::Show(const std::string& text, const std::string& caption, BoxIcon icon) {
    // Information is also the fallback for any value outside the four cases below.
    QMessageBox::Icon qicon = QMessageBox::Information;
    switch (icon) {
        case BoxIcon::Information: qicon = QMessageBox::Information; break;
        case BoxIcon::Warning: qicon = QMessageBox::Warning; break;
        case BoxIcon::Error: qicon = QMessageBox::Critical; break;
        case BoxIcon::Question: qicon = QMessageBox::Question; break;
    }
    QMessageBox box(qicon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

bool MessageBoxNotifier::Ask(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // Only Yes gives true; No, or closing the box, gives false.
    return box.exec() == QMessageBox::Yes;
}
