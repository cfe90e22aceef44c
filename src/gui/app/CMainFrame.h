// The main window: an MDI area for the signal and graph windows, the three
// toolbars (main, modules, tools), the three docking bars (Tree Bar, Modules
// Bar, Signal Information Bar), the menus (one without documents, one with a
// signal window open), the play buttons' volume drop-down, and the selection
// services through which modules find their input signal.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QMultiHash>
#include <QPointer>

#include "gui/app/CommandHandler.h"

class CDockableInfo;
class CDockableModules;
class CDockableTree;
class CWaveloreApp;
class MainFrameModules;
class ModuleHost;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class Wav;
class WavView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CWaveloreApp* app);
    ~CMainFrame() override;

    // Builds toolbars, bars and menus and restores the stored bar layout;
    // false when that fails.
    bool Create();

    QMdiArea* MdiArea() const { return m_mdi; }
    CDockableTree* GetTreeBar() const { return m_treeBar; }
    // Sizes the Modules Bar for a module whose pages need width pixels: as
    // wide as it was before any module widened it, or wider where the module
    // needs it (0: no module shown). Child windows that the narrower workspace
    // leaves reaching past its edge are moved back inside it.
    void FitModulesBarTo(int width);
    CDockableInfo* GetInfoBar() const { return m_infoBar; }
    CDockableModules* GetModulesBar() const { return m_modulesBar; }
    QToolBar* MainToolBar() const { return m_mainToolBar; }
    QToolBar* ModulesToolBar() const { return m_modulesToolBar; }
    QToolBar* ToolsToolBar() const { return m_toolsToolBar; }
    // The default size of a new signal window.
    QSize DefaultChildSize() const { return m_defaultChildSize; }
    // Gives a new child window (an MDI sub-window) the rectangle r fitted into
    // the visible part of the workspace: no larger than the workspace where
    // the window can be that small, and moved inside it in each direction in
    // which it fits.
    void PlaceInWorkspace(QWidget* window, const QRect& r) const;
    // Gives a new source window the size fitted into the workspace, at the
    // first place of a cascade from the workspace's corner where its caption
    // lies over the caption of no window in view.
    void CascadeInWorkspace(QWidget* window, const QSize& size) const;
    // The distance between two places of that cascade.
    int CascadeStep() const;
    // The height of a window's title bar in the workspace.
    int CaptionHeight() const;

    // The first action of a command (object name: the id in decimal), or null;
    // a command may have several actions with different texts.
    QAction* Action(int id) const;
    QList<QAction*> Actions(int id) const;
    // Gives command id as if its menu item was chosen.
    void OnCommand(int id);
    // Refreshes the enabled and checked state of every action.
    void UpdateCommandUi();
    // True while the menu of an open signal window is shown.
    bool IsDocumentMenuShown() const { return m_documentMenuShown; }
    // The two drop-down menus of the play buttons (play all, play range).
    QMenu* VolumeMenu(int button) const { return button == 0 ? m_volumeMenuAll : m_volumeMenuRange; }

    // ---- selection services ----
    WavView* GetSelectedView() const;
    Wav* GetSelectedWav() const;
    void SelectView(QWidget* window);
    void RemoveViewFromTree(WavView* view);
    void MarkWindowHidden(QWidget* window);
    void OnTreeSelectionChanged();
    void BroadcastSignalSelected(Wav* wav);
    // True when a signal window shows wav.
    bool IsSignalOpen(const Wav* wav) const;
    // The view of the active signal window, or null.
    WavView* ActiveView() const;

    // ---- the main tooltip window (value tips of signal and graph windows) ----
    // Shows text at globalPos (over the widget over) until HideTip or the next tip.
    void ShowTip(const QPoint& globalPos, const QString& text, QWidget* over);
    void HideTip();

    // ---- modules ----
    void SetModuleHost(ModuleHost* host);
    ModuleHost* GetModuleHost() const { return m_moduleHost; }
    // The one handler of the 25 module commands: shows the Modules Bar when
    // hidden, then passes the command to the module host.
    void OnModuleCommand(int id);
    void FitModuleDialogs();
    // The result signals of an Apply: taken over with the view each was
    // derived from, then opened as windows (the first one activated).
    void AddPendingOutput(Wav* wav, WavView* parentView);
    void ShowPendingOutputs();
    // The built-in module registry (installed as the module hook by Create).
    MainFrameModules* Modules() const { return m_modules; }

    // ---- bars ----
    void ToggleToolbars();
    void DefaultArrangement();
    void SaveBarState();

    // A document was opened or closed: the menu follows.
    void OnDocumentsChanged();
    // Rebuilds the recent-file entries of the File menus.
    void UpdateRecentFileMenu();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* MakeAction(int id, const QString& textOverride = QString());
    void BuildActions();
    void BuildToolBars();
    void BuildMenus();
    void BuildBars();
    void ShowMenus(bool documentMenu);
    QMenu* NewMenu(const QString& title);
    // Gives the Tree Bar (and the Signal Information Bar below it) back the
    // width a narrower window took from it, where the room is there again.
    void GiveTreeBarItsWidth();
    // The width the workspace can give up before it reaches its least width.
    int WorkspaceSpareWidth() const;
    // Places again, as PlaceInWorkspace places a new one, every child window
    // that reaches past the workspace's right edge.
    void BringWindowsInsideWorkspace() const;
    void FillRecentFiles(QMenu* menu);
    void FillWindowList(QMenu* menu);
    CommandHandler* RouteCommand(int id) const;
    bool FrameHandles(int id) const;
    void FrameUpdate(int id, CommandState& state) const;
    void FrameCommand(int id);
    void OnSubWindowActivated(QMdiSubWindow* window);
    void ComputeDefaultChildSize();
    void ApplyDefaultBarSizes(int infoHeight);

    CWaveloreApp* m_app;
    QMdiArea* m_mdi = nullptr;
    CDockableTree* m_treeBar = nullptr;
    CDockableInfo* m_infoBar = nullptr;
    CDockableModules* m_modulesBar = nullptr;
    // The Modules Bar's area width before a module widened it (0 while no
    // module has), and the width it was widened to.
    int m_modulesBarOwnWidth = 0;
    int m_modulesBarWidenedTo = 0;
    QSize m_sizeAtModulesBarFit;  // the window's size when the bar was last fitted
    // The Tree Bar's width as the user or the arrangement last gave it (-1:
    // the one it has once the restored arrangement is laid out).
    int m_treeBarOwnWidth = -1;
    int m_treeBarWidthAtPress = -1;  // at the last mouse press on the window itself
    QToolBar* m_mainToolBar = nullptr;
    QToolBar* m_modulesToolBar = nullptr;
    QToolBar* m_toolsToolBar = nullptr;
    QMenu* m_volumeMenuAll = nullptr;
    QMenu* m_volumeMenuRange = nullptr;
    QList<QMenu*> m_menusNoDoc;
    QList<QMenu*> m_menusDoc;
    QList<QMenu*> m_recentMenus;
    QMultiHash<int, QAction*> m_actions;
    QList<QAction*> m_recentActions;
    ModuleHost* m_moduleHost = nullptr;
    MainFrameModules* m_modules = nullptr;
    QTimer* m_uiTimer = nullptr;
    bool m_toolbarsShown = true;
    bool m_documentMenuShown = false;
    bool m_created = false;
    bool m_defaultSizesPending = true;  // no stored layout: the bars get their start-up sizes when shown
    QSize m_defaultChildSize;
};
