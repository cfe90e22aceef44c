// The Digital Watermarking module: signs a mono 16-bit 44100 Hz signal with a
// psychoacoustically shaped watermark ("Signing" tab) or decides whether a
// suspect signal carries the watermark of the selected reference
// ("Detection" tab). The tab shown decides what Apply does.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/modules/applications/watermark/Watermarking.h"
#include "gui/framework/CModuleDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Signing" page.
class CDwmSignDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 189;
    static constexpr int kKeyEditId = 1170;
    static constexpr int kGainEditId = 1171;

    explicit CDwmSignDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    int m_publicKey = 0;
    int m_gainDb = 0;

private:
    QLineEdit* m_keyEdit;
    QLineEdit* m_gainEdit;
};

// The "Detection" page.
class CDwmDetectDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 190;
    static constexpr int kCombineListId = 1130;
    static constexpr int kSourceListId = 1131;
    static constexpr int kGainEditId = 1172;
    static constexpr int kPartialEditId = 1176;
    static constexpr int kSimilarityCheckId = 1177;
    static constexpr int kSimilarityEditId = 1178;
    static constexpr int kCorrelationCheckId = 1179;
    static constexpr int kCorrelationEditId = 1180;
    static constexpr int kLmsCheckId = 1181;
    static constexpr int kLmsLengthEditId = 1182;
    static constexpr int kLmsShiftEditId = 1183;
    static constexpr int kXcorrCheckId = 1184;
    static constexpr int kXcorrEditId = 1185;
    static constexpr int kLmsLengthLabelId = 1186;
    static constexpr int kLmsShiftLabelId = 1187;
    static constexpr int kXcorrLabelId = 1188;
    static constexpr int kKeyEditId = 1189;
    static constexpr int kPathEditId = 1194;
    static constexpr int kBrowseButtonId = 1195;

    // Asks for a signed file starting in folder; an empty path when cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& folder)>;
    // Replaces the file dialog (null restores the program's); returns the previous one.
    static FileChooser SetFileChooser(FileChooser chooser);

    explicit CDwmDetectDlg(QWidget* parent = nullptr);
    // save: controls to members (false when a number does not read);
    // otherwise members to controls with every dependent control's state.
    bool UpdateData(bool save);
    void OnBrowse();

    int m_publicKey = 0;
    int m_gainDb = 0;
    int m_sourceIndex = 0;
    QString m_path;
    int m_partialPercent = 100;
    int m_useSimilarity = 0;
    int m_similarityThreshold = 0;
    int m_combineIndex = 0;
    int m_useCorrelation = 0;
    int m_correlationThreshold = 0;
    int m_useLms = 0;
    int m_lmsLength = 0;
    int m_lmsShift = 0;
    int m_useCrossCorrelation = 0;
    int m_xcorrLength = 0;

private:
    void EnableDependents();

    QLineEdit* m_keyEdit;
    QLineEdit* m_gainEdit;
    QComboBox* m_sourceCombo;
    QLineEdit* m_pathEdit;
    QPushButton* m_browse;
    QLineEdit* m_partialEdit;
    QCheckBox* m_similarityCheck;
    QLineEdit* m_similarityEdit;
    QComboBox* m_combineCombo;
    QCheckBox* m_correlationCheck;
    QLineEdit* m_correlationEdit;
    QCheckBox* m_lmsCheck;
    QLabel* m_lmsLengthLabel;
    QLineEdit* m_lmsLengthEdit;
    QLabel* m_lmsShiftLabel;
    QLineEdit* m_lmsShiftEdit;
    QCheckBox* m_xcorrCheck;
    QLabel* m_xcorrLabel;
    QLineEdit* m_xcorrEdit;
};

class CDwmDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32855;
    static constexpr int kTemplateId = 188;

    CDwmDlg();
    ~CDwmDlg() override;
    void ResetParameters() override;

    CDwmSignDlg* m_signPage;
    CDwmDetectDlg* m_detectPage;
    // The copy of the last watermarked signal (owned), or null.
    std::unique_ptr<Wav> m_signedSignal;

protected:
    bool OnInitDialog() override;
    void OnApply() override;
};
