// The Mix-Max module: trains a speech model from clean speech into a model
// file ("Training") and denoises speech with such a model and a noise
// estimate from the frames without voice activity ("Denoising").
#pragma once

#include <QString>
#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class CExtraWavCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The "Training" page.
class CMixmaxTrainDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 185;
    static constexpr int kModelFileEditId = 1156;
    static constexpr int kBrowseButtonId = 1157;
    static constexpr int kFrameSizeComboId = 1158;
    static constexpr int kMixturesComboId = 1159;
    static constexpr int kIterationsComboId = 1160;
    static constexpr int kWindowComboId = 1161;

    explicit CMixmaxTrainDlg(QWidget* parent = nullptr);
    // save: controls to members; otherwise members to controls.
    bool UpdateData(bool save);
    // Takes the typed path into m_modelFile.
    void ReadModelFile();
    // Chooses the output model file; fills an empty Denoising path too.
    void OnBrowse();

    QString m_frameSize;
    QString m_iterations;
    QString m_mixtures;
    QString m_modelFile;
    int m_window = -1;
    QString m_initialFolder;

    // The Denoising page that receives a chosen path when it has none.
    class CMixmaxReconstDlg* m_denoisingPage = nullptr;

private:
    QLineEdit* m_modelFileEdit;
    QComboBox* m_frameSizeCombo;
    QComboBox* m_mixturesCombo;
    QComboBox* m_iterationsCombo;
    QComboBox* m_windowCombo;
};

// The "Denoising" page.
class CMixmaxReconstDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 186;
    static constexpr int kModelFileEditId = 1159;
    static constexpr int kBrowseButtonId = 1160;
    static constexpr int kPostprocessingCheckId = 1161;
    static constexpr int kCleanSignalComboId = 1162;
    static constexpr int kLowEditId = 1164;
    static constexpr int kHighEditId = 1165;
    static constexpr int kSliderId = 1221;
    static constexpr int kThresholdLabelId = 1222;
    static constexpr int kLowLabelId = 1246;
    static constexpr int kHighLabelId = 1247;
    static constexpr int kThresholdTitleId = 1248;

    explicit CMixmaxReconstDlg(QWidget* parent = nullptr);
    // save: controls to members (false after a box when Low or High is not a
    // number); otherwise members to controls.
    bool UpdateData(bool save);
    // Takes the typed path into m_modelFile.
    void ReadModelFile();
    void OnPostprocessing();
    // Shows the slider's threshold as "%dHz".
    void OnSliderDraw();
    void OnBrowse();
    // Enables or disables the seven postprocessing controls.
    void EnablePostprocessing(bool enable);
    void ShowThreshold(int hz);

    CExtraWavCtrl* CleanSignal() const { return m_cleanSignal; }
    QComboBox* CleanSignalCombo() const { return m_cleanCombo; }

    QString m_modelFile;
    bool m_postprocessing = false;
    int m_threshold = 0;  // slider position; 40 Hz each
    double m_high = 0;
    double m_low = 0;
    QString m_initialFolder;

private:
    QComboBox* m_cleanCombo;
    QLabel* m_thresholdTitle;
    QLabel* m_lowLabel;
    QLabel* m_highLabel;
    QLabel* m_thresholdLabel;
    QLineEdit* m_highEdit;
    QLineEdit* m_lowEdit;
    QSlider* m_slider;
    QLineEdit* m_modelFileEdit;
    QCheckBox* m_postCheck;
    CExtraWavCtrl* m_cleanSignal;
};

class CMixmaxDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32851;
    static constexpr int kTemplateId = 184;

    CMixmaxDlg();
    void ResetParameters() override;
    CMixmaxTrainDlg* TrainingPage() const { return m_train; }
    CMixmaxReconstDlg* DenoisingPage() const { return m_reconst; }

    // The folder the open dialog starts in (the shipped models) and the
    // writable per-user folder where saving starts.
    static QString ModelFolder();
    static QString UserModelFolder();

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CMixmaxReconstDlg* m_reconst;
    CMixmaxTrainDlg* m_train;
};
