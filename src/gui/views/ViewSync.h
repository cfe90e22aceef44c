// Window synchronisation: with "&Synchronize Windows" ("LinkWavDisplayStatus")
// on, a signal view passes its selection, its zoom and scroll position and its
// view kind on to the views derived from it (the views of the same document
// whose parent frame is its frame), and they on to theirs. Each derived view
// shifts the positions it takes by its synchronisation offset (samples,
// positive when its signal lags behind its parent).
#pragma once

#include <QList>

class WavView;

// The numbers of the updates one view sends another.
enum ViewUpdateHint {
    HintPlayCursor = 1,         // move the play cursor
    HintPlayCursorRemoved = 2,  // remove the play cursor
    HintSelection = 3,          // take the sender's selection
    HintZoomScroll = 4,         // take the sender's zoom and scroll position
    HintViewKind = 5,           // take the sender's view kind (not passed further)
};

class ViewSync {
public:
    // "LinkWavDisplayStatus" is on (without a running program: its default).
    static bool Enabled();

    // The view of view's document whose frame is view's parent frame (the
    // first such in the document's order), or null.
    static WavView* FindParentView(const WavView& view);
    // The views of sender's document whose parent frame is sender's frame.
    static QList<WavView*> DerivedViews(const WavView& sender);

    // While synchronisation is on, every derived view of sender takes hint
    // from it (HintSelection, HintZoomScroll or HintViewKind).
    static void PassOn(WavView& sender, int hint);
    // view takes hint from sender.
    static void Update(WavView& view, const WavView& sender, int hint);

    // Typed updates. The first two pass the change on to view's own derived
    // views; the view kind goes no further.
    static void TakeSelection(WavView& view, const WavView& sender);
    static void TakeZoomAndScroll(WavView& view, const WavView& sender);
    static void TakeViewKind(WavView& view, const WavView& sender);

    // A new window's first state: with a parent frame and synchronisation on,
    // the parent's zoom, selection, zoom again and view kind ("Error: Father
    // is invalid." when the parent's view is missing); else fit to window.
    static void TakeInitialState(WavView& view);

    // WavViewOffsetInterface of the view: store the offset and re-take the
    // parent's selection, zoom and scroll; find the offset by cross-correlation
    // against the parent's signal (32767 after an error box).
    static void SetOffset(WavView& view, int offset);
    static int DetectOffset(WavView& view, int minOffset, int maxOffset);
};
