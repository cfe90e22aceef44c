/*
 * Carries a view's selection, zoom and scroll position, and view kind to the views derived from
 * it. Derived views are found by matching each document view's parent frame against the sender's
 * frame. PassOn does nothing unless synchronisation is enabled; otherwise Update sends each
 * derived view to the matching Take method. The Take methods write WavView's fields directly, as a
 * friend. TakeSelection and TakeZoomAndScroll end by calling the view's PassOn, which emits its
 * PassedOn signal so the change can travel further; TakeViewKind stops there. Positions are scaled
 * by the ratio of the two frame counts, shifted by the receiver's m_syncOffset and clamped into
 * its signal.
 */
#include "gui/views/ViewSync.h"

#include <algorithm>
#include <cmath>

#include "gui/app/AppSettings.h"
#include "gui/app/CWaveloreApp.h"
#include "core/dsp/MulDiv.h"
#include "core/signal/Notify.h"
#include "core/signal/OffsetDetect.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/views/WavView.h"

namespace {

// a * b / c rounded to nearest (halves away from zero); 0 without a divisor.
int64_t Scale(int64_t a, int64_t b, int64_t c) { return c == 0 ? 0 : MulDiv64(a, b, c); }

// The client columns that show view's selection (empty without one).
QRect SelectionColumns(const WavView& view) {
    // Each edge sample becomes a client x: its share of the plot width, rounded, plus the left
    // margin. It is raised to at least the scroll position plus the margin, then moved by ScrollX.
    // With P 1000 and 2000 frames, sample 500 lands 250 pixels past the margin.
    const Wav* wav = view.GetWav();
    if (!wav || wav->m_frames <= 0 || !view.HasSelection()) return {};
    const double P = view.PlotWidth();
    const double frames = static_cast<double>(wav->m_frames);
    auto column = [&](int64_t sample) {
        const double x = std::floor(P * static_cast<double>(sample) / frames + 0.5) + view.LeftMarginPx();
        return static_cast<int64_t>(std::max(x, static_cast<double>(view.ScrollX() + view.LeftMarginPx()))) -
               view.ScrollX();
    };
    // Widening by one column on each side, clamped to -1 .. width + 1, makes the rectangle cover
    // both edge lines even when they lie off screen.
    const int64_t x1 = std::clamp<int64_t>(column(view.SelStart()) - 1, -1, view.viewport()->width() + 1);
    const int64_t x2 = std::clamp<int64_t>(column(view.SelEnd()) + 1, -1, view.viewport()->width() + 1);
    return QRect(static_cast<int>(x1), 0, static_cast<int>(x2 - x1 + 1), view.viewport()->height());
}

// Null when the view has no frame or its frame has no parent.
const WavFrame* ParentFrameOf(const WavView& view) {
    const WavFrame* frame = WavFrame::Of(&view);
    return frame ? frame->ParentFrame() : nullptr;
}

}  // namespace

bool ViewSync::Enabled() {
    // Without an application instance, a default-constructed AppSettings decides.
    if (const CWaveloreApp* app = CWaveloreApp::Instance()) return app->Settings().linkWavDisplayStatus != 0;
    return AppSettings().linkWavDisplayStatus != 0;
}

WavView* ViewSync::FindParentView(const WavView& view) {
    const WavFrame* parentFrame = ParentFrameOf(view);
    const WavDoc* doc = view.GetDocument();
    if (!parentFrame || !doc) return nullptr;
    for (WavView* v : doc->Views())
        if (WavFrame::Of(v) == parentFrame) return v;
    return nullptr;
}

QList<WavView*> ViewSync::DerivedViews(const WavView& sender) {
    QList<WavView*> out;
    const WavFrame* frame = WavFrame::Of(&sender);
    const WavDoc* doc = sender.GetDocument();
    if (!frame || !doc) return out;
    for (WavView* v : doc->Views())
        if (v != &sender && ParentFrameOf(*v) == frame) out.append(v);
    return out;
}

void ViewSync::PassOn(WavView& sender, int hint) {
    if (!Enabled()) return;
    for (WavView* v : DerivedViews(sender)) Update(*v, sender, hint);
}

void ViewSync::Update(WavView& view, const WavView& sender, int hint) {
    switch (hint) {
        case HintSelection: TakeSelection(view, sender); break;
        case HintZoomScroll: TakeZoomAndScroll(view, sender); break;
        case HintViewKind: TakeViewKind(view, sender); break;
        default: break;
    }
}

void ViewSync::TakeSelection(WavView& view, const WavView& sender) {
    const Wav* wav = view.GetWav();
    const Wav* from = sender.GetWav();
    if (!wav || !from) return;
    // The old selection's columns are invalidated before the change and the new ones after it, so
    // both areas repaint.
    view.viewport()->update(SelectionColumns(view));
    const int64_t frames = wav->m_frames;
    // A selection counts only while its end is past 0, and mapping needs both signals to have
    // frames.
    if (!sender.HasSelection() || frames <= 0 || from->m_frames <= 0) {
        // A cleared selection stays cleared: shifted, it would become a
        // zero-width selection at the offset.
        view.m_selStart = view.m_selEnd = 0;
    } else {
        // For example, with a 1000-frame sender, a 2000-frame view and offset 30, sample 100 maps
        // to 200 + 30 = 230, kept within 0 .. 1999.
        auto map = [&](int64_t s) {
            return std::clamp<int64_t>(Scale(s, frames, from->m_frames) + view.m_syncOffset, 0, frames - 1);
        };
        view.m_selStart = map(sender.SelStart());
        view.m_selEnd = map(sender.SelEnd());
    }
    view.viewport()->update(SelectionColumns(view));
    view.PassOn(HintSelection);
}

void ViewSync::TakeZoomAndScroll(WavView& view, const WavView& sender) {
    const Wav* wav = view.GetWav();
    const Wav* from = sender.GetWav();
    if (!wav || !from) return;
    // A view with a fixed peak keeps its own vertical zoom.
    if (!wav->m_peakFixed) {
        // The vertical zoom, shifted for the sample width.
        int zoom = sender.Zoom();
        const int bits = wav->m_bitsPerSample, senderBits = from->m_bitsPerSample;
        // The zoom shifts by the difference in sample bits. A 16-bit sender at zoom 4096 gives an
        // 8-bit view 4096 >> 8 = 16; larger results are limited to 32767.
        if (bits < senderBits)
            zoom >>= senderBits - bits;
        else if (bits > senderBits)
            zoom <<= bits - senderBits;
        view.m_zoom = std::clamp(zoom, 1, 32767);
    }
    view.m_fitToWindow = sender.IsFitToWindow();
    if (view.m_fitToWindow) {
        view.FitToWindow();
    } else {
        // Both views take the same total width, so the whole of each signal spans the same number
        // of pixels.
        view.SetTotalWidth(sender.TotalWidth());
        const int64_t frames = wav->m_frames;
        if (frames > 0) {
            // The first visible sample of the sender, mapped to this signal,
            // plus the offset.
            const int64_t first = Scale(from->m_frames, sender.ScrollX(), sender.TotalWidth());
            const int64_t p =
                std::clamp<int64_t>(Scale(first, frames, from->m_frames) + view.m_syncOffset, 0, frames - 1);
            view.SetScrollX(Scale(view.TotalWidth(), p, frames));
        }
    }
    view.viewport()->update();
    view.PassOn(HintZoomScroll);
}

void ViewSync::TakeViewKind(WavView& view, const WavView& sender) {
    // Only views in normal mode follow; a further spectrogram window keeps its kind.
    if (sender.ViewKind() == view.m_viewKind || view.m_mode != ViewModeNormal) return;
    view.m_viewKind = sender.ViewKind();
    view.UpdateLeastSize();
    view.viewport()->update();
}

void ViewSync::TakeInitialState(WavView& view) {
    if (!ParentFrameOf(view) || !Enabled()) {
        view.FitToWindow();
        return;
    }
    WavView* parent = FindParentView(view);
    if (!parent) {
        // A parent frame with no view in the document leaves the new view in its constructed
        // state; it is not fitted to the window.
        Notify("Error: Father is invalid.", BoxIcon::Warning, "Wavelore");
        return;
    }
    // Each of these calls also passes its change on to this view's own derived views.
    TakeZoomAndScroll(view, *parent);
    TakeSelection(view, *parent);
    TakeZoomAndScroll(view, *parent);
    TakeViewKind(view, *parent);
}

// The parent is re-read at once, so the new offset shows immediately. Without a parent view the
// offset is only stored, and the Enabled setting is not consulted.
void ViewSync::SetOffset(WavView& view, int offset) {
    view.m_syncOffset = offset;
    if (WavView* parent = FindParentView(view)) {
        TakeSelection(view, *parent);
        TakeZoomAndScroll(view, *parent);
    }
}

int ViewSync::DetectOffset(WavView& view, int minOffset, int maxOffset) {
    const WavView* parent = FindParentView(view);
    // A view without a parent view passes a null parent signal.
    return DetectSyncOffset(view.GetWav(), parent ? parent->GetWav() : nullptr, minOffset, maxOffset);
}
