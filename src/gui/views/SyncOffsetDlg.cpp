/*
 * Runs a dialog that picks a synchronisation offset between MinOffset and MaxOffset, with a slider
 * and an edit box that always show the same value. Each input path (moving the slider, typing in
 * the box, the detect button) checks its value and then calls Take. Take writes the value into
 * both controls under the m_updating guard and hands it to the target at once. RunFor builds the
 * dialog for a view, runs it modally and deletes it, and puts the view's earlier offset back
 * unless the dialog was accepted.
 */
#include "gui/views/SyncOffsetDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "gui/resources/ResourceIds.h"
#include "gui/views/WavView.h"
#include "gui/views/WavViewOffsetInterface.h"

namespace {

// The number at the start of text (after blanks, with an optional sign), as
// the edit box takes it; false when text does not begin with a number.
bool ReadLeadingInteger(const QString& text, long long& value) {
    // strtoll skips leading blanks, takes a sign and stops at the first non-digit. So "12abc"
    // reads 12, while "abc" or "" leaves end at begin and gives false. A number too large for long
    // long comes back as its limit, and the caller clamps it.
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    char* end = nullptr;
    value = std::strtoll(begin, &end, 10);
    return end != begin;
}

}  // namespace

COffsetSelect::COffsetSelect(WavViewOffsetInterface* target, int offset, QWidget* parent)
    : QDialog(parent), m_offset(offset), m_target(target) {
    setWindowTitle("Windows Synchronization Offset");
    setObjectName(QString::number(IDD_SYNC_OFFSET));

    m_offsetText = new QLineEdit(QString::number(m_offset), this);
    m_offsetText->setObjectName(QString::number(IDC_OFFSET_EDIT));
    auto* unit = new QLabel("Samples", this);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QString::number(IDC_OFFSET_SLIDER));
    m_slider->setRange(MinOffset, MaxOffset);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(100);
    m_slider->setSingleStep(1);
    // The page step is a fifth of the range: (1000 - -1000) / 5 = 400 samples.
    m_slider->setPageStep((MaxOffset - MinOffset) / 5);
    // This is set before the connections below, so building the dialog applies nothing to the
    // target.
    m_slider->setValue(m_offset);

    auto* detect = new QPushButton("Auto-detect Using Cross-Correlation", this);
    detect->setObjectName(QString::number(IDC_OFFSET_DETECT));
    // Enter in the edit box then presses OK, the default button, rather than the detect button.
    detect->setAutoDefault(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QString::number(IDOK));
    m_ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));

    auto* row = new QHBoxLayout;
    row->addWidget(m_offsetText);
    row->addWidget(unit);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_slider);
    layout->addWidget(detect);
    layout->addWidget(buttons);
    // Wide enough for the whole title beside the window's buttons.
    resize(std::max(280, fontMetrics().horizontalAdvance(windowTitle()) + 120), 160);

    connect(m_slider, &QSlider::valueChanged, this, &COffsetSelect::OnSliderMoved);
    connect(m_offsetText, &QLineEdit::textChanged, this, &COffsetSelect::OnEditChanged);
    connect(detect, &QPushButton::clicked, this, &COffsetSelect::OnDetect);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void COffsetSelect::Take(int offset) {
    // setValue and setText below emit valueChanged and textChanged; the guard makes both handlers
    // return instead of calling Take again.
    m_updating = true;
    m_offset = offset;
    m_slider->setValue(offset);
    const QString text = QString::number(offset);
    // The text is replaced only when it differs, so typing "12" keeps the cursor, while "5000"
    // (clamped to 1000) or "12abc" is rewritten.
    if (m_offsetText->text() != text) m_offsetText->setText(text);
    m_updating = false;
    // The target hears of the value only after the guard is cleared; without a target the value is
    // only shown.
    if (m_target) m_target->SetOffset(offset);
}

void COffsetSelect::OnSliderMoved(int position) {
    if (m_updating) return;
    // A slider position is always a valid offset, so OK comes back even if the box held a
    // non-number.
    m_ok->setEnabled(true);
    Take(position);
}

void COffsetSelect::OnEditChanged(const QString& text) {
    if (m_updating) return;
    long long value = 0;
    if (!ReadLeadingInteger(text, value)) {
        // Not a number: nothing changes until it is corrected.
        m_ok->setEnabled(false);
        return;
    }
    m_ok->setEnabled(true);
    // An out-of-range entry is clamped, e.g. "-2500" becomes -1000 in both controls.
    Take(static_cast<int>(std::clamp<long long>(value, MinOffset, MaxOffset)));
}

void COffsetSelect::OnDetect() {
    if (!m_target) return;
    const int v = m_target->DetectOffset(MinOffset, MaxOffset);
    if (v < MinOffset || v > MaxOffset) return;  // the detection failed and said so
    m_ok->setEnabled(true);
    Take(v);
}

void COffsetSelect::RunFor(WavView* view) {
    if (!view) return;
    // The QPointer lets the restore below be skipped if the view is destroyed while the dialog
    // runs.
    QPointer<WavView> target(view);
    const int before = view->SyncOffset();
    QPointer<COffsetSelect> dlg = new COffsetSelect(view, before, view);
    const int result = dlg->exec();
    // If the dialog already went with its parent, data() is null and the delete does nothing.
    delete dlg.data();
    // Cancel or closing the window undoes every change that Take applied while the dialog was
    // open.
    if (result != QDialog::Accepted && target) target->SetOffset(before);
}
