// Small helpers of module pages: labelled edit rows named by their control id,
// and reading a typed number with the usual refusal box.
#pragma once

#include <QString>
#include <cstdint>

class QFormLayout;
class QLineEdit;
class QWidget;

// Names a control by its id (its Qt object name) and returns it.
template <typename W>
W* NamedControl(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// An edit named by id, added to form under label (with an optional text after it).
QLineEdit* AddEditRow(QFormLayout* form, int id, const QString& label, const QString& suffix = QString());

// The edit's text as a whole number; otherwise "Please enter an integer." in an
// "Error" box, the focus goes to the edit and the result is false.
bool ReadIntField(QLineEdit* edit, int64_t& value);
// The same into an int member, a number beyond the int range held at its end
// (the page's range check then names the range).
bool ReadIntField(QLineEdit* edit, int& value);
// The edit's text as a finite number; otherwise "Please enter a number." as above.
bool ReadDoubleField(QLineEdit* edit, double& value);
// The same into a float member.
bool ReadFloatField(QLineEdit* edit, float& value);

// True when lo <= value <= hi; otherwise the range box ("Please enter an
// integer between lo and hi." or "Please enter a number between lo and hi."),
// the focus goes to the edit and the result is false.
bool CheckIntRange(QLineEdit* edit, int64_t value, int64_t lo, int64_t hi);
bool CheckDoubleRange(QLineEdit* edit, double value, double lo, double hi);

void WriteIntField(QLineEdit* edit, int64_t value);
// Shortest text that reads back as the same value ("10", "1.5").
void WriteDoubleField(QLineEdit* edit, double value);
// The same for a 32-bit float member ("0.03", not its double expansion).
void WriteFloatField(QLineEdit* edit, float value);

// Restricts an edit to digits (an empty text is allowed while typing).
void MakeDigitsOnly(QLineEdit* edit);
