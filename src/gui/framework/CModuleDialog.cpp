/*
 * Base widget of every module dialog in a shared parent bar. The constructor builds the controls
 * and the layout and routes Apply through a conversion check before OnApply. Create lets the
 * module's OnInitDialog build its pages and call InitModule or InitModuleWithFormat. These end in
 * SetUpControls, which brings the dialog to the top of the bar. Dialogs in the same parent are
 * siblings: the top one alone is shown and sizes the parent, and OnCancel hands the top back to
 * the sibling raised last. OnSignalSelected enables Apply, and the event filter explains a press
 * on the disabled button. The help opener and the help folder are static slots shared by every
 * dialog.
 */
#include "gui/framework/CModuleDialog.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/views/TabColumns.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

namespace {

// False for a path that is not an existing file, so OnHelp shows its error box.
bool DefaultShellOpen(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

CModuleDialog::ShellOpener& ShellOpenerSlot() {
    static CModuleDialog::ShellOpener opener = DefaultShellOpen;
    return opener;
}

// Empty means the default folder that HelpFolder computes.
QString& HelpFolderSlot() {
    static QString folder;
    return folder;
}

// Controls are named by their numeric id.
QString Id(int id) { return QString::number(id); }

// Report texts use CR LF line ends; the edit boxes show plain line feeds.
QString ToDisplayText(const QString& text) {
    QString out = text;
    // Only CR LF pairs are replaced; a lone CR stays.
    out.replace("\r\n", "\n");
    return out;
}

}  // namespace

CModuleDialog::ShellOpener CModuleDialog::SetShellOpener(ShellOpener opener) {
    ShellOpener previous = ShellOpenerSlot();
    ShellOpenerSlot() = opener ? std::move(opener) : ShellOpener(DefaultShellOpen);
    return previous;
}

void CModuleDialog::SetHelpFolder(const QString& folder) { HelpFolderSlot() = folder; }

QString CModuleDialog::HelpFolder() {
    if (!HelpFolderSlot().isEmpty()) return HelpFolderSlot();
    // For a program in /opt/app/bin this gives /opt/app/bin/help.
    return QCoreApplication::applicationDirPath() + "/help";
}

CModuleDialog::CModuleDialog(int templateId, int commandId, const QString& title, QWidget* parent)
    : QWidget(parent), m_templateId(templateId), m_commandId(commandId) {
    setObjectName(Id(templateId));
    m_title = new QLabel(title, this);
    m_title->setObjectName(Id(ModuleControlId::Title));
    m_title->setAlignment(Qt::AlignCenter);
    m_helpButton = new QToolButton(this);
    m_helpButton->setObjectName(Id(ModuleControlId::Help));
    m_helpButton->setText("?");
    m_tab = new CXTabCtrl(this);
    m_tab->setObjectName(Id(ModuleControlId::TabControl));
    m_applyButton = new QPushButton("Apply", this);
    m_applyButton->setObjectName(Id(ModuleControlId::Apply));
    m_applyButton->setDefault(true);
    // Apply stays disabled until OnSignalSelected finds a usable signal.
    m_applyButton->setEnabled(false);
    m_cancelButton = new QPushButton("Cancel", this);
    m_cancelButton->setObjectName(Id(ModuleControlId::Cancel));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(Id(ModuleControlId::Description));
    m_description->setReadOnly(true);
    // Sized with the font the box has now; changeEvent sizes it again when the font changes.
    FitDescriptionHeight();
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(Id(ModuleControlId::Report));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The report box gets its tab stops from each report's columns.
    SetLetterTabs(m_description);

    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(m_title, 1);
    top->addWidget(m_helpButton);
    layout->addLayout(top);
    layout->addWidget(m_tab);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_applyButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    layout->addWidget(m_description);
    // Stretch 1 gives the report box all extra height; the description box has a fixed height.
    layout->addWidget(m_report, 1);

    // Presses on the disabled Apply reach eventFilter, which explains why it is disabled.
    m_applyButton->installEventFilter(this);
    connect(m_applyButton, &QPushButton::clicked, this, [this] {
        // The converted copy of a signal too short for the module's rate would be empty.
        const std::string refusal =
            m_pMainFrame && AutoAdjustOn() ? AdjustmentRefusal(m_pMainFrame->GetSelectedWav(), m_format) : "";
        if (!refusal.empty()) {
            ShowModuleError(refusal);
            return;
        }
        OnApply();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_helpButton, &QToolButton::clicked, this, [this] { OnHelp(); });
}

CModuleDialog::~CModuleDialog() = default;

bool CModuleDialog::Create(QWidget* parent) {
    // A null parent keeps the parent the dialog already has.
    if (parent) setParent(parent);
    return OnInitDialog();
}

void CModuleDialog::InitModule(const QString& description, const QString& helpFile,
                               const QString& noSignalMessage, QString applyTooltip) {
    // With no tooltip given, the no-signal message serves as the tooltip.
    if (applyTooltip.isEmpty()) applyTooltip = noSignalMessage;
    SetUpControls(description, helpFile, applyTooltip);
    m_noSignalMessage = noSignalMessage;
}

void CModuleDialog::InitModuleWithFormat(const QString& description, const QString& helpFile,
                                         FormatRequirement format, QString applyTooltip) {
    if (applyTooltip.isEmpty()) {
        // An empty requirement text means that the format has no limits.
        const std::string text = FormatRequirementText(format);
        applyTooltip = text.empty() ? QString("This module can work with any wav format.")
                                    : "This module can only work with " + QString::fromStdString(text) +
                                          " wav format";
    }
    SetUpControls(description, helpFile, applyTooltip);
    // Clearing the message lets the format and auto-adjust decide whether Apply is enabled, in
    // OnSignalSelected and ExplainDisabledApply.
    m_noSignalMessage.clear();
    m_format = format;
}

void CModuleDialog::SetUpControls(const QString& description, const QString& helpFile,
                                  const QString& applyTooltip) {
    m_tab->SetUpToolTips(this);
    // Brings the new dialog to the top and hides the siblings.
    FitToParent(true);
    QFont font("Times New Roman");
    font.setPixelSize(20);
    m_title->setFont(font);
    m_title->setAutoFillBackground(true);
    QPalette pal = m_title->palette();
    const QPalette app = QApplication::palette();
    QColor back = app.color(QPalette::Active, QPalette::Highlight);
    QColor text = app.color(QPalette::Active, QPalette::HighlightedText);
    // A black highlight or text colour in the palette is replaced by fixed colours.
    if (back.rgb() == qRgb(0, 0, 0)) back = QColor(128, 128, 255);
    if (text.rgb() == qRgb(0, 0, 0)) text = Qt::white;
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, text);
    m_title->setPalette(pal);
    m_description->setPlainText(description);
    m_applyButton->setToolTip(applyTooltip);
    m_helpFile = helpFile;
}

void CModuleDialog::FitDescriptionHeight() {
    // Three lines of the box's font, or 60 pixels where that is more.
    const int margin = static_cast<int>(std::ceil(m_description->document()->documentMargin()));
    // For example, a line spacing of 16, a margin of 4 and a frame of 1 give 48 + 10 = 58, so the
    // height is 60.
    const int lines = 3 * m_description->fontMetrics().lineSpacing() + 2 * (margin + m_description->frameWidth());
    m_description->setFixedHeight(std::max(60, lines));
}

void CModuleDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FitDescriptionHeight();
        // Tab stops follow the report text measured in the new font.
        FitTabsToText(m_report);
    }
}

bool CModuleDialog::event(QEvent* event) {
    // The base handles the event first. A dialog being cancelled no longer asks for room, so it
    // does not resize the bar while it hides.
    const bool done = QWidget::event(event);
    // Controls that grew (a font, a changed text) need room too.
    if (event->type() == QEvent::LayoutRequest && isVisible() && !m_closing) AskParentForRoom();
    return done;
}

void CModuleDialog::AskParentForRoom() {
    // The dialog shown asks its parent for the room its controls need, so
    // that none is squeezed onto another or cut (the Modules Bar scrolls
    // where it has less).
    QWidget* parent = parentWidget();
    if (!parent) return;
    const QMargins m = parent->contentsMargins();
    // Width is the larger of the dialog's own least width and its widest page, plus the parent's
    // margins; height is the least height hint plus the margins. The dialog then fills the
    // parent's content rectangle.
    parent->setMinimumSize(WidthForPages() + m.left() + m.right(), minimumSizeHint().height() + m.top() + m.bottom());
    setGeometry(parent->contentsRect());
}

void CModuleDialog::FitToParent(bool bringToTop) {
    // AskParentForRoom also sets the geometry, so both branches fill the parent.
    if (bringToTop) AskParentForRoom();  // which fills the parent too
    else if (QWidget* parent = parentWidget()) setGeometry(parent->contentsRect());
    if (!bringToTop) return;
    // One module dialog shows in the bar at a time: the others stay open
    // underneath, hidden, so that none shows through this one.
    for (CModuleDialog* sibling : SiblingDialogs()) sibling->hide();
    show();
    raise();
}

int CModuleDialog::WidthForPages() const {
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    return std::max(minimumSizeHint().width(), m_tab->PagesMinimumWidth() + m.left() + m.right());
}

std::vector<CModuleDialog*> CModuleDialog::SiblingDialogs() const {
    std::vector<CModuleDialog*> siblings;
    if (QWidget* parent = parentWidget())
        for (QObject* child : parent->children())  // bottom to top
            if (auto* d = qobject_cast<CModuleDialog*>(child); d && d != this && !d->m_closing) siblings.push_back(d);
    return siblings;
}

bool CModuleDialog::AutoAdjustOn() const {
    // The setting is on by default.
    return m_pMainFrame ? m_pMainFrame->IsAutoAdjustOn() : true;
}

void CModuleDialog::OnSignalSelected(Wav* wav) {
    // A signal is required. With a no-signal message any signal will do; otherwise auto-adjust on,
    // or a signal that already fits the format, enables Apply.
    const bool enable =
        wav && (!m_noSignalMessage.isEmpty() || AutoAdjustOn() || WavFitsFormat(wav, m_format));
    m_applyButton->setEnabled(enable);
}

void CModuleDialog::ExplainDisabledApply() {
    // The no-signal message comes first. With auto-adjust on and a format, Apply is disabled only
    // for lack of a signal, and nothing is shown.
    if (!m_noSignalMessage.isEmpty()) {
        ShowModuleError(m_noSignalMessage.toStdString());
    } else if (!AutoAdjustOn()) {
        ShowModuleError("This module can only open " + FormatRequirementText(m_format) +
                        "\nEnable \"Auto-adjust signal to module\" from the menu to perform auto conversion.");
    }
}

bool CModuleDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_applyButton && !m_applyButton->isEnabled() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ExplainDisabledApply();
        // Returning true consumes the press.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

std::unique_ptr<Wav> CModuleDialog::MakeAdjustedInput(WavView* view) const {
    // Null for a missing view or a view with no signal; otherwise a copy converted to m_format.
    if (!view || !view->GetWav()) return nullptr;
    return MakeAdjustedCopy(view->GetWav(), m_format);
}

void CModuleDialog::OnHelp() {
    const QString path = QDir(HelpFolder()).filePath(m_helpFile);
    // An empty help file skips the opener; the box shows the path that was tried.
    if (m_helpFile.isEmpty() || !ShellOpenerSlot()(path))
        ShowModuleError("Error with opening the help file\n" + path.toStdString());
}

void CModuleDialog::SetReport(const std::string& report) {
    m_report->setPlainText(ToDisplayText(QString::fromStdString(report)));
    // Its columns line up as the text graph windows line up theirs.
    FitTabsToText(m_report);
    // Runs after the tab stops are set, so the last line is scrolled to in its final layout.
    ShowLastLine(m_report);
}

void CModuleDialog::OnCancel() {
    // A second cancel, for example from the closing main frame after the button, does nothing.
    if (m_closing) return;
    m_closing = true;
    // The host is told before the dialog hides.
    if (m_pMainFrame) m_pMainFrame->OnModuleClosed(m_commandId);
    const bool wasShown = isVisible();
    // The keyboard focus stays in the Modules Bar. Left in this dialog, it
    // would pass on as the dialog hides to the next widget that can take it,
    // often a signal window opened after the dialog, which would become the
    // active window and the selection.
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
    hide();
    // The dialog opened before this one comes back into view.
    const std::vector<CModuleDialog*> siblings = SiblingDialogs();
    // The sibling raised last takes the top and sizes the parent. With no sibling left, the
    // parent's least size goes back to 0 so the bar can shrink; a hidden dialog changes neither.
    if (wasShown && !siblings.empty()) siblings.back()->FitToParent(true);
    else if (wasShown && parentWidget()) parentWidget()->setMinimumSize(0, 0);
    // Deferred, so the dialog outlives the handler that called OnCancel, such as the Cancel
    // button's clicked slot.
    deleteLater();
}

void ShowModuleError(const std::string& text) { Notify(text, BoxIcon::Warning, "Error"); }

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { End(); }
// m_active limits each object to one restore, which matches its one setOverrideCursor, even when
// End runs before the destructor.
void WaitCursor::End() {
    if (!m_active) return;
    m_active = false;
    QApplication::restoreOverrideCursor();
}
