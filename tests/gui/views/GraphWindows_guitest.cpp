// Graph windows inside the program: an output carrying graph records (also
// one made by a module's Apply) opens one graph window per record under its
// signal window, they follow the segment under the mouse in segment mode,
// closing hides them and marks their Tree Bar item, and their pop-up menu
// reaches the document.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "gui/app/AppFixture.h"
#include "gui/framework/CModuleDialog.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/framework/ModuleRegistry.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/WavFrame.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/SegmentView.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

class GraphWindowsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        host = std::make_unique<RecordingModuleHost>();
        frame()->SetModuleHost(host.get());
        doc = app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 4000));
        ASSERT_NE(doc, nullptr);
        tree = frame()->GetTreeBar();
    }
    void TearDown() override {
        frame()->SetModuleHost(nullptr);
        AppTest::TearDown();
    }

    // A copy of the source whose time set (4 segments of 1000 samples) carries
    // a curve graph "Energy" and a text graph "Notes", opened as the main
    // frame opens a module's output.
    WavView* OpenOutput() {
        auto w = std::make_unique<Wav>();
        EXPECT_TRUE(w->CreateFrom(doc->SourceFrame()->View()->GetWav(), false, WavKindDerived));
        w->m_name = "speech (GRAPHS)";
        EXPECT_TRUE(w->AllocSegments(SegmentSetTime, 1000, 0, 2, 1));
        EXPECT_TRUE(w->AddSegmentGraph(SegmentSetTime, 0, 10, 1, "Energy", "Index", "Value", false, -1, 1, 0, 9));
        int16_t** curve = nullptr;
        EXPECT_TRUE(w->AddSegmentCurve(SegmentSetTime, 0, "energy", TrackStylePolyline, &curve));
        for (int s = 0; s < 4; ++s)
            for (int i = 0; i < 10; ++i) curve[s][i] = static_cast<int16_t>((s + 1) * 1000 * (i % 3));
        std::string* texts = nullptr;
        EXPECT_TRUE(w->AddSegmentTextGraph(SegmentSetTime, 1, "Notes", &texts));
        for (int s = 0; s < 4; ++s) texts[s] = "segment " + std::to_string(s);
        WavFrame* f = doc->OpenWindowForWav(w.release(), doc->SourceFrame()->View());
        Flush();
        return f ? f->View() : nullptr;
    }
    std::vector<SegmentView*> Graphs(WavView* view) {
        std::vector<SegmentView*> out;
        for (QWidget* w : view->GraphWindows()) out.push_back(qobject_cast<SegmentView*>(w));
        return out;
    }
    QTreeWidgetItem* ItemOf(QWidget* w) const { return tree->Tree()->FindItem(w); }

    std::unique_ptr<RecordingModuleHost> host;
    WavDoc* doc = nullptr;
    CDockableTree* tree = nullptr;
};

// A module whose one output is a copy of its input carrying, in its time set
// (segments of 1000 samples), a curve graph and a text graph.
class TwoGraphModule : public CModuleDialog {
public:
    TwoGraphModule() : CModuleDialog(IDD_TEMPLATE, ID_MODULE_TEMPLATE, "Two graphs") {}
    void ResetParameters() override {}

protected:
    bool OnInitDialog() override {
        m_tab->AddTab(new QWidget, "Page", "page");
        InitModuleWithFormat("Two graphs", "TwoGraphs.pdf", {}, "");
        return true;
    }
    void OnApply() override {
        WavView* view = m_pMainFrame->GetSelectedView();
        if (!view) return;
        std::unique_ptr<Wav> out = MakeAdjustedInput(view);
        out->m_name += " (TWO GRAPHS)";
        out->AllocSegments(SegmentSetTime, 1000, 0, 2, 1);
        out->AddSegmentGraph(SegmentSetTime, 0, 8, 1, "Level", "Index", "Value", false, -1, 1, 0, 7);
        int16_t** curve = nullptr;
        out->AddSegmentCurve(SegmentSetTime, 0, "level", TrackStyleBar, &curve);
        for (uint32_t s = 0; s < out->m_segmentCount[SegmentSetTime]; ++s)
            for (int i = 0; i < 8; ++i) curve[s][i] = static_cast<int16_t>(100 * (s + 1) * i);
        std::string* texts = nullptr;
        out->AddSegmentTextGraph(SegmentSetTime, 1, "Notes", &texts);
        for (uint32_t s = 0; s < out->m_segmentCount[SegmentSetTime]; ++s) texts[s] = "segment " + std::to_string(s);
        SetReport("Two graphs\r\n");
        m_pMainFrame->AddPendingOutput(std::move(out), view);
        m_pMainFrame->ShowPendingOutputs();
    }
};

}  // namespace

TEST_F(GraphWindowsTest, AnOutputWithTwoGraphsOpensTwoWindowsUnderItsView) {
    WavView* view = OpenOutput();
    ASSERT_TRUE(view);
    const std::vector<SegmentView*> graphs = Graphs(view);
    ASSERT_EQ(graphs.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(graphs[i]);
        EXPECT_EQ(graphs[i]->GraphIndex(), i);
        EXPECT_EQ(graphs[i]->GetParentView(), view);
        auto* sub = qobject_cast<QMdiSubWindow*>(graphs[i]->FrameWidget());
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->mdiArea(), frame()->MdiArea());
        EXPECT_TRUE(sub->isVisible());
        ASSERT_TRUE(ItemOf(graphs[i]));
        EXPECT_EQ(ItemOf(graphs[i])->parent(), ItemOf(view));
        EXPECT_FALSE(graphs[i]->SegmentShown());
    }
    EXPECT_EQ(ItemOf(graphs[0])->text(0), "Energy");
    EXPECT_EQ(ItemOf(graphs[1])->text(0), "Notes");
    // The source window opens none.
    EXPECT_TRUE(doc->SourceFrame()->View()->GraphWindows().isEmpty());
}

TEST_F(GraphWindowsTest, AGraphWindowKeepsTheLeastSizeAtWhichItsLayoutHolds) {
    // Six graphs tiled under their signal window share its default width:
    // each is asked for a sixth of it, less than a curve graph's texts need.
    auto w = std::make_unique<Wav>();
    ASSERT_TRUE(w->CreateFrom(doc->SourceFrame()->View()->GetWav(), false, WavKindDerived));
    w->m_name = "speech (SIX GRAPHS)";
    ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 1000, 0, 6, 1));
    for (uint8_t g = 0; g < 6; ++g) {
        ASSERT_TRUE(w->AddSegmentGraph(SegmentSetTime, g, 10, 1, "Energy", "Index", "Value", false, -1, 1, 0, 9));
        int16_t** curve = nullptr;
        ASSERT_TRUE(w->AddSegmentCurve(SegmentSetTime, g, "energy", TrackStylePolyline, &curve));
        for (int s = 0; s < 4; ++s)
            for (int i = 0; i < 10; ++i) curve[s][i] = static_cast<int16_t>((s + 1) * 1000 * (i % 3));
    }
    WavFrame* f = doc->OpenWindowForWav(w.release(), doc->SourceFrame()->View());
    ASSERT_TRUE(f);
    Flush();
    WavView* view = f->View();
    ASSERT_EQ(Graphs(view).size(), 6u);
    SegmentView* graph = Graphs(view)[0];
    ASSERT_TRUE(graph);
    auto* sub = qobject_cast<QMdiSubWindow*>(graph->FrameWidget());
    ASSERT_TRUE(sub);
    const QSize least = graph->LeastSize();
    ASSERT_GT(least.width(), frame()->DefaultChildSize().width() / 6);
    for (SegmentView* other : Graphs(view)) {
        EXPECT_GE(other->width(), least.width());
        EXPECT_TRUE(frame()->MdiArea()->viewport()->rect().contains(other->FrameWidget()->geometry()));
    }
    view->RunCommand(ID_SEGMENT_MODE);
    app_testing::MoveToSegment(view, 1, 4);
    ASSERT_EQ(graph->Segment(), 1);

    // The plot shows between the y labels, the x labels and the legend; the
    // legend stays below the x labels' band.
    auto expectLayoutHolds = [&](const char* when) {
        EXPECT_GE(graph->width(), least.width()) << when;
        EXPECT_GE(graph->height(), least.height()) << when;
        const graph_scale::GraphLayout l = graph->Layout(graph->size());
        const int line = l.topMargin;  // a line of the axis font
        EXPECT_GE(l.plotHeight, graph_scale::kLeastPlotLines * line) << when;
        EXPECT_GE(l.PlotWidth(), graph_scale::kLeastPlotWidthLines * line) << when;
        EXPECT_GE(l.LegendTop(), l.PlotBottom() + l.tickBand) << when;
        const QImage image = graph->RenderImage();
        // The curve (black) draws in the plot, and nothing black (curve or
        // legend) reaches the x labels' band.
        int inPlot = 0, inBand = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = l.leftMargin; x < image.width(); ++x) {
                if (QColor(image.pixel(x, y)) != QColor(Qt::black)) continue;
                if (y >= l.topMargin && y < l.PlotBottom()) ++inPlot;
                if (y >= l.PlotBottom() && y < l.PlotBottom() + l.tickBand) ++inBand;
            }
        EXPECT_GT(inPlot, 10) << when;
        EXPECT_EQ(inBand, 0) << when;
    };
    expectLayoutHolds("opened tiled");

    // Dragged by its lower right corner to a very small size, the window
    // stops at its least size.
    sub->resize(sub->width() + 40, sub->height() + 40);
    Flush();
    // The frame finds its resize corners for the new size on a timer after a
    // resize, or at once on a layout request: ask for it rather than wait.
    QEvent layoutRequest(QEvent::LayoutRequest);
    QApplication::sendEvent(sub, &layoutRequest);
    const QSize beforeDrag = sub->size();
    const QPoint corner(sub->width() - 2, sub->height() - 2);
    auto mouse = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(sub->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(sub, &e);
    };
    mouse(QEvent::MouseMove, corner, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(10, 10), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
    Flush();
    ASSERT_LT(sub->width(), beforeDrag.width()) << "the drag did not resize the window";
    ASSERT_LT(sub->height(), beforeDrag.height()) << "the drag did not resize the window";
    expectLayoutHolds("dragged small");
}

TEST_F(GraphWindowsTest, SegmentModeMovesTheGraphsWithTheMouse) {
    WavView* view = OpenOutput();
    ASSERT_TRUE(view);
    const std::vector<SegmentView*> graphs = Graphs(view);
    ASSERT_EQ(graphs.size(), 2u);
    view->ToggleSegmentMode();
    ASSERT_TRUE(view->SegmentMode());
    MoveToSegment(view, 2, 4);
    for (SegmentView* g : graphs) {
        EXPECT_TRUE(g->SegmentShown());
        EXPECT_EQ(g->Segment(), 2);
    }
    EXPECT_EQ(graphs[0]->windowTitle().toStdString(), "Energy (2: 0.250000-0.375000 Sec)");  // the view counts seconds
    EXPECT_EQ(graphs[0]->Maximum(), 6000);  // per segment
    MoveToSegment(view, 0, 4);
    EXPECT_EQ(graphs[1]->Segment(), 0);
    EXPECT_EQ(graphs[1]->windowTitle().toStdString(), "Notes (0: 0.000000-0.125000 Sec)");
    EXPECT_EQ(graphs[0]->Maximum(), 2000);
}

TEST_F(GraphWindowsTest, ClosingHidesAndMarksTheItemAndSegmentModeBringsItBack) {
    WavView* view = OpenOutput();
    ASSERT_TRUE(view);
    const std::vector<SegmentView*> graphs = Graphs(view);
    ASSERT_EQ(graphs.size(), 2u);
    QPointer<QWidget> sub = graphs[0]->FrameWidget();
    EXPECT_FALSE(sub->close());
    Flush();
    ASSERT_TRUE(sub);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_TRUE(tree->IsMarkedHidden(graphs[0]));
    // "Close" of the pop-up menu does the same.
    graphs[1]->OnCommand(ID_WINDOW_CLOSE);
    EXPECT_FALSE(graphs[1]->FrameWidget()->isVisible());
    EXPECT_TRUE(tree->IsMarkedHidden(graphs[1]));

    view->ToggleSegmentMode();
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(graphs[1]->FrameWidget()->isVisible());
}

TEST_F(GraphWindowsTest, ActivationSelectsTheItemAndAClickTurnsSegmentModeOn) {
    WavView* view = OpenOutput();
    ASSERT_TRUE(view);
    const std::vector<SegmentView*> graphs = Graphs(view);
    ASSERT_EQ(graphs.size(), 2u);
    frame()->SelectView(doc->SourceFrame()->View());
    frame()->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(graphs[1]->FrameWidget()));
    QApplication::processEvents();
    EXPECT_EQ(tree->Tree()->currentItem(), ItemOf(graphs[1]));
    EXPECT_EQ(frame()->GetSelectedView(), view);  // the modules work on its signal

    EXPECT_FALSE(view->SegmentMode());
    const QPointF p(60, 40);
    QMouseEvent release(QEvent::MouseButtonRelease, p, graphs[0]->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(graphs[0], &release);
    EXPECT_TRUE(view->SegmentMode());
}

TEST_F(GraphWindowsTest, TheTreeBarOpensTheMenuAndCloseDerivedWindowsKeepsTheSource) {
    WavView* view = OpenOutput();
    ASSERT_TRUE(view);
    const std::vector<SegmentView*> graphs = Graphs(view);
    ASSERT_EQ(graphs.size(), 2u);

    // A right click on a graph window's item opens its pop-up menu.
    CXtreeCtrl* t = tree->Tree();
    const QPoint p = t->visualItemRect(ItemOf(graphs[0])).center();
    QMouseEvent press(QEvent::MouseButtonPress, p, t->viewport()->mapToGlobal(p), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &press);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "196");
    menu->close();

    QPointer<QWidget> graphFrame = graphs[0]->FrameWidget();
    graphs[0]->OnCommand(ID_CLOSE_DERIVED);
    Flush();
    EXPECT_TRUE(graphFrame.isNull());
    ASSERT_EQ(doc->Frames().size(), 1);
    EXPECT_EQ(doc->Frames()[0], doc->SourceFrame());
}

TEST_F(AppTest, ModuleOutputWithTwoGraphsOpensTwoGraphWindowsThatFollowTheSegment) {
    ScopedModuleFactory factory(ID_MODULE_TEMPLATE, [] { return new TwoGraphModule; });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 4000)));
    Flush();
    WavView* source = frame()->GetSelectedView();
    ASSERT_TRUE(source);
    frame()->OnCommand(ID_MODULE_TEMPLATE);
    CModuleDialog* module = frame()->Modules()->Registry().DialogOf(ID_MODULE_TEMPLATE);
    ASSERT_TRUE(module);
    module->findChild<QPushButton*>("1003")->click();
    Flush();

    WavView* output = nullptr;
    for (QMdiSubWindow* w : frame()->MdiArea()->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<WavFrame*>(w); f && f->View() != source) output = f->View();
    ASSERT_TRUE(output);
    const QList<QWidget*> windows = output->GraphWindows();
    ASSERT_EQ(windows.size(), 2);
    CXtreeCtrl* tree = frame()->GetTreeBar()->Tree();
    std::vector<SegmentView*> graphs;
    for (QWidget* w : windows) {
        auto* g = qobject_cast<SegmentView*>(w);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->FrameWidget()->isVisible());
        ASSERT_TRUE(tree->FindItem(g));
        EXPECT_EQ(tree->FindItem(g)->parent(), tree->FindItem(output));
        graphs.push_back(g);
    }

    // Segment mode: moving over the signal moves both graphs.
    output->ToggleSegmentMode();
    for (int s : {3, 1}) {
        MoveToSegment(output, s, 4);
        for (SegmentView* g : graphs) EXPECT_EQ(g->Segment(), s);
        EXPECT_EQ(graphs[0]->Maximum(), 700 * (s + 1));
    }
}
