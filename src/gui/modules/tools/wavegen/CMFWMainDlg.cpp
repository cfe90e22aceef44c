/*
 * Implements the Wave Generator's interactive list, the in-place cell editor, and the page that
 * holds them. A double click opens a CEditItem over one cell. Tab, Enter, Esc or losing focus ends
 * it through Finish, and Finish hands the text to CEditList::EndEdit. EndEdit checks the text,
 * stores it or restores the saved text, and then emits RowEdited. The page turns that signal into
 * EntryAdded or EntryUpdated, using m_editing, m_savedText and m_lastColumn, which the list shares
 * with the page. The page's buttons add new rows marked "N" and delete rows with EntryDeleted.
 */
#include "gui/modules/tools/wavegen/CMFWMainDlg.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/modules/tools/wavegen/SineSum.h"
#include "core/signal/Notify.h"

namespace {

// The whole number a cell's text starts with (0 for none), as the list reads
// amplitudes and frequencies.
int CellInt(const QString& text) {
    // Only a leading signed integer counts: "  -5abc" gives -5, "12.7" gives 12, and "..." or ""
    // give 0.
    static const QRegularExpression lead("^\\s*[-+]?\\d+");
    const QRegularExpressionMatch m = lead.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toInt() : 0;
}

// Text that is not wholly a number, such as "" or "...", gives 0.
float CellFloat(const QString& text) {
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

QString PhaseText(double phase) { return QString::asprintf("%.2f", phase); }

}  // namespace

// ---------------------------------------------------------------- CEditItem

CEditItem::CEditItem(CEditList* list, int row, int column, const QString& text)
    : QLineEdit(list->viewport()), m_list(list), m_row(row), m_column(column) {
    setObjectName(QString::number(kControlId));
    setFont(list->font());
    setFrame(true);
    setText(text);
    connect(this, &QLineEdit::textChanged, this, &CEditItem::Grow);
}

bool CEditItem::event(QEvent* e) {
    // Tab, Enter and Esc end the edit here, before the dialog's keyboard
    // handling can take them for focus moves or default buttons.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        const bool ending = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
                            key == Qt::Key_Enter || key == Qt::Key_Escape;
        if (ending) {
            e->accept();
            if (e->type() == QEvent::KeyPress) {
                m_tab = key == Qt::Key_Tab;
                m_esc = key == Qt::Key_Escape;
                Finish();
            }
            return true;
        }
    }
    return QLineEdit::event(e);
}

void CEditItem::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    Finish();
}

// The editor widens only when the text no longer fits with a 5-pixel margin. Its new width is the
// text width plus 5, capped at the larger of the space left to the viewport's right edge and its
// current width. Example: text 80 wide, editor 60 wide at x 100, viewport 300 gives min(85,
// max(200, 60)) = 85.
void CEditItem::Grow() {
    if (!m_list) return;
    const int textWidth = QFontMetrics(m_list->font()).horizontalAdvance(text());
    if (textWidth <= width() - 5) return;
    const int right = m_list->viewport()->width();
    resize(std::min(textWidth + 5, std::max(right - x(), width())), height());
}

// Finish can be reached twice, once from the key and again from focusOutEvent when the editor is
// hidden; the flag makes the second call do nothing. deleteLater is used because Finish runs
// inside the editor's own event handling.
void CEditItem::Finish() {
    if (m_finished) return;
    m_finished = true;
    hide();
    deleteLater();
    if (!m_list) return;
    // Focus goes back to the list before EndEdit, because EndEdit may open the next cell's editor,
    // which must end up with the focus. Esc passes a null text, which EndEdit treats as a cancel.
    m_list->setFocus(Qt::OtherFocusReason);
    const QString value = text();
    m_list->EndEdit(m_row, m_column, m_esc ? nullptr : &value, m_tab);
}

// ---------------------------------------------------------------- CEditList

CEditList::CEditList(QWidget* parent) : QTableWidget(0, 4, parent) {
    setObjectName(QString::number(kControlId));
    // The small dialog font, so that five digits fit the narrow columns.
    QFont small = font();
    // The point size is capped at 8; a font already smaller is kept.
    small.setPointSizeF(std::min(small.pointSizeF(), 8.0));
    setFont(small);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(small).height() + 4);
    setHorizontalHeaderLabels({"Ampl", "Freq", "Phase(*PI)", "S"});
    // At least the classic widths; the number columns as wide as five digits.
    const int digits = QFontMetrics(small).horizontalAdvance("00000") + 12;
    const int widths[] = {std::max(40, digits), std::max(40, digits), 70, 40};
    for (int c = 0; c < 4; ++c) {
        setColumnWidth(c, widths[c]);
        horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
}

QString CEditList::Text(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void CEditList::SetText(int row, int column, const QString& text) {
    if (QTableWidgetItem* it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

void CEditList::SetLimits(int maxAmplitude, int maxFrequency) {
    m_maxAmplitude = maxAmplitude;
    m_maxFrequency = maxFrequency;
}

bool CEditList::IsValidNumber(const QString& text) {
    static const QRegularExpression number("^[0-9]+(\\.[0-9]+)?$");
    return number.match(text).hasMatch();
}

bool CEditList::IsInRange(double value, int column) const {
    // Phase must lie in [0, 2); frequency in [0, m_maxFrequency]; every other column is checked
    // against [0, m_maxAmplitude].
    if (column == ColPhase) return value >= 0 && value < 2;
    if (column == ColFrequency) return value >= 0 && value <= m_maxFrequency;
    return value >= 0 && value <= m_maxAmplitude;
}

int CEditList::GetMinFrequency() const {
    int lowest = m_maxFrequency;
    for (int r = 0; r < rowCount(); ++r)
        if (IsComplete(r)) lowest = std::min(lowest, CellInt(Text(r, ColFrequency)));
    return lowest;
}

std::vector<float> CEditList::RemoveEntries(int amplitude, int frequency) {
    std::vector<float> phases;
    // The index moves on only when the row stays, because removeRow shifts the next row into index
    // r.
    for (int r = 0; r < rowCount();) {
        if (IsComplete(r) && CellInt(Text(r, ColAmplitude)) == amplitude &&
            CellInt(Text(r, ColFrequency)) == frequency) {
            phases.push_back(CellFloat(Text(r, ColPhase)));
            removeRow(r);
        } else {
            ++r;
        }
    }
    return phases;
}

void CEditList::mouseDoubleClickEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(e->position().toPoint());
    // The status column is never edited. Before the editor opens, the cell's text is saved so a
    // refused entry can be restored and OnRowEdited can report the old value.
    if (!index.isValid() || index.column() == ColStatus) return;
    m_editing = true;
    m_savedText = Text(index.row(), index.column());
    EditSubItem(index.row(), index.column());
}

void CEditList::EditSubItem(int row, int column) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    // Only one editor lives at a time; an earlier one is discarded.
    if (m_editor) m_editor->deleteLater();
    scrollToItem(item(row, column) ? item(row, column) : item(row, ColStatus));
    QRect cell = visualRect(model()->index(row, column));
    // A cell scrolled off to either side is brought to the viewport's left edge by scrolling by
    // its offset. Its width is then clipped so the editor stays inside the viewport.
    if (cell.left() < 0 || cell.left() > viewport()->width()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.left());
        cell = visualRect(model()->index(row, column));
    }
    cell.setWidth(std::min(columnWidth(column), viewport()->width() - cell.left()));
    const QString text = Text(row, column);
    // The "..." placeholder of a new row opens as an empty editor.
    auto* editor = new CEditItem(this, row, column, text == "..." ? QString() : text);
    editor->setGeometry(cell);
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->setCursorPosition(0);
    m_editor = editor;
}

void CEditList::EndEdit(int row, int column, const QString* text, bool tab) {
    // Tab moves only among the three number columns, wrapping from phase to amplitude: (2 + 1) % 3
    // = 0. The next cell's text is saved here, after RowEdited, because OnRowEdited reads
    // m_savedText as the old value of the cell just edited.
    const auto walkOn = [&] {
        if (!tab || !m_editing) return;
        const int next = (column + 1) % 3;
        m_savedText = Text(row, next);
        EditSubItem(row, next);
    };
    // Nothing is stored for a cancel or a row that no longer exists. A cancel also ends editing
    // mode, so walkOn opens no next cell.
    if (row < 0 || row >= rowCount() || !text) {
        if (!text) m_editing = false;  // Esc cancels the edit
        walkOn();
        return;
    }
    bool ok = IsValidNumber(*text);
    double value = 0;
    if (ok) {
        value = text->toDouble();
        // Amplitude and frequency drop their fraction before the range check: "440.9" is stored as
        // 440. Phase keeps it and is shown with two decimals.
        if (column != ColPhase) value = std::trunc(value);
        ok = IsInRange(value, column);
    }
    if (ok) {
        SetText(row, column,
                column == ColPhase ? PhaseText(static_cast<float>(value)) : QString::number(static_cast<int64_t>(value)));
        m_lastColumn = column;
    } else {
        Notify("Ilegal input", BoxIcon::Warning, "Wavelore");
        m_editing = false;
        SetText(row, column, m_savedText);
    }
    emit RowEdited(row);
    walkOn();
}

// ---------------------------------------------------------------- CMFWMainDlg

CMFWMainDlg::CMFWMainDlg(QWidget* parent) : CWaveGenPage(kTemplateId, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_list = new CEditList(this);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    m_addButton = new QPushButton("Add entry", this);
    m_addButton->setObjectName(QString::number(kAddButtonId));
    m_deleteButton = new QPushButton("Delete entry", this);
    m_deleteButton->setObjectName(QString::number(kDeleteButtonId));
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_deleteButton);
    layout->addLayout(buttons);
    EnableEntryButtons(false);
    connect(m_addButton, &QPushButton::clicked, this, &CMFWMainDlg::OnAddEntry);
    connect(m_deleteButton, &QPushButton::clicked, this, &CMFWMainDlg::OnDeleteEntry);
    connect(m_list, &CEditList::RowEdited, this, &CMFWMainDlg::OnRowEdited);
}

void CMFWMainDlg::EnableEntryButtons(bool enable) {
    m_addButton->setEnabled(enable);
    m_deleteButton->setEnabled(enable);
}

// A new row is incomplete (status "N") and shows "..." in amplitude. "..." is not a valid number,
// so the row stays incomplete until all three cells are set by edits.
void CMFWMainDlg::OnAddEntry() {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    m_list->SetText(row, CEditList::ColAmplitude, "...");
    m_list->SetText(row, CEditList::ColFrequency, "");
    m_list->SetText(row, CEditList::ColPhase, "");
    m_list->SetText(row, CEditList::ColStatus, "N");
    m_list->scrollToItem(m_list->item(row, 0));
}

void CMFWMainDlg::AddListRow(int amplitude, int frequency, double phase) {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    m_list->SetText(row, CEditList::ColAmplitude, QString::number(amplitude));
    m_list->SetText(row, CEditList::ColFrequency, QString::number(frequency));
    m_list->SetText(row, CEditList::ColPhase, PhaseText(phase));
    m_list->SetText(row, CEditList::ColStatus, " ");
    m_list->scrollToItem(m_list->item(row, 0));
}

void CMFWMainDlg::OnDeleteEntry() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_list->rowCount()) return;
    // An incomplete row stands for no sine, so it is removed without a signal. A complete one is
    // reported with its values, and its old fields keep -1.
    if (!m_list->IsComplete(row)) {
        m_list->removeRow(row);
        return;
    }
    SineEntryChange change;
    change.amplitude = CellInt(m_list->Text(row, CEditList::ColAmplitude));
    change.frequency = CellInt(m_list->Text(row, CEditList::ColFrequency));
    change.phase = CellFloat(m_list->Text(row, CEditList::ColPhase));
    m_list->removeRow(row);
    // The selection stays at the same index, or moves to the new last row when the last row was
    // deleted.
    if (m_list->rowCount() > 0) m_list->setCurrentCell(std::min(row, m_list->rowCount() - 1), 0);
    emit EntryDeleted(change);
}

void CMFWMainDlg::DeleteAllRows() {
    // The open editor is hidden and discarded before the rows go, so it does not stay over an
    // emptied list.
    if (CEditItem* editor = m_list->Editor()) {
        editor->hide();
        editor->deleteLater();
    }
    m_list->m_editing = false;
    m_list->setRowCount(0);
}

std::string CMFWMainDlg::BuildReport() const {
    std::vector<SineRowTexts> rows;
    for (int r = 0; r < m_list->rowCount(); ++r) {
        // Rows marked "N" are left out, because only the added ones stand for sines in the report.
        if (m_list->Text(r, CEditList::ColStatus) == "N") continue;
        rows.push_back({m_list->Text(r, CEditList::ColAmplitude).toStdString(),
                        m_list->Text(r, CEditList::ColFrequency).toStdString(),
                        m_list->Text(r, CEditList::ColPhase).toStdString()});
    }
    return SineListReport(rows);
}

void CMFWMainDlg::OnRowEdited(int row) {
    // The page acts only while editing mode is on, so refused entries and cancels send nothing.
    if (!m_list->m_editing || row < 0 || row >= m_list->rowCount()) return;
    const QString a = m_list->Text(row, CEditList::ColAmplitude), f = m_list->Text(row, CEditList::ColFrequency),
                  p = m_list->Text(row, CEditList::ColPhase);
    SineEntryChange change;
    change.amplitude = CellInt(a);
    change.frequency = CellInt(f);
    change.phase = CellFloat(p);
    // For a complete row, the old values equal the new ones except in the column last edited,
    // where they come from the saved text. Example: amplitude 100 changed to 200 at frequency 440
    // gives new (200, 440, p) and old (100, 440, p). Editing mode ends once the message is sent.
    if (m_list->IsComplete(row)) {
        change.oldAmplitude = change.amplitude;
        change.oldFrequency = change.frequency;
        change.oldPhase = change.phase;
        const QString& saved = m_list->m_savedText;
        if (m_list->m_lastColumn == CEditList::ColAmplitude) change.oldAmplitude = CellInt(saved);
        if (m_list->m_lastColumn == CEditList::ColFrequency) change.oldFrequency = CellInt(saved);
        if (m_list->m_lastColumn == CEditList::ColPhase) change.oldPhase = CellFloat(saved);
        m_list->m_editing = false;
        emit EntryUpdated(change);
        return;
    }
    // An incomplete row becomes complete once all three cells hold valid numbers; it is then
    // marked " " and reported as added, with old fields left at -1.
    if (CEditList::IsValidNumber(a) && CEditList::IsValidNumber(f) && CEditList::IsValidNumber(p)) {
        m_list->SetText(row, CEditList::ColStatus, " ");
        m_list->m_editing = false;
        emit EntryAdded(change);
    }
}

void CMFWMainDlg::hideEvent(QHideEvent* event) {
    CWaveGenPage::hideEvent(event);
    // Only a page hidden itself (another tab chosen), not one whose dialog went.
    if (isHidden()) emit Hidden();
}
