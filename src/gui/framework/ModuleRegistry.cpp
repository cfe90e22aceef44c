/*
 * Keeps one process-wide table of dialog factories by command id, and gives each registry one
 * entry per command-table row holding its open dialog. CreateModuleDialog and IsModuleAvailable
 * both need a table row and a non-empty factory; ScopedModuleFactory swaps a factory in and puts
 * the old one back when it is destroyed. OnModuleCommand makes a module's dialog on first use, or
 * refits the one already open, and makes it the active module; OnModuleClosed forgets it. The
 * broadcast, fit and cancel helpers visit every open entry in command-id order, and
 * GetTopVisibleDialog scans the bar's children from the top.
 */
#include "gui/framework/ModuleRegistry.h"

#include "gui/framework/CModuleDialog.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/resources/CommandTable.h"
#include "gui/resources/ResourceIds.h"

namespace {

// The factories of the modules that exist; tests may put others in place
// for a while (ScopedModuleFactory).
std::map<int, ModuleFactory>& Factories() {
    // Filled once, on first use.
    static std::map<int, ModuleFactory> factories = BuiltInModuleFactories();
    return factories;
}

}  // namespace

CModuleDialog* CreateModuleDialog(int commandId) {
    if (!FindModuleRow(commandId)) return nullptr;
    auto it = Factories().find(commandId);
    return it != Factories().end() && it->second ? it->second() : nullptr;
}

bool IsModuleAvailable(int commandId) {
    // The Mp3 command reports false even when a factory exists for it.
    if (commandId == ID_MODULE_MP3 || !FindModuleRow(commandId)) return false;
    auto it = Factories().find(commandId);
    return it != Factories().end() && it->second;
}

// Scopes on one id restore correctly only when they are destroyed in the reverse order of their
// creation.
ScopedModuleFactory::ScopedModuleFactory(int commandId, ModuleFactory factory) : m_commandId(commandId) {
    auto it = Factories().find(commandId);
    m_hadPrevious = it != Factories().end();
    // An empty factory also counts as present, and it is restored as empty.
    if (m_hadPrevious) m_previous = it->second;
    Factories()[commandId] = std::move(factory);
}

ScopedModuleFactory::~ScopedModuleFactory() {
    // With no earlier factory the id is erased, so it is absent again.
    if (m_hadPrevious) Factories()[m_commandId] = m_previous;
    else Factories().erase(m_commandId);
}

ModuleRegistry::ModuleRegistry(MainFrameServices* host, QWidget* modulesBar, std::function<void()> showModulesBar,
                               QObject* parent)
    : QObject(parent), m_host(host), m_modulesBar(modulesBar), m_showModulesBar(std::move(showModulesBar)) {
    // Entries exist only for table rows, so OnModuleCommand returns false for any other id.
    for (const ModuleRow& row : ModuleRows()) m_modules[row.commandId] = ModuleEntry{nullptr, row.templateId, row.commandId};
}

ModuleRegistry::~ModuleRegistry() {
    // Dialogs still open are children of the Modules Bar; make sure none is
    // left pointing at a host that goes away.
    for (auto& [id, entry] : m_modules)
        if (entry.dialog) entry.dialog->m_pMainFrame = nullptr;
}

bool ModuleRegistry::OnModuleCommand(int commandId) {
    auto it = m_modules.find(commandId);
    // The Mp3 command is never enabled (IsModuleAvailable), but given
    // directly it opens its module like any other.
    if (it == m_modules.end()) return false;
    ModuleEntry& entry = it->second;
    if (m_showModulesBar) m_showModulesBar();
    if (entry.dialog) {
        // A dialog that is already open is only refitted; its parameters and signal stay as they
        // are.
        entry.dialog->FitToParent(true);
    } else {
        CModuleDialog* dialog = CreateModuleDialog(commandId);
        if (!dialog) return false;
        entry.dialog = dialog;
        dialog->m_pMainFrame = m_host;
        if (!dialog->Create(m_modulesBar)) {
            // After a failed Create the object is deleted and the entry cleared, so the next
            // command tries again.
            delete dialog;
            entry.dialog = nullptr;
            return false;
        }
        dialog->FitToParent(true);
        dialog->ResetParameters();
        // Runs after the fit and the reset; it gets null when there is no host.
        dialog->OnSignalSelected(m_host ? m_host->GetSelectedWav() : nullptr);
    }
    // When this command's own dialog is already active, it too gets OnDeactivate and then stays
    // active.
    if (m_pActiveModule) m_pActiveModule->OnDeactivate();
    m_pActiveModule = entry.dialog;
    return true;
}

void ModuleRegistry::OnModuleClosed(int commandId) {
    auto it = m_modules.find(commandId);
    if (it == m_modules.end()) return;
    if (m_pActiveModule && m_pActiveModule == it->second.dialog) m_pActiveModule = nullptr;
    // Cleared even while the dialog object still exists, so the next command for this id makes a
    // new one.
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
        // isVisibleTo the bar keeps the answer independent of whether the bar itself is hidden.
        if (dialog && dialog->isVisibleTo(m_modulesBar)) return dialog;
    }
    return nullptr;
}

bool ModuleRegistry::ResetTopModule() {
    CModuleDialog* dialog = GetTopVisibleDialog();
    if (!dialog) return false;
    // Acts on the top visible dialog, which need not be the active module.
    dialog->ResetParameters();
    return true;
}

CModuleDialog* ModuleRegistry::DialogOf(int commandId) const {
    auto it = m_modules.find(commandId);
    return it == m_modules.end() ? nullptr : it->second.dialog.data();
}
