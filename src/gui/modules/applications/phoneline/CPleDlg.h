// The Phone Line Simulator module: five parameter pages (sets, loudness
// ratings and band-pass, noise, codec, echo), a block diagram of the
// connection that shows and selects the pages, and the two dialogs that name
// user filter files. Apply runs the core's phone line chain.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "gui/framework/CModuleDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A file-open dialog for a filter file: (parent, title, first folder) -> path,
// empty when cancelled.
using PleFileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& folder)>;

// The block diagram: upper row SLRset, SLR, Nc, BP, Codec; lower row back
// from the codec through the echo adder, RLR, Nfor and RLRset; the blocks of
// the highlighted page filled in yellow.
class CPleDiagram : public QWidget {
    Q_OBJECT
public:
    static constexpr int kId = 1244;
    static constexpr int kWidth = 239;
    static constexpr int kHeight = 154;

    explicit CPleDiagram(QWidget* parent = nullptr);
    // The page whose blocks are filled (-1: none).
    void SetHighlight(int page);
    int Highlight() const { return m_highlight; }
    // The page of a click at p (relative to the picture), or -1.
    static int PageAt(QPoint p);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void pageClicked(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_highlight = -1;
};

// "Set SLR/RLR/BP filters" (modal): six paths, each with "Browse".
class CPleFiltersDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 238;
    CPleFiltersDlg(QWidget* parent, bool sets);
    // The paths in the order of the rows.
    QStringList Paths() const;
    void SetPaths(const QStringList& paths);
    QLineEdit* Edit(int row) const { return m_edits[row]; }
    QPushButton* BrowseButton(int row) const { return m_browse[row]; }
    int RowCount() const { return m_rows; }

private:
    int m_rows;
    QLineEdit* m_edits[6] = {};
    QPushButton* m_browse[6] = {};
};

// "BP && LR": the loudness-rating and band-pass filters.
class CPleMainDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 243;
    explicit CPleMainDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    void OnFilters();

    int m_filterMode = -1;  // -1 None, 0 P.48, 1 P.830, 2 user
    QString m_rlrDenFile, m_rlrNumFile, m_slrDenFile, m_slrNumFile, m_bpDenFile, m_bpNumFile;
    QPushButton* m_filtersButton;
    QRadioButton* m_modes[4];  // None, P.48, P.830, user
};

class CPleEchoDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 242;
    explicit CPleEchoDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    double m_delayMs = 0;
    double m_weplDb = 0;
    QLineEdit* m_delayEdit;
    QLineEdit* m_weplEdit;
};

class CPleSrlrsetDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 223;
    explicit CPleSrlrsetDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    void OnFilters();
    int m_setsMode = -1;
    QString m_rlrSetDenFile, m_rlrSetNumFile, m_slrSetDenFile, m_slrSetNumFile;
    QPushButton* m_filtersButton;
    QRadioButton* m_none;
    QRadioButton* m_user;
};

class CPleNoiseDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 244;
    explicit CPleNoiseDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    double m_ncDbov = 0;
    double m_nforDbov = 0;
    QLineEdit* m_ncEdit;
    QLineEdit* m_nforEdit;
};

class CPleCodecDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 224;
    explicit CPleCodecDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    // Q and its label are enabled exactly for "P.810 (MNRU)".
    void OnCodecChanged();
    int m_codec = -1;
    double m_mnruQ = 0;
    QComboBox* m_codecCombo;
    QLabel* m_qLabel;
    QLineEdit* m_qEdit;
};

class CPleDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32913;
    static constexpr int kTemplateId = 241;
    enum Page { PageSets = 0, PageMain = 1, PageNoise = 2, PageCodec = 3, PageEcho = 4 };

    CPleDlg();
    void ResetParameters() override;
    // Selects a page (any value but 0, 1, 2, 4 selects "Codec") and its diagram.
    void ShowPage(int page);
    void UpdateDiagram();

    // Test seams: the file dialog of the filter dialogs, and the noise seed.
    static PleFileChooser SetFileChooser(PleFileChooser chooser);
    static PleFileChooser FileChooser();
    void SetSeed(std::optional<uint64_t> seed) { m_seed = seed; }

    CPleDiagram* Diagram() const { return m_diagram; }
    CPleMainDlg* MainPage() const { return m_mainPage; }
    CPleEchoDlg* EchoPage() const { return m_echoPage; }
    CPleSrlrsetDlg* SetsPage() const { return m_setsPage; }
    CPleNoiseDlg* NoisePage() const { return m_noisePage; }
    CPleCodecDlg* CodecPage() const { return m_codecPage; }
    CXTabCtrl* Tabs() const { return m_tab; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;
    void paintEvent(QPaintEvent* event) override;

private:
    CPleDiagram* m_diagram;
    CPleMainDlg* m_mainPage;
    CPleEchoDlg* m_echoPage;
    CPleSrlrsetDlg* m_setsPage;
    CPleNoiseDlg* m_noisePage;
    CPleCodecDlg* m_codecPage;
    std::optional<uint64_t> m_seed;
};
