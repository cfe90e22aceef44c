// "Set Working Directories": the default folders for sample files, noise
// signals and user output, each chosen with a folder browser.
#pragma once

#include <QDialog>

class FileDialogs;
class QLineEdit;

class DirectoriesDlg : public QDialog {
    Q_OBJECT
public:
    DirectoriesDlg(QWidget* parent, FileDialogs* dialogs, const QString& samples, const QString& noise,
                   const QString& output);

    QString SamplesDir() const;
    QString NoiseDir() const;
    QString OutputDir() const;

    // Typed folders must exist: one that does not is named in a box and the
    // dialog stays open with that box's text selected. Empty boxes stay empty.
    void accept() override;

private:
    // Runs the folder browser for one of the three boxes; a chosen folder is
    // kept with the separator appended.
    void Browse(QLineEdit* box, const QString& title);

    FileDialogs* m_dialogs;
    QLineEdit* m_samples;
    QLineEdit* m_noise;
    QLineEdit* m_output;
};
