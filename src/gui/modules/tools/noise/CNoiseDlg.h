// The Noise and Interference Addition module (Tools menu): adds Gaussian,
// uniform, periodic or file noise to a copy of the selected signal at a chosen
// SNR; the added noise opens as a second signal of kind difference.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "gui/framework/CModuleDialog.h"

class QLineEdit;
class QRadioButton;

// A page with only an SNR edit ("Guassian", "Uniform").
class CNoiseSnrPage : public QWidget {
    Q_OBJECT
public:
    CNoiseSnrPage(int templateId, int snrEditId, QWidget* parent = nullptr);
    bool UpdateData(bool save);
    double m_snr = 10;

protected:
    QLineEdit* m_snrEdit;
};

class CNoiseGaussDlg : public CNoiseSnrPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 181;
    static constexpr int kSnrEditId = 1136;
    explicit CNoiseGaussDlg(QWidget* parent = nullptr) : CNoiseSnrPage(kTemplateId, kSnrEditId, parent) {}
};

class CNoiseUniformDlg : public CNoiseSnrPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 195;
    static constexpr int kSnrEditId = 1196;
    explicit CNoiseUniformDlg(QWidget* parent = nullptr) : CNoiseSnrPage(kTemplateId, kSnrEditId, parent) {}
};

// The "Periodical" page.
class CNoiseTriangleDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 182;
    static constexpr int kSnrEditId = 1134;
    static constexpr int kFrequencyEditId = 1135;
    static constexpr int kPhaseEditId = 1136;
    static constexpr int kTriangleRadioId = 1146;
    static constexpr int kSinusoidRadioId = 1147;

    explicit CNoiseTriangleDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    double m_snr = 10;
    double m_frequency = 1000;
    double m_phase = 1.5;
    int m_shape = 0;  // 0 triangle, 1 sinusoid

private:
    QLineEdit* m_snrEdit;
    QLineEdit* m_frequencyEdit;
    QLineEdit* m_phaseEdit;
    QRadioButton* m_triangle;
    QRadioButton* m_sinusoid;
};

// The "From file" page.
class CNoiseGenDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 178;
    static constexpr int kSnrEditId = 1135;
    static constexpr int kPathEditId = 1134;
    static constexpr int kBrowseButtonId = 1131;

    // Asks for a noise file starting in folder; an empty path when cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& folder)>;
    // Replaces the file dialog (by default the program's; null restores it);
    // returns the previous chooser.
    static FileChooser SetFileChooser(FileChooser chooser);
    // The folder the file dialog starts in: the program's "NoiseDir" setting,
    // unless replaced (null restores it).
    static void SetNoiseDirSource(std::function<QString()> source);

    explicit CNoiseGenDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    void OnBrowse();

    double m_snr = 10;
    QString m_path;

private:
    QLineEdit* m_snrEdit;
    QLineEdit* m_pathEdit;
};

class CNoiseDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32841;
    static constexpr int kTemplateId = 177;

    CNoiseDlg();
    void ResetParameters() override;
    // Seed of the Gaussian and uniform noise; by default the time of the Apply.
    void SetSeedSource(std::function<uint32_t()> source) { m_seedSource = std::move(source); }

    CNoiseGaussDlg* GaussPage() const { return m_gauss; }
    CNoiseUniformDlg* UniformPage() const { return m_uniform; }
    CNoiseTriangleDlg* PeriodicPage() const { return m_periodic; }
    CNoiseGenDlg* FilePage() const { return m_file; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CNoiseGaussDlg* m_gauss;
    CNoiseUniformDlg* m_uniform;
    CNoiseTriangleDlg* m_periodic;
    CNoiseGenDlg* m_file;
    std::function<uint32_t()> m_seedSource;
};
