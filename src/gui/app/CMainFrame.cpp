/*
 * Builds the main window around an MDI workspace of signal windows. It adds three toolbars, three
 * dock bars (tree, modules and info) and two sets of menus, and it switches between the two menu
 * sets depending on whether a signal window is open. Create must run once after construction: it
 * makes every action first, because the toolbars and menus look actions up by command id. Each
 * action sends its id to OnCommand, which offers the command first to the active window if it
 * handles that id and otherwise to the frame's own handlers; in both cases the enabled state is
 * checked before the command runs. A 250 ms timer and every menu opening refresh the enabled and
 * checked states. The frame also widens the Modules Bar for wide module dialogs, gives the Tree
 * Bar back its own width, and saves the layout to QSettings on close.
 */
#include "gui/app/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWhatsThis>
#include <algorithm>
#include <vector>

#include "core/render/WindowPlacement.h"
#include "gui/app/AppSettings.h"
#include "gui/app/CDockableInfo.h"
#include "gui/app/CDockableModules.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/ModuleHost.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/resources/CommandTable.h"
#include "gui/resources/Icons.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

namespace {

// Button commands of the three toolbars in order; 0 is a separator.
const int kMainToolBar[] = {ID_FILE_OPEN, ID_CLOSE_DERIVED, 0, ID_FILE_SAVE_AS, ID_EDIT_COPY, ID_SIGNAL_INFORMATION,
                            ID_SET_AS_SOURCE, ID_FIND_PARENT, 0, ID_ZOOM_IN_H, ID_ZOOM_OUT_H, ID_ZOOM_FULL, 0, ID_GRID,
                            ID_ZOOM_MAX_AMPLITUDE, ID_ZOOM_IN_V, ID_ZOOM_OUT_V, 0, ID_TOGGLE_VIEW,
                            ID_SPECTROGRAM_PARAMS, ID_TOGGLE_XAXIS, 0, ID_SYNCHRONIZE_WINDOWS, ID_SYNC_OFFSET,
                            ID_AUTO_ADJUST, ID_DONT_SHOW_INTERMEDIATE, 0, ID_PLAY_ALL, ID_PLAY_RANGE, 0,
                            ID_SEGMENT_MODE, ID_RESET_MODULE, 0, ID_CONTEXT_HELP};
// The Template and SVP56 commands listed here have their buttons removed again in Create.
const int kModulesToolBar[] = {ID_MODULE_PSE,    ID_MODULE_PCM,     ID_MODULE_RESAMPLING, ID_MODULE_PHONE_LINE, 0,
                               ID_MODULE_SPEECH_FEATURES, ID_MODULE_LPC, ID_MODULE_COMPANDING, ID_MODULE_ADPCM,
                               ID_MODULE_MELP,   ID_MODULE_KALMAN,  ID_MODULE_MIXMAX,     ID_MODULE_NPP,
                               ID_MODULE_OMLSA,  ID_MODULE_PLC,     ID_MODULE_WSOLA,      ID_MODULE_SCRAMBLING, 0,
                               ID_MODULE_AAC,    ID_MODULE_WATERMARK, ID_MODULE_TEMPLATE, ID_MODULE_SVP56};
const int kToolsToolBar[] = {ID_MODULE_GAIN, ID_MODULE_WAVE_GENERATOR, ID_MODULE_NOISE, ID_MODULE_QUALITY};

// Commands whose menu item carries a check mark.
const int kCheckable[] = {ID_VIEW_TOOLBAR,     ID_VIEW_TREE_BAR,       ID_VIEW_MODULES_BAR,   ID_VIEW_INFO_BAR,
                          ID_SYNCHRONIZE_WINDOWS, ID_AUTO_ADJUST,      ID_DONT_SHOW_INTERMEDIATE, ID_PLAY_ALL,
                          ID_PLAY_RANGE,       ID_WAVEFORM_VIEW,       ID_SPECTRAL_VIEW,      ID_GRID,
                          ID_XAXIS_SECONDS,    ID_XAXIS_SAMPLES,       ID_SEGMENT_MODE,       ID_LOCK_SEGMENT,
                          ID_TIME_SEGMENT_SELECTION, ID_FREQ_SEGMENT_SELECTION, ID_TIME_FREQ_SEGMENT_SELECTION,
                          ID_NORMALIZE_EACH_SEGMENT, ID_GLOBAL_NORMALIZATION};

// Module commands are recognised by having a row in the module table, not by an id range.
bool IsModuleCommand(int id) { return FindModuleRow(id) != nullptr; }
// The recent-file commands are taken to be four consecutive ids; BuildActions and FrameCommand
// rely on the same order.
bool IsRecentFileCommand(int id) { return id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4; }

// Our menu texts use "\t" before the accelerator; Qt shows the shortcut itself.
QString MenuText(const char* text) { return QString::fromLatin1(text).section('\t', 0, 0); }

// A window title or file name as a menu item shows it: "&" doubled, so that
// it is not taken for the item's mnemonic.
QString MenuEscaped(QString name) { return name.replace(QLatin1Char('&'), QLatin1String("&&")); }

}  // namespace

// Only the window's own properties are set here; every child widget is made by Create.
CMainFrame::CMainFrame(CWaveloreApp* app) : m_app(app) {
    setObjectName(QString::number(IDR_MAINFRAME));
    setWindowTitle("Wavelore");
    setWindowIcon(ResourceIcon(IDI_ROOT));
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
}

CMainFrame::~CMainFrame() {
    // The children outlive this object's own part while they are destroyed:
    // nothing they emit may reach the frame any more.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// Calling Create again after a successful run does nothing. It returns false, without building the
// rest, if any toolbar or bar failed to be made.
bool CMainFrame::Create() {
    if (m_created) return true;
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("MdiArea");
    // Windows larger than the area, or placed below it, stay reachable.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);
    statusBar()->showMessage("Ready");

    BuildActions();
    BuildToolBars();
    BuildBars();
    BuildMenus();
    if (!m_mainToolBar || !m_modulesToolBar || !m_toolsToolBar || !m_treeBar || !m_modulesBar || !m_infoBar)
        return false;

    // The layout of the last run.
    QSettings s(kSettingsOrganisation, kSettingsApplication);
    // The geometry is restored before the dock layout, so the layout is applied to the window size
    // of the last run.
    if (s.contains("BarState1")) restoreGeometry(s.value("BarState1").toByteArray());
    // A restored layout replaces the default bar sizes, so showEvent must not apply those defaults
    // over it.
    if (s.contains("BarState") && restoreState(s.value("BarState").toByteArray())) m_defaultSizesPending = false;

    // The Template and SVP56 modules are offered by no button.
    for (int id : {ID_MODULE_TEMPLATE, ID_MODULE_SVP56})
        for (QAction* a : Actions(id)) m_modulesToolBar->removeAction(a);

    // This runs after BuildMenus, because the default size uses the menu bar's height.
    ComputeDefaultChildSize();
    m_uiTimer = new QTimer(this);
    m_uiTimer->setInterval(250);
    connect(m_uiTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUi);
    m_uiTimer->start();
    m_created = true;
    // The module registry and the pending outputs of module Applies.
    m_modules = new MainFrameModules(this);
    SetModuleHost(m_modules);
    UpdateRecentFileMenu();
    UpdateCommandUi();
    return true;
}

namespace {

// These convert between Qt rectangles and the placement boxes, which are left, top, width and
// height.
window_placement::Box BoxOf(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }
QRect RectOf(const window_placement::Box& b) { return QRect(b.left, b.top, b.width, b.height); }

// The least size a window takes: the one it is given, or the one its
// contents ask for.
QSize LeastSize(const QWidget* window) { return window->minimumSize().expandedTo(window->minimumSizeHint()); }

}  // namespace

// First fits the asked rectangle into the workspace's viewport, respecting the window's least
// size. It then moves the window inside again, because setGeometry may have left it larger than
// asked, and a larger window could otherwise stick out of the area.
void CMainFrame::PlaceInWorkspace(QWidget* window, const QRect& r) const {
    const QSize area = m_mdi->viewport()->size();
    const QSize least = LeastSize(window);
    window->setGeometry(RectOf(
        window_placement::FitInside(BoxOf(r), area.width(), area.height(), least.width(), least.height())));
    // A window that its contents kept larger than asked still starts inside where it fits.
    window->move(RectOf(window_placement::KeepInside(BoxOf(window->geometry()), area.width(), area.height()))
                     .topLeft());
}

int CMainFrame::CaptionHeight() const {
    // The title bar's height is the top margin that a window of the workspace
    // keeps above its contents; before there is one, the style's height.
    for (QMdiSubWindow* window : m_mdi->subWindowList())
        if (!window->isMinimized() && !window->isMaximized() && window->contentsMargins().top() > 0)
            return window->contentsMargins().top();
    // The style's value is used when no window of the workspace is open, or when every open window
    // is minimised or maximised.
    return style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_mdi);
}

// Example: a 24-pixel caption gives a 24-pixel step, while an 18-pixel caption still gives 20.
int CMainFrame::CascadeStep() const {
    // As far as derived windows step, or a caption's height where that is more.
    return std::max(20, CaptionHeight());
}

// The window being placed, hidden windows and maximised windows are left out of the boxes that the
// new window has to keep clear of.
void CMainFrame::CascadeInWorkspace(QWidget* window, const QSize& size) const {
    // Every window that shows in the workspace keeps its title bar in view.
    std::vector<window_placement::Box> visible;
    for (QMdiSubWindow* other : m_mdi->subWindowList())
        if (other != window && other->isVisible() && !other->isMaximized()) visible.push_back(BoxOf(other->geometry()));
    const QSize area = m_mdi->viewport()->size();
    const QSize least = LeastSize(window);
    const window_placement::Box box =
        window_placement::Cascade({0, 0, size.width(), size.height()}, visible, CascadeStep(), CaptionHeight(),
                                  area.width(), area.height(), least.width(), least.height());
    PlaceInWorkspace(window, RectOf(box));
}

// Sizes new signal windows from the screen. Example: a 1920 by 1080 screen, with a 22-pixel menu
// bar, a 4-pixel frame and a 24-pixel caption, gives (1920 - 330) / 1.35 = 1177 wide and (1080 -
// 22 - 4 - 24) / 2.6 = 396 high. With no screen at all, 1280 by 1024 is assumed.
void CMainFrame::ComputeDefaultChildSize() {
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect g = scr ? scr->geometry() : QRect(0, 0, 1280, 1024);
    const int menuH = menuBar()->sizeHint().height();
    const int frameH = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int captionH = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    m_defaultChildSize = QSize(static_cast<int>((g.width() - 330) / 1.35),
                               static_cast<int>((g.height() - menuH - frameH - captionH) / 2.6));
}

// ---------------------------------------------------------------- actions, toolbars, menus, bars

QAction* CMainFrame::MakeAction(int id, const QString& textOverride) {
    // The text comes from the override, else from the command table's menu text, else from the
    // bare id number. m_actions can hold several actions under one id: each call adds another one
    // and keeps the earlier ones.
    const CommandText* t = FindCommandText(id);
    auto* a = new QAction(this);
    a->setObjectName(QString::number(id));
    a->setText(!textOverride.isEmpty() ? textOverride : (t ? MenuText(t->menuText) : QString::number(id)));
    if (t) {
        a->setStatusTip(QString::fromLatin1(t->prompt));
        a->setToolTip(QString::fromLatin1(t->tooltip));
        a->setWhatsThis(QString::fromLatin1(t->prompt));
    }
    const QIcon icon = CommandIcon(id);
    if (!icon.isNull()) a->setIcon(icon);
    a->setIconText(CommandShortLabel(id));
    // Only ids in kCheckable get a check mark; UpdateCommandUi sets their checked state along with
    // the enabled state.
    for (int c : kCheckable)
        if (c == id) a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions.insert(id, a);
    return a;
}

void CMainFrame::BuildActions() {
    // One action is made per table entry; the overrides below add further actions under ids that
    // already have one.
    for (const CommandText& t : AllCommandTexts()) MakeAction(t.id);
    // Second texts of the same command in other menus.
    MakeAction(ID_DEFAULT_ARRANGEMENT, "Default &Arrangement");
    MakeAction(ID_RESET_MODULE, "&Reset window to defaults");
    MakeAction(ID_SPECTROGRAM_PARAMS, "Spectral View Params...");

    const struct {
        int id;
        QKeySequence key;
    } accelerators[] = {
        {ID_CONTEXT_HELP, QKeySequence(Qt::SHIFT | Qt::Key_F1)},
        {ID_EDIT_COPY, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {ID_FILE_OPEN, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {ID_FILE_SAVE_AS, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {ID_HELP, QKeySequence(Qt::Key_F1)},
        {ID_NEXT_PANE, QKeySequence(Qt::Key_F6)},
        {ID_PREV_PANE, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
        {ID_ZOOM_IN_H, QKeySequence(Qt::Key_Plus)},
        {ID_ZOOM_OUT_H, QKeySequence(Qt::Key_Minus)},
        {ID_DUPLICATE_SELECTION, QKeySequence(Qt::CTRL | Qt::Key_D)},
    };
    // Action returns the first action made for an id, so each shortcut goes on the action made
    // from the table, not on an override.
    for (const auto& acc : accelerators) {
        QAction* a = Action(acc.id);
        a->setShortcut(acc.key);
        a->setShortcutContext(Qt::WindowShortcut);
        // Added to the frame itself, a shortcut keeps working while the menu set that holds its
        // item is not in the menu bar.
        addAction(a);  // accelerators work whichever menu is shown
    }
    // The recent-file actions are the four consecutive ids in order; both File menus share these
    // same actions.
    for (int i = 0; i < 4; ++i) m_recentActions.append(Action(ID_FILE_MRU_FILE1 + i));

    // Menu 183: the volume drop-down of the two play buttons.
    m_volumeMenuAll = new QMenu(this);
    m_volumeMenuAll->setObjectName("183-all");
    m_volumeMenuRange = new QMenu(this);
    m_volumeMenuRange->setObjectName("183-range");
    for (QMenu* m : {m_volumeMenuAll, m_volumeMenuRange})
        for (int id : {ID_VOLUME_X1, ID_VOLUME_X5, ID_VOLUME_X10, ID_VOLUME_NORMALIZE}) m->addAction(Action(id));
    connect(m_volumeMenuAll, &QMenu::aboutToShow, this, [this] { m_app->SetVolumeDropDownChoice(0); });
    connect(m_volumeMenuRange, &QMenu::aboutToShow, this, [this] { m_app->SetVolumeDropDownChoice(1); });
}

void CMainFrame::BuildToolBars() {
    // A 0 in the list becomes a separator. A button whose action has no icon shows its text
    // instead, so no button is left blank.
    auto build = [this](QToolBar* bar, const int* ids, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (ids[i] == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* a = Action(ids[i]);
            bar->addAction(a);
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                button->setToolButtonStyle(a->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        }
    };
    m_mainToolBar = new QToolBar("Main", this);
    m_mainToolBar->setObjectName(QString::number(IDT_MAIN));
    m_modulesToolBar = new QToolBar("Modules", this);
    m_modulesToolBar->setObjectName(QString::number(IDT_MODULES));
    m_toolsToolBar = new QToolBar("Tools", this);
    m_toolsToolBar->setObjectName(QString::number(IDT_TOOLS));
    build(m_mainToolBar, kMainToolBar, std::size(kMainToolBar));
    build(m_modulesToolBar, kModulesToolBar, std::size(kModulesToolBar));
    build(m_toolsToolBar, kToolsToolBar, std::size(kToolsToolBar));
    for (QToolBar* bar : {m_mainToolBar, m_modulesToolBar, m_toolsToolBar}) bar->setIconSize(QSize(16, 16));

    // The play buttons get drop-down arrows with the volume menu.
    const std::pair<int, QMenu*> drops[] = {{ID_PLAY_ALL, m_volumeMenuAll}, {ID_PLAY_RANGE, m_volumeMenuRange}};
    for (const auto& [id, menu] : drops) {
        if (auto* button = qobject_cast<QToolButton*>(m_mainToolBar->widgetForAction(Action(id)))) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }

    // The main toolbar gets a row of its own; the break puts the Modules and Tools toolbars
    // together on the row below.
    addToolBar(Qt::TopToolBarArea, m_mainToolBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_modulesToolBar);
    addToolBar(Qt::TopToolBarArea, m_toolsToolBar);  // to the right of the modules toolbar, same row
}

void CMainFrame::BuildBars() {
    m_treeBar = new CDockableTree(this);
    m_modulesBar = new CDockableModules(this);
    m_infoBar = new CDockableInfo(this);
    for (QDockWidget* d : std::initializer_list<QDockWidget*>{m_treeBar, m_modulesBar, m_infoBar})
        d->setAllowedAreas(Qt::AllDockWidgetAreas);
    // Every resize of the modules area lets the open module dialogs fit themselves to it.
    connect(m_modulesBar, &CDockableModules::containerResized, this, &CMainFrame::FitModuleDialogs);
    // A bar docked elsewhere, or docked again, keeps the width it has there as its own.
    connect(m_treeBar, &QDockWidget::dockLocationChanged, this, [this] { m_treeBarOwnWidth = -1; });
    // The drop is handled by activating the dragged view's frame and then running Set as Source.
    // The command runs only if that frame really became the active one, since OnCommand routes to
    // the active window.
    connect(m_treeBar->Tree(), &CXtreeCtrl::setAsSourceRequested, this, [this](WavView* view) {
        // The dragged view runs its "Set as Source Signal" command.
        WavFrame* frame = WavFrame::Of(view);
        if (!frame) return;
        m_mdi->setActiveSubWindow(frame);
        if (m_mdi->currentSubWindow() == frame) OnCommand(ID_SET_AS_SOURCE);
    });
    // The bars are docked in the default places right away; Create may replace this with a
    // restored layout.
    DefaultArrangement();
}

// Every menu refreshes the command states as it opens, so what it shows is current even between
// timer ticks.
QMenu* CMainFrame::NewMenu(const QString& title) {
    auto* m = new QMenu(title, this);
    connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
    return m;
}

void CMainFrame::BuildMenus() {
    auto add = [this](QMenu* m, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id == 0) m->addSeparator();
            else m->addAction(Action(id));
        }
    };
    auto recent = [this](QMenu* m) {
        for (QAction* a : m_recentActions) m->addAction(a);
        m_recentMenus.append(m);
    };
    auto helpMenu = [&] {
        QMenu* help = NewMenu("&Help");
        add(help, {ID_HELP_FINDER, 0, ID_APP_ABOUT});
        return help;
    };
    auto barsInto = [&](QMenu* view, QAction* arrangement) {
        add(view, {ID_VIEW_TOOLBAR, ID_VIEW_TREE_BAR, ID_VIEW_MODULES_BAR, ID_VIEW_INFO_BAR});
        view->addAction(arrangement);
    };
    // The action whose text starts with "Default Bar" goes to the View menu of the signal-window
    // menu set, and the other one goes to the no-document View menu.
    const QList<QAction*> arrangements = Actions(ID_DEFAULT_ARRANGEMENT);  // newest first
    QAction* barArrangement = nullptr;
    QAction* plainArrangement = nullptr;
    for (QAction* a : arrangements) (a->text().startsWith("Default Bar") ? barArrangement : plainArrangement) = a;
    QAction* resetModule = nullptr;
    QAction* resetWindow = nullptr;
    // The override text "&Reset window to defaults" contains "window" and goes to the Window menu;
    // the other action goes to Settings.
    for (QAction* a : Actions(ID_RESET_MODULE)) (a->text().contains("window") ? resetWindow : resetModule) = a;

    // Menu 128: no document open.
    {
        QMenu* file = NewMenu("&File");
        add(file, {ID_FILE_OPEN, 0});
        recent(file);
        add(file, {0, ID_APP_EXIT});
        QMenu* view = NewMenu("&View");
        barsInto(view, plainArrangement);
        QMenu* settings = NewMenu("Se&ttings");
        add(settings, {ID_DEFAULT_DIRECTORIES});
        // helpMenu makes a new Help menu on each call, so each menu set has a Help menu of its
        // own.
        m_menusNoDoc = {file, view, settings, helpMenu()};
    }
    // Menu 129: a signal window open.
    {
        QMenu* file = NewMenu("&File");
        add(file, {ID_FILE_OPEN, ID_CLOSE_DERIVED, ID_FILE_SAVE_AS, 0});
        recent(file);
        add(file, {0, ID_APP_EXIT});
        QMenu* edit = NewMenu("&Edit");
        add(edit, {ID_EDIT_COPY, ID_DUPLICATE_SELECTION});
        QMenu* view = NewMenu("&View");
        barsInto(view, barArrangement);
        add(view, {0, ID_WAVEFORM_VIEW, ID_SPECTRAL_VIEW, ID_TOGGLE_VIEW, 0, ID_GRID, ID_XAXIS_SECONDS,
                   ID_XAXIS_SAMPLES, ID_TOGGLE_XAXIS, 0, ID_ZOOM_IN_H, ID_ZOOM_OUT_H, ID_ZOOM_FULL, 0, ID_ZOOM_IN_V,
                   ID_ZOOM_OUT_V, ID_ZOOM_MAX_AMPLITUDE});
        QMenu* signal = NewMenu("&Signal");
        add(signal, {ID_PLAY_ALL, ID_PLAY_RANGE, 0, ID_SET_AS_SOURCE, ID_SIGNAL_INFORMATION, ID_FIND_PARENT, 0,
                     ID_SEGMENT_MODE, ID_LOCK_SEGMENT, ID_TIME_SEGMENT_SELECTION, ID_FREQ_SEGMENT_SELECTION,
                     ID_TIME_FREQ_SEGMENT_SELECTION});
        QMenu* tools = NewMenu("&Tools");
        add(tools, {ID_MODULE_GAIN, ID_MODULE_WAVE_GENERATOR, ID_MODULE_NOISE, ID_MODULE_QUALITY});
        QMenu* algorithms = NewMenu("&Algorithms");
        auto sub = [&](const char* title, std::initializer_list<int> ids) {
            QMenu* m = algorithms->addMenu(title);
            connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
            add(m, ids);
        };
        add(algorithms, {ID_MODULE_PSE});
        sub("Signal &Compression", {ID_MODULE_PCM});
        sub("S&ignal Applications", {ID_MODULE_RESAMPLING, ID_MODULE_PHONE_LINE});
        algorithms->addSeparator();
        add(algorithms, {ID_MODULE_SPEECH_FEATURES, ID_MODULE_LPC});
        sub("Speech C&ompression", {ID_MODULE_COMPANDING, ID_MODULE_ADPCM, ID_MODULE_MELP});
        sub("Speech En&hancement", {ID_MODULE_MIXMAX, ID_MODULE_NPP, ID_MODULE_OMLSA, ID_MODULE_KALMAN});
        sub("Speech A&pplications", {ID_MODULE_PLC, ID_MODULE_WSOLA, ID_MODULE_SCRAMBLING});
        algorithms->addSeparator();
        sub("Audio Compression", {ID_MODULE_AAC});
        sub("Audio App&lications", {ID_MODULE_WATERMARK});
        QMenu* settings = NewMenu("Se&ttings");
        add(settings, {ID_DEFAULT_DIRECTORIES});
        // Only the action whose text starts with "S&" is added here; the override "Spectral View
        // Params..." does not start that way and is not added.
        for (QAction* a : Actions(ID_SPECTROGRAM_PARAMS))
            if (a->text().startsWith("S&")) settings->addAction(a);
        add(settings, {0, ID_SYNCHRONIZE_WINDOWS, ID_SYNC_OFFSET, 0, ID_AUTO_ADJUST, ID_DONT_SHOW_INTERMEDIATE, 0});
        settings->addAction(resetModule);
        QMenu* window = NewMenu("&Window");
        add(window, {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE, 0});
        window->addAction(resetWindow);
        window->addSeparator();
        // The list of open windows is built again each time the menu opens.
        connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window); });
        m_menusDoc = {file, edit, view, signal, tools, algorithms, settings, window, helpMenu()};
    }
    // The frame starts with the menus for no open document.
    ShowMenus(false);
}

void CMainFrame::ShowMenus(bool documentMenu) {
    // The first call always fills the bar, because it is still empty. Later calls rebuild the bar
    // only when the menu set changes. The menus are children of the frame, so clearing the bar
    // only detaches them and they can be added again later.
    if (m_documentMenuShown == documentMenu && !menuBar()->actions().isEmpty()) return;
    m_documentMenuShown = documentMenu;
    menuBar()->clear();
    for (QMenu* m : documentMenu ? m_menusDoc : m_menusNoDoc) menuBar()->addMenu(m);
}

// Entries from the last opening are found by their property and removed, so the list does not
// grow. Only visible windows are numbered, from &1 upward, and the active one is checked. The
// QPointer makes an entry do nothing if its window was destroyed after the menu was built.
void CMainFrame::FillWindowList(QMenu* menu) {
    for (QAction* a : menu->actions())
        if (a->property("windowListEntry").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    int n = 1;
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        if (!w->isVisible()) continue;
        auto* a = new QAction(QString("&%1 %2").arg(n++).arg(MenuEscaped(w->windowTitle())), menu);
        a->setProperty("windowListEntry", true);
        a->setCheckable(true);
        a->setChecked(w == m_mdi->currentSubWindow());
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) m_mdi->setActiveSubWindow(target);
        });
        menu->addAction(a);
    }
}

// Example: with two recent files, entries 1 and 2 show "&1 path" and "&2 path", and entries 3 and
// 4 are hidden. With none, only the first entry shows, as "Recent File", and FrameUpdate greys it
// out because 0 < 0 is false.
void CMainFrame::UpdateRecentFileMenu() {
    const QStringList files = m_app->RecentFiles();
    for (int i = 0; i < m_recentActions.size(); ++i) {
        QAction* a = m_recentActions[i];
        if (i < files.size()) {
            a->setText(QString("&%1 %2").arg(i + 1).arg(MenuEscaped(files[i])));
            a->setVisible(true);
        } else {
            a->setText("Recent File");
            a->setVisible(i == 0 && files.isEmpty());  // a greyed placeholder while the list is empty
        }
    }
}

QAction* CMainFrame::Action(int id) const {
    const QList<QAction*> all = m_actions.values(id);
    // The multi-hash lists the newest action first, so the last one in the list is the first one
    // made.
    return all.isEmpty() ? nullptr : all.last();  // the first one made
}

QList<QAction*> CMainFrame::Actions(int id) const { return m_actions.values(id); }

// ---------------------------------------------------------------- command routing

CommandHandler* CMainFrame::RouteCommand(int id) const {
    QMdiSubWindow* child = m_mdi ? m_mdi->currentSubWindow() : nullptr;
    if (!child) return nullptr;
    if (auto* h = dynamic_cast<CommandHandler*>(child->widget()); h && h->HandlesCommand(id)) return h;
    if (auto* h = dynamic_cast<CommandHandler*>(child); h && h->HandlesCommand(id)) return h;
    return nullptr;
}

bool CMainFrame::FrameHandles(int id) const {
    if (IsModuleCommand(id) || IsRecentFileCommand(id)) return true;
    switch (id) {
        case ID_FILE_OPEN: case ID_APP_EXIT: case ID_APP_ABOUT: case ID_DEFAULT_DIRECTORIES:
        case ID_SYNCHRONIZE_WINDOWS: case ID_AUTO_ADJUST: case ID_DONT_SHOW_INTERMEDIATE:
        case ID_VIEW_TOOLBAR: case ID_VIEW_TREE_BAR: case ID_VIEW_MODULES_BAR: case ID_VIEW_INFO_BAR:
        case ID_DEFAULT_ARRANGEMENT: case ID_EDIT_COPY: case ID_NEXT_PANE: case ID_PREV_PANE:
        case ID_WINDOW_CASCADE: case ID_WINDOW_TILE_HORZ: case ID_WINDOW_ARRANGE: case ID_RESET_MODULE:
        case ID_CONTEXT_HELP: case ID_HELP_FINDER: case ID_HELP: case ID_DEFAULT_HELP:
        case ID_PLAY_ALL: case ID_PLAY_RANGE:
        case ID_VOLUME_X1: case ID_VOLUME_X5: case ID_VOLUME_X10: case ID_VOLUME_NORMALIZE:
            return true;
        default:
            return false;
    }
}

namespace {
bool FocusIsEditBox() {
    QWidget* f = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f);
}
}  // namespace

// States start enabled, and each case below only narrows them.
void CMainFrame::FrameUpdate(int id, CommandState& st) const {
    const AppSettings& s = m_app->Settings();
    st.enabled = true;
    if (IsModuleCommand(id)) {
        // A module command needs a module host that enables it; the MP3 command is never enabled.
        st.enabled = m_moduleHost && id != ID_MODULE_MP3 && m_moduleHost->IsModuleCommandEnabled(id);
        return;
    }
    if (IsRecentFileCommand(id)) {
        // Example: with 3 recent files, ID_FILE_MRU_FILE1 + 2 is enabled and ID_FILE_MRU_FILE1 + 3
        // is not.
        st.enabled = id - ID_FILE_MRU_FILE1 < m_app->RecentFiles().size();
        return;
    }
    WavView* view = ActiveView();
    switch (id) {
        case ID_SYNCHRONIZE_WINDOWS: st.checked = s.linkWavDisplayStatus != 0; break;
        case ID_AUTO_ADJUST: st.checked = s.autoResample != 0; break;
        case ID_DONT_SHOW_INTERMEDIATE: st.checked = s.dontShowIntermediate != 0; break;
        // Before the frame is shown no toolbar is visible, so the remembered choice decides the
        // check mark.
        case ID_VIEW_TOOLBAR: st.checked = m_mainToolBar->isVisible() || (!isVisible() && m_toolbarsShown); break;
        // isHidden tracks only the bar's own show and hide, so a bar on a frame that is not yet
        // shown still counts as on.
        case ID_VIEW_TREE_BAR: st.checked = !m_treeBar->isHidden(); break;
        case ID_VIEW_MODULES_BAR: st.checked = !m_modulesBar->isHidden(); break;
        case ID_VIEW_INFO_BAR: st.checked = !m_infoBar->isHidden(); break;
        case ID_EDIT_COPY: st.enabled = FocusIsEditBox(); break;
        case ID_RESET_MODULE:
            // Reset is offered only when the top widget in the Modules Bar is a module dialog.
            st.enabled = m_moduleHost && m_moduleHost->IsModuleDialog(m_modulesBar->GetTopVisibleChild());
            break;
        case ID_NEXT_PANE: case ID_PREV_PANE: case ID_WINDOW_CASCADE: case ID_WINDOW_TILE_HORZ:
        case ID_WINDOW_ARRANGE:
            st.enabled = !m_mdi->subWindowList().isEmpty();
            break;
        case ID_PLAY_ALL:
            st.checked = m_app->IsPlaying() && m_app->PlaybackKind() == 0;
            // Play All can always be pressed to stop its own playback. To start, nothing may be
            // playing, and the active view must hold a signal with data.
            st.enabled = st.checked || (!m_app->IsPlaying() && view && view->GetWav() && view->GetWav()->GetDataSize() > 0);
            break;
        case ID_PLAY_RANGE:
            // Without a selection known here only a playing range can be stopped.
            st.checked = m_app->IsPlaying() && m_app->PlaybackKind() == 1;
            st.enabled = st.checked;
            break;
        case ID_VOLUME_X1: case ID_VOLUME_X5: case ID_VOLUME_X10: case ID_VOLUME_NORMALIZE:
            // Each volume command needs an active signal view.
            st.enabled = view != nullptr;
            break;
        default: break;
    }
}

void CMainFrame::FrameCommand(int id) {
    if (IsModuleCommand(id)) {
        OnModuleCommand(id);
        return;
    }
    if (IsRecentFileCommand(id)) {
        // The entry's index is its offset from the first recent-file id, for example
        // ID_FILE_MRU_FILE1 + 2 opens entry 2.
        m_app->OpenRecentFile(id - ID_FILE_MRU_FILE1);
        return;
    }
    switch (id) {
        case ID_FILE_OPEN: m_app->OnFileOpen(); break;
        // Closing goes through closeEvent, which shuts the modules and windows down and saves the
        // layout.
        case ID_APP_EXIT: close(); break;
        case ID_APP_ABOUT: m_app->OnAppAbout(); break;
        case ID_DEFAULT_DIRECTORIES: m_app->OnDefaultDirectories(); break;
        case ID_SYNCHRONIZE_WINDOWS: m_app->OnSynchronizeWindows(); break;
        case ID_AUTO_ADJUST: m_app->OnAutoAdjust(); break;
        case ID_DONT_SHOW_INTERMEDIATE: m_app->OnDontShowIntermediate(); break;
        case ID_VIEW_TOOLBAR: ToggleToolbars(); break;
        // Each bar command shows a hidden bar or hides a shown one.
        case ID_VIEW_TREE_BAR: m_treeBar->setVisible(m_treeBar->isHidden()); break;
        case ID_VIEW_MODULES_BAR: m_modulesBar->setVisible(m_modulesBar->isHidden()); break;
        case ID_VIEW_INFO_BAR: m_infoBar->setVisible(m_infoBar->isHidden()); break;
        case ID_DEFAULT_ARRANGEMENT: DefaultArrangement(); break;
        case ID_EDIT_COPY: {
            QWidget* f = QApplication::focusWidget();
            if (auto* e = qobject_cast<QLineEdit*>(f)) e->copy();
            else if (auto* p = qobject_cast<QPlainTextEdit*>(f)) p->copy();
            else if (auto* t = qobject_cast<QTextEdit*>(f)) t->copy();
            break;
        }
        case ID_NEXT_PANE: m_mdi->activateNextSubWindow(); break;
        case ID_PREV_PANE: m_mdi->activatePreviousSubWindow(); break;
        case ID_WINDOW_CASCADE: m_mdi->cascadeSubWindows(); break;
        case ID_WINDOW_TILE_HORZ: m_mdi->tileSubWindows(); break;
        case ID_WINDOW_ARRANGE: break;  // minimised windows line up by themselves
        case ID_RESET_MODULE:
            if (m_moduleHost) m_moduleHost->ResetParameters(m_modulesBar->GetTopVisibleChild());
            break;
        case ID_CONTEXT_HELP: QWhatsThis::enterWhatsThisMode(); break;
        case ID_HELP_FINDER: case ID_HELP: case ID_DEFAULT_HELP: m_app->OnHelpTopics(); break;
        case ID_PLAY_ALL:
            // One button both starts and stops playback: while anything plays, pressing it stops.
            if (m_app->IsPlaying()) m_app->StopPlayback();
            else m_app->PlayAll(ActiveView());
            break;
        case ID_PLAY_RANGE:
            if (m_app->IsPlaying()) m_app->StopPlayback();
            else m_app->PlayRange(ActiveView());
            break;
        case ID_VOLUME_X1: case ID_VOLUME_X5: case ID_VOLUME_X10: case ID_VOLUME_NORMALIZE:
            m_app->OnVolumeCommand(id, ActiveView());
            break;
        default: break;
    }
}

// The state is checked again when the command arrives, because the actions' enabled states are
// refreshed only every 250 ms and on menu opening. A disabled command does nothing. Afterwards the
// states are refreshed, but only once Create has finished.
void CMainFrame::OnCommand(int id) {
    if (CommandHandler* h = RouteCommand(id)) {
        CommandState st;
        h->UpdateCommand(id, st);
        if (st.enabled) h->OnCommand(id);
    } else if (FrameHandles(id)) {
        CommandState st;
        FrameUpdate(id, st);
        if (st.enabled) FrameCommand(id);
    }
    if (m_created) UpdateCommandUi();
}

void CMainFrame::UpdateCommandUi() {
    // Each id is asked once, and the result is copied onto every action made for it. An id that
    // neither the active window nor the frame handles keeps the default state.
    for (int id : m_actions.uniqueKeys()) {
        CommandState st;
        if (CommandHandler* h = RouteCommand(id)) h->UpdateCommand(id, st);
        else if (FrameHandles(id)) FrameUpdate(id, st);
        for (QAction* a : m_actions.values(id)) {
            a->setEnabled(st.enabled);
            if (a->isCheckable()) a->setChecked(st.checked);
            if (IsModuleCommand(id)) {
                const CommandText* t = FindCommandText(id);
                // A module that is not built yet is greyed and says so.
                a->setToolTip(m_moduleHost && t && (id == ID_MODULE_MP3 || m_moduleHost->IsModuleCommandEnabled(id))
                                  ? QString::fromLatin1(t->tooltip)
                                  : QString("Not available yet"));
            }
        }
    }
}

// ---------------------------------------------------------------- selection services

WavView* CMainFrame::GetSelectedView() const {
    // A view whose frame is closing counts as no selection, so nothing acts on a signal that is on
    // its way out.
    WavView* view = m_treeBar ? m_treeBar->GetSelectedView() : nullptr;
    if (WavFrame* f = WavFrame::Of(view); f && f->IsClosing()) return nullptr;
    return view;
}

Wav* CMainFrame::GetSelectedWav() const {
    WavView* v = GetSelectedView();
    return v ? v->GetWav() : nullptr;
}

// Selecting a view in the tree also tells the modules and the information bar about the new
// selection.
void CMainFrame::SelectView(QWidget* window) {
    if (!window) return;
    m_treeBar->SelectView(window);
    OnTreeSelectionChanged();
}

void CMainFrame::RemoveViewFromTree(WavView* view) {
    if (!view) return;
    m_treeBar->RemoveView(view);
    OnTreeSelectionChanged();
}

void CMainFrame::MarkWindowHidden(QWidget* window) {
    if (window) m_treeBar->MarkHidden(window);
}

// The modules hear of the selection before the information bar shows it; null empties the bar.
void CMainFrame::OnTreeSelectionChanged() {
    Wav* wav = GetSelectedWav();
    BroadcastSignalSelected(wav);
    m_infoBar->ShowSignal(wav);
}

void CMainFrame::BroadcastSignalSelected(Wav* wav) {
    if (m_moduleHost) m_moduleHost->BroadcastSignalSelected(wav);
}

bool CMainFrame::IsSignalOpen(const Wav* wav) const {
    // A signal counts as open when a frame that is not closing shows that very Wav object.
    if (!wav) return false;
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        auto* f = qobject_cast<WavFrame*>(w);
        if (f && !f->IsClosing() && f->View() && f->View()->GetWav() == wav) return true;
    }
    return false;
}

WavView* CMainFrame::ActiveView() const {
    auto* f = qobject_cast<WavFrame*>(m_mdi ? m_mdi->currentSubWindow() : nullptr);
    return f && !f->IsClosing() ? f->View() : nullptr;
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
    // The workspace reports null when no window is active any more; the selection and the title
    // stay as they were.
    if (!window) return;
    if (auto* f = qobject_cast<WavFrame*>(window)) {
        if (f->IsClosing()) return;
        SelectView(f->View());
        // The title shows the document's title, or the frame's own title when it has no document.
        setWindowTitle(QString("Wavelore - %1").arg(f->Document() ? f->Document()->Title() : f->windowTitle()));
    } else {
        SelectView(window->widget() ? window->widget() : window);
    }
}

void CMainFrame::ShowTip(const QPoint& globalPos, const QString& text, QWidget* over) {
    // The tip stays for up to 60000 ms instead of the usual short time.
    QToolTip::showText(globalPos, text, over, QRect(), 60000);
}

void CMainFrame::HideTip() { QToolTip::hideText(); }

// ---------------------------------------------------------------- modules

void CMainFrame::SetModuleHost(ModuleHost* host) {
    // The commands' states depend on the host, so they are refreshed as soon as it changes.
    m_moduleHost = host;
    UpdateCommandUi();
}

void CMainFrame::OnModuleCommand(int id) {
    if (!FindModuleRow(id) || !m_moduleHost) return;
    // A hidden Modules Bar is shown first, so the module's dialog has a visible place to appear.
    if (m_modulesBar->isHidden()) m_modulesBar->show();
    m_moduleHost->OnModuleCommand(id);
}

void CMainFrame::AddPendingOutput(Wav* wav, WavView* parentView) {
    // Ownership of wav passes here: it goes to the registry when there is one, and is deleted
    // otherwise.
    if (m_modules) m_modules->AddPendingOutput(std::unique_ptr<Wav>(wav), parentView);
    else delete wav;
}

void CMainFrame::ShowPendingOutputs() {
    if (m_modules) m_modules->ShowPendingOutputs();
}

void CMainFrame::FitModuleDialogs() {
    if (m_moduleHost) m_moduleHost->FitModuleDialogs();
}

// ---------------------------------------------------------------- bars

void CMainFrame::ToggleToolbars() {
    // The main toolbar's visibility decides for all three. Example: main hidden and the others
    // shown gives all three shown.
    m_toolbarsShown = !m_mainToolBar->isVisible();
    for (QToolBar* b : {m_mainToolBar, m_modulesToolBar, m_toolsToolBar}) b->setVisible(m_toolbarsShown);
}

// Undocks all three bars, then puts the tree at the left with the information bar split below it,
// and the Modules Bar at the right. Once Create has finished, it also resets the toolbars to main
// and tools on the first row and modules on the second row, and uses a 250-pixel information bar
// instead of the 300 used at start-up.
void CMainFrame::DefaultArrangement() {
    for (QDockWidget* d : std::initializer_list<QDockWidget*>{m_treeBar, m_infoBar, m_modulesBar}) {
        d->setFloating(false);
        removeDockWidget(d);
    }
    addDockWidget(Qt::LeftDockWidgetArea, m_treeBar);
    splitDockWidget(m_treeBar, m_infoBar, Qt::Vertical);
    addDockWidget(Qt::RightDockWidgetArea, m_modulesBar);
    for (QDockWidget* d : std::initializer_list<QDockWidget*>{m_treeBar, m_infoBar, m_modulesBar}) d->show();
    ApplyDefaultBarSizes(m_created ? 250 : 300);
    if (m_created) {
        m_toolbarsShown = true;
        removeToolBar(m_mainToolBar);
        removeToolBar(m_modulesToolBar);
        removeToolBar(m_toolsToolBar);
        addToolBar(Qt::TopToolBarArea, m_mainToolBar);
        addToolBar(Qt::TopToolBarArea, m_toolsToolBar);
        addToolBarBreak(Qt::TopToolBarArea);
        addToolBar(Qt::TopToolBarArea, m_modulesToolBar);
        for (QToolBar* b : {m_mainToolBar, m_modulesToolBar, m_toolsToolBar}) b->show();
    }
}

// Widens the Modules Bar to a module's width, or back to the bar's own width. m_modulesBarOwnWidth
// is 0 while the bar has its own width, and otherwise holds that width from before the widening.
// Example: own room 258 and a module asking 320 saves 258 and widens by 62; a later call with 0
// gives a target of 258, clears the saved width and narrows by 62.
void CMainFrame::FitModulesBarTo(int width) {
    QWidget* area = m_modulesBar->Room();
    const int workspaceWidth = m_mdi->viewport()->width();
    // A bar that the user has sized since a module widened it keeps that size
    // as its own; one that a resized window squeezed or widened does not.
    const bool windowResized = size() != m_sizeAtModulesBarFit;
    m_sizeAtModulesBarFit = size();
    // A widened bar whose width moved since the last fit was either squeezed by a window resize,
    // which is taken as the new widened width, or sized by the user, whose width then becomes the
    // bar's own.
    if (m_modulesBarOwnWidth != 0 && area->width() != m_modulesBarWidenedTo) {
        if (windowResized) m_modulesBarWidenedTo = area->width();
        else m_modulesBarOwnWidth = 0;
    }
    if (m_modulesBarOwnWidth == 0) {
        // A bar at its own width grows only when the module needs more than it has; it never
        // shrinks for a narrower module.
        if (width <= area->width()) return;
        m_modulesBarOwnWidth = area->width();
    }
    const int target = std::max(width, m_modulesBarOwnWidth);
    if (target == m_modulesBarOwnWidth) m_modulesBarOwnWidth = 0;  // back to its own width
    int change = target - area->width();
    if (change == 0) return;
    const Qt::DockWidgetArea side = dockWidgetArea(m_modulesBar);
    // A floating bar is resized directly, because no dock layout shares its width.
    if (m_modulesBar->isFloating()) {
        m_modulesBar->resize(m_modulesBar->width() + change, m_modulesBar->height());
    } else {
        // Beside the workspace, the bar widens into the room the workspace can
        // spare and scrolls for the rest: the bars on the other side keep their width.
        if (change > 0 && (side == Qt::LeftDockWidgetArea || side == Qt::RightDockWidgetArea)) {
            // Example: a change of 62 with 40 spare pixels widens the bar by 40, and the module's
            // area scrolls for the remaining 22.
            change = std::min(change, WorkspaceSpareWidth());
        }
        if (change != 0) resizeDocks({m_modulesBar}, {m_modulesBar->width() + change}, Qt::Horizontal);
    }
    // The bar takes its new size now, so that a following fit starts from it.
    if (layout()) layout()->activate();
    // A window too small for the width asked gives the bar less; that width
    // is still the module's, not one the user chose.
    if (m_modulesBarOwnWidth != 0) m_modulesBarWidenedTo = area->width();
    // The close buttons of windows that now reach under the bar come back into view.
    if (m_mdi->viewport()->width() < workspaceWidth) BringWindowsInsideWorkspace();
}

int CMainFrame::WorkspaceSpareWidth() const {
    // The workspace's width beyond its layout minimum, and never less than 0. Example: 900 wide
    // with a 200-pixel minimum leaves 700.
    return std::max(0, m_mdi->width() - QWidgetItem(m_mdi).minimumSize().width());
}

void CMainFrame::BringWindowsInsideWorkspace() const {
    const int right = m_mdi->viewport()->width();
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        // Hidden, minimised and maximised windows keep their places; only windows whose right edge
        // passes the viewport are placed again.
        if (!window->isVisible() || window->isMinimized() || window->isMaximized()) continue;
        const QRect r = window->geometry();
        if (r.x() + r.width() > right) PlaceInWorkspace(window, r);
    }
}

void CMainFrame::ApplyDefaultBarSizes(int infoHeight) {
    // 150 pixels wide at the left, or wider where the font needs it for the
    // bars' texts ("Stereo, 44100 Hz, 16 bits/sample", the titles).
    const int treeText = m_treeBar->fontMetrics().horizontalAdvance("Wavelore workspace") + 64;
    // Example: a tree text needing 170 and an information bar needing 230 gives a left width of
    // 230. The Modules Bar starts 258 wide.
    const int left = std::max({150, treeText, m_infoBar->WidthForTexts()});
    resizeDocks({m_treeBar, m_modulesBar}, {left, 258}, Qt::Horizontal);
    // The width given here becomes the Tree Bar's own width, which GiveTreeBarItsWidth later
    // restores.
    m_treeBarOwnWidth = left;
    resizeDocks({m_treeBar, m_infoBar}, {400, infoHeight}, Qt::Vertical);
    resizeDocks({m_modulesBar}, {550}, Qt::Vertical);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Sizes given before the window had its own size do not hold; give them again.
    if (m_defaultSizesPending) {
        m_defaultSizesPending = false;
        ApplyDefaultBarSizes(300);
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Queued, so the Tree Bar's width is given back only after the layout has reacted to the new
    // size.
    QMetaObject::invokeMethod(this, &CMainFrame::GiveTreeBarItsWidth, Qt::QueuedConnection);
}

bool CMainFrame::event(QEvent* event) {
    const bool done = QMainWindow::event(event);
    // A bar's separator dragged: the Tree Bar has the width the user gave it.
    if (event->type() == QEvent::MouseButtonPress) m_treeBarWidthAtPress = m_treeBar->width();
    if (event->type() == QEvent::MouseButtonRelease && m_treeBar->width() != m_treeBarWidthAtPress)
        m_treeBarOwnWidth = m_treeBar->width();
    return done;
}

// Gives the Tree Bar back its own width when the layout has made it narrower, and only while it is
// shown and docked at the left. Example: own 230 and current 180 is 50 missing; with 20 spare
// pixels and the Modules Bar widened 62 beyond its own width, it gives 50, of which 30 comes from
// the Modules Bar.
void CMainFrame::GiveTreeBarItsWidth() {
    if (layout()) layout()->activate();
    // With no own width recorded, the present width becomes the own width.
    if (m_treeBarOwnWidth < 0) m_treeBarOwnWidth = m_treeBar->width();
    if (m_treeBar->isHidden() || m_treeBar->isFloating() || dockWidgetArea(m_treeBar) != Qt::LeftDockWidgetArea)
        return;
    const int missing = m_treeBarOwnWidth - m_treeBar->width();
    if (missing <= 0) return;
    // The room comes from the workspace's spare width first, then from what a
    // module widened the Modules Bar by (it scrolls instead).
    const int spare = WorkspaceSpareWidth();
    QWidget* room = m_modulesBar->Room();
    const bool modulesWidened = m_modulesBarOwnWidth != 0 && !m_modulesBar->isHidden() &&
                                !m_modulesBar->isFloating() && dockWidgetArea(m_modulesBar) == Qt::RightDockWidgetArea;
    const int widenedBy = modulesWidened ? std::max(0, room->width() - m_modulesBarOwnWidth) : 0;
    const int give = std::min(missing, spare + widenedBy);
    if (give <= 0) return;
    const int fromModules = std::max(0, give - spare);
    if (fromModules > 0)
        resizeDocks({m_treeBar, m_modulesBar}, {m_treeBar->width() + give, m_modulesBar->width() - fromModules},
                    Qt::Horizontal);
    else
        resizeDocks({m_treeBar}, {m_treeBar->width() + give}, Qt::Horizontal);
    if (layout()) layout()->activate();
    // The Modules Bar's narrower width is still its module's, not one the user chose.
    if (fromModules > 0) m_modulesBarWidenedTo = room->width();
}

void CMainFrame::SaveBarState() {
    // The next run starts without a module shown: the layout keeps the
    // Modules Bar's own width, not the one a module widened it to, which the
    // next run could not tell from a width the user chose.
    if (m_modulesBarOwnWidth != 0) FitModulesBarTo(0);
    QSettings s(kSettingsOrganisation, kSettingsApplication);
    // These are the keys that Create reads back at the next start.
    s.setValue("BarState", saveState());
    s.setValue("BarState1", saveGeometry());
}

void CMainFrame::OnDocumentsChanged() {
    // Frames that are closing do not count, so the last window's own closing already switches to
    // the no-document menus.
    bool any = false;
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        auto* f = qobject_cast<WavFrame*>(w);
        if (f && !f->IsClosing()) any = true;
    }
    ShowMenus(any);
    if (!any) setWindowTitle("Wavelore");
    if (m_created) UpdateCommandUi();
}

// ---------------------------------------------------------------- window events

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The modules are closed, then the windows, and only then is the layout saved. The close is
    // always accepted.
    if (m_moduleHost) m_moduleHost->CloseAll();
    m_mdi->closeAllSubWindows();
    SaveBarState();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs are accepted; everything else is refused.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // Opening a file can destroy the frame, and the QPointer stops the loop when that happens.
    // URLs that are not local files are skipped.
    QPointer<CMainFrame> self(this);
    for (const QUrl& url : urls) {
        if (!self) return;
        if (url.isLocalFile()) m_app->OpenDocumentFile(url.toLocalFile(), true);
    }
}
