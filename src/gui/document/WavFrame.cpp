/*
 * An MDI subwindow that wraps one signal view, deletes itself once closed and remembers the frame
 * it was derived from. Closing cascades: closing the document's source frame closes every other
 * frame of the document, and closing any other frame closes the frames derived from it. Only then
 * does the frame itself close and report to its document. Frame commands go through three calls:
 * HandlesCommand names the ids the frame takes, UpdateCommand sets whether each is enabled, and
 * OnCommand runs it.
 */
#include "gui/document/WavFrame.h"

#include <QCloseEvent>
#include <QPointer>
#include <new>

#include "gui/app/CWaveloreApp.h"
#include "gui/resources/Icons.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Notify.h"
#include "gui/document/SampleInfo.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/views/SyncOffsetDlg.h"
#include "gui/views/ViewSync.h"
#include "gui/views/WavView.h"

WavFrame::WavFrame(WavDoc* doc, WavView* view, WavFrame* parentFrame, int windowNumber, Mode mode)
    : m_doc(doc), m_parentFrame(parentFrame), m_windowNumber(windowNumber), m_mode(mode) {
    // The frame is deleted after an accepted close, so holders must keep it in a QPointer, as the
    // document does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(view);
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ResourceIcon(mode == Mode::ExtraSpectrogram ? IDI_EXTRA_SPECTROGRAM
                               : mode == Mode::TracksOnly     ? IDI_TRACKS_ONLY
                                                              : IDI_SIGNAL));
}

WavFrame::~WavFrame() = default;

WavDoc* WavFrame::Document() const { return m_doc; }

// Null when the wrapped widget is not a WavView.
WavView* WavFrame::View() const { return qobject_cast<WavView*>(widget()); }

WavFrame* WavFrame::Of(const QWidget* view) {
    // The search starts at the view's parent and climbs, so the nearest WavFrame ancestor is found
    // even when the view is nested deeper; a null view gives null.
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* f = qobject_cast<WavFrame*>(w)) return f;
    return nullptr;
}

void WavFrame::closeEvent(QCloseEvent* event) {
    // A frame already closing accepts at once, so a cascade that reaches it again does not cascade
    // a second time.
    if (m_closing) {
        event->accept();
        return;
    }
    // Set before the cascade, because the document's close walk skips frames that are closing,
    // which keeps this frame out of it.
    m_closing = true;
    if (m_doc) {
        if (m_doc->SourceFrame() == this)
            m_doc->CloseDerivedWindows(this);
        else
            m_doc->CloseWindowsDerivedFrom(this);
    }
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted()) {
        // A refused close clears the flag so a later close cascades again; frames the cascade
        // already closed stay closed.
        m_closing = false;
        return;
    }
    // Only an accepted close is reported; the document then forgets the frame and closes itself
    // after its last frame.
    if (m_doc) m_doc->FrameClosed(this);
}

bool WavFrame::HandlesCommand(int id) const {
    switch (id) {
        case ID_WINDOW_CLOSE:
        case ID_SIGNAL_INFORMATION:
        case ID_SET_AS_SOURCE:
        case ID_FIND_PARENT:
        case ID_CLOSE_DERIVED:
        case ID_SYNC_OFFSET:
            return true;
        default:
            return false;
    }
}

void WavFrame::UpdateCommand(int id, CommandState& state) {
    const Wav* wav = View() ? View()->GetWav() : nullptr;
    switch (id) {
        case ID_SET_AS_SOURCE: state.enabled = wav && wav->GetKind() != WavKindSource; break;
        case ID_FIND_PARENT: state.enabled = m_parentFrame != nullptr; break;
        // Syncing an offset needs a parent frame, a view and ViewSync being enabled.
        case ID_SYNC_OFFSET: state.enabled = m_parentFrame != nullptr && View() && ViewSync::Enabled(); break;
        case ID_SIGNAL_INFORMATION: state.enabled = wav != nullptr; break;
        // Close and Close derived windows are always enabled.
        default: state.enabled = true; break;
    }
}

void WavFrame::OnCommand(int id) {
    switch (id) {
        case ID_WINDOW_CLOSE: close(); break;
        case ID_CLOSE_DERIVED:
            if (m_doc) m_doc->OnCloseDerivedWindows();
            break;
        case ID_FIND_PARENT:
            if (m_parentFrame) {
                m_parentFrame->show();
                m_parentFrame->raise();
            }
            break;
        case ID_SIGNAL_INFORMATION:
            if (WavView* view = View()) SampleInfo::ShowFor(view);
            break;
        case ID_SYNC_OFFSET: COffsetSelect::RunFor(View()); break;
        case ID_SET_AS_SOURCE: {
            const Wav* wav = View() ? View()->GetWav() : nullptr;
            if (!wav || wav->GetKind() == WavKindSource) break;
            Wav* copy = new (std::nothrow) Wav;
            // The copy becomes a new source signal; on failure the copy is freed (a null copy as
            // well) and an error is shown.
            if (!copy || !copy->CreateFrom(wav, false, WavKindSource)) {
                delete copy;
                Notify("Could not allocate memory for the new source signal", BoxIcon::Error, "Wavelore");
                break;
            }
            // The application takes over the copy; without an application instance the copy is
            // freed here.
            if (CWaveloreApp* app = CWaveloreApp::Instance()) app->OpenNewSource(copy);
            else delete copy;
            break;
        }
        default: break;
    }
}
