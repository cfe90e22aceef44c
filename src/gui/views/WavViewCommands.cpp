// The signal view's commands, copies, file commands and pop-up menu.
#include "gui/views/WavView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <filesystem>

#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/views/SpectrogramParams.h"
#include "gui/views/ViewSync.h"
#include "gui/views/WavViewDrawingParts.h"

using namespace wavview;

// ---------------------------------------------------------------- commands

namespace {
// The commands the view answers itself; the others go on to its frame.
constexpr int ViewCommands[] = {
    ID_WAVEFORM_VIEW, ID_SPECTRAL_VIEW, ID_TOGGLE_VIEW, ID_GRID, ID_XAXIS_SECONDS, ID_XAXIS_SAMPLES, ID_TOGGLE_XAXIS,
    ID_ZOOM_IN_H, ID_ZOOM_OUT_H, ID_ZOOM_FULL, ID_ZOOM_IN_V, ID_ZOOM_OUT_V, ID_ZOOM_MAX_AMPLITUDE, ID_SEGMENT_MODE,
    ID_LOCK_SEGMENT, ID_TIME_SEGMENT_SELECTION, ID_FREQ_SEGMENT_SELECTION, ID_TIME_FREQ_SEGMENT_SELECTION,
    ID_EDIT_COPY, ID_FILE_SAVE_AS, ID_DUPLICATE_SELECTION, ID_PLAY_ALL, ID_PLAY_RANGE, ID_SPECTROGRAM_PARAMS};
}  // namespace

// Only an edit box of one of these three kinds takes Copy away from the view. Any other focus, and
// a null focus (qobject_cast of null gives null), leaves Copy with the view.
bool WavView::HandlesCommand(int id) const {
    // "&Copy" belongs to an edit box that has the focus.
    if (id == ID_EDIT_COPY) {
        QWidget* f = QApplication::focusWidget();
        if (qobject_cast<QLineEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f)) return false;
    }
    // Any id missing from ViewCommands, such as ID_SET_AS_SOURCE in the pop-up menu, returns
    // false, so the caller passes it on to the frame.
    return std::find(std::begin(ViewCommands), std::end(ViewCommands), id) != std::end(ViewCommands);
}

void WavView::UpdateCommand(int id, CommandState& state) { state = GetCommandState(id); }

void WavView::OnCommand(int id) { RunCommand(id); }

// Returns false only for ids the view does not answer, so the caller can route them elsewhere. A
// command the view answers but that is disabled still returns true: it is consumed without doing
// anything.
bool WavView::RunCommand(int id) {
    if (!HandlesCommand(id)) return false;
    if (!GetCommandState(id).enabled) return true;
    CWaveloreApp* app = CWaveloreApp::Instance();
    switch (id) {
    case ID_WAVEFORM_VIEW: SetViewKind(ViewKindWaveform); break;
    case ID_SPECTRAL_VIEW: SetViewKind(ViewKindSpectrogram); break;
    // 1 - kind swaps the values 0 and 1, so the toggle relies on the two view kinds being numbered
    // 0 and 1.
    case ID_TOGGLE_VIEW: SetViewKind(1 - m_viewKind); break;
    case ID_GRID: SetGrid(!m_showGrid); break;
    // Unit 0 is what DrawTimeAxis draws as seconds and unit 1 as samples, so 1 - unit toggles
    // between the two.
    case ID_XAXIS_SECONDS: SetXAxisUnit(0); break;
    case ID_XAXIS_SAMPLES: SetXAxisUnit(1); break;
    case ID_TOGGLE_XAXIS: SetXAxisUnit(1 - m_xAxisUnit); break;
    case ID_ZOOM_IN_H: ZoomToSelection(); break;
    case ID_ZOOM_OUT_H: ZoomOut(); break;
    case ID_ZOOM_FULL:
        FitToWindow();
        // Fitting changes the horizontal zoom and scroll, so the zoom/scroll hint is passed on
        // after it.
        PassOn(HintZoomScroll);
        break;
    case ID_ZOOM_IN_V: ZoomInVertically(); break;
    case ID_ZOOM_OUT_V: ZoomOutVertically(); break;
    case ID_ZOOM_MAX_AMPLITUDE: ZoomToMaxAmplitude(); break;
    case ID_SEGMENT_MODE: ToggleSegmentMode(); break;
    // Selections 0 to 3 are lock, time, frequency and time-frequency; GetCommandState checks the
    // same numbers.
    case ID_LOCK_SEGMENT: SetSegmentSelection(0); break;
    case ID_TIME_SEGMENT_SELECTION: SetSegmentSelection(1); break;
    case ID_FREQ_SEGMENT_SELECTION: SetSegmentSelection(2); break;
    case ID_TIME_FREQ_SEGMENT_SELECTION: SetSegmentSelection(3); break;
    case ID_EDIT_COPY: CopyToClipboard(); break;
    case ID_SPECTROGRAM_PARAMS: OnSpectrogramParams(); break;
    case ID_FILE_SAVE_AS: SaveAs(); break;
    case ID_DUPLICATE_SELECTION: DuplicateSelection(); break;
    case ID_PLAY_ALL:
    case ID_PLAY_RANGE:
        if (!app) break;
        // Both play commands stop any playback that is running, whichever kind it is, and start
        // their own kind only when nothing plays.
        if (app->IsPlaying())
            app->StopPlayback();
        else if (id == ID_PLAY_ALL)
            app->PlayAll(this);
        else
            app->PlayRange(this);
        break;
    default: return false;
    }
    return true;
}

// An id not listed here returns a default-constructed CommandState.
CommandState WavView::GetCommandState(int id) const {
    CommandState st;
    const bool wave = m_viewKind == ViewKindWaveform;
    // Zooming out is capped at the largest sample value of the format: 127 for 8-bit, 32767
    // otherwise. Zooming in stops at 2.
    const int zoomLimit = (m_wav && m_wav->m_bitsPerSample == 8) ? 127 : 32767;
    switch (id) {
    case ID_WAVEFORM_VIEW:
        st.enabled = m_mode == ViewModeNormal;
        st.checked = wave;
        break;
    case ID_SPECTRAL_VIEW:
        st.enabled = m_mode == ViewModeNormal;
        st.checked = !wave;
        break;
    case ID_TOGGLE_VIEW: st.enabled = m_mode == ViewModeNormal; break;
    case ID_GRID:
        st.enabled = true;
        st.checked = m_showGrid;
        break;
    case ID_XAXIS_SECONDS:
        st.enabled = m_showGrid;
        st.checked = m_xAxisUnit == 0;
        break;
    case ID_XAXIS_SAMPLES:
        st.enabled = m_showGrid;
        st.checked = m_xAxisUnit == 1;
        break;
    case ID_TOGGLE_XAXIS: st.enabled = m_showGrid; break;
    case ID_ZOOM_IN_H:
        // Zoom-in needs a range selection and fewer than 20 pixels per frame. For example, 1000
        // frames allow it while the plot is narrower than 20000 pixels.
        st.enabled = m_wav && HasRangeSelection() && PlotWidth() < 20.0 * static_cast<double>(Frames());
        break;
    case ID_ZOOM_OUT_H:
    // Once the view fits the window there is nothing further to zoom out to.
    case ID_ZOOM_FULL: st.enabled = !m_fitToWindow; break;
    case ID_ZOOM_IN_V: st.enabled = wave && m_zoom >= 2; break;
    case ID_ZOOM_OUT_V: st.enabled = wave && m_zoom < zoomLimit; break;
    case ID_ZOOM_MAX_AMPLITUDE: st.enabled = wave; break;
    case ID_SEGMENT_MODE:
        // Segment mode needs the normal or tracks-only mode and at least one graph window to
        // follow.
        st.enabled = (m_mode == ViewModeNormal || m_mode == ViewModeTracksOnly) && HasGraphWindows();
        st.checked = m_segmentMode;
        break;
    case ID_LOCK_SEGMENT:
        st.enabled = m_segmentMode;
        st.checked = m_segmentSelection == 0;
        break;
    case ID_TIME_SEGMENT_SELECTION:
        st.enabled = m_segmentMode && HasTimeGraphs();
        st.checked = m_segmentSelection == 1;
        break;
    case ID_FREQ_SEGMENT_SELECTION:
        // Frequency bands are drawn only over a spectrogram, so these selections need the spectral
        // view.
        st.enabled = m_segmentMode && !wave && HasFreqGraphs();
        st.checked = m_segmentSelection == 2;
        break;
    case ID_TIME_FREQ_SEGMENT_SELECTION:
        st.enabled = m_segmentMode && !wave && HasTimeGraphs() && HasFreqGraphs();
        st.checked = m_segmentSelection == 3;
        break;
    case ID_SPECTROGRAM_PARAMS: st.enabled = true; break;
    case ID_EDIT_COPY:
    case ID_FILE_SAVE_AS:
    case ID_DUPLICATE_SELECTION: st.enabled = m_wav != nullptr; break;
    case ID_PLAY_ALL:
    case ID_PLAY_RANGE: {
        const CWaveloreApp* app = CWaveloreApp::Instance();
        // Kind 0 is play-all and 1 is play-range, compared with the application's single current
        // playback kind.
        const int kind = id == ID_PLAY_ALL ? 0 : 1;
        const bool playing = app && app->IsPlaying();
        st.checked = playing && app->PlaybackKind() == kind;
        // The checked item stays enabled so it can stop playback. Starting needs idle playback and
        // a non-empty signal, and play-range also needs a range selection.
        st.enabled = st.checked || (app && !playing && m_wav && m_wav->GetDataSize() > 0 &&
                                    (kind == 0 || HasRangeSelection()));
        break;
    }
    default: break;
    }
    return st;
}

void WavView::SetViewKind(int kind) {
    // Setting the same kind returns early, so nothing is passed on and the segment selection is
    // not re-derived.
    if (kind == m_viewKind) return;
    m_viewKind = kind;
    UpdateLeastSize();
    viewport()->update();
    PassOn(HintViewKind);
    // Re-derived after the switch because the frequency selections are only valid in the spectral
    // view.
    DeriveSegmentSelection();
}

void WavView::SetGrid(bool on) {
    m_showGrid = on;
    // The margins hold the axis bands, so hiding the grid gives the plot the full width and
    // height.
    m_leftMargin = on ? LeftMargin : 0;
    m_bottomMargin = on ? BottomMargin : 0;
    UpdateLeastSize();
    // In fit-to-window mode the total width follows the viewport, kept at 1 or more so it never
    // becomes zero.
    if (m_fitToWindow) m_total = std::max(1, viewport()->width());
    UpdateScrollBar();
    viewport()->repaint();
}

void WavView::SetXAxisUnit(int unit) {
    m_xAxisUnit = unit;
    UpdateLeastSize();
    viewport()->update();
    // After the unit changes, a shown time segment and its text are sent again.
    if (m_segmentMode && m_timeSegment != -1 && HasTimeGraphs())
        emit SegmentShown(SegmentSetTime, m_timeSegment, SegmentText(SegmentSetTime, m_timeSegment));
}

// ---------------------------------------------------------------- copies

void WavView::CopyToClipboard() { QApplication::clipboard()->setImage(RenderImage()); }

// Returns a new source signal that the caller owns, or null when there is no signal or CreateFrom
// fails. Both bounds stay 0 unless selectionOnly is set and the selection is non-empty.
Wav* WavView::MakeSourceCopy(bool selectionOnly) {
    if (!m_wav) return nullptr;
    auto copy = std::make_unique<Wav>();
    int64_t from = 0, to = 0;
    if (selectionOnly && m_selEnd > m_selStart) {
        from = m_selStart;
        to = m_selEnd;
    }
    if (!copy->CreateFrom(m_wav, false, WavKindSource, from, to)) return nullptr;
    if (selectionOnly) {
        // Example: the document path is ".../Take.WAV" and the copy is named "Take". The name
        // becomes "Take.WAV", then "take.wav", then "take_dup0.wav".
        std::string name = copy->m_name;
        // A signal read from a file carries the file's name without its
        // extension, and so do the names derived from it; the number goes
        // where the extension stands, so it is put back behind the file's name.
        if (WavDoc* doc = GetDocument(); doc && !doc->PathName().isEmpty()) {
            const std::filesystem::path file(doc->PathName().toStdString());
            const std::string stem = file.stem().string();
            if (!stem.empty() && name.compare(0, stem.size(), stem) == 0)
                name.insert(stem.size(), file.extension().string());
        }
        // Lower-casing first lets the scan below find ".wav" whatever the case of the extension.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const std::string tag = "_dup" + std::to_string(m_duplicateCount) + ".wav";
        std::string out;
        // Every ".wav" in the name is replaced by the tag. A name with no ".wav" in it gets no
        // number.
        for (size_t i = 0; i < name.size();) {
            if (name.compare(i, 4, ".wav") == 0) {
                out += tag;
                i += 4;
            } else {
                out += name[i++];
            }
        }
        copy->m_name = out;
        // The counter advances only after the copy succeeds.
        ++m_duplicateCount;
    }
    return copy.release();
}

// ---------------------------------------------------------------- file commands and pop-up menu

void WavView::SaveAs() {
    // Returns silently when there is no signal, application or dialog service. An empty path means
    // the dialog was cancelled.
    CWaveloreApp* app = CWaveloreApp::Instance();
    if (!m_wav || !app || !app->Dialogs()) return;
    const QString title =
        QStringLiteral("Save the Current Signal (") + QString::fromStdString(m_wav->m_name) + QStringLiteral(") As...");
    const QString path = app->Dialogs()->GetSaveFileName(this, title, app->Settings().outputDir,
                                                         QStringLiteral("WAV file (*.wav);;All files (*)"),
                                                         QStringLiteral(".wav"));
    if (path.isEmpty()) return;
    if (!m_wav->SaveFile(path.toStdString())) Notify("Problem with saving the file", BoxIcon::Error, "Error");
}

void WavView::DuplicateSelection() {
    // Any null result, including one from a failed CreateFrom, is reported with the memory
    // message.
    Wav* copy = MakeSourceCopy(true);
    if (!copy) {
        Notify("Could not allocate memory for the new source signal", BoxIcon::Error, "Wavelore");
        return;
    }
    // The copy is handed to OpenNewSource. Without an application it is deleted here, so it is
    // never leaked.
    if (CWaveloreApp* app = CWaveloreApp::Instance())
        app->OpenNewSource(copy);
    else
        delete copy;
}

// Builds the menu from the main frame's shared actions, so checks and enabling follow
// GetCommandState through the frame. Returns null without a frame. The caller deletes the menu.
QMenu* WavView::CreatePopupMenu(QWidget* parent) {
    CWaveloreApp* app = CWaveloreApp::Instance();
    CMainFrame* frame = app ? app->MainFrame() : nullptr;
    if (!frame) return nullptr;
    // The action of a command with the pop-up's own text where it has one.
    auto action = [frame](int id, const char* popupText = nullptr) -> QAction* {
        if (popupText)
            for (QAction* a : frame->Actions(id))
                if (a->text() == QLatin1String(popupText)) return a;
        return frame->Action(id);
    };
    auto* menu = new QMenu(parent);
    auto add = [&](std::initializer_list<int> ids) {
        for (int id : ids) {
            // A 0 in the id list stands for a separator. Ids with no action are skipped.
            if (id == 0) {
                menu->addSeparator();
            } else if (QAction* a = id == ID_SPECTROGRAM_PARAMS ? action(id, "Spectral View Params...") : action(id)) {
                menu->addAction(a);
            }
        }
    };
    add({ID_PLAY_ALL, ID_PLAY_RANGE, 0, ID_WAVEFORM_VIEW, ID_SPECTRAL_VIEW, ID_TOGGLE_VIEW, ID_SPECTROGRAM_PARAMS, 0,
         ID_GRID, ID_XAXIS_SECONDS, ID_XAXIS_SAMPLES, 0, ID_ZOOM_IN_H, ID_ZOOM_OUT_H, ID_ZOOM_FULL, ID_ZOOM_IN_V,
         ID_ZOOM_OUT_V, ID_ZOOM_MAX_AMPLITUDE, 0, ID_SET_AS_SOURCE, ID_DUPLICATE_SELECTION, ID_SIGNAL_INFORMATION,
         ID_FIND_PARENT, 0, ID_SEGMENT_MODE, ID_LOCK_SEGMENT, ID_TIME_SEGMENT_SELECTION, ID_FREQ_SEGMENT_SELECTION,
         ID_TIME_FREQ_SEGMENT_SELECTION, 0, ID_FILE_SAVE_AS, ID_EDIT_COPY});
    // Refreshes the actions' enabled and checked states before the menu is shown.
    frame->UpdateCommandUi();
    return menu;
}

void WavView::contextMenuEvent(QContextMenuEvent* event) {
    // The unique_ptr deletes the menu after exec returns. Deleting a QObject removes it from its
    // parent's children, so the parent does not delete it a second time.
    std::unique_ptr<QMenu> menu(CreatePopupMenu(this));
    if (menu) menu->exec(event->globalPos());
}
