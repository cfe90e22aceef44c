// The Wave Generator's "Interactive" page: the list of sine waves (amplitude,
// frequency, phase, status) edited in place, with "Add entry" and "Delete
// entry". A row is complete (status " ") once its three cells hold numbers;
// only complete rows stand for sines of the interactive signal. The page tells
// the module dialog of every sine added, changed or deleted in the list.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <vector>

#include "gui/modules/tools/wavegen/CWaveGenDlg.h"

class QPushButton;
class CEditList;

// One edit of the list: the new values, then the old ones (-1, -1, -1.0 for
// an added or deleted row).
struct SineEntryChange {
    int amplitude = 0;
    int frequency = 0;
    float phase = 0;
    int oldAmplitude = -1;
    int oldFrequency = -1;
    float oldPhase = -1.0f;
};

// The in-place editor over one cell. Tab, Enter and Esc end the edit (Tab
// walks on to the next cell of the row, Esc cancels); so does losing the focus.
class CEditItem : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kControlId = 4660;

    CEditItem(CEditList* list, int row, int column, const QString& text);
    int Row() const { return m_row; }
    int Column() const { return m_column; }

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Grow();
    void Finish();

    QPointer<CEditList> m_list;
    int m_row, m_column;
    bool m_esc = false;
    bool m_tab = false;
    bool m_finished = false;
};

class CEditList : public QTableWidget {
    Q_OBJECT
public:
    enum Column { ColAmplitude = 0, ColFrequency = 1, ColPhase = 2, ColStatus = 3 };
    static constexpr int kControlId = 1341;

    explicit CEditList(QWidget* parent = nullptr);

    // Starts the in-place editor on a cell; nothing for a cell that does not exist.
    void EditSubItem(int row, int column);
    // The editor's end: text is null when the edit was cancelled.
    void EndEdit(int row, int column, const QString* text, bool tab);

    void SetLimits(int maxAmplitude, int maxFrequency);
    int MaxAmplitude() const { return m_maxAmplitude; }
    int MaxFrequency() const { return m_maxFrequency; }
    // One or more digits, optionally a point and one or more digits.
    static bool IsValidNumber(const QString& text);
    bool IsInRange(double value, int column) const;
    // The lowest frequency of the complete rows, or the top of the frequency
    // column without one.
    int GetMinFrequency() const;
    // Deletes every complete row with this amplitude and frequency and
    // returns their phases in list order.
    std::vector<float> RemoveEntries(int amplitude, int frequency);

    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    bool IsComplete(int row) const { return Text(row, ColStatus) == " "; }
    CEditItem* Editor() const { return m_editor; }

    // Editing mode: on from a double click until a list message was sent or an
    // entry was refused.
    bool m_editing = false;
    QString m_savedText;
    int m_lastColumn = 0;

signals:
    // A cell of row was set by an edit.
    void RowEdited(int row);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_maxAmplitude = CWaveGenDlg::kListMaxAmplitude;
    int m_maxFrequency = 0;
    QPointer<CEditItem> m_editor;
};

class CMFWMainDlg : public CWaveGenPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 264;
    static constexpr int kAddButtonId = 1330;
    static constexpr int kDeleteButtonId = 1342;

    explicit CMFWMainDlg(QWidget* parent = nullptr);

    CEditList* List() const { return m_list; }
    // "Add entry" and "Delete entry" work only in interactive mode.
    void EnableEntryButtons(bool enable);
    void OnAddEntry();
    void OnDeleteEntry();
    // Appends a complete row.
    void AddListRow(int amplitude, int frequency, double phase);
    void DeleteAllRows();
    // The report of the complete rows.
    std::string BuildReport() const;

signals:
    void EntryAdded(SineEntryChange change);
    void EntryUpdated(SineEntryChange change);
    void EntryDeleted(SineEntryChange change);
    // The page was hidden (another tab was chosen).
    void Hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void OnRowEdited(int row);

    CEditList* m_list;
    QPushButton* m_addButton;
    QPushButton* m_deleteButton;
};
