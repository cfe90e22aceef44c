/*
 * Implements the application object. The constructor fills in any missing file-dialog or shell
 * seam with an owned desktop one. InitInstance then loads the settings and up to four recent files
 * from QSettings, and only after that makes and shows the main frame. Documents are WavDoc
 * children of the main frame: OpenDocumentFile either consumes a signal parked in m_pendingOpenWav
 * (generated signals) or resolves a path and brings up a document already open for it. The
 * playback engine is built on first use and registered with WavView; volume commands set the
 * factor and then start or stop playback. ExitInstance writes the settings and the recent list
 * back.
 */
#include "gui/app/CWaveloreApp.h"

#include "gui/app/QtAudioOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QSettings>

#include "gui/app/CAboutDlg.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/DirectoriesDlg.h"
#include "gui/app/UiSeams.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/views/WavView.h"

// Set by every constructor and cleared only by the destructor of the same object, so Instance()
// returns the most recently made application that still exists.
CWaveloreApp* CWaveloreApp::s_instance = nullptr;

namespace {
// Both InitInstance and ExitInstance loop over this count, reading and writing the keys File1 to
// File4 of the group.
constexpr int kRecentFileCount = 4;
constexpr const char* kRecentGroup = "Recent File List";
}  // namespace

CWaveloreApp::CWaveloreApp(FileDialogs* dialogs, ShellOpener* shell) : m_dialogs(dialogs), m_shell(shell) {
    // After construction m_dialogs and m_shell are never null: a missing seam is replaced by an
    // owned one held in m_ownDialogs or m_ownShell.
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<QtFileDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    if (!m_shell) {
        m_ownShell = std::make_unique<DesktopShellOpener>();
        m_shell = m_ownShell.get();
    }
    s_instance = this;
}

CWaveloreApp::~CWaveloreApp() {
    // Playback is stopped before the main frame and its documents are deleted.
    if (m_engine && m_engine->IsPlaying()) m_engine->StopPlayback();
    delete m_mainFrame;
    delete m_pendingOpenWav;
    delete m_pendingNewWav;
    // Only an application that installed its own notifier puts the previous one back.
    if (m_notifier) SetNotifier(m_previousNotifier);
    if (s_instance == this) s_instance = nullptr;
    // WavView's engine is cleared only while it is still this object's engine, so an engine set by
    // something else stays in place.
    if (m_engine && WavView::GetPlaybackEngine() == m_engine.get()) WavView::SetPlaybackEngine(nullptr);
}

CWaveloreApp* CWaveloreApp::Instance() { return s_instance; }

bool CWaveloreApp::InitInstance(const QStringList& args, bool installNotifier) {
    Q_UNUSED(args);  // a file named on the command line is not opened
    // Installs the notifier at most once and keeps the previous one so that the destructor can
    // restore it.
    if (installNotifier && !m_notifier) {
        m_notifier = std::make_unique<MessageBoxNotifier>();
        m_previousNotifier = SetNotifier(m_notifier.get());
    }
    LoadSettings();
    {
        QSettings s(kSettingsOrganisation, kSettingsApplication);
        s.beginGroup(kRecentGroup);
        m_recentFiles.clear();
        // Missing or empty keys are skipped, so stored File1 and File3 give a list of two entries.
        for (int i = 1; i <= kRecentFileCount; ++i) {
            const QString f = s.value(QString("File%1").arg(i)).toString();
            if (!f.isEmpty()) m_recentFiles.append(f);
        }
        s.endGroup();
    }
    m_mainFrame = new CMainFrame(this);
    // On failure the frame is deleted and m_mainFrame is left null; Documents then returns nothing
    // and OpenDocument deletes what it is given.
    if (!m_mainFrame->Create()) {
        delete m_mainFrame;
        m_mainFrame = nullptr;
        return false;
    }
    // A pending new-document signal set before start-up is deleted, so File New starts with none.
    delete m_pendingNewWav;
    m_pendingNewWav = nullptr;
    m_mainFrame->show();
    SetVolumeFactor(1.0);
    return true;
}

void CWaveloreApp::ExitInstance() {
    SaveSettings();
    QSettings s(kSettingsOrganisation, kSettingsApplication);
    s.beginGroup(kRecentGroup);
    // Keys beyond the list's size are removed, so a list shortened to two files leaves no File3 or
    // File4 from an earlier run.
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString key = QString("File%1").arg(i);
        if (i <= m_recentFiles.size()) s.setValue(key, m_recentFiles[i - 1]);
        else s.remove(key);
    }
    s.endGroup();
}

void CWaveloreApp::LoadSettings() {
    QSettings s(kSettingsOrganisation, kSettingsApplication);
    m_settings.Load(s);
    m_programFolder = QCoreApplication::applicationDirPath();
    // Falls back to the working directory when the application path is empty.
    if (m_programFolder.isEmpty()) m_programFolder = QDir::currentPath();
}

void CWaveloreApp::SaveSettings() {
    QSettings s(kSettingsOrganisation, kSettingsApplication);
    m_settings.Save(s);
}

QString CWaveloreApp::MakeAppPath(const QString& name) const { return m_programFolder + "/" + name; }

// ---------------------------------------------------------------- documents

QList<WavDoc*> CWaveloreApp::Documents() const {
    QList<WavDoc*> docs;
    // Only direct WavDoc children of the main frame count, and a document with no frames left is
    // not reported.
    if (!m_mainFrame) return docs;
    for (WavDoc* d : m_mainFrame->findChildren<WavDoc*>(Qt::FindDirectChildrenOnly))
        if (!d->Frames().isEmpty()) docs.append(d);
    return docs;
}

WavDoc* CWaveloreApp::OpenDocument(const QString& path, Wav* pending) {
    // OpenDocument takes ownership of pending: without a main frame, pending is deleted here.
    if (!m_mainFrame) {
        delete pending;
        return nullptr;
    }
    auto* doc = new WavDoc(m_mainFrame);
    if (!doc->OnOpenDocument(path, pending)) {
        delete doc;
        return nullptr;
    }
    return doc;
}

WavDoc* CWaveloreApp::OpenDocumentFile(const QString& path, std::optional<bool> addToRecent) {
    // A given addToRecent value is stored, not just used once, so it also applies to later calls
    // that pass nothing.
    if (addToRecent) m_addToRecentList = *addToRecent;
    Wav* pending = m_pendingOpenWav;
    // The parked signal is taken and cleared first, so each one is used by a single open.
    m_pendingOpenWav = nullptr;
    QString docPath = path;
    // Only opens by path are made absolute and checked against open documents; a pending signal's
    // name, such as "Wave generator2", is used as given.
    if (!pending) {
        docPath = QFileInfo(path).absoluteFilePath();
        // A document already open for the file is brought up instead.
        for (WavDoc* d : Documents()) {
            if (d->PathName() == docPath && d->SourceFrame()) {
                m_mainFrame->MdiArea()->setActiveSubWindow(d->SourceFrame());
                return d;
            }
        }
    }
    WavDoc* doc = OpenDocument(docPath, pending);
    if (doc && m_addToRecentList) AddToRecentFileList(docPath);
    return doc;
}

WavDoc* CWaveloreApp::OpenGeneratedSignal(Wav* wav) {
    if (!wav) return nullptr;
    // The counter is incremented before use, so the first generated signal is named "Wave
    // generator1". The cleared recent flag stays off until File Open or a recent-file entry sets
    // it again.
    ++m_generatedCount;
    m_addToRecentList = false;
    // An unconsumed signal parked earlier is deleted before the new one takes its place.
    delete m_pendingOpenWav;
    m_pendingOpenWav = wav;
    return OpenDocumentFile(QString("Wave generator%1").arg(m_generatedCount));
}

void CWaveloreApp::SetPendingNewWav(Wav* wav) {
    // Setting the same pointer again does not delete it.
    if (m_pendingNewWav != wav) delete m_pendingNewWav;
    m_pendingNewWav = wav;
}

WavDoc* CWaveloreApp::OnFileNew() {
    if (!m_pendingNewWav) return nullptr;
    Wav* wav = m_pendingNewWav;
    m_pendingNewWav = nullptr;
    return OpenDocument(QString(), wav);
}

WavDoc* CWaveloreApp::OpenNewSource(Wav* wav) {
    SetPendingNewWav(wav);
    return OnFileNew();
}

void CWaveloreApp::AddToRecentFileList(const QString& path) {
    // Example: with [a, b, c, d], adding c gives [c, a, b, d], and adding e gives [e, a, b, c].
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > kRecentFileCount) m_recentFiles.removeLast();
    if (m_mainFrame) m_mainFrame->UpdateRecentFileMenu();
}

// ---------------------------------------------------------------- commands

void CWaveloreApp::OnFileOpen() {
    m_addToRecentList = true;
    // The first dialog starts in the samples folder; later ones start in the folder of the last
    // chosen file.
    const QString dir = m_firstFileOpen ? m_settings.samplesDir : m_lastOpenFolder;
    m_firstFileOpen = false;
    const QString path =
        m_dialogs->GetOpenFileName(m_mainFrame, "Select an Audio", dir, "WAV file (*.wav);;All files (*)");
    if (path.isEmpty()) return;
    m_lastOpenFolder = QFileInfo(path).absolutePath();
    OpenDocumentFile(path);
}

void CWaveloreApp::OpenRecentFile(int index) {
    // Indexes outside the list are ignored.
    if (index < 0 || index >= m_recentFiles.size()) return;
    const QString path = m_recentFiles[index];
    if (!OpenDocumentFile(path, true)) {
        // A file that cannot be opened leaves the list.
        m_recentFiles.removeAll(path);
        if (m_mainFrame) m_mainFrame->UpdateRecentFileMenu();
    }
}

void CWaveloreApp::OnDefaultDirectories() {
    DirectoriesDlg dlg(m_mainFrame, m_dialogs, m_settings.samplesDir, m_settings.noiseDir, m_settings.outputDir);
    if (dlg.exec() != QDialog::Accepted) return;
    m_settings.samplesDir = dlg.SamplesDir();
    m_settings.noiseDir = dlg.NoiseDir();
    m_settings.outputDir = dlg.OutputDir();
}

void CWaveloreApp::OnAppAbout() {
    CAboutDlg dlg(m_mainFrame, this);
    dlg.exec();
}

void CWaveloreApp::OnHelpTopics() {
    const QString folder = MakeAppPath("help");
    if (!m_shell->Open(folder))
        Notify("Error with opening the Help folder\n" + folder.toStdString(), BoxIcon::Warning, "Error");
}

// The toggled settings are stored as 0 or 1.
void CWaveloreApp::OnSynchronizeWindows() { m_settings.linkWavDisplayStatus = m_settings.linkWavDisplayStatus ? 0 : 1; }

void CWaveloreApp::OnAutoAdjust() {
    m_settings.autoResample = m_settings.autoResample ? 0 : 1;
    // The selected signal is broadcast again so that modules pick up the changed auto-adjust
    // setting.
    if (m_mainFrame) m_mainFrame->BroadcastSignalSelected(m_mainFrame->GetSelectedWav());
}

void CWaveloreApp::OnDontShowIntermediate() {
    m_settings.dontShowIntermediate = m_settings.dontShowIntermediate ? 0 : 1;
}

// ---------------------------------------------------------------- playback

PlaybackEngine& CWaveloreApp::Engine() {
    if (!m_engine) {
        // An injected output is kept. Without one, a Qt output is made and owned, and its
        // buffer-done callback forwards to whatever engine m_engine holds at that moment.
        if (!m_audio) {
            auto qt = std::make_unique<QtAudioOutput>();
            qt->onBufferDone = [this] {
                if (m_engine) m_engine->OnWaveOutDone();
            };
            m_audio = qt.get();
            m_ownAudio = std::move(qt);
        }
        m_engine = std::make_unique<PlaybackEngine>(m_audio);
        // The new engine starts with the factor stored in m_volumeFactor, which may have been set
        // before any engine existed.
        m_engine->SetVolume(m_volumeFactor);
        WavView::SetPlaybackEngine(m_engine.get());
    }
    return *m_engine;
}

void CWaveloreApp::SetAudioOutput(AudioOutput* output) {
    // Drops the engine and any owned output; the next call to Engine() builds a fresh engine on
    // output, or on a new Qt output when output is null.
    if (m_engine && m_engine->IsPlaying()) m_engine->StopPlayback();
    if (m_engine && WavView::GetPlaybackEngine() == m_engine.get()) WavView::SetPlaybackEngine(nullptr);
    m_engine.reset();
    m_ownAudio.reset();
    m_audio = output;
}

void CWaveloreApp::SetVolumeFactor(double f) {
    m_volumeFactor = f;
    // The factor is stored even without an engine, so an engine made later uses it.
    if (m_engine) m_engine->SetVolume(f);
}

void CWaveloreApp::OnVolumeCommand(int id, WavView* view) {
    switch (id) {
        case ID_VOLUME_X1: SetVolumeFactor(1.0); break;
        case ID_VOLUME_X5: SetVolumeFactor(5.0); break;
        case ID_VOLUME_X10: SetVolumeFactor(10.0); break;
        case ID_VOLUME_NORMALIZE: {
            // A silent signal (peak 0) plays at factor 1.
            const Wav* w = view ? view->GetWav() : nullptr;
            SetVolumeFactor(w ? PlaybackEngine::NormalizeFactor(*w) : 1.0);
            break;
        }
        // Ids other than the four volume commands return without touching playback.
        default: return;
    }
    // The play command toggles: while playing, choosing a volume stops.
    if (IsPlaying()) StopPlayback();
    else if (m_dropDownChoice == 1) PlayRange(view);
    else PlayAll(view);
}

void CWaveloreApp::PlayAll(WavView* view) {
    if (!view || !view->GetWav()) return;
    Engine().PlayAll(view);
}

void CWaveloreApp::PlayRange(WavView* view) {
    if (!view || !view->GetWav()) return;
    Engine().PlayRange(view, view->SelStart(), view->SelEnd());
}

void CWaveloreApp::StopPlayback() {
    if (m_engine) m_engine->StopPlayback();
    // Every stop resets the volume factor to 1, with or without an engine.
    SetVolumeFactor(1.0);
}

WavView* CWaveloreApp::PlayingView() const {
    // Null when nothing is playing or when the playing target is not a WavView.
    return m_engine && m_engine->IsPlaying() ? dynamic_cast<WavView*>(m_engine->PlayingTarget()) : nullptr;
}
