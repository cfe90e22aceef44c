#include "gui/framework/MainFrameModules.h"

#include <QEvent>
#include <QMdiArea>
#include <QTreeWidgetItemIterator>

#include "gui/app/CDockableModules.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CModuleDialog.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

namespace {

const AppSettings* Settings() {
    CWaveloreApp* app = CWaveloreApp::Instance();
    return app ? &app->Settings() : nullptr;
}

}  // namespace

MainFrameModules::MainFrameModules(CMainFrame* frame)
    : QObject(frame),
      m_frame(frame),
      m_registry(this, frame->GetModulesBar()->Container(), [frame] {
          if (frame->GetModulesBar()->isHidden()) frame->GetModulesBar()->show();
      }) {
    SetOpenSignalList(this);
    // A window made shorter (or taller) shows (or hides) the bar's scroll bar,
    // or the module shown asks for more width: the bar makes room for it
    // beside the module's pages (or gives it back).
    connect(frame->GetModulesBar(), &CDockableModules::areaWidthChanged, this, &MainFrameModules::FitModulesBar,
            Qt::QueuedConnection);
    // A larger window may give the bar the width the module shown needs.
    frame->installEventFilter(this);
    if (CWaveloreApp* app = CWaveloreApp::Instance()) CModuleDialog::SetHelpFolder(app->MakeAppPath("help"));
    CModuleDialog::SetShellOpener([](const QString& path) {
        CWaveloreApp* app = CWaveloreApp::Instance();
        return app && app->Shell() && app->Shell()->Open(path);
    });
    CExtraWavCtrl::SetFileChooser([](QWidget* parent) {
        CWaveloreApp* app = CWaveloreApp::Instance();
        if (!app || !app->Dialogs()) return QString();
        return app->Dialogs()->GetOpenFileName(parent, "Select an Audio", "*.wav",
                                               "WAV file (*.wav);;All files (*.*)");
    });
}

MainFrameModules::~MainFrameModules() {
    if (GetOpenSignalList() == this) SetOpenSignalList(nullptr);
    CModuleDialog::SetShellOpener(nullptr);
    CModuleDialog::SetHelpFolder(QString());
    CExtraWavCtrl::SetFileChooser(nullptr);
}

// ---------------------------------------------------------------- the module hook

void MainFrameModules::OnModuleCommand(int commandId) {
    m_registry.OnModuleCommand(commandId);
    FitModulesBar();
}

bool MainFrameModules::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_frame && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &MainFrameModules::FitModulesBar, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void MainFrameModules::FitModulesBar() {
    // The bar widens where the module shown needs more room than it has, and
    // narrows again for a smaller one.
    CModuleDialog* shown = m_registry.GetTopVisibleDialog();
    // Its controls have their texts and values now: the room it asks for is
    // the room they need.
    if (shown) shown->FitToParent(true);
    // Where the module needs more height than the bar has, the bar scrolls
    // and its scroll bar needs room beside the pages.
    const int scrollBar = shown ? m_frame->GetModulesBar()->ScrollBarRoom(shown->minimumSizeHint().height()) : 0;
    m_frame->FitModulesBarTo(shown ? shown->WidthForPages() + scrollBar : 0);
}

bool MainFrameModules::IsModuleCommandEnabled(int commandId) const { return IsModuleAvailable(commandId); }

void MainFrameModules::BroadcastSignalSelected(Wav* wav) { m_registry.BroadcastSignalSelected(wav); }

void MainFrameModules::FitModuleDialogs() { m_registry.FitModuleDialogs(); }

bool MainFrameModules::IsModuleDialog(QWidget* top) const { return qobject_cast<CModuleDialog*>(top) != nullptr; }

void MainFrameModules::ResetParameters(QWidget* top) {
    if (auto* dialog = qobject_cast<CModuleDialog*>(top)) dialog->ResetParameters();
}

void MainFrameModules::CloseAll() {
    m_registry.CancelAll();
    m_pending.Clear();
}

// ---------------------------------------------------------------- services to the modules

WavView* MainFrameModules::GetSelectedView() { return m_frame->GetSelectedView(); }

Wav* MainFrameModules::GetSelectedWav() { return m_frame->GetSelectedWav(); }

void MainFrameModules::AddPendingOutput(std::unique_ptr<Wav> wav, WavView* parentView) {
    m_pending.Add(std::move(wav), parentView);
}

void MainFrameModules::ShowPendingOutputs() {
    const AppSettings* settings = Settings();
    const bool dontShowIntermediate = settings && settings->dontShowIntermediate != 0;
    QPointer<QWidget> first = m_pending.Show(dontShowIntermediate, [](std::unique_ptr<Wav>& wav, WavView* parent) {
        WavDoc* doc = parent->GetDocument();
        // The document frees the signal and says so when it can make no window.
        return doc ? static_cast<QWidget*>(doc->OpenWindowForWav(wav.release(), parent)) : nullptr;
    });
    if (auto* frame = qobject_cast<QMdiSubWindow*>(first.data())) m_frame->MdiArea()->setActiveSubWindow(frame);
}

void MainFrameModules::OnModuleClosed(int commandId) {
    m_registry.OnModuleClosed(commandId);
    // The closing dialog gives way to the one opened before it once it is hidden.
    QMetaObject::invokeMethod(this, &MainFrameModules::FitModulesBar, Qt::QueuedConnection);
}

bool MainFrameModules::IsAutoAdjustOn() const {
    const AppSettings* settings = Settings();
    return !settings || settings->autoResample != 0;
}

// ---------------------------------------------------------------- open signal windows

std::vector<OpenSignalItem> MainFrameModules::TreeItems() const {
    std::vector<OpenSignalItem> items;
    CXtreeCtrl* tree = m_frame->GetTreeBar() ? m_frame->GetTreeBar()->Tree() : nullptr;
    if (!tree) return items;
    std::map<const QTreeWidgetItem*, int> index;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        OpenSignalItem entry;
        entry.text = item->text(0);
        if (auto* view = qobject_cast<WavView*>(CXtreeCtrl::WindowOf(item))) {
            WavFrame* frame = WavFrame::Of(view);
            if (frame && !frame->IsClosing()) {
                entry.view = view;
                entry.normalView = frame->ViewMode() == WavFrame::Mode::Normal;
            }
        }
        auto parent = index.find(item->parent());
        entry.parent = parent == index.end() ? -1 : parent->second;
        entry.selected = item == tree->currentItem();
        index[item] = static_cast<int>(items.size());
        items.push_back(entry);
    }
    return items;
}

bool MainFrameModules::IsViewOpen(const WavView* view) const {
    return view && m_frame->IsSignalOpen(view->GetWav()) && m_frame->GetTreeBar() &&
           m_frame->GetTreeBar()->Tree()->FindItem(view);
}
