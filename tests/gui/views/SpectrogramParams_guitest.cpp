/*
 * Tests the spectrogram parameters dialog and the functions that save and load its five settings.
 * Each test first builds a SettingsSandbox, which points every settings store opened afterwards at
 * a fresh temporary folder. Data flows in a fixed order: Fill copies settings into the widgets,
 * accept checks the overlap text and writes the values, and ReadSpectrogramSettings and
 * ReadNewWindowChoice read them back, replacing bad stored values with defaults. The last test
 * checks that the application's own settings object takes the dialog's values, so saving at exit
 * writes those values and not older ones.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <memory>

#include "gui/app/CWaveloreApp.h"
#include "support/TestSupport.h"
#include "gui/views/SpectrogramParams.h"

using testing_support::RecordingNotifier;
using testing_support::TempDir;

namespace {

// Points the settings store at a fresh folder for one test.
class SettingsSandbox {
public:
    // dir_ is constructed before this body runs, so its path exists when stores are redirected
    // there.
    SettingsSandbox() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir_.Path().string())); }
    // Each call opens a separate store; the unique_ptr deletes it at scope end, and QSettings
    // writes pending changes when deleted.
    std::unique_ptr<QSettings> Store() const { return std::unique_ptr<QSettings>(NewSettingsStore()); }
    QString Value(const char* name) const {
        auto s = Store();
        // Keys live under the "Settings/" group; a missing key reads back as an empty string.
        return s->value(QStringLiteral("Settings/") + name).toString();
    }

private:
    TempDir dir_;
};

}  // namespace

TEST(SpectrogramParams, OkWritesTheFiveSettings) {
    SettingsSandbox sandbox;
    {
        auto s = sandbox.Store();
        // Closing this block deletes the store, which writes this value before the dialog opens
        // its own store; accept is expected to leave only the "OverLap" spelling.
        s->setValue("Settings/Overlap", "10");  // an old spelling of the name
    }
    SpectrogramParams dlg;
    EXPECT_EQ(dlg.windowTitle(), "Spectrogram Params");
    SpectrogramSettings current;
    current.windowSize = 512;
    current.windowType = "Blackman";
    current.overlap = 30;
    current.color = true;
    dlg.Fill(current, kApplyToThisWindow);
    EXPECT_EQ(dlg.WindowSizeBox()->currentText(), "512");
    EXPECT_EQ(dlg.WindowTypeBox()->currentText(), "Blackman");
    EXPECT_EQ(dlg.OverlapEdit()->text(), "30");
    EXPECT_TRUE(dlg.ColourRadio()->isChecked());
    EXPECT_EQ(dlg.NewWindowBox()->currentText(), kApplyToThisWindow);
    EXPECT_EQ(dlg.WindowSizeBox()->count(), 11);
    EXPECT_EQ(dlg.findChild<QComboBox*>("1038"), dlg.WindowTypeBox());

    dlg.WindowSizeBox()->setCurrentText("1024");
    dlg.WindowTypeBox()->setCurrentText("Hann");
    dlg.OverlapEdit()->setText("75");
    dlg.GreyRadio()->setChecked(true);
    dlg.NewWindowBox()->setCurrentText(kOpenNewSpectrogramWindow);
    // Grey is stored as the text "B&W" and the new-window choice as the combo box text itself.
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(sandbox.Value("ColorSpectrum"), "B&W");
    EXPECT_EQ(sandbox.Value("WindowType"), "Hann");
    EXPECT_EQ(sandbox.Value("WindowSize"), "1024");
    EXPECT_EQ(sandbox.Value("OverLap"), "75");
    EXPECT_EQ(sandbox.Value("NewWindow"), kOpenNewSpectrogramWindow);
    EXPECT_FALSE(sandbox.Store()->contains("Settings/Overlap"));  // one value per name
    EXPECT_TRUE(dlg.OpensNewWindow());

    // Read back as a new view takes them.
    auto store = sandbox.Store();
    const SpectrogramSettings s = ReadSpectrogramSettings(*store);
    EXPECT_EQ(s.windowSize, 1024);
    EXPECT_EQ(s.windowType, "Hann");
    EXPECT_EQ(s.overlap, 75);
    EXPECT_FALSE(s.color);
    EXPECT_EQ(ReadNewWindowChoice(*store), kOpenNewSpectrogramWindow);
}

TEST(SpectrogramParams, OverlapOutsideItsRangeKeepsTheDialogOpen) {
    SettingsSandbox sandbox;
    RecordingNotifier notifier;
    // Out of range above, negative, not a number, and empty: each fails the 0 to 99 check, shows
    // one message and leaves the dialog unaccepted, giving four messages.
    for (const char* bad : {"100", "-1", "abc", ""}) {
        SpectrogramParams dlg;
        dlg.Fill(SpectrogramSettings{}, kOpenNewSpectrogramWindow);
        dlg.OverlapEdit()->setText(bad);
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted) << bad;
    }
    EXPECT_EQ(notifier.messages.size(), 4u);
    EXPECT_EQ(notifier.messages[0], "Please enter an integer between 0 and 99.");
    // Validation fails before anything is written, so even the default overlap is absent.
    EXPECT_FALSE(sandbox.Store()->contains("Settings/OverLap"));  // nothing written
}

TEST(SpectrogramParams, StoredValuesAreValidatedWhenRead) {
    SettingsSandbox sandbox;
    auto store = sandbox.Store();
    // An empty store yields default-constructed settings, and the new-window choice defaults to
    // opening a new window.
    EXPECT_EQ(ReadSpectrogramSettings(*store), SpectrogramSettings{});  // first start: defaults
    EXPECT_EQ(ReadNewWindowChoice(*store), kOpenNewSpectrogramWindow);

    // 300 is not a listed size, so 256 is used; 100 exceeds 99, giving 50; an empty type gives
    // "Hamming"; an unknown choice gives the default.
    store->setValue("Settings/WindowSize", "300");
    store->setValue("Settings/overlap", "100");
    store->setValue("Settings/WindowType", "");
    store->setValue("Settings/ColorSpectrum", "B&W");
    store->setValue("Settings/NewWindow", "something else");
    SpectrogramSettings s = ReadSpectrogramSettings(*store);
    EXPECT_EQ(s.windowSize, 256);
    EXPECT_EQ(s.overlap, 50);
    EXPECT_EQ(s.windowType, "Hamming");
    EXPECT_FALSE(s.color);
    EXPECT_EQ(ReadNewWindowChoice(*store), kOpenNewSpectrogramWindow);

    // 16384 is an accepted size and 99 is the top of the overlap range, so both are kept as
    // stored.
    store->setValue("Settings/WindowSize", "16384");
    store->setValue("Settings/overlap", "99");
    s = ReadSpectrogramSettings(*store);
    EXPECT_EQ(s.windowSize, 16384);
    EXPECT_EQ(s.overlap, 99);

    // A type the list lacks shows as "Rectangular", which is how it draws.
    SpectrogramParams dlg;
    SpectrogramSettings odd;
    odd.windowType = "Kaiser";
    dlg.Fill(odd, kApplyToThisWindow);
    EXPECT_EQ(dlg.WindowTypeBox()->currentText(), "Rectangular");
}

TEST(SpectrogramParams, TheApplicationKeepsWhatTheDialogStored) {
    SettingsSandbox sandbox;
    CWaveloreApp app;
    app.Settings().windowType = "Blackman";
    // The application keeps settings as strings; 150 fails the range check, so
    // CurrentSpectrogramSettings reports 50.
    app.Settings().overlap = "150";  // hand-edited: drawn with the default
    EXPECT_EQ(CurrentSpectrogramSettings().windowType, "Blackman");
    EXPECT_EQ(CurrentSpectrogramSettings().overlap, 50);

    SpectrogramParams dlg;
    dlg.Fill(CurrentSpectrogramSettings(), CurrentNewWindowChoice());
    dlg.WindowSizeBox()->setCurrentText("64");
    dlg.OverlapEdit()->setText("0");
    dlg.NewWindowBox()->setCurrentText(kApplyToThisWindow);
    // The window type was not touched, so "Blackman" reaches the store through Fill and accept.
    dlg.accept();
    EXPECT_EQ(app.Settings().windowSize, "64");
    EXPECT_EQ(app.Settings().overlap, "0");
    EXPECT_EQ(app.Settings().newWindow, kApplyToThisWindow);
    app.SaveSettings();  // the save at exit keeps the dialog's values
    EXPECT_EQ(sandbox.Value("WindowSize"), "64");
    EXPECT_EQ(sandbox.Value("OverLap"), "0");
    EXPECT_EQ(sandbox.Value("WindowType"), "Blackman");
}
