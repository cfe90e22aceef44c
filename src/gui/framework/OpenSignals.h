// The open signal windows as the second-signal selector sees them: the items
// of the Tree Bar, depth first. The main frame provides the list; tests give
// their own.
#pragma once

#include <QPointer>
#include <QString>
#include <vector>

class WavView;

struct OpenSignalItem {
    QString text;            // the item's text (the signal's name for a signal window)
    QPointer<WavView> view;  // the signal view of the item; null for other items
    bool normalView = false; // a signal view in its normal mode (not tracks-only, not a further spectrogram)
    int parent = -1;         // index of the parent item in the list, -1 at the top level
    bool selected = false;   // the Tree Bar's current selection
};

class OpenSignalList {
public:
    virtual ~OpenSignalList() = default;
    // Every item of the Tree Bar, parents before their children.
    virtual std::vector<OpenSignalItem> TreeItems() const = 0;
    // True while view is shown by one of the main frame's signal windows.
    virtual bool IsViewOpen(const WavView* view) const = 0;
};

// The list the selector uses (not owned; null when no main frame exists).
void SetOpenSignalList(OpenSignalList* list);
OpenSignalList* GetOpenSignalList();
