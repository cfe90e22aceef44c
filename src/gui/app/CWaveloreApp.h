// The application object: starts the program, owns the user settings, opens
// WAV files as source documents (File Open, recent files, dropped files) and
// generated signals as documents of their own, runs the Default Directories
// dialog and the About box, answers the setting toggles, locates files beside
// the program and holds the playback state.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

#include "gui/app/AppSettings.h"
#include "core/playback/Playback.h"

class CMainFrame;
class FileDialogs;
class MessageBoxNotifier;
class Notifier;
class ShellOpener;
class Wav;
class WavDoc;
class WavView;

class CWaveloreApp : public QObject {
    Q_OBJECT
public:
    // dialogs and shell are the desktop seams (not owned; null: the real ones).
    explicit CWaveloreApp(FileDialogs* dialogs = nullptr, ShellOpener* shell = nullptr);
    ~CWaveloreApp() override;

    // The one application object, or null.
    static CWaveloreApp* Instance();

    // Start-up: settings, recent files, the main frame (shown). Files named
    // in args are not opened. With installNotifier the boxes of the core are
    // shown as message boxes. False when the main frame cannot be made.
    bool InitInstance(const QStringList& args = {}, bool installNotifier = true);
    // Saves the settings and the recent-file list.
    void ExitInstance();

    void LoadSettings();
    void SaveSettings();
    AppSettings& Settings() { return m_settings; }
    const AppSettings& Settings() const { return m_settings; }

    // The program folder + "/" + name.
    QString MakeAppPath(const QString& name) const;
    QString ProgramFolder() const { return m_programFolder; }
    void SetProgramFolder(const QString& folder) { m_programFolder = folder; }

    CMainFrame* MainFrame() const { return m_mainFrame; }
    FileDialogs* Dialogs() const { return m_dialogs; }
    ShellOpener* Shell() const { return m_shell; }

    // ---- documents ----
    // Opens path as a source document (a document already open for it is
    // brought up instead). addToRecent overrides the add-to-recent-list flag
    // when given. Null when the file cannot be loaded.
    WavDoc* OpenDocumentFile(const QString& path, std::optional<bool> addToRecent = std::nullopt);
    // Opens wav (taken over) as a document "Wave generator%d" of its own; it
    // does not enter the recent-file list.
    WavDoc* OpenGeneratedSignal(Wav* wav);
    // Opens the pending new-document signal as a new source; null without one.
    WavDoc* OnFileNew();
    // Sets wav (taken over) as the pending new-document signal and opens it.
    WavDoc* OpenNewSource(Wav* wav);
    void SetPendingNewWav(Wav* wav);
    // All open documents.
    QList<WavDoc*> Documents() const;

    // ---- commands ----
    void OnFileOpen();
    void OpenRecentFile(int index);
    QStringList RecentFiles() const { return m_recentFiles; }
    void AddToRecentFileList(const QString& path);
    void OnDefaultDirectories();
    void OnAppAbout();
    void OnHelpTopics();
    void OnSynchronizeWindows();
    void OnAutoAdjust();
    void OnDontShowIntermediate();

    // ---- playback ----
    // The engine that plays signals (made on first use, on the injected audio
    // output or on the default sound device).
    PlaybackEngine& Engine();
    // Plays through output instead of the sound device (tests; not owned).
    void SetAudioOutput(AudioOutput* output);
    bool IsPlaying() const { return m_engine && m_engine->IsPlaying(); }
    // 0 the whole signal, 1 a range.
    int PlaybackKind() const { return m_engine ? m_engine->PlayKind() : 0; }
    WavView* PlayingView() const;
    double VolumeFactor() const { return m_engine ? m_engine->Volume() : m_volumeFactor; }
    void SetVolumeFactor(double f);
    // Which play button's drop-down was opened last: 0 play all, 1 play range.
    int VolumeDropDownChoice() const { return m_dropDownChoice; }
    void SetVolumeDropDownChoice(int choice) { m_dropDownChoice = choice; }
    // "X 1", "X 5", "X 10", "Normalize": sets the factor, then plays (or stops).
    void OnVolumeCommand(int id, WavView* view);

public slots:
    void PlayAll(WavView* view);
    void PlayRange(WavView* view);
    void StopPlayback();

private:
    WavDoc* OpenDocument(const QString& path, Wav* pending);

    static CWaveloreApp* s_instance;
    AppSettings m_settings;
    QString m_programFolder;
    QStringList m_recentFiles;
    std::unique_ptr<FileDialogs> m_ownDialogs;
    std::unique_ptr<ShellOpener> m_ownShell;
    std::unique_ptr<MessageBoxNotifier> m_notifier;
    Notifier* m_previousNotifier = nullptr;
    FileDialogs* m_dialogs;
    ShellOpener* m_shell;
    CMainFrame* m_mainFrame = nullptr;
    bool m_addToRecentList = true;
    bool m_firstFileOpen = true;
    QString m_lastOpenFolder;
    int m_generatedCount = 0;
    Wav* m_pendingOpenWav = nullptr;
    Wav* m_pendingNewWav = nullptr;
    AudioOutput* m_audio = nullptr;
    std::unique_ptr<AudioOutput> m_ownAudio;
    std::unique_ptr<PlaybackEngine> m_engine;
    double m_volumeFactor = 1.0;
    int m_dropDownChoice = 0;
};
