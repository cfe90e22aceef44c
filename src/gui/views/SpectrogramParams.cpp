/*
 * Keeps the spectrogram drawing parameters in a QSettings store and in the application object, and
 * runs the dialog that edits them. Reads find each name in any case through ReadCaseless, and
 * writes first remove other spellings of the overlap's name. The Current* functions prefer the
 * application object's values while it exists; StoreSpectrogramSettings updates that object and
 * always writes the store too. The dialog takes values into its members with Fill, shows them
 * through ToControls, and on OK reads them back with FromControls, stores them and closes;
 * RunSpectrogramParams wraps this unless a runner has been set.
 */
#include "gui/views/SpectrogramParams.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>
#include <memory>

#include "gui/app/CWaveloreApp.h"
#include "core/signal/Notify.h"

namespace {

// The value of name in the current group, whatever the spelling of its name.
QString ReadCaseless(QSettings& store, const QString& name) {
    // The exact name is tried first; otherwise the first child key that matches ignoring case
    // wins, so a stored "OVERLAP" is found for "Overlap". A missing name gives a null QString.
    if (store.contains(name)) return store.value(name).toString();
    for (const QString& key : store.childKeys())
        if (key.compare(name, Qt::CaseInsensitive) == 0) return store.value(key).toString();
    return QString();
}

// Object names are the decimal control ids, so tests and callers can find a control by its id.
QString IdName(int id) { return QString::number(id); }

}  // namespace

// The caller owns the returned store; the functions here hold it in a unique_ptr.
QSettings* NewSettingsStore() { return new QSettings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication)); }

SpectrogramSettings ReadSpectrogramSettings(QSettings& store) {
    store.beginGroup(kSettingsGroup);
    const QString color = ReadCaseless(store, "ColorSpectrum");
    const QString type = ReadCaseless(store, "WindowType");
    const QString size = ReadCaseless(store, "WindowSize");
    // "Overlap" here still finds the "OverLap" that WriteSpectrogramSettings writes, through the
    // caseless lookup.
    const QString overlap = ReadCaseless(store, "Overlap");
    store.endGroup();
    // Size and overlap are trimmed so that surrounding spaces in the stored text do not spoil the
    // numbers.
    return SpectrogramSettingsFromText(color.toStdString(), type.toStdString(), size.trimmed().toStdString(),
                                       overlap.trimmed().toStdString());
}

QString ReadNewWindowChoice(QSettings& store) {
    store.beginGroup(kSettingsGroup);
    const QString v = ReadCaseless(store, "NewWindow");
    store.endGroup();
    // Only the exact "apply" text survives; a missing value or any other text becomes the "open
    // new window" choice.
    return v == QLatin1String(kApplyToThisWindow) ? v : QString::fromLatin1(kOpenNewSpectrogramWindow);
}

void WriteSpectrogramSettings(QSettings& store, const SpectrogramSettings& s, const QString& newWindow) {
    store.beginGroup(kSettingsGroup);
    // One value per name: drop other spellings of the overlap's name.
    for (const QString& key : store.childKeys())
        if (key.compare("OverLap", Qt::CaseInsensitive) == 0 && key != "OverLap") store.remove(key);
    store.setValue("ColorSpectrum", QString::fromLatin1(s.color ? kDefaultColorSpectrum : kGreyColorSpectrum));
    store.setValue("OverLap", QString::number(s.overlap));
    store.setValue("WindowType", QString::fromStdString(s.windowType));
    store.setValue("WindowSize", QString::number(s.windowSize));
    store.setValue("NewWindow", newWindow);
    store.endGroup();
    // Pushes the new values to permanent storage at once, rather than waiting until the store is
    // destroyed.
    store.sync();
}

SpectrogramSettings CurrentSpectrogramSettings() {
    // While the application object exists its in-memory values win, even where they differ from
    // what the store holds.
    if (CWaveloreApp* app = CWaveloreApp::Instance()) {
        const AppSettings& a = app->Settings();
        return SpectrogramSettingsFromText(a.colorSpectrum.toStdString(), a.windowType.toStdString(),
                                           a.windowSize.trimmed().toStdString(), a.overlap.trimmed().toStdString());
    }
    std::unique_ptr<QSettings> store(NewSettingsStore());
    return ReadSpectrogramSettings(*store);
}

QString CurrentNewWindowChoice() {
    if (CWaveloreApp* app = CWaveloreApp::Instance()) {
        const QString v = app->Settings().newWindow;
        return v == QLatin1String(kApplyToThisWindow) ? v : QString::fromLatin1(kOpenNewSpectrogramWindow);
    }
    std::unique_ptr<QSettings> store(NewSettingsStore());
    return ReadNewWindowChoice(*store);
}

void StoreSpectrogramSettings(const SpectrogramSettings& s, const QString& newWindow) {
    if (CWaveloreApp* app = CWaveloreApp::Instance()) {
        AppSettings& a = app->Settings();
        a.colorSpectrum = QString::fromLatin1(s.color ? kDefaultColorSpectrum : kGreyColorSpectrum);
        a.windowType = QString::fromStdString(s.windowType);
        a.windowSize = QString::number(s.windowSize);
        a.overlap = QString::number(s.overlap);
        a.newWindow = newWindow;
    }
    // The store is written whether or not the application object exists, so the two agree after a
    // store.
    std::unique_ptr<QSettings> store(NewSettingsStore());
    WriteSpectrogramSettings(*store, s, newWindow);
}

SpectrogramParams::SpectrogramParams(QWidget* parent) : QDialog(parent) {
    using namespace SpectrogramParamsIds;
    setObjectName(IdName(Dialog));
    setWindowTitle(QStringLiteral("Spectrogram Params"));

    auto* grid = new QGridLayout;
    auto label = [&](int id, const char* text, int row) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(IdName(id));
        grid->addWidget(l, row, 0);
    };
    label(WindowSizeLabel, "Window Size:", 0);
    m_sizeBox = new QComboBox(this);
    m_sizeBox->setObjectName(IdName(WindowSize));
    // Doubling from 16 gives eleven sizes: 16, 32, 64 and so on up to 16384.
    for (int n = 16; n <= 16384; n *= 2) m_sizeBox->addItem(QString::number(n));
    grid->addWidget(m_sizeBox, 0, 1);

    label(WindowTypeLabel, "Window Type:", 1);
    m_typeBox = new QComboBox(this);
    m_typeBox->setObjectName(IdName(WindowType));
    QStringList types = {"Bartlett", "Blackman", "Hamming", "Hann", "Rectangular"};
    types.sort();  // a sorted list
    m_typeBox->addItems(types);
    grid->addWidget(m_typeBox, 1, 1);

    label(OverlapLabel, "Overlap (%):", 2);
    m_overlapEdit = new QLineEdit(this);
    m_overlapEdit->setObjectName(IdName(Overlap));
    grid->addWidget(m_overlapEdit, 2, 1);

    // "&&" shows a literal ampersand instead of marking a keyboard mnemonic.
    m_greyRadio = new QRadioButton(QStringLiteral("B&&W spectrum"), this);
    m_greyRadio->setObjectName(IdName(SpectrogramParamsIds::GreyRadio));
    m_colourRadio = new QRadioButton(QStringLiteral("Color spectrum"), this);
    m_colourRadio->setObjectName(IdName(SpectrogramParamsIds::ColourRadio));
    grid->addWidget(m_greyRadio, 3, 0);
    grid->addWidget(m_colourRadio, 3, 1);

    m_newWindowBox = new QComboBox(this);
    m_newWindowBox->setObjectName(IdName(NewWindow));
    // Item 0 is "apply to this window"; ToControls falls back to it for text it does not know.
    m_newWindowBox->addItems({QString::fromLatin1(kApplyToThisWindow), QString::fromLatin1(kOpenNewSpectrogramWindow)});

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(IdName(Ok));
    // The default button answers Enter, which goes through accept() and its overlap check.
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(IdName(Cancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &SpectrogramParams::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SpectrogramParams::reject);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(m_newWindowBox);
    top->addWidget(buttons);
}

void SpectrogramParams::Fill(const SpectrogramSettings& current, const QString& newWindow) {
    m_windowType = QString::fromStdString(current.windowType);
    m_windowSize = QString::number(current.windowSize);
    m_colorIndex = current.color ? 1 : 0;
    m_overlap = current.overlap;
    m_newWindow = newWindow;
    ToControls();
}

void SpectrogramParams::ToControls() {
    // A size missing from the list makes findText return -1, so the box falls back to index 0,
    // that is 16.
    m_sizeBox->setCurrentIndex(std::max(0, m_sizeBox->findText(m_windowSize)));
    // A type the list lacks draws with the rectangular window: show that.
    int t = m_typeBox->findText(m_windowType);
    m_typeBox->setCurrentIndex(t >= 0 ? t : m_typeBox->findText(QStringLiteral("Rectangular")));
    m_overlapEdit->setText(QString::number(m_overlap));
    m_greyRadio->setChecked(m_colorIndex == 0);
    m_colourRadio->setChecked(m_colorIndex == 1);
    m_newWindowBox->setCurrentIndex(std::max(0, m_newWindowBox->findText(m_newWindow)));
}

bool SpectrogramParams::FromControls() {
    bool ok = false;
    // toInt rejects text such as "12.5" or an empty field, leaving ok false; the range check runs
    // only after a successful conversion.
    const int overlap = m_overlapEdit->text().trimmed().toInt(&ok);
    if (!ok || !IsValidSpectrogramOverlap(overlap)) {
        Notify("Please enter an integer between 0 and 99.", BoxIcon::Warning, "Wavelore");
        m_overlapEdit->setFocus();
        m_overlapEdit->selectAll();
        return false;
    }
    m_windowSize = m_sizeBox->currentText();
    m_windowType = m_typeBox->currentText();
    m_overlap = overlap;
    // With neither radio checked the index becomes -1, which Chosen turns into the grey spectrum,
    // the same as 0.
    m_colorIndex = m_greyRadio->isChecked() ? 0 : (m_colourRadio->isChecked() ? 1 : -1);
    m_newWindow = m_newWindowBox->currentText();
    return true;
}

SpectrogramSettings SpectrogramParams::Chosen() const {
    SpectrogramSettings s;
    // The size comes from the combo box's text, which is always one of the listed powers of two.
    s.windowSize = m_windowSize.toInt();
    s.windowType = m_windowType.toStdString();
    s.overlap = m_overlap;
    s.color = m_colorIndex == 1;
    return s;
}

void SpectrogramParams::accept() {
    // On a bad overlap nothing is stored and the dialog stays open, with the overlap field focused
    // and selected.
    if (!FromControls()) return;
    StoreSpectrogramSettings(Chosen(), m_newWindow);
    QDialog::accept();
}

namespace {
SpectrogramParamsRunner& Runner() {
    // One runner serves the whole program; it starts empty, so the real dialog runs until
    // SetSpectrogramParamsRunner installs a function.
    static SpectrogramParamsRunner runner;
    return runner;
}
}  // namespace

void SetSpectrogramParamsRunner(SpectrogramParamsRunner runner) { Runner() = std::move(runner); }

SpectrogramParamsChoice RunSpectrogramParams(QWidget* parent, const SpectrogramSettings& current) {
    // A set runner answers instead of the dialog; whatever it returns goes straight back to the
    // caller.
    if (Runner()) return Runner()(parent, current);
    SpectrogramParams dlg(parent);
    dlg.Fill(current, CurrentNewWindowChoice());
    SpectrogramParamsChoice choice;
    // Cancel or a close returns accepted false, with default settings and openNewWindow false.
    if (dlg.exec() != QDialog::Accepted) return choice;
    choice.accepted = true;
    choice.settings = dlg.Chosen();
    // Whether a new window opens is read from the dialog's member, set from the combo box when OK
    // was pressed.
    choice.openNewWindow = dlg.OpensNewWindow();
    return choice;
}
