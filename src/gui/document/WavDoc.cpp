#include "gui/document/WavDoc.h"

#include <QMdiArea>
#include <new>

#include "gui/app/CMainFrame.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/ViewSync.h"
#include "gui/views/WavView.h"

WavDoc::WavDoc(CMainFrame* mainFrame) : QObject(mainFrame), m_mainFrame(mainFrame) {}

WavDoc::~WavDoc() = default;

QList<WavFrame*> WavDoc::Frames() const {
    QList<WavFrame*> out;
    for (const auto& f : m_frames)
        if (f) out.append(f.data());
    return out;
}

QList<WavView*> WavDoc::Views() const {
    QList<WavView*> out;
    for (WavFrame* f : Frames())
        if (!f->IsClosing())
            if (WavView* v = f->View()) out.append(v);
    return out;
}

WavFrame* WavDoc::MakeFrame(Wav* wav, WavView* parentView, bool sharedWav, WavFrame::Mode mode, int windowNumber) {
    WavFrame* parentFrame = parentView ? WavFrame::Of(parentView) : nullptr;
    WavView* view = nullptr;
    WavFrame* frame = nullptr;
    try {
        view = new WavView(this, wav, parentView, sharedWav);
        frame = new WavFrame(this, view, parentFrame, windowNumber, mode);
    } catch (const std::bad_alloc&) {
        if (view && !frame) delete view;  // the view frees its signal unless shared
        else if (!view && !sharedWav) delete wav;
        Notify("Could not open a window for the signal", BoxIcon::Error, "Error");
        return nullptr;
    }
    m_frames.append(frame);
    frame->setWindowTitle(QString::fromStdString(wav->m_name));

    // Initial update: place the frame by its window number, show it and list
    // it in the Tree Bar under the window it was derived from.
    m_mainFrame->MdiArea()->addSubWindow(frame);
    const QSize child = m_mainFrame->DefaultChildSize();
    if (m_sourceFrame) {
        m_mainFrame->PlaceInWorkspace(frame, QRect(QPoint(20 * windowNumber, child.height() + 20 * windowNumber), child));
    } else {
        // A new source steps aside from the sources opened before it.
        m_mainFrame->CascadeInWorkspace(frame, child);
    }
    frame->show();
    // The view passes its changes on to the windows derived from it, and a
    // derived window starts from its parent's display.
    connect(view, &WavView::PassedOn, view, [view](int hint) { ViewSync::PassOn(*view, hint); });
    ViewSync::TakeInitialState(*view);
    m_mainFrame->GetTreeBar()->AddView(view);
    m_mainFrame->MdiArea()->setActiveSubWindow(frame);
    // The new window's item is the selection, whether or not the area
    // reported the activation before the item existed.
    m_mainFrame->SelectView(view);
    m_mainFrame->OnDocumentsChanged();
    return frame;
}

bool WavDoc::OnOpenDocument(const QString& path, Wav* pending) {
    Wav* wav = pending;
    if (!wav) {
        wav = new (std::nothrow) Wav;
        if (!wav) return false;
        if (!wav->LoadFile(path.toStdString(), WavKindSource)) {
            delete wav;
            return false;
        }
    }
    m_pathName = path;
    m_title = QString::fromStdString(wav->m_name);
    // The first frame is the source frame.
    m_sourceFrame = nullptr;
    WavFrame* frame = MakeFrame(wav, nullptr, false, WavFrame::Mode::Normal, 0);
    if (!frame) return false;
    m_sourceFrame = frame;
    return true;
}

WavFrame* WavDoc::OpenWindowForWav(Wav* wav, WavView* parentView) {
    if (!wav) {
        Notify("Could not open a window for the signal", BoxIcon::Error, "Error");
        return nullptr;
    }
    const WavFrame::Mode mode = wav->m_mainLabel.empty() ? WavFrame::Mode::TracksOnly : WavFrame::Mode::Normal;
    WavFrame* frame = MakeFrame(wav, parentView, false, mode, m_nextWindowNumber);
    if (!frame) return nullptr;
    m_nextWindowNumber = (m_nextWindowNumber + 1) % 10;
    return frame;
}

WavFrame* WavDoc::OpenExtraSpectrogramWindow(WavView* shownView) {
    if (!shownView || !shownView->GetWav()) return nullptr;
    WavFrame* frame =
        MakeFrame(shownView->GetWav(), shownView, true, WavFrame::Mode::ExtraSpectrogram, m_nextWindowNumber);
    if (!frame) return nullptr;
    m_nextWindowNumber = (m_nextWindowNumber + 1) % 10;
    return frame;
}

void WavDoc::CloseFramesWhere(const std::function<bool(WavFrame*)>& pick) {
    // Closing one frame may close others, so the walk starts again after each.
    QPointer<WavDoc> self(this);
    while (self) {
        WavFrame* toClose = nullptr;
        for (WavFrame* f : Frames()) {
            if (!f->IsClosing() && pick(f)) {
                toClose = f;
                break;
            }
        }
        if (!toClose) return;
        toClose->close();
    }
}

void WavDoc::CloseDerivedWindows(QWidget* keep) {
    CloseFramesWhere([this, keep](WavFrame* f) { return f != m_sourceFrame && f != keep; });
}

void WavDoc::OnCloseDerivedWindows() { CloseDerivedWindows(m_sourceFrame); }

void WavDoc::CloseWindowsDerivedFrom(WavFrame* frame) {
    CloseFramesWhere([frame](WavFrame* f) { return f != frame && f->ParentFrame() == frame; });
}

void WavDoc::FrameClosed(WavFrame* frame) {
    m_frames.removeAll(frame);
    m_frames.removeAll(QPointer<WavFrame>());
    if (WavView* view = frame->View()) m_mainFrame->RemoveViewFromTree(view);
    if (m_frames.isEmpty()) {
        emit documentClosed(this);
        deleteLater();
    }
    m_mainFrame->OnDocumentsChanged();
}
