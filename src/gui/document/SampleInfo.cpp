/*
 * Builds the modal Signal Information dialog from one view's signal. It shows read-only labels for
 * the format figures, a read-only box with the information string, and a button that clears that
 * string in both the signal and the box. With a null view, or a view without a signal, every field
 * is empty and the clear button is disabled. Each control's object name is its resource id, so the
 * control can be found by id. ShowFor runs the dialog and then deletes it.
 */
#include "gui/document/SampleInfo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/resources/ResourceIds.h"
#include "gui/views/TabColumns.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

namespace {

// The label is named by its id and is selectable, so the user can copy a figure.
QLabel* Field(QWidget* parent, int id, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::number(id));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace

SampleInfo::SampleInfo(WavView* view) : QDialog(view), m_view(view) {
    setWindowTitle("Signal Information");
    setObjectName(QString::number(IDD_SIGNAL_INFO));
    const Wav* w = view ? view->GetWav() : nullptr;
    auto* form = new QFormLayout;
    // Every figure is widened to long long before formatting with %lld.
    auto num = [](long long v) { return QString::asprintf("%lld", v); };
    form->addRow("Name", Field(this, IDC_INFO_NAME, w ? QString::fromStdString(w->m_name) : QString()));
    form->addRow("Num of Samples", Field(this, IDC_INFO_SAMPLES, w ? num(w->m_frames) : QString()));
    form->addRow("Num of Channels", Field(this, IDC_INFO_CHANNELS, w ? num(w->m_channels) : QString()));
    form->addRow("Bits per Channel", Field(this, IDC_INFO_BITS, w ? num(w->m_bitsPerSample) : QString()));
    form->addRow("Bytes per Sample", Field(this, IDC_INFO_BLOCK_ALIGN, w ? num(w->GetBlockAlign()) : QString()));
    form->addRow("Sample Rate [Hz]", Field(this, IDC_INFO_RATE, w ? num(w->m_sampleRate) : QString()));
    form->addRow("Data Length [bytes]",
                 Field(this, IDC_INFO_BYTES, w ? num(static_cast<long long>(w->GetDataSize())) : QString()));
    // Duration is frames divided by rate: 44100 frames at 22050 Hz shows 2.00. A zero rate gives
    // 0.00 instead of a division by zero.
    const double seconds = (w && w->m_sampleRate) ? double(w->m_frames) / w->m_sampleRate : 0.0;
    form->addRow("Data Length [sec]", Field(this, IDC_INFO_SECONDS, w ? QString::asprintf("%.2f", seconds) : QString()));
    form->addRow("Max value (from center)", Field(this, IDC_INFO_PEAK, w ? num(w->m_peak) : QString()));

    m_info = new QPlainTextEdit(this);
    m_info->setObjectName(QString::number(IDC_INFO_STRING));
    m_info->setReadOnly(true);
    m_info->setPlainText(w ? QString::fromStdString(w->m_info) : QString());
    FitTabsToText(m_info);  // the reports' columns line up

    m_clear = new QPushButton("Clear Info String", this);
    m_clear->setObjectName(QString::number(IDC_INFO_CLEAR));
    // The button is enabled only when there is a string to clear.
    m_clear->setEnabled(w && !w->m_info.empty());
    connect(m_clear, &QPushButton::clicked, this, &SampleInfo::OnClearInfo);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    // An ActionRole button does not accept the dialog, so clearing leaves it open.
    buttons->addButton(m_clear, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel("Information", this));
    layout->addWidget(m_info, 1);
    layout->addWidget(buttons);
    resize(420, 460);
    move(200, 200);
    ShowLastLine(m_info);
}

void SampleInfo::ShowFor(WavView* view) {
    // The parent view owns the dialog and may delete it while exec runs, so the QPointer then
    // turns null and deleting it does nothing.
    QPointer<SampleInfo> dlg = new SampleInfo(view);
    dlg->exec();
    delete dlg.data();
}

void SampleInfo::OnClearInfo() {
    QPointer<SampleInfo> self(this);
    const bool yes = AskYesNo("Are you sure you want to clear this string?", "Clear Information String");
    // The box ran an event loop: the view (and with it this dialog) may be gone.
    if (!self || !yes) return;
    // m_view is a QPointer, so a view deleted meanwhile is skipped, while the box is still
    // cleared.
    if (m_view && m_view->GetWav()) m_view->GetWav()->m_info.clear();
    m_info->clear();
    // Once the string is empty there is nothing left to clear.
    m_clear->setEnabled(false);
}
