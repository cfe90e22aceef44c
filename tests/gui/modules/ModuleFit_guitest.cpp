// Every built module's controls show whole in the Modules Bar: the bar widens
// where a module's pages need more room than its default width gives, and
// narrows again for a module that needs less, and scrolls where a module
// needs more height than it has.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLayoutItem>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>

#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/app/CDockableInfo.h"
#include "gui/framework/CModuleDialog.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/framework/ModuleRegistry.h"
#include "gui/resources/ResourceIds.h"

using namespace app_testing;

namespace {

// Width of the combo's text field, and of the widest of its items' texts
// (the field draws its text one pixel in from either side). The field is the
// one of the least width a layout gives the combo where it has more, so that a
// combo that holds its items only while other controls widen the bar fails too.
std::pair<int, int> ComboTextRoom(QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const int least = combo->minimumWidth() > 0 ? combo->minimumWidth() : combo->minimumSizeHint().width();
    option.rect.setWidth(std::min(combo->width(), least));
    const int field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    return {field, widest};
}

// The commands of the modules the program offers.
std::vector<int> OfferedModules() {
    std::vector<int> ids;
    for (const auto& [id, make] : BuiltInModuleFactories())
        if (IsModuleAvailable(id)) ids.push_back(id);
    return ids;
}

// Gives a module's command and returns its dialog, once shown (null when none opened).
CModuleDialog* OpenModule(CMainFrame* frame, int id) {
    frame->OnCommand(id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return frame->Modules()->Registry().DialogOf(id);
}

// Controls whose children are their own parts (drawn over each other on purpose).
bool IsWholeControl(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QSlider*>(w) || qobject_cast<const QLabel*>(w);
}

// Checks that the shown children of parent lie inside it and that no two of
// them share a pixel, then the same inside every child that holds controls.
void ExpectChildrenApart(QWidget* parent, const std::string& where) {
    std::vector<QWidget*> shown;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisibleTo(parent)) shown.push_back(w);
    auto name = [](const QWidget* w) {
        return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(parent->rect().contains(shown[i]->geometry()))
            << where << ": " << name(shown[i]) << " leaves " << name(parent);
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << where << ": " << name(shown[i]) << " overlaps " << name(shown[j]);
        if (!IsWholeControl(shown[i])) ExpectChildrenApart(shown[i], where);
    }
}

// Checks that the tab bar shows every tab of the control whole: no scroll
// arrows, and each tab inside the bar and wide enough for its title.
void ExpectTabsWhole(CXTabCtrl* tabs, const std::string& where) {
    QTabBar* bar = tabs->TabBar();
    for (QAbstractButton* arrow : bar->findChildren<QAbstractButton*>())
        EXPECT_FALSE(arrow->isVisibleTo(bar)) << where << ": the tab bar shows scroll arrows";
    for (int i = 0; i < bar->count(); ++i) {
        const QRect r = bar->tabRect(i);
        EXPECT_TRUE(bar->rect().contains(r)) << where << ": tab \"" << bar->tabText(i).toStdString()
                                             << "\" lies outside the tab bar";
        EXPECT_GT(r.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
            << where << ": the title of tab \"" << bar->tabText(i).toStdString() << "\" is cut";
    }
}

// The application font for the life of the object.
class AppFontScope {
public:
    explicit AppFontScope(double scale) : m_saved(QApplication::font()) {
        QFont font = m_saved;
        if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scale);
        else font.setPixelSize(static_cast<int>(font.pixelSize() * scale));
        QApplication::setFont(font);
    }
    ~AppFontScope() { QApplication::setFont(m_saved); }
    AppFontScope(const AppFontScope&) = delete;
    AppFontScope& operator=(const AppFontScope&) = delete;

private:
    QFont m_saved;
};

struct LayoutCase {
    double fontScale;  // of the application font
    QSize frame;       // of the main window
    friend void PrintTo(const LayoutCase& c, std::ostream* os) {
        *os << "font x" << c.fontScale << ", window " << c.frame.width() << "x" << c.frame.height();
    }
};

class ModuleLayoutTest : public AppTest, public ::testing::WithParamInterface<LayoutCase> {};

}  // namespace

// Every module dialog lays its controls out one below the other without
// overlaps and shows all its tabs, at the usual font and at a large one (a
// large-font desktop), in a main window large enough for all and in one too
// small: there the bar scrolls.
TEST_P(ModuleLayoutTest, EveryModulesControlsLieApartInTheModulesBar) {
    const LayoutCase c = GetParam();
    AppFontScope font(c.fontScale);
    ASSERT_TRUE(Start());
    frame()->resize(c.frame);
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
    Flush();
    QWidget* area = frame()->GetModulesBar()->Container();
    for (int id : OfferedModules()) {
        CModuleDialog* dialog = OpenModule(frame(), id);
        ASSERT_TRUE(dialog) << id;
        // The dialog has the room it needs, and no more than the bar's when that is enough.
        EXPECT_GE(dialog->height(), dialog->minimumSizeHint().height()) << id;
        EXPECT_TRUE(area->rect().contains(dialog->geometry())) << id;
        // A window wide enough for the module lets the bar show it whole: no sideways scrolling.
        if (c.frame.width() >= 1500) {
            EXPECT_LE(area->width(), frame()->GetModulesBar()->Room()->width()) << id;
        }
        // The description shows three lines at least (it scrolls for more).
        auto* description = dialog->findChild<QPlainTextEdit*>(QString::number(ModuleControlId::Description));
        ASSERT_TRUE(description) << id;
        const int textHeight =
            description->viewport()->height() - 2 * static_cast<int>(description->document()->documentMargin());
        EXPECT_GE(textHeight, 3 * description->fontMetrics().lineSpacing()) << id;
        CXTabCtrl* tabs = dialog->findChild<CXTabCtrl*>();
        for (int t = 0; t < (tabs ? tabs->GetItemCount() : 1); ++t) {
            if (tabs && !tabs->SelectTab(t)) continue;
            Flush();
            ExpectChildrenApart(dialog, std::to_string(id) + " tab " + std::to_string(t));
            // Every tab shows, so that a page is found without trying arrows.
            if (tabs) ExpectTabsWhole(tabs, std::to_string(id) + " tab " + std::to_string(t));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ModuleLayoutTest,
                         ::testing::Values(LayoutCase{1.0, {1500, 860}}, LayoutCase{1.0, {1500, 560}},
                                           LayoutCase{1.6, {1500, 860}}, LayoutCase{1.6, {1000, 660}}));

TEST_F(AppTest, EveryModulesControlsShowWholeInTheModulesBar) {
    ASSERT_TRUE(Start());
    frame()->resize(1500, 900);
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
    frame()->resizeDocks({frame()->GetModulesBar()}, {120}, Qt::Horizontal);
    Flush();
    QWidget* area = frame()->GetModulesBar()->Container();
    for (int id : OfferedModules()) {
        CModuleDialog* dialog = OpenModule(frame(), id);
        ASSERT_TRUE(dialog) << id;
        EXPECT_LE(dialog->width(), area->width()) << id;
        CXTabCtrl* tabs = dialog->findChild<CXTabCtrl*>();
        for (int t = 0; t < (tabs ? tabs->GetItemCount() : 1); ++t) {
            if (tabs && !tabs->SelectTab(t)) continue;
            Flush();
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(dialog) || w->isWindow()) continue;
                if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
                    !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w))
                    continue;
                const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
                EXPECT_LE(r.right(), dialog->width()) << id << " tab " << t << ": " << w->metaObject()->className()
                                                      << " " << w->objectName().toStdString();
                // Whichever item is chosen shows whole.
                if (auto* combo = qobject_cast<QComboBox*>(w)) {
                    const auto [field, widest] = ComboTextRoom(combo);
                    EXPECT_GE(field, widest + 2) << id << " tab " << t << ": combo " << combo->objectName().toStdString();
                }
            }
        }
    }
}

TEST_F(AppTest, TheModulesBarTakesTheWidthOfTheModuleShown) {
    ASSERT_TRUE(Start());
    frame()->resize(1500, 900);
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
    // A narrow bar, so that the modules need more than it has.
    frame()->resizeDocks({frame()->GetModulesBar()}, {120}, Qt::Horizontal);
    Flush();
    QWidget* area = frame()->GetModulesBar()->Container();
    const int own = area->width();
    auto open = [&](int id) {
        CModuleDialog* dialog = OpenModule(frame(), id);
        EXPECT_TRUE(dialog) << id;
        return dialog ? dialog->WidthForPages() : 0;
    };
    const int wide = open(ID_MODULE_PHONE_LINE);
    ASSERT_GT(wide, own);
    EXPECT_EQ(area->width(), wide);
    const int narrow = open(ID_MODULE_COMPANDING);
    ASSERT_LT(narrow, wide) << own;
    EXPECT_EQ(area->width(), std::max(own, narrow));
    open(ID_MODULE_PHONE_LINE);  // brought back to the top
    EXPECT_EQ(area->width(), wide);
    // Closing the module shown sizes the bar for the one that comes back, and
    // closing the last gives the bar its own width again.
    frame()->Modules()->Registry().DialogOf(ID_MODULE_PHONE_LINE)->OnCancel();
    Flush();
    EXPECT_EQ(area->width(), std::max(own, narrow));
    frame()->Modules()->Registry().DialogOf(ID_MODULE_COMPANDING)->OnCancel();
    Flush();
    EXPECT_EQ(area->width(), own);

    // A width the user gives the bar while a module has widened it becomes its own.
    open(ID_MODULE_PHONE_LINE);
    ASSERT_EQ(area->width(), wide);
    frame()->resizeDocks({frame()->GetModulesBar()}, {frame()->GetModulesBar()->width() + 40}, Qt::Horizontal);
    Flush();
    const int chosen = area->width();
    ASSERT_GT(chosen, wide);
    open(ID_MODULE_COMPANDING);
    EXPECT_EQ(area->width(), chosen);
}

TEST_F(AppTest, AfterARestartTheModulesBarNarrowsAsInTheFirstRun) {
    // Opens a signal in a started program and returns the Modules Bar's width
    // before any module widened it.
    auto startWithSignal = [&] {
        EXPECT_TRUE(Start());
        frame()->resize(1500, 900);
        EXPECT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
        Flush();
        return frame()->GetModulesBar()->Room()->width();
    };
    const int own = startWithSignal();
    CModuleDialog* wide = OpenModule(frame(), ID_MODULE_PHONE_LINE);
    ASSERT_TRUE(wide);
    const int widened = frame()->GetModulesBar()->Room()->width();
    ASSERT_GT(widened, own);
    frame()->close();
    app.reset();
    Flush();

    // The next run starts with the bar's own width, and a narrower module
    // sizes it as in the first run.
    EXPECT_EQ(startWithSignal(), own);
    CModuleDialog* noise = OpenModule(frame(), ID_MODULE_NOISE);
    ASSERT_TRUE(noise);
    ASSERT_LT(noise->WidthForPages(), widened);
    EXPECT_EQ(frame()->GetModulesBar()->Room()->width(), std::max(own, noise->WidthForPages()));
    // A width the user gave the bar is still kept between runs.
    frame()->resizeDocks({frame()->GetModulesBar()}, {frame()->GetModulesBar()->width() + 70}, Qt::Horizontal);
    Flush();
    const int chosen = frame()->GetModulesBar()->Room()->width();
    ASSERT_GE(chosen, own + 70);
    OpenModule(frame(), ID_MODULE_PHONE_LINE);
    frame()->close();
    app.reset();
    Flush();
    EXPECT_EQ(startWithSignal(), chosen);
}

TEST_F(AppTest, TheModulesBarMakesRoomForItsScrollBar) {
    ASSERT_TRUE(Start());
    frame()->resize(1500, 900);
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
    CModuleDialog* dialog = OpenModule(frame(), ID_MODULE_PHONE_LINE);
    ASSERT_TRUE(dialog);
    QWidget* area = frame()->GetModulesBar()->Container();
    const int tall = area->width();
    ASSERT_GE(tall, dialog->WidthForPages());
    // A window too short for the dialog: the bar scrolls, and widens so that
    // the scroll bar takes nothing from the pages.
    frame()->resize(1500, 420);
    Flush();
    Flush();
    ASSERT_GT(dialog->height(), frame()->GetModulesBar()->Room()->height());
    EXPECT_GE(area->width(), dialog->WidthForPages());
    EXPECT_GE(dialog->height(), dialog->minimumSizeHint().height());
    // Tall again: the bar gives the room back.
    frame()->resize(1500, 900);
    Flush();
    Flush();
    EXPECT_EQ(area->width(), tall);
}

TEST_F(AppTest, AWindowMadeLargerGivesTheModulesBarTheWidthItsModuleNeeds) {
    AppFontScope font(1.6);
    ASSERT_TRUE(Start());
    frame()->resize(900, 660);
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
    Flush();
    QWidget* room = frame()->GetModulesBar()->Room();
    const int own = room->width();
    CModuleDialog* dialog = OpenModule(frame(), ID_MODULE_OMLSA);
    ASSERT_TRUE(dialog);
    ASSERT_LT(room->width(), dialog->WidthForPages());  // the window leaves the bar too little: it scrolls
    // A smaller module gives the bar its own width back, not the one the window allowed.
    CModuleDialog* small = OpenModule(frame(), ID_MODULE_COMPANDING);
    ASSERT_TRUE(small);
    EXPECT_EQ(room->width(), std::max(own, small->WidthForPages()));
    OpenModule(frame(), ID_MODULE_OMLSA);
    frame()->resize(1600, 900);
    Flush();
    Flush();
    EXPECT_GE(room->width(), dialog->WidthForPages());
    EXPECT_EQ(dialog->width(), frame()->GetModulesBar()->Container()->width());
}

TEST_F(AppTest, AModuleOpenedAfterAWiderOneShowsWholeWithoutSidewaysScrolling) {
    ASSERT_TRUE(Start());
    frame()->resize(1066, 666);
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
    Flush();
    QWidget* area = frame()->GetModulesBar()->Container();
    QWidget* room = frame()->GetModulesBar()->Room();
    const int own = room->width();
    // NPP's hidden pages were last laid out in the wider bar of OM-LSA.
    for (int id : {ID_MODULE_PHONE_LINE, ID_MODULE_NPP, ID_MODULE_OMLSA, ID_MODULE_NPP}) {
        CModuleDialog* dialog = OpenModule(frame(), id);
        ASSERT_TRUE(dialog) << id;
        EXPECT_EQ(room->width(), std::max(own, dialog->WidthForPages())) << id;
        EXPECT_EQ(area->width(), room->width()) << id;
    }
}

TEST_F(AppTest, AWideModuleTakesItsRoomFromTheWorkspaceNotFromTheBarsBesideIt) {
    ASSERT_TRUE(Start());
    frame()->resize(1066, 666);
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
    Flush();
    // A window that leaves the workspace no more than its least width.
    QMdiArea* workspace = frame()->MdiArea();
    frame()->resize(frame()->width() - (workspace->width() - QWidgetItem(workspace).minimumSize().width()), 666);
    Flush();
    Flush();
    QWidget* tree = frame()->GetTreeBar();
    QWidget* info = frame()->GetInfoBar();
    QWidget* room = frame()->GetModulesBar()->Room();
    const int left = tree->width();
    const int own = room->width();
    auto expectLeftBarsKept = [&](const char* when) {
        EXPECT_EQ(tree->width(), left) << when;
        EXPECT_EQ(info->width(), left) << when;
    };
    CModuleDialog* wide = OpenModule(frame(), ID_MODULE_PHONE_LINE);
    ASSERT_TRUE(wide);
    ASSERT_GT(wide->WidthForPages(), own);
    expectLeftBarsKept("wide module");
    EXPECT_EQ(room->width(), own);  // it scrolls instead
    CModuleDialog* narrow = OpenModule(frame(), ID_MODULE_COMPANDING);
    ASSERT_TRUE(narrow);
    expectLeftBarsKept("narrower module");
    EXPECT_EQ(room->width(), std::max(own, narrow->WidthForPages()));
    // A wider window gives the wide module its width, still not from the left bars.
    OpenModule(frame(), ID_MODULE_PHONE_LINE);
    frame()->resize(frame()->width() + wide->WidthForPages(), 666);
    Flush();
    Flush();
    expectLeftBarsKept("wider window");
    EXPECT_EQ(room->width(), wide->WidthForPages());
    // The window narrowed again squeezes the bar; that width is not one the
    // user chose, and the narrower module gives the room back.
    frame()->resize(frame()->width() - wide->WidthForPages(), 666);
    Flush();
    Flush();
    ASSERT_LT(room->width(), wide->WidthForPages());
    expectLeftBarsKept("window narrowed again");
    OpenModule(frame(), ID_MODULE_COMPANDING);
    Flush();
    EXPECT_EQ(room->width(), std::max(own, narrow->WidthForPages()));
    expectLeftBarsKept("narrower module after a narrower window");
    // A window too narrow for all the bars takes from the left ones too, and
    // gives them their width back once it is wide enough again.
    frame()->resize(frame()->width() - 60, 666);
    Flush();
    Flush();
    ASSERT_LT(tree->width(), left);
    frame()->resize(frame()->width() + 60, 666);
    Flush();
    Flush();
    expectLeftBarsKept("window widened again");
}

TEST_F(AppTest, WindowsThatAWiderModulesBarWouldCoverMoveBackIntoTheWorkspace) {
    ASSERT_TRUE(Start());
    frame()->resize(1500, 900);
    std::vector<WavFrame*> windows;
    for (const char* name : {"edge.wav", "wide.wav", "inside.wav"}) {
        WavDoc* doc = app->OpenDocumentFile(WriteWav(name, 1, 8000, 1600, ""));
        ASSERT_TRUE(doc) << name;
        windows.push_back(doc->SourceFrame());
    }
    WavFrame* edge = windows[0];
    WavFrame* wide = windows[1];
    WavFrame* inside = windows[2];
    const QSize least = wide->minimumSize().expandedTo(wide->minimumSizeHint());
    QWidget* workspace = frame()->MdiArea()->viewport();
    Flush();
    // One window ending at the workspace's right edge, one across all of it,
    // one of its least size at the left.
    auto arrange = [&] {
        const int right = workspace->width();
        edge->move(right - edge->width(), 40);
        wide->setGeometry(0, 80, right, wide->height());
        inside->setGeometry(10, 120, least.width(), least.height());
        Flush();
    };
    arrange();
    const int before = workspace->width();
    const QSize edgeSize = edge->size();
    const QRect insideWas = inside->geometry();
    CModuleDialog* module = OpenModule(frame(), ID_MODULE_PHONE_LINE);
    ASSERT_TRUE(module);
    Flush();
    const int after = workspace->width();
    ASSERT_LT(after, before);
    ASSERT_GT(after, 10 + least.width());
    // Moved by as little as it takes, keeping its size; made as wide as the
    // workspace; left where it was.
    EXPECT_EQ(edge->geometry(), QRect(QPoint(after - edgeSize.width(), 40), edgeSize));
    EXPECT_EQ(wide->geometry(), QRect(0, 80, after, edgeSize.height()));
    EXPECT_EQ(inside->geometry(), insideWas);

    // A window whose least width is more than the widened bar leaves the
    // workspace takes its least width at the workspace's left edge.
    module->OnCancel();
    Flush();
    ASSERT_EQ(workspace->width(), before);
    ASSERT_GE(before - after, 60);
    wide->setMinimumWidth(after + 60);
    arrange();
    ASSERT_TRUE(OpenModule(frame(), ID_MODULE_PHONE_LINE));
    Flush();
    ASSERT_EQ(workspace->width(), after);
    EXPECT_EQ(wide->geometry(), QRect(0, 80, after + 60, edgeSize.height()));
}
