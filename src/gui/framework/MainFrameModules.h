// The main frame's module side: the registry of the module commands with the
// open module dialogs in the Modules Bar, the pending outputs of an Apply,
// and the open signal windows as the second-signal selector sees them. The
// main frame owns one and reaches it through its module hook.
#pragma once

#include <QObject>
#include <memory>

#include "gui/app/ModuleHost.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/ModuleRegistry.h"
#include "gui/framework/OpenSignals.h"
#include "gui/framework/PendingOutputs.h"

class CMainFrame;

class MainFrameModules : public QObject, public ModuleHost, public MainFrameServices, public OpenSignalList {
    Q_OBJECT
public:
    // Installs itself as frame's module hook, as the selector's list of open
    // signals, and routes help files and file choices through the
    // application's desktop seams.
    explicit MainFrameModules(CMainFrame* frame);
    ~MainFrameModules() override;

    ModuleRegistry& Registry() { return m_registry; }

    // ---- the main frame's module hook ----
    void OnModuleCommand(int commandId) override;
    bool IsModuleCommandEnabled(int commandId) const override;
    void BroadcastSignalSelected(Wav* wav) override;
    void FitModuleDialogs() override;
    bool IsModuleDialog(QWidget* top) const override;
    void ResetParameters(QWidget* top) override;
    void CloseAll() override;

    // ---- what module dialogs ask of the main frame ----
    WavView* GetSelectedView() override;
    Wav* GetSelectedWav() override;
    void AddPendingOutput(std::unique_ptr<Wav> wav, WavView* parentView) override;
    void ShowPendingOutputs() override;
    void OnModuleClosed(int commandId) override;
    bool IsAutoAdjustOn() const override;

    // ---- the open signal windows ----
    std::vector<OpenSignalItem> TreeItems() const override;
    bool IsViewOpen(const WavView* view) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes the Modules Bar for the module dialog shown on top.
    void FitModulesBar();

    CMainFrame* m_frame;
    ModuleRegistry m_registry;
    PendingOutputs m_pending;
};
