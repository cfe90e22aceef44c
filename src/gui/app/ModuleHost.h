// The hook through which the module registry plugs into the main frame. The
// main frame offers every module command and the Modules Bar; whoever keeps
// the registry implements this and installs it with CMainFrame::SetModuleHost.
// Until one is installed the module commands are disabled.
#pragma once

class QWidget;
class Wav;

class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    // One of the 25 module commands was given (menu or toolbar).
    virtual void OnModuleCommand(int commandId) = 0;
    // Whether the command is offered (the MP3 module's never is).
    virtual bool IsModuleCommandEnabled(int commandId) const = 0;
    // The selection in the Tree Bar changed, or the auto-adjust setting was toggled.
    virtual void BroadcastSignalSelected(Wav* wav) = 0;
    // The Modules Bar changed size.
    virtual void FitModuleDialogs() = 0;
    // "&Reset Module Parameters": whether top (the Modules Bar's top visible
    // child) is a module dialog, and resetting it.
    virtual bool IsModuleDialog(QWidget* top) const = 0;
    virtual void ResetParameters(QWidget* top) = 0;
    // The main frame is closing: cancel every open module dialog and delete
    // the pending outputs.
    virtual void CloseAll() = 0;
};
