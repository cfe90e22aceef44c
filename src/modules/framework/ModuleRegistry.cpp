/*
 * Keeps a fixed table describing every module, keyed by command id, next to a separate map of
 * factories for the modules that can actually be built. A command id counts as available only when
 * it is in the table, has a non-empty factory and is not the Mp3 command; ConfigureModuleAction
 * turns that into the enabled state and tooltip of a menu action. ModuleRegistry creates a
 * module's dialog on its first command inside the Modules Bar, reuses it afterwards and tracks
 * which one is active. Its broadcast methods forward signal selection, fitting and cancel to every
 * open dialog. ScopedModuleFactory swaps a factory in for its own lifetime.
 */
#include "modules/framework/ModuleRegistry.h"

#include <QAction>

#include "modules/applications/CMultiDlg.h"
#include "modules/compression/CCmpndDlg.h"
#include "modules/compression/CPcmDlg.h"
#include "modules/tools/CGainDlg.h"
#include "modules/tools/CNoiseDlg.h"
#include "modules/tools/CQevalDlg.h"
#include "modules/framework/CModuleDialog.h"
#include "modules/framework/MainFrameServices.h"

// Tooltip of actions whose module cannot be built.
const char* const kModuleNotAvailableText = "Not available yet";

namespace {

// FindModuleInfo scans this in order and returns the first match, so each command id must appear
// once; rows without a factory are listed but stay unavailable.
const std::vector<ModuleInfo> kTable = {
    {32779, 130, "CTpltDlg", "Template", "", "Open the Template module", "Template module"},
    {32792, 145, "CPcmDlg", "PCM", "&PCM", "Open the Pulse Code Modulation module", "Pulse Code Modulation module"},
    {32794, 147, "CCmpndDlg", "Companding", "&Companding", "Open the Companding module", "Companding module"},
    {32805, 154, "CScrDlg", "Scrambling", "&Time && Frequency Scrambling", "Open the Speech Scrambling module",
     "Speech Scrambling module"},
    {32810, 163, "CAdpcmDlg", "ADPCM", "&ADPCM", "Open the Adaptive Pulse Code Modulation module",
     "Adaptive Pulse Code Modulation module"},
    {32841, 177, "CNoiseDlg", "Noise & Inter. Addition", "&Noise and Interference Addition",
     "Open the Noise and Interference Addition module", "Noise and Interference Addition module"},
    {32851, 184, "CMixmaxDlg", "MixMax", "&Mix-Max", "Open the Mix-Max Denoising module", "Mix-Max Denoising module"},
    {32855, 188, "CDwmDlg", "Digital Watermarking", "&Digital Watermarking", "Open the Digital Watermarking module",
     "Digital Watermarking module"},
    {32875, 198, "CQevalDlg", "Quality Evaluation", "&Quality Evaluation", "Open the Quality Evaluation module",
     "Quality Evaluation module"},
    {32879, 204, "CPlcDlg", "Packet Loss Conceal.", "&Packet Loss Concealment",
     "Open the Packet Loss Concealment module", "Packet Loss Concealment module"},
    {32884, 194, "CMp3Dlg", "Mp3", "", "Open the Mp3 module", "Mp3 module"},
    {32886, 209, "CSpftrDlg", "Speech Features", "&Speech Features", "Open the Speech Features module",
     "Speech Features module"},
    {32887, 211, "CWsolaDlg", "WSOLA", "&WSOLA", "Open the WSOLA Time-Scale Modification module ",
     "WSOLA Time-Scale Modification module"},
    {32890, 213, "CMultiDlg", "Resampling", "&Resampling", "Open the Resampling module", "Resampling module"},
    {32894, 216, "CLpc10Dlg", "LPC", "&LPC", "Open the LPC10 module ", " LPC10 module"},
    {32903, 245, "CNppDlg", "MELPe-NPP", "MELPe-&NPP", "Open the MELPe-NPP module", "MELPe-NPP module"},
    {32904, 239, "CGainDlg", "Amplitude Adjustment", "&Amplitude Adjustment", "Open the Amplitude Adjustment module",
     "Amplitude  Adjustment module"},
    {32913, 241, "CPleDlg", "Phone Line Simulator", "&Phone Line Simulator", "Open the PLE Module",
     "Phone Line Simulator Module"},
    {32917, 251, "CMelpDlg", "MELP", "&MELP", "Open the Melp module", "Melp module"},
    {32918, 247, "COmlsaDlg", "OM-LSA", "OM-LSA", "Open the OM-LSA module", "OM-LSA module"},
    {32923, 253, "CPseDlg", "Power Spectrum Est.", "Power Spectrum Est.", "Open the PSE module",
     "Power Spectrum Est. module"},
    {32924, 255, "CWaveGenDlg", "Wave Generator", "Wave Generator", "Open the WaveGen module", "WaveGen module"},
    {32925, 267, "CAACDlg", "AAC", "AAC", "Open the AAC module", "AAC module"},
    {32928, 260, "CSVP56Dlg", "SVP56", "", "Open the SVP56 module", "SVP56 module"},
    {32931, 268, "CKemDlg", "Kalman Filtering", "Kalman Estimate-Maximize ", "Open the Kem module", "Kem module"},
};

// The factories of the modules that exist. A new module adds its line here.
std::map<int, ModuleFactory>& Factories() {
    // A function-local static built on first use; ScopedModuleFactory changes it at run time. Each
    // factory returns a new dialog that the caller owns.
    static std::map<int, ModuleFactory> factories = {
        {32792, [] { return static_cast<CModuleDialog*>(new CPcmDlg); }},
        {32794, [] { return static_cast<CModuleDialog*>(new CCmpndDlg); }},
        {32841, [] { return static_cast<CModuleDialog*>(new CNoiseDlg); }},
        {32875, [] { return static_cast<CModuleDialog*>(new CQevalDlg); }},
        {32890, [] { return static_cast<CModuleDialog*>(new CMultiDlg); }},
        {32904, [] { return static_cast<CModuleDialog*>(new CGainDlg); }},
    };
    return factories;
}

}  // namespace

const std::vector<ModuleInfo>& ModuleTable() { return kTable; }

const ModuleInfo* FindModuleInfo(int commandId) {
    for (const ModuleInfo& info : kTable)
        if (info.commandId == commandId) return &info;
    return nullptr;
}

CModuleDialog* CreateModuleDialog(int commandId) {
    // A factory cannot make a module whose id is missing from the table, even one installed by
    // ScopedModuleFactory.
    if (!FindModuleInfo(commandId)) return nullptr;
    auto it = Factories().find(commandId);
    // An empty std::function counts as no factory.
    return it != Factories().end() && it->second ? it->second() : nullptr;
}

bool IsModuleAvailable(int commandId) {
    // The Mp3 command is never available, whatever factory it has.
    if (commandId == kMp3CommandId || !FindModuleInfo(commandId)) return false;
    auto it = Factories().find(commandId);
    return it != Factories().end() && it->second;
}

void ConfigureModuleAction(QAction* action, int commandId) {
    const ModuleInfo* info = FindModuleInfo(commandId);
    if (!action || !info) return;
    action->setStatusTip(QString::fromUtf8(info->prompt));
    const bool available = IsModuleAvailable(commandId);
    action->setEnabled(available);
    // The disabled Mp3 action keeps its own tooltip; every other unavailable action shows
    // kModuleNotAvailableText.
    action->setToolTip(available || commandId == kMp3CommandId ? QString::fromUtf8(info->tooltip)
                                                               : QString(kModuleNotAvailableText));
}

ScopedModuleFactory::ScopedModuleFactory(int commandId, ModuleFactory factory) : m_commandId(commandId) {
    auto it = Factories().find(commandId);
    // The earlier factory is kept so the destructor can put it back.
    m_hadPrevious = it != Factories().end();
    if (m_hadPrevious) m_previous = it->second;
    Factories()[commandId] = std::move(factory);
}

ScopedModuleFactory::~ScopedModuleFactory() {
    // Restores the earlier factory or removes the id; scopes over the same id restore correctly
    // only when they end in reverse order of creation.
    if (m_hadPrevious) Factories()[m_commandId] = m_previous;
    else Factories().erase(m_commandId);
}

ModuleRegistry::ModuleRegistry(MainFrameServices* host, QWidget* modulesBar, std::function<void()> showModulesBar,
                               QObject* parent)
    : QObject(parent), m_host(host), m_modulesBar(modulesBar), m_showModulesBar(std::move(showModulesBar)) {
    // Every table row gets an empty slot, so OnModuleCommand accepts only table ids.
    for (const ModuleInfo& info : kTable) m_modules[info.commandId] = ModuleEntry{nullptr, info.templateId, info.commandId};
}

ModuleRegistry::~ModuleRegistry() {
    // Dialogs still open are children of the Modules Bar; make sure none is
    // left pointing at a host that goes away.
    for (auto& [id, entry] : m_modules)
        if (entry.dialog) entry.dialog->m_pMainFrame = nullptr;
}

bool ModuleRegistry::OnModuleCommand(int commandId) {
    auto it = m_modules.find(commandId);
    // The Mp3 command is never opened.
    if (it == m_modules.end() || commandId == kMp3CommandId) return false;
    ModuleEntry& entry = it->second;
    // The Modules Bar is shown before the dialog is raised or created in it.
    if (m_showModulesBar) m_showModulesBar();
    if (entry.dialog) {
        entry.dialog->show();
        entry.dialog->raise();
    } else {
        CModuleDialog* dialog = CreateModuleDialog(commandId);
        if (!dialog) return false;
        entry.dialog = dialog;
        dialog->m_pMainFrame = m_host;
        // On failure the dialog is deleted and its slot cleared, so the next command tries again.
        if (!dialog->Create(m_modulesBar)) {
            delete dialog;
            entry.dialog = nullptr;
            return false;
        }
        dialog->FitToParent(true);
        dialog->ResetParameters();
        // A new dialog starts from reset parameters and the currently selected signal, or null
        // without a host.
        dialog->OnSignalSelected(m_host ? m_host->GetSelectedWav() : nullptr);
    }
    // The previous active module is deactivated even when it is the dialog being shown again,
    // which then becomes active once more.
    if (m_pActiveModule) m_pActiveModule->OnDeactivate();
    m_pActiveModule = entry.dialog;
    return true;
}

void ModuleRegistry::OnModuleClosed(int commandId) {
    auto it = m_modules.find(commandId);
    if (it == m_modules.end()) return;
    // Clears the active pointer only when it is the closed dialog.
    if (m_pActiveModule && m_pActiveModule == it->second.dialog) m_pActiveModule = nullptr;
    it->second.dialog = nullptr;
}

void ModuleRegistry::BroadcastSignalSelected(Wav* wav) {
    for (auto& [id, entry] : m_modules)
        if (entry.dialog) entry.dialog->OnSignalSelected(wav);
}

void ModuleRegistry::FitModuleDialogs() {
    for (auto& [id, entry] : m_modules)
        if (entry.dialog) entry.dialog->FitToParent(false);
}

void ModuleRegistry::CancelAll() {
    for (auto& [id, entry] : m_modules)
        if (entry.dialog) entry.dialog->OnCancel();
}

CModuleDialog* ModuleRegistry::GetTopVisibleDialog() const {
    if (!m_modulesBar) return nullptr;
    const QObjectList& children = m_modulesBar->children();
    // Children are kept in stacking order, the topmost last.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* dialog = qobject_cast<CModuleDialog*>(*it);
        // Visibility is judged relative to the Modules Bar, so a dialog counts even while the bar
        // itself is hidden.
        if (dialog && dialog->isVisibleTo(m_modulesBar)) return dialog;
    }
    return nullptr;
}

bool ModuleRegistry::ResetTopModule() {
    CModuleDialog* dialog = GetTopVisibleDialog();
    if (!dialog) return false;
    dialog->ResetParameters();
    return true;
}

CModuleDialog* ModuleRegistry::DialogOf(int commandId) const {
    auto it = m_modules.find(commandId);
    // Null for unknown ids and for modules not open.
    return it == m_modules.end() ? nullptr : it->second.dialog.data();
}
