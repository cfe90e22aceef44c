/*
 * Builds and reads the edit fields of module pages. AddEditRow makes an edit named by its control
 * id. On failure the Read functions show the module error box and move the focus to the edit, so a
 * page's save can chain them with && and stop at the first bad field. The int and float readers go
 * through the 64-bit and double readers. The Check functions add the range refusal after a read
 * succeeds, and the Write functions fill an edit from its member.
 */
#include "gui/framework/PageFields.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <string>

#include "gui/framework/CModuleDialog.h"

QLineEdit* AddEditRow(QFormLayout* form, int id, const QString& label, const QString& suffix) {
    // The edit and the suffix label are parented to the widget the form is set on; with a suffix,
    // the edit takes the row's stretch and the label keeps its natural width.
    auto* parent = form->parentWidget();
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    if (suffix.isEmpty()) {
        form->addRow(label, edit);
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(new QLabel(suffix, parent));
        form->addRow(label, row);
    }
    return edit;
}

bool ReadIntField(QLineEdit* edit, int64_t& value) {
    bool ok = false;
    // Surrounding whitespace is removed first; empty text, a fraction such as "1.5" or a value
    // beyond the qlonglong range fails to parse.
    const qlonglong v = edit->text().trimmed().toLongLong(&ok);
    if (!ok) {
        ShowModuleError("Please enter an integer.");
        edit->setFocus();
        return false;
    }
    value = v;
    return true;
}

bool ReadDoubleField(QLineEdit* edit, double& value) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    // A parsed infinity or NaN is refused like unreadable text, so the field never yields a
    // non-finite value.
    if (!ok || !std::isfinite(v)) {
        ShowModuleError("Please enter a number.");
        edit->setFocus();
        return false;
    }
    value = v;
    return true;
}

bool ReadIntField(QLineEdit* edit, int& value) {
    int64_t v = 0;
    if (!ReadIntField(edit, v)) return false;
    // For example, 5000000000 is stored as 2147483647 rather than wrapping.
    value = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

bool ReadFloatField(QLineEdit* edit, float& value) {
    double v = 0;
    if (!ReadDoubleField(edit, v)) return false;
    // Rounds to the nearest float, e.g. 0.1 is kept as 0.100000001.
    value = static_cast<float>(v);
    return true;
}

bool CheckIntRange(QLineEdit* edit, int64_t value, int64_t lo, int64_t hi) {
    if (value >= lo && value <= hi) return true;
    ShowModuleError("Please enter an integer between " + std::to_string(lo) + " and " + std::to_string(hi) + ".");
    edit->setFocus();
    return false;
}

bool CheckDoubleRange(QLineEdit* edit, double value, double lo, double hi) {
    if (value >= lo && value <= hi) return true;
    ShowModuleError("Please enter a number between " + QString::number(lo).toStdString() + " and " +
                    QString::number(hi).toStdString() + ".");
    edit->setFocus();
    return false;
}

void WriteIntField(QLineEdit* edit, int64_t value) { edit->setText(QString::number(value)); }

// 15 significant digits: 0.1 is written as "0.1", and 1e20 as "1e+20".
void WriteDoubleField(QLineEdit* edit, double value) { edit->setText(QString::number(value, 'g', 15)); }

void WriteFloatField(QLineEdit* edit, float value) {
    QString text;
    // Stops at the first precision whose text reads back as the same float. For example, 0.03f is
    // 0.0299999993, but 6 digits give "0.03", which reads back equal, so the loop ends at once. If
    // no precision matches, the 9-digit text remains.
    for (int digits = 6; digits <= 9; ++digits) {
        text = QString::number(static_cast<double>(value), 'g', digits);
        if (text.toFloat() == value) break;
    }
    edit->setText(text);
}

void MakeDigitsOnly(QLineEdit* edit) {
    // The edit owns the validator; the pattern accepts no sign or decimal point.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
}
