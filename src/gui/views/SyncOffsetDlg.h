// The "Windows Synchronization Offset" dialog: a slider and an edit box, kept
// in step, for the synchronisation offset of a derived window against its
// parent (-1000 .. 1000 samples), and a button that finds the offset by
// cross-correlation. Every change applies at once through the window's
// WavViewOffsetInterface.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSlider;
class WavView;
class WavViewOffsetInterface;

class COffsetSelect : public QDialog {
    Q_OBJECT
public:
    static constexpr int MinOffset = -1000;
    static constexpr int MaxOffset = 1000;

    // target (not owned; may be null) receives every change of the offset.
    explicit COffsetSelect(WavViewOffsetInterface* target, int offset = 0, QWidget* parent = nullptr);

    int Offset() const { return m_offset; }

    // Command "&Windows Synchronization Offset": runs the dialog modally for
    // view; when it ends with anything but OK the view's offset goes back to
    // what it was before.
    static void RunFor(WavView* view);

private:
    void OnSliderMoved(int position);
    void OnEditChanged(const QString& text);
    void OnDetect();
    // Shows offset in the slider and the edit box and applies it.
    void Take(int offset);

    QSlider* m_slider;
    QLineEdit* m_offsetText;
    QPushButton* m_ok;
    int m_offset;
    WavViewOffsetInterface* m_target;
    bool m_updating = false;
};
