/*
 * Implements the Phone Line Simulator module, which has five tab pages: sets filters, band-pass
 * and loudness filters, noise, codec, and echo. It also provides two modal dialogs for picking
 * filter files and a clickable block diagram of the line that highlights the current tab. Each
 * page keeps its values in members that UpdateData exchanges with the controls. Apply saves every
 * page, copies the members into PhoneLineSettings, and lets CheckPhoneLineSettings reject them,
 * switching to the page it names. It then runs RunPhoneLine on an adjusted copy with a staged
 * progress window and queues the outputs. File picking goes through one shared chooser that
 * SetFileChooser can replace.
 */
#include "gui/modules/applications/phoneline/CPleDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "core/modules/applications/phoneline/PhoneLineChain.h"
#include "core/signal/Wav.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

namespace {

const char* const kFilterFolder = "Phone Line Simulator Module Filters";

QString DefaultChooseFilterFile(QWidget* parent, const QString& title, const QString& folder) {
    QString start = folder;
    if (!start.isEmpty() && !start.endsWith('/')) start += '/';
    start += "*.*";
    const QString filter = "Filter files (*.flt);;All files (*.*)";
    CWaveloreApp* app = CWaveloreApp::Instance();
    if (app && app->Dialogs()) return app->Dialogs()->GetOpenFileName(parent, title, start, filter);
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

PleFileChooser& ChooserSlot() {
    // A function-local static, initialised on first use and shared by every filter dialog.
    static PleFileChooser chooser = DefaultChooseFilterFile;
    return chooser;
}

QString FilterFolder() {
    CWaveloreApp* app = CWaveloreApp::Instance();
    // Without an application instance, the bare folder name is used as a relative path.
    return app ? app->MakeAppPath(kFilterFolder) : QString(kFilterFolder);
}

// One row of a filter dialog.
struct FilterRow {
    int editId, browseId;
    const char* label;
    const char* title;
};
// Three pairs of rows for SLR, RLR and BP, each numerator before denominator. CPleFiltersDlg puts
// rows 2g and 2g+1 into group box g, and CPleMainDlg::OnFilters reads the paths in this same
// order.
constexpr FilterRow kMainRows[6] = {
    {1265, 1269, "Numerator:", "Select a Slr numerator file"},
    {1266, 1270, "Denominator:", "Select a Slr denominator file"},
    {1267, 1271, "Numerator:", "Select a Rlr numerator file"},
    {1268, 1272, "Denominator:", "Select a Rlr denominator file"},
    {1278, 1277, "Numerator:", "Select a BP numerator file"},
    {1280, 1279, "Denominator:", "Select a BP denominator file"},
};
// Two pairs of rows for the SLR and RLR sets, in the order that CPleSrlrsetDlg::OnFilters uses.
constexpr FilterRow kSetRows[4] = {
    {1257, 1258, "Numerator:", "Select a Slr set numerator file"},
    {1260, 1259, "Denominator:", "Select a Slr set denominator file"},
    {1262, 1261, "Numerator:", "Select a Rlr set numerator file"},
    {1264, 1263, "Denominator:", "Select a Rlr set denominator file"},
};

std::string Utf8(const QString& s) { return s.toStdString(); }

// The exchange of a page of two numbers: save reads both edits (false, with
// the framework's box, when one holds no number) or shows both values.
bool ExchangeTwoNumbers(bool save, QLineEdit* first, QLineEdit* second, double& a, double& b) {
    if (!save) {
        WriteDoubleField(first, a);
        WriteDoubleField(second, b);
        return true;
    }
    // Reading into temporaries means that if the second read fails, neither member has changed.
    double x = 0, y = 0;
    if (!ReadDoubleField(first, x) || !ReadDoubleField(second, y)) return false;
    a = x;
    b = y;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- diagram

CPleDiagram::CPleDiagram(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kId));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

void CPleDiagram::SetHighlight(int page) {
    // A repaint is requested only when the highlight actually changes.
    if (page == m_highlight) return;
    m_highlight = page;
    update();
}

// Maps a point to a tab index (0 Sets, 1 BP && LR, 2 Noise, 3 Codec, 4 Echo), or -1 if it hits
// nothing. The ranges are half-open, so a shared edge belongs to the right or lower rectangle. For
// example, (120, 40) lies in {108, 0, 137, 70} and gives 2. A point like (200, 200) matches no
// rectangle and gives -1.
int CPleDiagram::PageAt(QPoint p) {
    struct Rect {
        int left, top, right, bottom, page;
    };
    static constexpr Rect kMap[] = {
        {0, 0, 62, 70, 0},     {175, 70, 239, 154, 0},                          // Sets
        {62, 0, 108, 70, 1},   {106, 70, 143, 154, 1}, {137, 0, 178, 70, 1},   // BP && LR
        {108, 0, 137, 70, 2},  {143, 70, 175, 239, 2},                          // Noise
        {0, 70, 106, 239, 4},                                                   // Echo
        {178, 0, 239, 70, 3},                                                   // Codec
    };
    for (const Rect& r : kMap)
        if (p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom) return r.page;
    return -1;
}

void CPleDiagram::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int page = PageAt(event->position().toPoint());
        // Clicks outside every rectangle emit nothing.
        if (page >= 0) emit pageClicked(page);
    }
    QWidget::mousePressEvent(event);
}

void CPleDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), Qt::white);
    const QColor lit(255, 230, 60), ink(30, 30, 30);
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    // Blocks of the highlighted page are filled with the lit colour, and all others with white.
    auto fill = [&](int page) { return page == m_highlight ? lit : QColor(Qt::white); };
    // An amplifier: a triangle pointing right (or left) with its label.
    auto amplifier = [&](QRectF r, bool right, const QString& label, int page) {
        QPolygonF t;
        if (right) t << r.topLeft() << QPointF(r.right(), r.center().y()) << r.bottomLeft();
        else t << r.topRight() << QPointF(r.left(), r.center().y()) << r.bottomRight();
        p.setBrush(fill(page));
        p.setPen(QPen(ink, 1));
        p.drawPolygon(t);
        p.drawText(QRectF(r.left() - 6, r.bottom() + 1, r.width() + 12, 11), Qt::AlignCenter, label);
    };
    auto box = [&](QRectF r, const QString& label, int page) {
        p.setBrush(fill(page));
        p.setPen(QPen(ink, 1));
        p.drawRect(r);
        p.drawText(r, Qt::AlignCenter, label);
    };
    // An adder: a circle with a plus, fed by a noise (or echo) input from `from`.
    auto adder = [&](QPointF c, QPointF from, const QString& label, int page) {
        p.setPen(QPen(ink, 1));
        // The feed line stops at the circle's edge, 7 px from the centre. For example, from (122,
        // 15) to c = (122, 40) the distance is 25, so the line ends at c + (0, -25) * 7/25 = (122,
        // 33).
        p.drawLine(from, c + (from - c) * (7.0 / std::hypot(from.x() - c.x(), from.y() - c.y())));
        p.setBrush(fill(page));
        p.drawEllipse(c, 7, 7);
        p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
        p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
        // An empty label draws no tag box.
        if (!label.isEmpty()) {
            p.setBrush(fill(page));
            const QRectF tag(from.x() - 14, from.y() - 12, 28, 12);
            p.drawRect(tag);
            p.drawText(tag, Qt::AlignCenter, label);
        }
    };
    auto arrow = [&](QPointF a, QPointF b) {
        p.setPen(QPen(ink, 1));
        p.drawLine(a, b);
        // d is the unit direction and n its normal, so the head is 5 px long and 5 px wide
        // whatever the line's length.
        const QPointF d = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
        const QPointF n(-d.y(), d.x());
        QPolygonF head;
        head << b << b - d * 5 + n * 2.5 << b - d * 5 - n * 2.5;
        p.setBrush(ink);
        p.drawPolygon(head);
    };
    // The y positions of the outgoing (upper) and returning (lower) rows.
    const double top = 40, bottom = 112;
    // Upper row, left to right.
    arrow({2, top}, {14, top});
    amplifier({14, top - 12, 30, 24}, true, "SLRset", 0);
    arrow({44, top}, {66, top});
    amplifier({66, top - 12, 30, 24}, true, "SLR", 1);
    arrow({96, top}, {115, top});
    adder({122, top}, {122, 15}, "Nc", 2);
    arrow({129, top}, {142, top});
    box({142, top - 12, 30, 24}, "BP", 1);
    arrow({172, top}, {184, top});
    box({184, top - 12, 44, 24}, "Codec", 3);
    // The line turns down at the right and comes back along the lower row.
    p.setPen(QPen(ink, 1));
    p.drawLine(QPointF(228, top), QPointF(234, top));
    p.drawLine(QPointF(234, top), QPointF(234, bottom));
    arrow({234, bottom}, {222, bottom});
    amplifier({192, bottom - 12, 30, 24}, false, "RLRset", 0);
    arrow({192, bottom}, {172, bottom});
    adder({165, bottom}, {165, 140}, "Nfor", 2);
    arrow({158, bottom}, {142, bottom});
    amplifier({112, bottom - 12, 30, 24}, false, "RLR", 1);
    arrow({112, bottom}, {93, bottom});
    adder({86, bottom}, {86, bottom}, QString(), 4);
    arrow({79, bottom}, {2, bottom});
    // The echo loop: from the line before RLR through Tr and WEPL into the adder.
    p.setPen(QPen(ink, 1));
    p.drawLine(QPointF(100, bottom), QPointF(100, 86));
    box({52, 78, 28, 16}, "Tr", 4);
    arrow({100, 86}, {80, 86});
    box({14, 78, 34, 16}, "WEPL", 4);
    arrow({52, 86}, {48, 86});
    p.setPen(QPen(ink, 1));
    p.drawLine(QPointF(14, 86), QPointF(8, 86));
    p.drawLine(QPointF(8, 86), QPointF(8, 132));
    p.drawLine(QPointF(8, 132), QPointF(86, 132));
    arrow({86, 132}, {86, bottom + 7});
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::NoBrush);
    // The border is inset by one pixel so its right and bottom edges fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- filter dialogs

CPleFiltersDlg::CPleFiltersDlg(QWidget* parent, bool sets) : QDialog(parent), m_rows(sets ? 4 : 6) {
    // The sets dialog uses object name 237; the main one uses kTemplateId.
    setObjectName(QString::number(sets ? 237 : kTemplateId));
    setWindowTitle(sets ? "Set SLR/RLR sets filters" : "Set SLR/RLR/BP filters");
    setModal(true);
    const FilterRow* rows = sets ? kSetRows : kMainRows;
    const QStringList groups = sets ? QStringList{"SLR set coefficients file", "RLR set coefficients files"}
                                    : QStringList{"SLR coefficients file", "RLR coefficients files", "BP coefficients files"};
    auto* layout = new QVBoxLayout(this);
    for (int g = 0; g < groups.size(); ++g) {
        auto* box = new QGroupBox(groups[g], this);
        auto* grid = new QGridLayout(box);
        for (int k = 0; k < 2; ++k) {
            const int r = 2 * g + k;
            grid->addWidget(new QLabel(rows[r].label, box), k, 0);
            m_edits[r] = NamedControl(new QLineEdit(box), rows[r].editId);
            m_edits[r]->setMinimumWidth(220);
            grid->addWidget(m_edits[r], k, 1);
            m_browse[r] = NamedControl(new QPushButton("Browse", box), rows[r].browseId);
            grid->addWidget(m_browse[r], k, 2);
            const QString title = rows[r].title;
            // r and title are captured by value for each row. An empty result from the chooser
            // leaves the edit unchanged.
            connect(m_browse[r], &QPushButton::clicked, this, [this, r, title] {
                const QString path = CPleDlg::FileChooser()(this, title, FilterFolder());
                if (!path.isEmpty()) m_edits[r]->setText(path);
            });
        }
        layout->addWidget(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QStringList CPleFiltersDlg::Paths() const {
    QStringList paths;
    // Returns m_rows paths: 4 for the sets dialog and 6 for the main one.
    for (int r = 0; r < m_rows; ++r) paths << m_edits[r]->text();
    return paths;
}

void CPleFiltersDlg::SetPaths(const QStringList& paths) {
    // Paths beyond m_rows are ignored, and edits past the end of a shorter list keep their text.
    for (int r = 0; r < m_rows && r < paths.size(); ++r) m_edits[r]->setText(paths[r]);
}

// ---------------------------------------------------------------- pages

CPleMainDlg::CPleMainDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    const std::pair<int, const char*> radios[4] = {{1246, "None"},
                                                   {1242, "ITU-T P.48 (IRS)"},
                                                   {1243, "ITU-T P.830 (Modified IRS)"},
                                                   {1244, "User defined filters"}};
    auto* group = new QButtonGroup(this);
    // The radios get button ids 0..3, in the same order as the m_modes slots.
    for (int i = 0; i < 4; ++i) {
        m_modes[i] = NamedControl(new QRadioButton(radios[i].second, this), radios[i].first);
        group->addButton(m_modes[i], i);
        layout->addWidget(m_modes[i]);
    }
    m_filtersButton = NamedControl(new QPushButton("Filters ...", this), 1245);
    layout->addWidget(m_filtersButton, 0, Qt::AlignRight);
    layout->addStretch(1);
    for (int i = 0; i < 4; ++i)
        connect(m_modes[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // Only the radio that becomes checked acts, so the Filters button follows the new
            // choice and is enabled only for "User defined filters".
            if (on) m_filtersButton->setEnabled(i == 3);
        });
    connect(m_filtersButton, &QPushButton::clicked, this, &CPleMainDlg::OnFilters);
}

bool CPleMainDlg::UpdateData(bool save) {
    if (!save) {
        // Filter modes 0..2 show radios 1..3, and any other mode shows "None". Saving maps radio i
        // back to i - 1, so "None" is saved as -1. For example, mode 2 checks "User defined
        // filters" and enables Filters.
        const int index = m_filterMode >= 0 && m_filterMode <= 2 ? m_filterMode + 1 : 0;
        m_modes[index]->setChecked(true);
        m_filtersButton->setEnabled(index == 3);
        return true;
    }
    // If no radio were checked, the member would keep its value.
    for (int i = 0; i < 4; ++i)
        if (m_modes[i]->isChecked()) m_filterMode = i - 1;
    return true;
}

void CPleMainDlg::OnFilters() {
    CPleFiltersDlg dialog(this, false);
    dialog.SetPaths({m_slrNumFile, m_slrDenFile, m_rlrNumFile, m_rlrDenFile, m_bpNumFile, m_bpDenFile});
    // Cancel keeps the previous paths.
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList p = dialog.Paths();
    // The indices rely on Paths() returning six entries for a dialog made with sets == false.
    m_slrNumFile = p[0];
    m_slrDenFile = p[1];
    m_rlrNumFile = p[2];
    m_rlrDenFile = p[3];
    m_bpNumFile = p[4];
    m_bpDenFile = p[5];
}

CPleEchoDlg::CPleEchoDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_delayEdit = AddEditRow(form, 1248, "Tr delay [ms]");
    m_weplEdit = AddEditRow(form, 1249, "Weighted Echo Path Loss (WEPL) [dB]");
}

bool CPleEchoDlg::UpdateData(bool save) {
    return ExchangeTwoNumbers(save, m_delayEdit, m_weplEdit, m_delayMs, m_weplDb);
}

CPleSrlrsetDlg::CPleSrlrsetDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_none = NamedControl(new QRadioButton("Don't apply sets filters", this), 1254);
    m_user = NamedControl(new QRadioButton("User defined sets filters", this), 1255);
    auto* group = new QButtonGroup(this);
    group->addButton(m_none, 0);
    group->addButton(m_user, 1);
    layout->addWidget(m_none);
    layout->addWidget(m_user);
    m_filtersButton = NamedControl(new QPushButton("Filters ...", this), 1256);
    layout->addWidget(m_filtersButton, 0, Qt::AlignRight);
    layout->addStretch(1);
    // The toggled state feeds setEnabled directly, so the button is on exactly when the
    // user-defined radio is checked.
    connect(m_user, &QRadioButton::toggled, m_filtersButton, &QPushButton::setEnabled);
    connect(m_filtersButton, &QPushButton::clicked, this, &CPleSrlrsetDlg::OnFilters);
}

bool CPleSrlrsetDlg::UpdateData(bool save) {
    if (!save) {
        (m_setsMode == 1 ? m_user : m_none)->setChecked(true);
        m_filtersButton->setEnabled(m_setsMode == 1);
        return true;
    }
    m_setsMode = m_user->isChecked() ? 1 : 0;
    return true;
}

void CPleSrlrsetDlg::OnFilters() {
    CPleFiltersDlg dialog(this, true);
    dialog.SetPaths({m_slrSetNumFile, m_slrSetDenFile, m_rlrSetNumFile, m_rlrSetDenFile});
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList p = dialog.Paths();
    m_slrSetNumFile = p[0];
    m_slrSetDenFile = p[1];
    m_rlrSetNumFile = p[2];
    m_rlrSetDenFile = p[3];
}

CPleNoiseDlg::CPleNoiseDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_ncEdit = AddEditRow(form, 1250, "Channel noise (Nc) [dBov]");
    m_nforEdit = AddEditRow(form, 1251, "Noise floor (Nfor) [dBov]");
}

bool CPleNoiseDlg::UpdateData(bool save) {
    return ExchangeTwoNumbers(save, m_ncEdit, m_nforEdit, m_ncDbov, m_nforDbov);
}

CPleCodecDlg::CPleCodecDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(new QLabel("Codec", this), 0, 0);
    m_codecCombo = NamedControl(new QComboBox(this), 1245);
    // The model is parented to the combo, and its rows follow the order of CodecCatalog(), so a
    // row number is the codec index that m_codec stores.
    auto* model = new QStandardItemModel(m_codecCombo);
    for (const auto& codec : phoneline::CodecCatalog()) {
        auto* item = new QStandardItem(QString::fromStdString(codec->Text()));
        if (!codec->Available()) {
            // A disabled item cannot be chosen from the list, and its tooltip gives the reason.
            item->setEnabled(false);
            item->setToolTip(QString::fromStdString("Not available: " + codec->UnavailableReason() + "."));
        }
        model->appendRow(item);
    }
    m_codecCombo->setModel(model);
    grid->addWidget(m_codecCombo, 0, 1, 1, 2);
    m_qLabel = NamedControl(new QLabel("Q [dB]", this), 1252);
    m_qEdit = NamedControl(new QLineEdit(this), 1247);
    grid->addWidget(m_qLabel, 1, 0);
    grid->addWidget(m_qEdit, 1, 1);
    grid->setRowStretch(2, 1);
    // This also fires for changes made in code, such as UpdateData(false), as long as the index
    // actually changes.
    connect(m_codecCombo, &QComboBox::currentIndexChanged, this, [this](int) { OnCodecChanged(); });
    // A choice by the user reads the page: a Q that is no number gets the usual box.
    connect(m_codecCombo, &QComboBox::activated, this, [this](int) {
        double q = 0;
        if (ReadDoubleField(m_qEdit, q)) m_mnruQ = q;
    });
}

bool CPleCodecDlg::UpdateData(bool save) {
    if (!save) {
        m_codecCombo->setCurrentIndex(m_codec);
        WriteDoubleField(m_qEdit, m_mnruQ);
        return true;
    }
    // The codec is stored before Q is read, so a bad Q still leaves the new codec in the member.
    m_codec = m_codecCombo->currentIndex();
    double q = 0;
    if (!ReadDoubleField(m_qEdit, q)) return false;
    m_mnruQ = q;
    return true;
}

void CPleCodecDlg::OnCodecChanged() {
    m_codec = m_codecCombo->currentIndex();
    // Q and its label are usable only for the MNRU codec.
    const bool mnru = m_codec == phoneline::kCodecMnru;
    m_qEdit->setEnabled(mnru);
    m_qLabel->setEnabled(mnru);
}

// ---------------------------------------------------------------- the module

CPleDlg::CPleDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Phone Line Simulator"),
      m_diagram(new CPleDiagram),
      m_mainPage(new CPleMainDlg),
      m_echoPage(new CPleEchoDlg),
      m_setsPage(new CPleSrlrsetDlg),
      m_noisePage(new CPleNoiseDlg),
      m_codecPage(new CPleCodecDlg) {}

// An empty chooser restores the default. The previous chooser is returned so the caller can put it
// back.
PleFileChooser CPleDlg::SetFileChooser(PleFileChooser chooser) {
    PleFileChooser previous = ChooserSlot();
    ChooserSlot() = chooser ? std::move(chooser) : PleFileChooser(DefaultChooseFilterFile);
    return previous;
}

PleFileChooser CPleDlg::FileChooser() { return ChooserSlot(); }

bool CPleDlg::OnInitDialog() {
    // This order gives tab indices 0 Sets, 1 BP && LR, 2 Noise, 3 Codec, 4 Echo, which the
    // diagram's page numbers follow.
    m_tab->AddTab(m_setsPage, "Sets", nullptr);
    m_tab->AddTab(m_mainPage, "BP && LR", nullptr);
    m_tab->AddTab(m_noisePage, "Noise", nullptr);
    m_tab->AddTab(m_codecPage, "Codec", nullptr);
    m_tab->AddTab(m_echoPage, "Echo", nullptr);
    // The diagram sits below the buttons, above the description.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        // The diagram was created without a parent. If the dialog's layout is not a QVBoxLayout,
        // the diagram is not placed at all.
        m_diagram->setParent(this);
        column->insertWidget(3, m_diagram, 0, Qt::AlignHCenter);
    }
    connect(m_tab, &CXTabCtrl::tabSelChanged, this, &CPleDlg::UpdateDiagram);
    connect(m_diagram, &CPleDiagram::pageClicked, this, &CPleDlg::ShowPage);
    InitModuleWithFormat("A simulator of a telephone line channel that models various transmission channel "
                         "degradations according to different ITU-T standards.",
                         "Wavelore_Module_PhoneLineSimulator.pdf", FormatRequirement{1, 0x8000, 0}, "");
    // The dialog opens on the Codec page.
    ShowPage(PageCodec);
    return true;
}

void CPleDlg::ShowPage(int page) {
    // Any page number that is not one of the other four, including -1, selects the Codec tab.
    if (page != PageSets && page != PageMain && page != PageNoise && page != PageEcho) page = PageCodec;
    m_tab->SelectTab(page);
    UpdateDiagram();
}

void CPleDlg::UpdateDiagram() { m_diagram->SetHighlight(m_tab->GetCurSel()); }

void CPleDlg::paintEvent(QPaintEvent* event) {
    // Painting does not loop, because SetHighlight only requests a repaint when the tab changes.
    UpdateDiagram();
    CModuleDialog::paintEvent(event);
}

void CPleDlg::ResetParameters() {
    // The defaults are an A-law codec with Q of 15 dB, noise at -76.15 and -70.15 dBov, the
    // modified IRS filters, no sets filters, zero echo delay, and 110 dB WEPL.
    m_codecPage->m_mnruQ = 15.0;
    m_codecPage->m_codec = phoneline::kCodecALaw;
    m_noisePage->m_ncDbov = -76.15;
    m_noisePage->m_nforDbov = -70.15;
    m_mainPage->m_filterMode = phoneline::FilterModeModifiedIrs;
    m_echoPage->m_delayMs = 0;
    m_echoPage->m_weplDb = 110.0;
    m_setsPage->m_setsMode = 0;
    m_mainPage->UpdateData(false);
    m_codecPage->UpdateData(false);
    m_noisePage->UpdateData(false);
    m_echoPage->UpdateData(false);
    m_setsPage->UpdateData(false);
    // Called directly because UpdateData(false) may not change the combo's index, and then
    // currentIndexChanged would not fire to set the Q enables.
    m_codecPage->OnCodecChanged();
}

void CPleDlg::OnApply() {
    // The first page that fails stops Apply, in the order main, codec, echo, sets, noise. Pages
    // saved before the failure keep their new members.
    if (!m_mainPage->UpdateData(true) || !m_codecPage->UpdateData(true) || !m_echoPage->UpdateData(true) ||
        !m_setsPage->UpdateData(true) || !m_noisePage->UpdateData(true))
        return;
    phoneline::PhoneLineSettings s;
    s.filterMode = m_mainPage->m_filterMode;
    s.setsMode = m_setsPage->m_setsMode;
    s.slrNum = Utf8(m_mainPage->m_slrNumFile);
    s.slrDen = Utf8(m_mainPage->m_slrDenFile);
    s.rlrNum = Utf8(m_mainPage->m_rlrNumFile);
    s.rlrDen = Utf8(m_mainPage->m_rlrDenFile);
    s.bpNum = Utf8(m_mainPage->m_bpNumFile);
    s.bpDen = Utf8(m_mainPage->m_bpDenFile);
    s.slrSetNum = Utf8(m_setsPage->m_slrSetNumFile);
    s.slrSetDen = Utf8(m_setsPage->m_slrSetDenFile);
    s.rlrSetNum = Utf8(m_setsPage->m_rlrSetNumFile);
    s.rlrSetDen = Utf8(m_setsPage->m_rlrSetDenFile);
    s.ncDbov = m_noisePage->m_ncDbov;
    s.nforDbov = m_noisePage->m_nforDbov;
    s.codec = m_codecPage->m_codec;
    s.mnruQ = m_codecPage->m_mnruQ;
    s.delayMs = m_echoPage->m_delayMs;
    s.weplDb = m_echoPage->m_weplDb;
    s.seed = m_seed;
    int page = -1;
    // CheckPhoneLineSettings can name the page with the problem through its page argument; -1
    // leaves the tab as it is.
    if (const std::string problem = phoneline::CheckPhoneLineSettings(s, page); !problem.empty()) {
        ShowModuleError(problem);
        if (page >= 0) ShowPage(page);
        return;
    }
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    WaitCursor wait;
    CProgressDlg progress(this);
    std::string shownStage;
    // The progress window restarts only when the stage text changes, and its percent is updated on
    // every call. RunPhoneLine reports through this same callback.
    auto report = [&](const std::string& stage, int percent) {
        if (stage != shownStage) {
            progress.Start(QString::fromStdString(stage));
            shownStage = stage;
        }
        progress.SetPercent(percent);
    };
    report("Creating Signal:", 10);
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        // The progress window is closed before the error box appears.
        progress.close();
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    phoneline::PhoneLineOutputs out;
    std::string error;
    const bool ok = phoneline::RunPhoneLine(*input, s, out, error, report);
    progress.close();
    if (!ok) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    // The run's log lines go to Qt's info log, each prefixed with the module name.
    for (const std::string& line : out.log) qInfo().noquote() << "Phone Line Simulator:" << QString::fromStdString(line);
    SetReport(out.report);
    // The view is a QPointer, so outputs are dropped if it was destroyed during the run.
    if (!view) return;
    m_pMainFrame->AddPendingOutput(std::move(out.at16k), view);
    // The 16 kHz output is always queued, while the output at the source rate only when
    // RunPhoneLine produced one.
    if (out.atSource) m_pMainFrame->AddPendingOutput(std::move(out.atSource), view);
    m_pMainFrame->ShowPendingOutputs();
}
