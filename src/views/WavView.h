// The signal view: draws one signal (waveform or spectrogram) in a signal
// window and keeps its zoom, selection, segment mode and synchronisation offset.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

class Wav;
class WavDoc;

class WavView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The view owns wav unless sharedWav is set (a further spectrogram window
    // on a signal shown elsewhere). parentView is the view the signal was
    // derived from, or null for a source signal.
    WavView(WavDoc* doc, Wav* wav, WavView* parentView, bool sharedWav = false, QWidget* parent = nullptr);
    ~WavView() override;

    Wav* GetWav() const { return m_wav; }
    WavDoc* GetDocument() const { return m_doc; }
    WavView* GetParentView() const { return m_parentView; }
    bool SharesWav() const { return m_sharedWav; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WavDoc* m_doc;
    Wav* m_wav;
    QPointer<WavView> m_parentView;
    bool m_sharedWav;
};
