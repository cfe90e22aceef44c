/*
 * A scroll-area widget that paints a white viewport with the signal's name centred, and deletes
 * its signal on destruction unless that signal is shared.
 */
#include "views/WavView.h"

#include <QPainter>

#include "signal/Wav.h"

WavView::WavView(WavDoc* doc, Wav* wav, WavView* parentView, bool sharedWav, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_wav(wav), m_parentView(parentView), m_sharedWav(sharedWav) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

WavView::~WavView() {
    // A shared signal is left for its other holder to delete.
    if (!m_sharedWav) delete m_wav;
}

void WavView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    // A null signal leaves the viewport plain white.
    if (m_wav) p.drawText(viewport()->rect(), Qt::AlignCenter, QString::fromStdString(m_wav->m_name));
}
