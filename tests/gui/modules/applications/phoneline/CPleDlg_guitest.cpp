/*
 * Checks the phone line simulator dialog on FakeMainFrame: its five tabs and default values, the
 * codec list against phoneline::CodecCatalog, diagram clicks that pick a tab, the codec choice
 * that enables Q, resets, the filter dialogs and Apply refusals. PleBench opens the dialog once
 * per test, and Click sends mouse presses to the diagram. OnModal queues code to run inside the
 * next modal dialog. Files are chosen through CPleDlg::SetFileChooser, which is set on the class
 * rather than on one dialog, so a test that replaces it must put the previous chooser back.
 */
#include "gui/modules/applications/phoneline/CPleDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/ModuleTestSupport.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// host and bar are declared before dlg, so both exist when the member initializer opens the
// dialog.
struct PleBench {
    FakeMainFrame host;
    QWidget bar;
    CPleDlg* dlg = OpenModuleDialog<CPleDlg>(host, bar);
    int Page() const { return dlg->Tabs()->GetCurSel(); }
    // Sends only a press, built at a point local to the diagram with its matching global position.
    // sendEvent delivers it at once, so the page has already changed when Click returns.
    void Click(QPoint at) const {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), dlg->Diagram()->mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dlg->Diagram(), &press);
    }
};

// Runs `inside` on the next modal dialog once it is open.
void OnModal(std::function<void(QWidget*)> inside) {
    // The zero-delay timer fires on the next event loop pass, which is the modal dialog's own
    // loop. OnModal must therefore be called before the click that opens the dialog. The ASSERT
    // only leaves the lambda.
    QTimer::singleShot(0, [inside] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_TRUE(w);
        inside(w);
    });
}

}  // namespace

TEST(CPleDlg, OpensOnCodecWithItsDefaults) {
    PleBench b;
    ASSERT_TRUE(b.dlg);
    // "&&" shows as a single "&" on the tab because Qt reads a lone "&" as a shortcut mark, and
    // tabText returns the text as set.
    const QStringList tabs = {"Sets", "BP && LR", "Noise", "Codec", "Echo"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.dlg->Tabs()->TabBar()->tabText(i), tabs[i]);
    EXPECT_EQ(b.Page(), CPleDlg::PageCodec);
    EXPECT_EQ(b.dlg->Diagram()->Highlight(), CPleDlg::PageCodec);
    EXPECT_EQ(b.dlg->Diagram()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b.dlg->Diagram()->size(), QSize(239, 154));
    EXPECT_EQ(b.dlg->HelpFile(), "Wavelore_Module_PhoneLineSimulator.pdf");
    CPleCodecDlg* codec = b.dlg->CodecPage();
    EXPECT_EQ(codec->m_codecCombo->currentText(), "A-Law");
    EXPECT_FALSE(codec->m_qEdit->isEnabled());
    EXPECT_FALSE(codec->m_qLabel->isEnabled());
    EXPECT_EQ(codec->m_qEdit->text(), "15");
    EXPECT_EQ(b.dlg->NoisePage()->m_ncEdit->text(), "-76.15");
    EXPECT_EQ(b.dlg->NoisePage()->m_nforEdit->text(), "-70.15");
    EXPECT_EQ(b.dlg->EchoPage()->m_weplEdit->text(), "110");
    EXPECT_TRUE(b.dlg->MainPage()->m_modes[2]->isChecked());
    EXPECT_FALSE(b.dlg->MainPage()->m_filtersButton->isEnabled());
    EXPECT_TRUE(b.dlg->SetsPage()->m_none->isChecked());
    EXPECT_FALSE(b.dlg->SetsPage()->m_filtersButton->isEnabled());

    // The list: 18 items, the codecs this build lacks greyed with their reason.
    auto* model = qobject_cast<QStandardItemModel*>(codec->m_codecCombo->model());
    // Each catalog entry's Available decides both whether its row is enabled and whether a reason
    // tooltip is set, so the 18 rows must stay in catalog order.
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rowCount(), 18);
    EXPECT_EQ(model->item(0)->text(), "µ-Law");
    EXPECT_EQ(model->item(13)->text(), "G.729 CS-ACELP 8kbps");
    for (int i = 0; i < 18; ++i) {
        const bool available = phoneline::CodecCatalog()[i]->Available();
        EXPECT_EQ(model->item(i)->isEnabled(), available) << i;
        EXPECT_EQ(model->item(i)->toolTip().isEmpty(), available) << i;
    }
}

TEST(CPleDlg, DiagramClicksSelectPages) {
    PleBench b;
    ASSERT_TRUE(b.dlg);
    struct Case {
        QPoint at;
        int page;  // -1: nothing changes
    } cases[] = {{{106, 80}, CPleDlg::PageMain}, {{105, 80}, CPleDlg::PageEcho}, {{200, 200}, -1},
                 {{10, 10}, CPleDlg::PageSets},  {{120, 10}, CPleDlg::PageNoise}, {{200, 10}, CPleDlg::PageCodec},
                 {{200, 100}, CPleDlg::PageSets}, {{150, 100}, CPleDlg::PageNoise}};
    // Each click starts from the Codec page, so -1 means the page stays Codec. (106, 80) and (105,
    // 80) sit on either side of the border between the main and echo areas.
    for (const Case& c : cases) {
        b.dlg->ShowPage(CPleDlg::PageCodec);
        b.Click(c.at);
        const int expected = c.page < 0 ? CPleDlg::PageCodec : c.page;
        EXPECT_EQ(b.Page(), expected) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(b.dlg->Diagram()->Highlight(), expected);
    }
    // A tab change by the user redraws the diagram for that page.
    b.dlg->Tabs()->TabBar()->setCurrentIndex(CPleDlg::PageNoise);
    QApplication::processEvents();
    EXPECT_EQ(b.dlg->Diagram()->Highlight(), CPleDlg::PageNoise);
}

TEST(CPleDlg, CodecEnablesQAndResetRestoresTheFilterMode) {
    PleBench b;
    ASSERT_TRUE(b.dlg);
    CPleCodecDlg* codec = b.dlg->CodecPage();
    // MNRU comes twice, so Q is seen turning on, off through GSM, and on again. setCurrentIndex
    // alone drives the enabling.
    for (int index : {phoneline::kCodecMnru, phoneline::kCodecGsm, phoneline::kCodecMnru, phoneline::kCodecMuLaw}) {
        codec->m_codecCombo->setCurrentIndex(index);
        const bool mnru = index == phoneline::kCodecMnru;
        EXPECT_EQ(codec->m_qEdit->isEnabled(), mnru) << index;
        EXPECT_EQ(codec->m_qLabel->isEnabled(), mnru) << index;
    }
    // A user's choice reads Q: no number gives the box, and the enabling still follows.
    {
        RecordingNotifier notifier;
        codec->m_qEdit->setText("abc");
        codec->m_codecCombo->setCurrentIndex(phoneline::kCodecMnru);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as a
        // user's choice, which reads Q. "abc" gives one message, yet the edit stays enabled. The
        // text is set back to 15 before the notifier is destroyed at the block's end.
        emit codec->m_codecCombo->activated(phoneline::kCodecMnru);
        EXPECT_EQ(notifier.messages.size(), 1u);
        EXPECT_TRUE(codec->m_qEdit->isEnabled());
        codec->m_qEdit->setText("15");
    }
    CPleMainDlg* main = b.dlg->MainPage();
    main->m_modes[3]->click();
    EXPECT_TRUE(main->m_filtersButton->isEnabled());
    main->m_modes[0]->click();  // "None" clears the others
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(main->m_modes[i]->isChecked());
    EXPECT_FALSE(main->m_filtersButton->isEnabled());
    // A path set on the page must survive the reset, while mode 2 and A-Law come back.
    main->m_slrNumFile = "/keep/me.flt";
    b.dlg->ResetParameters();
    EXPECT_TRUE(main->m_modes[2]->isChecked());
    for (int i : {0, 1, 3}) EXPECT_FALSE(main->m_modes[i]->isChecked());
    EXPECT_EQ(main->m_slrNumFile, "/keep/me.flt");  // a reset leaves the paths alone
    EXPECT_EQ(codec->m_codecCombo->currentIndex(), phoneline::kCodecALaw);
    EXPECT_FALSE(codec->m_qEdit->isEnabled());
}

TEST(CPleDlg, FilterDialogsBrowseAndCancel) {
    PleBench b;
    ASSERT_TRUE(b.dlg);
    QString askedTitle, askedFolder;
    // The replacement chooser records the title and folder it is asked with and always answers
    // /chosen/bp.flt. The previous chooser it returns is put back at the end of the test.
    const PleFileChooser previous = CPleDlg::SetFileChooser([&](QWidget*, const QString& title, const QString& folder) {
        askedTitle = title;
        askedFolder = folder;
        return QString("/chosen/bp.flt");
    });
    CPleMainDlg* main = b.dlg->MainPage();
    main->m_bpNumFile = "/before/bp.flt";
    // Mode 3 enables the filters button that opens the modal dialog below.
    main->m_modes[3]->click();

    // Browse, then cancel: the page keeps its paths.
    OnModal([](QWidget* w) {
        auto* dlg = qobject_cast<CPleFiltersDlg*>(w);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->windowTitle(), "Set SLR/RLR/BP filters");
        // Row 4 shows the page's BP numerator path and browsing fills it in, yet reject leaves the
        // page untouched.
        EXPECT_EQ(dlg->Edit(4)->text(), "/before/bp.flt");
        dlg->BrowseButton(4)->click();
        EXPECT_EQ(dlg->Edit(4)->text(), "/chosen/bp.flt");
        dlg->reject();
    });
    main->m_filtersButton->click();
    EXPECT_EQ(askedTitle, "Select a BP numerator file");
    EXPECT_TRUE(askedFolder.endsWith("Phone Line Simulator Module Filters"));
    EXPECT_EQ(main->m_bpNumFile, "/before/bp.flt");

    // Browse, then OK: the chosen path and a typed one reach the page.
    OnModal([](QWidget* w) {
        auto* dlg = qobject_cast<CPleFiltersDlg*>(w);
        ASSERT_TRUE(dlg);
        dlg->BrowseButton(4)->click();
        // On accept, both the browsed row 4 and the typed row 1 are copied to the page.
        dlg->Edit(1)->setText("/typed/slr-den.flt");
        dlg->accept();
    });
    main->m_filtersButton->click();
    EXPECT_EQ(main->m_bpNumFile, "/chosen/bp.flt");
    EXPECT_EQ(main->m_slrDenFile, "/typed/slr-den.flt");

    // The sets dialog has its four rows and titles.
    b.dlg->SetsPage()->m_user->click();
    OnModal([](QWidget* w) {
        auto* dlg = qobject_cast<CPleFiltersDlg*>(w);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->windowTitle(), "Set SLR/RLR sets filters");
        EXPECT_EQ(dlg->RowCount(), 4);
        dlg->BrowseButton(3)->click();
        dlg->accept();
    });
    b.dlg->SetsPage()->m_filtersButton->click();
    EXPECT_EQ(askedTitle, "Select a Rlr set denominator file");
    EXPECT_EQ(b.dlg->SetsPage()->m_rlrSetDenFile, "/chosen/bp.flt");
    CPleDlg::SetFileChooser(previous);
}

TEST(CPleDlg, ApplyRefusalsShowTheirPage) {
    PleBench b;
    ASSERT_TRUE(b.dlg);
    RecordingNotifier notifier;
    // A 4000-sample constant signal is opened and selected, so Apply has a signal to run on.
    b.host.OpenSource(MakeWav16(std::vector<int16_t>(4000, 100), 1, 8000));
    b.dlg->OnSignalSelected(b.host.GetSelectedWav());
    struct Case {
        std::function<void()> set;
        const char* message;
        int page;
    } cases[] = {
        {[&] { b.dlg->MainPage()->m_modes[3]->click(); },
         "Could not do user-defined filters when none of the filters is specified.", CPleDlg::PageMain},
        {[&] { b.dlg->SetsPage()->m_user->click(); },
         "Could not do user-defined sets filters when none of the filters is specified.", CPleDlg::PageSets},
    };
    for (const Case& c : cases) {
        b.dlg->ResetParameters();
        // Each case starts on the Echo page, so the page seen afterwards is the one Apply switched
        // to for the missing filters. Each refusal gives one message and opens nothing.
        b.dlg->ShowPage(CPleDlg::PageEcho);
        notifier.messages.clear();
        c.set();
        b.dlg->findChild<QPushButton*>("1003")->click();
        ASSERT_EQ(notifier.messages.size(), 1u);
        EXPECT_EQ(notifier.messages[0], c.message);
        EXPECT_EQ(b.Page(), c.page);
        EXPECT_TRUE(b.host.opened.empty());
    }
}
