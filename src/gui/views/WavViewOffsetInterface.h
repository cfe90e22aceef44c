// The narrow interface through which the synchronisation offset dialog
// reaches a signal view: set the offset against the parent window, or find
// it by cross-correlation.
#pragma once

class WavViewOffsetInterface {
public:
    virtual ~WavViewOffsetInterface() = default;
    // Stores the offset (samples, positive when this signal lags its parent)
    // and re-takes the parent's selection, zoom and scroll position.
    virtual void SetOffset(int offset) = 0;
    // The lag in minOffset .. maxOffset that best aligns this signal with its
    // parent, or 32767 after an error box.
    virtual int DetectOffset(int minOffset, int maxOffset) = 0;
};
