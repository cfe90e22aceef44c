// The module registry: one entry per module command of the command table,
// the factory that makes a module's dialog by its command id, and the handling of
// the open module dialogs in the Modules Bar (command, close, selection
// broadcast, fitting, reset, cancel on exit).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "gui/framework/CModuleDialog.h"

class MainFrameServices;
class Wav;

using ModuleFactory = std::function<CModuleDialog*()>;

// The factory of every module that is built, by command id
// (gui/modules/ModuleFactories.cpp).
std::map<int, ModuleFactory> BuiltInModuleFactories();

// The dialog object of the module with this command (no window yet), or null
// for an id not in the table or a module not built yet.
CModuleDialog* CreateModuleDialog(int commandId);
// True when the command can open its module (built, and not the Mp3 command).
bool IsModuleAvailable(int commandId);

// Installs a factory for a command id for the life of the object (tests use
// it to register a module of their own under an id of the table).
class ScopedModuleFactory {
public:
    ScopedModuleFactory(int commandId, ModuleFactory factory);
    ~ScopedModuleFactory();
    ScopedModuleFactory(const ScopedModuleFactory&) = delete;
    ScopedModuleFactory& operator=(const ScopedModuleFactory&) = delete;

private:
    int m_commandId;
    bool m_hadPrevious;
    ModuleFactory m_previous;
};

// One row of the registry: the open dialog (null while the module is closed).
struct ModuleEntry {
    QPointer<CModuleDialog> dialog;
    int templateId = 0;
    int commandId = 0;
};

class ModuleRegistry : public QObject {
    Q_OBJECT
public:
    // host is given to every dialog; modulesBar is the widget the dialogs
    // fill; showModulesBar shows the bar when it is hidden.
    ModuleRegistry(MainFrameServices* host, QWidget* modulesBar, std::function<void()> showModulesBar = {},
                   QObject* parent = nullptr);
    ~ModuleRegistry() override;

    // The one handler of all module commands; false for an id that is not a
    // module command or whose module cannot be made.
    bool OnModuleCommand(int commandId);
    // Called by a module's OnCancel: forgets its dialog.
    void OnModuleClosed(int commandId);
    // OnSignalSelected(wav) on every open dialog, in command-id order.
    void BroadcastSignalSelected(Wav* wav);
    // FitToParent(false) on every open dialog (the Modules Bar was resized).
    void FitModuleDialogs();
    // Cancels every open dialog (the main frame closes).
    void CancelAll();

    // The module dialog shown on top of the Modules Bar, or null.
    CModuleDialog* GetTopVisibleDialog() const;
    // Command 32919: ResetParameters of the top dialog; false when there is none.
    bool ResetTopModule();

    CModuleDialog* DialogOf(int commandId) const;
    CModuleDialog* ActiveModule() const { return m_pActiveModule; }
    const std::map<int, ModuleEntry>& Entries() const { return m_modules; }
    QWidget* ModulesBar() const { return m_modulesBar; }

private:
    MainFrameServices* m_host;
    QPointer<QWidget> m_modulesBar;
    std::function<void()> m_showModulesBar;
    std::map<int, ModuleEntry> m_modules;
    QPointer<CModuleDialog> m_pActiveModule;
};
