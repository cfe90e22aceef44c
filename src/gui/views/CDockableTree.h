// The Tree Bar: a docking bar listing every open signal window as a tree.
// Source windows hang under the root item "Wavelore workspace", each derived
// window under the window it was derived from, and each signal window's graph
// windows under it. The selected item decides which signal the modules work
// on. A click brings the item's window up, a right click opens that window's
// pop-up menu, and dragging a derived window's item onto the root item makes
// its signal a new source.
#pragma once

#include <QDockWidget>
#include <QPointer>
#include <QTreeWidget>

class QLabel;
class QTimer;
class WavView;

class CXtreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CXtreeCtrl(QWidget* parent = nullptr);

    QTreeWidgetItem* RootItem() const { return m_rootItem; }
    void SetRootItem(QTreeWidgetItem* item) { m_rootItem = item; }
    // The window of an item (null for the root or a window that is gone).
    static QWidget* WindowOf(const QTreeWidgetItem* item);
    // Depth-first search from the root item for the item of window.
    QTreeWidgetItem* FindItem(const QObject* window) const;

    bool IsDragging() const { return m_dragging; }
    // The picture of the dragged item that follows the cursor (null before the first drag).
    QLabel* DragImage() const { return m_dragImage; }
    // Where the picture's top-left corner stands from the cursor.
    static constexpr QPoint DragImageOffset{15, 15};
    // Ends a drag of dragged on target as a button release over the tree would.
    void FinishDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

signals:
    // The dragged signal window's item was dropped on the root item.
    void setAsSourceRequested(WavView* view);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BringUp(QTreeWidgetItem* item, bool restore);
    void BeginDrag(QTreeWidgetItem* item);
    void EndDrag();
    void MoveDragImage(const QPoint& globalCursor, bool visible);
    void SetDropItem(QTreeWidgetItem* item);
    void OnScrollTimer();

    QTreeWidgetItem* m_rootItem = nullptr;
    QTreeWidgetItem* m_dragItem = nullptr;
    QTreeWidgetItem* m_dropItem = nullptr;
    QTreeWidgetItem* m_pressItem = nullptr;
    QPoint m_pressPos;
    bool m_dragging = false;
    QTimer* m_scrollTimer;
    QLabel* m_dragImage = nullptr;
};

class CDockableTree : public QDockWidget {
    Q_OBJECT
public:
    explicit CDockableTree(QWidget* parent = nullptr);

    CXtreeCtrl* Tree() const { return m_tree; }

    // Lists view under the item of its parent frame's view (the root item for
    // a source window), with its graph windows under it, and selects it.
    // Nothing happens when the view already has an item.
    void AddView(WavView* view, const QList<QWidget*>& graphWindows = {});
    // Lists a graph window under the item of its signal view (after the others).
    void AddGraphWindow(WavView* view, QWidget* graphWindow);
    // Deletes the item of window (a signal view or graph window) with its children.
    void RemoveView(const QObject* window);
    // Selects the item of window and clears its hidden mark.
    void SelectView(QWidget* window);
    // Marks the item of a hidden graph window.
    void MarkHidden(QWidget* window);
    // The signal view that the selection stands for, or null.
    WavView* GetSelectedView() const;
    bool IsMarkedHidden(const QWidget* window) const;

private:
    CXtreeCtrl* m_tree;
};
