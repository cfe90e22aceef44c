// The "Signal Information" dialog: the name, format figures, peak and
// information string of one signal, with "Clear Info String".
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class WavView;

class SampleInfo : public QDialog {
    Q_OBJECT
public:
    // Fills the dialog from view's signal; view is the dialog's parent.
    explicit SampleInfo(WavView* view);

    // Runs the dialog modally for view.
    static void ShowFor(WavView* view);

    // "Clear Info String": asks, and on Yes empties the signal's information string.
    void OnClearInfo();

private:
    QPointer<WavView> m_view;
    QPlainTextEdit* m_info;
    QPushButton* m_clear;
};
