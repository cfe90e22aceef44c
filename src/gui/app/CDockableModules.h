// The Modules Bar: the docking bar on the right that holds the open module
// dialogs, each filling it; the one on top is the one shown. The bar scrolls
// when the dialog shown needs more room than it has.
#pragma once

#include <QDockWidget>

class QScrollArea;

class CDockableModules : public QDockWidget {
    Q_OBJECT
public:
    explicit CDockableModules(QWidget* parent = nullptr);

    // The area that module dialogs are made children of.
    QWidget* Container() const { return m_container; }
    // The first visible child in stacking order from the top (the module
    // dialog shown on top), or null.
    QWidget* GetTopVisibleChild() const;
    // The bar's inner area, the width of which the bar is sized by (the
    // module dialogs' area is narrower by the scroll bar where it shows).
    QWidget* Room() const;
    // The width a scroll bar takes from the area when its content needs this
    // height, or 0 when the bar is tall enough.
    int ScrollBarRoom(int contentHeight) const;

signals:
    // The bar's area changed size; the open module dialogs fit themselves to it.
    void containerResized();
    // The area's width changed by itself, not by the bar's: its scroll bar
    // came or went, or the module shown asked for more width than the bar has.
    void areaWidthChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_container;
    QScrollArea* m_scroll;
    int m_lastRoomWidth = -1;  // the bar's inner width at the area's last resize
};
