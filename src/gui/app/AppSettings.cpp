/*
 * Loads and stores the user settings in the "Settings" group of a QSettings store. Load reads the
 * whole group once into a table keyed by lower-cased names, so any spelling of a name is found,
 * and then copies the texts and integers out of that table. Save first deletes every other
 * spelling of its own names and then writes each field under one fixed spelling, so the store ends
 * up holding one value per setting.
 */
#include "gui/app/AppSettings.h"

#include <QHash>
#include <QSettings>
#include <QStringList>

namespace {

// The values of the current group, keyed by their lower-cased names.
QHash<QString, QVariant> ReadGroupCaseless(QSettings& s) {
    // Keys differ from the stored names only in case; when two stored spellings map to the same
    // lower-cased key, the one childKeys lists later overwrites the earlier one.
    QHash<QString, QVariant> values;
    for (const QString& key : s.childKeys()) values.insert(key.toLower(), s.value(key));
    return values;
}

// The value is taken through toString whatever its stored type. When the result is empty and the
// fallback is not null, the fallback replaces it; a null QString() fallback leaves an empty value
// empty. Example: a stored "" for WindowType becomes the default "Hamming", while a stored "" for
// OutputDir stays "".
void ReadText(const QHash<QString, QVariant>& values, const char* name, QString& out, const QString& fallback) {
    auto it = values.find(QString::fromLatin1(name).toLower());
    if (it != values.end()) out = it->toString();
    if (out.isEmpty() && !fallback.isNull()) out = fallback;
}

// Leaves out untouched when the name is missing or the value does not convert to an int: a stored
// "yes" keeps the current value, while "0" sets 0.
void ReadInt(const QHash<QString, QVariant>& values, const char* name, int& out) {
    auto it = values.find(QString::fromLatin1(name).toLower());
    if (it == values.end()) return;
    bool ok = false;
    int v = it->toInt(&ok);
    if (ok) out = v;
}

}  // namespace

void AppSettings::Load(QSettings& s) {
    // A default-constructed instance supplies the fallbacks for the texts that have one, so the
    // defaults live only in the struct's initialisers.
    const AppSettings defaults;
    s.beginGroup(kSettingsGroup);
    // The group is read once and closed before any field is set; every lookup below works on this
    // copied table.
    const auto values = ReadGroupCaseless(s);
    s.endGroup();
    // The three directories have a null fallback: a missing value leaves the field as it was, and
    // a stored empty value empties it.
    ReadText(values, "OutputDir", outputDir, QString());
    ReadText(values, "NoiseDir", noiseDir, QString());
    ReadText(values, "SamplesDir", samplesDir, QString());
    // From here on, an empty result, whether stored or already in the field with nothing stored,
    // falls back to the default.
    ReadText(values, "ColorSpectrum", colorSpectrum, defaults.colorSpectrum);
    ReadText(values, "WindowType", windowType, defaults.windowType);
    ReadText(values, "WindowSize", windowSize, defaults.windowSize);
    ReadText(values, "Overlap", overlap, defaults.overlap);
    ReadText(values, "NewWindow", newWindow, defaults.newWindow);
    // The integers have no fallback step, so a missing or unreadable value keeps what the object
    // already held.
    ReadInt(values, "LinkWavDisplayStatus", linkWavDisplayStatus);
    ReadInt(values, "AutoResample", autoResample);
    ReadInt(values, "DontShowIntermediate", dontShowIntermediate);
}

void AppSettings::Save(QSettings& s) const {
    s.beginGroup(kSettingsGroup);
    // Drop any spelling of a name other than ours so that one value remains.
    const QStringList ours = {"SamplesDir",    "NoiseDir",   "OutputDir", "ColorSpectrum",
                              "WindowType",    "WindowSize", "OverLap",   "NewWindow",
                              "LinkWavDisplayStatus", "AutoResample", "DontShowIntermediate"};
    // Other spellings are removed first so that a later Load, which keeps one entry per
    // lower-cased name, cannot pick a stale spelling over the value written below.
    for (const QString& key : s.childKeys()) {
        for (const QString& name : ours)
            if (key.compare(name, Qt::CaseInsensitive) == 0 && key != name) s.remove(key);
    }
    // Each field is written under the exact spelling in the list above; the overlap text goes
    // under "OverLap", which Load still finds when it asks for "Overlap".
    s.setValue("SamplesDir", samplesDir);
    s.setValue("NoiseDir", noiseDir);
    s.setValue("OutputDir", outputDir);
    s.setValue("ColorSpectrum", colorSpectrum);
    s.setValue("WindowType", windowType);
    s.setValue("WindowSize", windowSize);
    s.setValue("OverLap", overlap);
    s.setValue("NewWindow", newWindow);
    s.setValue("LinkWavDisplayStatus", linkWavDisplayStatus);
    s.setValue("AutoResample", autoResample);
    s.setValue("DontShowIntermediate", dontShowIntermediate);
    s.endGroup();
}
