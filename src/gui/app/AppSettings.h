// The user settings of Wavelore, kept with QSettings under the organisation
// "Halvorn, Quenbury" and the application "Wavelore", group "Settings".
// Value names are matched without regard to case when read ("Overlap" finds
// "OverLap"), and written with their own spelling.
#pragma once

#include <QString>

class QSettings;

struct AppSettings {
    QString outputDir;                                   // "OutputDir"
    QString noiseDir;                                    // "NoiseDir"
    QString samplesDir;                                  // "SamplesDir"
    QString colorSpectrum = "COLOR";                     // "ColorSpectrum"
    QString windowType = "Hamming";                      // "WindowType"
    QString windowSize = "256";                          // "WindowSize"
    QString overlap = "50";                              // read as "Overlap", written as "OverLap"
    QString newWindow = "Open new spectrogram window";   // "NewWindow"
    int linkWavDisplayStatus = 1;                        // "LinkWavDisplayStatus"
    int autoResample = 1;                                // "AutoResample"
    int dontShowIntermediate = 0;                        // "DontShowIntermediate"

    // Reads group "Settings" of s; missing values keep their defaults, and an
    // empty spectrogram text or new-window choice is replaced by its default.
    void Load(QSettings& s);
    // Writes the eight texts and the three integers into group "Settings".
    void Save(QSettings& s) const;
};

// Organisation and application name of the settings store.
inline constexpr const char* kSettingsOrganisation = "Halvorn, Quenbury";
inline constexpr const char* kSettingsApplication = "Wavelore";
inline constexpr const char* kSettingsGroup = "Settings";
