// The signal view's side of the registered messages and of the Wave
// Generator's interactive input window.
#include <QMdiArea>
#include <algorithm>
#include <cstdint>

#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/RegisteredMessages.h"
#include "core/signal/Notify.h"
#include "gui/views/InputWnd.h"
#include "gui/views/WavView.h"

bool WavView::event(QEvent* event) {
    if (event->type() == RegisteredMessageEvent::Type()) {
        auto* m = static_cast<RegisteredMessageEvent*>(event);
        if (m->message.id == WM_EXTERN_ZOOM_IN) {
            const auto n = static_cast<int64_t>(std::min<uintptr_t>(m->message.wParam, INT64_MAX));
            m->result = ExternZoomIn(n);
            return true;
        }
        return false;
    }
    return QAbstractScrollArea::event(event);
}

void WavView::OpenInputWnd(QObject* owner, const QString& caption, const QString& xLabel, const QString& yLabel,
                           double xMax, double xMin, double yMax, double yMin) {
    if (m_inputWnd) return;
    CWaveloreApp* app = CWaveloreApp::Instance();
    CMainFrame* frame = app ? app->MainFrame() : nullptr;
    auto* wnd = new CInputWnd();
    if (frame && frame->MdiArea()) {
        // Under the first signal window's place: x 0 to the default width,
        // y from the default height to twice it.
        const QSize d = frame->DefaultChildSize();
        frame->MdiArea()->addSubWindow(wnd);
        frame->PlaceInWorkspace(wnd, QRect(0, d.height(), d.width(), d.height()));
    } else {
        Notify("Can't find main frame while creating segment window", BoxIcon::Warning, "Wavelore");
        wnd->resize(400, 300);
    }
    m_inputWnd = wnd;
    wnd->Init(this, owner, caption, xLabel, yLabel, xMax, xMin, yMax, yMin);
}

void WavView::DetachInputWnd() { m_inputWnd = nullptr; }

void WavView::CloseInputWnd() {
    CInputWnd* wnd = m_inputWnd;
    m_inputWnd = nullptr;
    // A window in the middle of its own closing goes by itself.
    if (wnd && !wnd->IsClosing()) delete wnd;
}

void WavView::AddInputPoint(float frequency, float amplitude) {
    if (m_inputWnd) m_inputWnd->AddPoint(frequency, amplitude);
}

void WavView::RemoveInputPoint(float frequency, float amplitude) {
    if (m_inputWnd) m_inputWnd->RemovePoint(frequency, amplitude);
}

void WavView::MoveInputPoint(float newFrequency, float newAmplitude, float oldFrequency, float oldAmplitude) {
    if (m_inputWnd) m_inputWnd->MovePoint(newFrequency, newAmplitude, oldFrequency, oldAmplitude);
}

CInputWnd* WavView::InputWnd() const { return m_inputWnd; }
