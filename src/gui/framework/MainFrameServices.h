// What a module dialog needs from the main frame: the selected signal, the
// hand-over of its outputs, its own closing and the auto-adjust setting.
// The main frame implements it; tests use a small fake.
#pragma once

#include <memory>

class Wav;
class WavView;

class MainFrameServices {
public:
    virtual ~MainFrameServices() = default;
    // The signal view that the Tree Bar's selection stands for, or null.
    virtual WavView* GetSelectedView() = 0;
    // The signal of GetSelectedView(), or null.
    virtual Wav* GetSelectedWav() = 0;
    // Takes over wav, to be opened as a new window of parentView's document.
    virtual void AddPendingOutput(std::unique_ptr<Wav> wav, WavView* parentView) = 0;
    // Opens every pending output (the first one activated) and empties the list.
    virtual void ShowPendingOutputs() = 0;
    // A module with this command closed; forget its dialog.
    virtual void OnModuleClosed(int commandId) = 0;
    // The setting "AutoResample" ("&Auto-Adjust Signal to Module").
    virtual bool IsAutoAdjustOn() const = 0;
};
