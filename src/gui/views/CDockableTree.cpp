/*
 * Runs the Tree Bar: a dock widget whose CXtreeCtrl shows a workspace root item with items for
 * signal views under it, derived views nested under their parent's item and graph windows under
 * their view. CDockableTree adds an item when a view or graph window is announced, deletes it when
 * that window object is destroyed, marks hidden windows with an overlay icon and tells which view
 * the selection stands for. CXtreeCtrl turns mouse input into actions: a press brings the item's
 * window up, a right click sends the window a context-menu event, and dragging a signal view's
 * item onto the root emits setAsSourceRequested. The drag state lives in CXtreeCtrl members that
 * EndDrag resets together.
 */
#include "gui/views/CDockableTree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "gui/resources/Icons.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Wav.h"
#include "gui/document/WavFrame.h"
#include "gui/views/WavView.h"

namespace {

// Tags items that stand for windows; the root item keeps the default type, so AsWindowItem never
// takes it for a window.
constexpr int kWindowItemType = QTreeWidgetItem::UserType + 1;

// An item that stands for a signal or graph window.
class WindowItem : public QTreeWidgetItem {
public:
    WindowItem(QWidget* w, const QString& text, const QIcon& icon)
        : QTreeWidgetItem(kWindowItemType), key(w), window(w), baseIcon(icon) {
        setText(0, text);
        setIcon(0, icon);
    }
    // The raw address, only compared and never dereferenced, so RemoveView can still find the item
    // while its window is being destroyed.
    const QObject* key;
    // Becomes null once the window is gone, so WindowOf then yields null rather than a dangling
    // pointer.
    QPointer<QWidget> window;
    // The icon without the hidden mark, so MarkHidden and SelectView can switch between the two
    // without stacking overlays.
    QIcon baseIcon;
    bool hidden = false;
};

WindowItem* AsWindowItem(QTreeWidgetItem* item) {
    // Null and the root item both give nullptr; only then is the static cast sound.
    return item && item->type() == kWindowItemType ? static_cast<WindowItem*>(item) : nullptr;
}

// Depth-first, parent before children; the first item whose key matches wins.
QTreeWidgetItem* FindFrom(QTreeWidgetItem* item, const QObject* window) {
    if (!item) return nullptr;
    if (auto* wi = AsWindowItem(item); wi && wi->key == window) return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (auto* found = FindFrom(item->child(i), window)) return found;
    return nullptr;
}

int IconIdFor(WavFrame::Mode mode) {
    // Normal mode and any other mode not listed get the plain signal-window icon.
    switch (mode) {
        case WavFrame::Mode::ExtraSpectrogram: return IDI_EXTRA_SPECTROGRAM;
        case WavFrame::Mode::TracksOnly: return IDI_TRACKS_ONLY;
        default: return IDI_SIGNAL;
    }
}

// The MDI child that shows window: a signal view's frame, or the window itself.
QWidget* ChildWindowOf(QWidget* window) {
    if (auto* view = qobject_cast<WavView*>(window))
        if (WavFrame* f = WavFrame::Of(view)) return f;
    // For a window that is not a signal view with a frame: the nearest enclosing MDI sub-window,
    // or the window itself when there is none.
    for (QWidget* w = window; w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w)) return w;
    return window;
}

// The picture that follows the cursor while an item is dragged: the item's
// icon and text as the tree shows them.
QPixmap ItemPicture(const QTreeWidget* tree, const QTreeWidgetItem* item) {
    const QFontMetrics fm(tree->font());
    const QSize icon = tree->iconSize();
    const int gap = 4;
    const QString text = item->text(0);
    // Example: a 16×16 icon and text 60 pixels wide give 1 + 16 + 4 + 60 + 4 = 85 pixels wide; the
    // height is the taller of icon and text line plus 2, so both centre inside the border.
    const QSize size(1 + icon.width() + gap + fm.horizontalAdvance(text) + gap, std::max(icon.height(), fm.height()) + 2);
    QPixmap picture(size);
    picture.fill(tree->palette().color(QPalette::Base));
    QPainter p(&picture);
    item->icon(0).paint(&p, QRect(QPoint(1, (size.height() - icon.height()) / 2), icon));
    p.setFont(tree->font());
    p.setPen(tree->palette().color(QPalette::Text));
    p.drawText(QRect(1 + icon.width() + gap, 0, size.width(), size.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(tree->palette().color(QPalette::Mid));
    // Shrunk by one pixel so the border's right and bottom lines fall inside the pixmap.
    p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return picture;
}

}  // namespace

// ---------------------------------------------------------------- CXtreeCtrl

CXtreeCtrl::CXtreeCtrl(QWidget* parent) : QTreeWidget(parent), m_scrollTimer(new QTimer(this)) {
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // The tree raises no context menu of its own; right clicks are handled in mousePressEvent
    // instead.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The auto-scroll tick while dragging; OnScrollTimer runs only while a drag is on.
    m_scrollTimer->setInterval(75);
    connect(m_scrollTimer, &QTimer::timeout, this, &CXtreeCtrl::OnScrollTimer);
}

QWidget* CXtreeCtrl::WindowOf(const QTreeWidgetItem* item) {
    // The const_cast serves only the type check; null is returned for a null item, the root, or a
    // window already destroyed.
    auto* wi = AsWindowItem(const_cast<QTreeWidgetItem*>(item));
    return wi ? wi->window.data() : nullptr;
}

QTreeWidgetItem* CXtreeCtrl::FindItem(const QObject* window) const {
    if (!window) return nullptr;
    // From the root item, then the other top-level items that follow it.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (auto* found = FindFrom(topLevelItem(i), window)) return found;
    return nullptr;
}

void CXtreeCtrl::BringUp(QTreeWidgetItem* item, bool restore) {
    QWidget* window = WindowOf(item);
    if (!window) return;
    QWidget* child = ChildWindowOf(window);
    // A double click (restore) always un-maximizes; a single click leaves a maximized child
    // maximized so switching windows does not undo the user's layout.
    if (restore || !child->isMaximized()) child->showNormal();
    else child->show();
    child->raise();
    // Raising alone does not make an MDI child the active one; the area must activate it too.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child)) {
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    }
}

void CXtreeCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // The base class never sees the right press, so the selection changes only through
    // setCurrentItem below. On the root or on empty space the click is swallowed and does nothing.
    if (event->button() == Qt::RightButton) {
        // The window's own pop-up menu; the tree's own right-click handling does not run.
        if (item && WindowOf(item)) {
            setCurrentItem(item);
            BringUp(item, false);
            QWidget* window = WindowOf(item);
            if (window) {
                const QPoint global = event->globalPosition().toPoint();
                // The position is mapped into the window so its menu opens under the cursor.
                QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, window->mapFromGlobal(global), global);
                QWidget* target = window;
                // A scroll area handles context-menu events arriving at its viewport, so the event
                // goes there rather than to the frame around it.
                if (auto* area = qobject_cast<QAbstractScrollArea*>(window)) target = area->viewport();
                QApplication::sendEvent(target, &menuEvent);
            }
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Kept so mouseMoveEvent can measure the drag threshold from the press point; cleared on
        // release or by EndDrag.
        m_pressItem = item;
        m_pressPos = event->position().toPoint();
        // The window comes up at once, before the base class updates the selection.
        if (item && WindowOf(item)) BringUp(item, false);
    }
    QTreeWidget::mousePressEvent(event);
}

void CXtreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && WindowOf(item)) BringUp(item, true);
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CXtreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_dragging) MoveDragImage(event->globalPosition().toPoint(), true);
    if (!m_dragging) {
        // Only a signal view's item can be dragged, and only after the cursor moves the system
        // drag distance (Manhattan) with the left button held; graph windows and the root never
        // start a drag.
        if ((event->buttons() & Qt::LeftButton) && m_pressItem &&
            (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance() &&
            qobject_cast<WavView*>(WindowOf(m_pressItem))) {
            BeginDrag(m_pressItem);
        }
        // While dragging, the base class sees no moves, so the tree does no selection or
        // rubber-band tracking of its own.
        if (!m_dragging) QTreeWidget::mouseMoveEvent(event);
        return;
    }
    if (viewport()->rect().contains(pos)) {
        viewport()->setCursor(Qt::ArrowCursor);
        QTreeWidgetItem* over = itemAt(pos);
        // Only the root or the dragged item itself can become the drop target; passing over any
        // other item keeps the previous target highlighted. Moving back onto the dragged item
        // makes it the target, which FinishDrop then ignores, so the drop is cancelled.
        if (over == m_rootItem || over == m_dragItem) SetDropItem(over);
    } else {
        // Outside the viewport the target stays set, but a release there drops on nothing.
        viewport()->setCursor(Qt::ForbiddenCursor);
    }
}

void CXtreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging) {
        m_pressItem = nullptr;
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    QTreeWidgetItem* dragged = m_dragItem;
    // The target counts only if the release is inside the viewport.
    QTreeWidgetItem* target = viewport()->rect().contains(event->position().toPoint()) ? m_dropItem : nullptr;
    FinishDrop(dragged, target);
}

void CXtreeCtrl::BeginDrag(QTreeWidgetItem* item) {
    m_dragItem = item;
    m_dropItem = nullptr;
    m_dragging = true;
    // The item's picture floats on the desktop, a little below and right of the cursor.
    if (!m_dragImage) {
        m_dragImage = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        m_dragImage->setObjectName("DragImage");
        m_dragImage->setAttribute(Qt::WA_ShowWithoutActivating);
        m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_dragImage->setPixmap(ItemPicture(this, item));
    m_dragImage->resize(m_dragImage->pixmap().size());
    MoveDragImage(QCursor::pos(), true);
    // The grab keeps moves and the release coming to the tree even when the cursor leaves it, so
    // every drag ends in mouseReleaseEvent.
    viewport()->grabMouse();
    m_scrollTimer->start();
}

void CXtreeCtrl::MoveDragImage(const QPoint& globalCursor, bool visible) {
    if (!m_dragImage) return;
    m_dragImage->move(globalCursor + DragImageOffset);
    m_dragImage->setVisible(visible);
}

// Highlighting is the item's background brush; the old target's brush is cleared first, and
// setting the same item again does nothing.
void CXtreeCtrl::SetDropItem(QTreeWidgetItem* item) {
    if (m_dropItem == item) return;
    if (m_dropItem) m_dropItem->setBackground(0, QBrush());
    m_dropItem = item;
    if (m_dropItem) m_dropItem->setBackground(0, palette().highlight());
}

void CXtreeCtrl::EndDrag() {
    m_scrollTimer->stop();
    if (m_dragImage) m_dragImage->hide();
    // Released only when a drag had grabbed the mouse; otherwise the grab could belong to another
    // widget.
    if (m_dragging) viewport()->releaseMouse();
    viewport()->unsetCursor();
    // Run while m_dragging is still set, clearing the highlight before the state is reset.
    SetDropItem(nullptr);
    m_dragging = false;
    m_dragItem = nullptr;
    m_pressItem = nullptr;
}

void CXtreeCtrl::FinishDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    // The drag state is reset first, so every exit below leaves the tree out of drag mode.
    EndDrag();
    // Rejects: no target, the dragged item itself, or its present parent; a view already directly
    // under the root dropped on the root does nothing.
    if (!dragged || !target || target == dragged || target == dragged->parent()) return;
    target->setExpanded(true);
    // By mouseMoveEvent's rule only the root gets here, e.g. a derived view dragged from under
    // another view. The items are not moved here; only the signal is emitted.
    if (target == m_rootItem)
        if (auto* view = qobject_cast<WavView*>(WindowOf(dragged))) emit setAsSourceRequested(view);
}

void CXtreeCtrl::OnScrollTimer() {
    if (!m_dragging) return;
    const QPoint global = QCursor::pos();
    const QPoint pos = viewport()->mapFromGlobal(global);
    const QRect r = viewport()->rect();
    bool scrolling = false;
    auto scroll = [&scrolling](QScrollBar* bar, QAbstractSlider::SliderAction action) {
        bar->triggerAction(action);
        scrolling = true;
    };
    // The edge bands are 10 pixels: in a viewport 200 pixels high, y 0..9 scrolls up and y
    // 190..199 scrolls down; a cursor outside the viewport scrolls nothing.
    if (pos.y() >= r.top() && pos.y() < r.top() + 10)
        scroll(verticalScrollBar(), QAbstractSlider::SliderSingleStepSub);
    else if (pos.y() <= r.bottom() && pos.y() > r.bottom() - 10)
        scroll(verticalScrollBar(), QAbstractSlider::SliderSingleStepAdd);
    // The horizontal check runs twice, so each tick scrolls two horizontal steps against one
    // vertical step.
    for (int i = 0; i < 2; ++i) {
        if (pos.x() >= r.left() && pos.x() < r.left() + 10)
            scroll(horizontalScrollBar(), QAbstractSlider::SliderSingleStepSub);
        else if (pos.x() <= r.right() && pos.x() > r.right() - 10)
            scroll(horizontalScrollBar(), QAbstractSlider::SliderSingleStepAdd);
    }
    // The picture follows the cursor and steps aside while the tree scrolls.
    MoveDragImage(global, !scrolling);
}

// ---------------------------------------------------------------- CDockableTree

CDockableTree::CDockableTree(QWidget* parent) : QDockWidget("Tree Bar", parent), m_tree(new CXtreeCtrl(this)) {
    // The id in decimal, as every widget made for a resource id is named, so findChild can locate
    // the bar.
    setObjectName(QString::number(ID_TREE_BAR));
    m_tree->setObjectName("TreeCtrl");
    // A plain item, so AsWindowItem and WindowOf treat it as no window: clicks on it bring nothing
    // up.
    auto* root = new QTreeWidgetItem(QStringList{"Wavelore workspace"});
    root->setIcon(0, ResourceIcon(IDI_ROOT));
    m_tree->addTopLevelItem(root);
    // The tree needs the root to accept drops on it.
    m_tree->SetRootItem(root);
    setWidget(m_tree);
}

void CDockableTree::AddView(WavView* view, const QList<QWidget*>& graphWindows) {
    // A view already listed is ignored, so a repeated call adds no duplicate.
    if (!view || m_tree->FindItem(view)) return;
    WavFrame* frame = WavFrame::Of(view);
    QTreeWidgetItem* parentItem = m_tree->RootItem();
    // A derived view hangs under its parent frame's view; if that view has no item, FindItem gives
    // null and the item goes to the top level.
    if (frame && frame->ParentFrame()) parentItem = m_tree->FindItem(frame->ParentFrame()->View());
    const QIcon icon = ResourceIcon(IconIdFor(frame ? frame->ViewMode() : WavFrame::Mode::Normal));
    const QString name = view->GetWav() ? QString::fromStdString(view->GetWav()->m_name) : QString();
    auto* item = new WindowItem(view, name, icon);
    if (parentItem) parentItem->addChild(item);
    else m_tree->addTopLevelItem(item);  // beside the root when the parent window has no item
    // The connection has this dock as context, so it is dropped if the dock is destroyed first.
    connect(view, &QObject::destroyed, this, [this](QObject* o) { RemoveView(o); });
    // After the item is in the tree, because AddGraphWindow finds the view through FindItem.
    for (QWidget* g : graphWindows) AddGraphWindow(view, g);
    // Every ancestor is expanded so the new item is visible before it is selected.
    for (QTreeWidgetItem* p = item; p; p = p->parent()) p->setExpanded(true);
    m_tree->setCurrentItem(item);
}

void CDockableTree::AddGraphWindow(WavView* view, QWidget* graphWindow) {
    QTreeWidgetItem* item = m_tree->FindItem(view);
    // Needs the view's item; a null or already listed graph window is ignored.
    if (!item || !graphWindow || m_tree->FindItem(graphWindow)) return;
    // The title is taken once here; later changes to the window title do not reach the item.
    item->addChild(new WindowItem(graphWindow, graphWindow->windowTitle(), ResourceIcon(IDI_GRAPH)));
    connect(graphWindow, &QObject::destroyed, this, [this](QObject* o) { RemoveView(o); });
}

void CDockableTree::RemoveView(const QObject* window) {
    // Deleting an item deletes its children too, so graph windows and derived views under it
    // vanish with it, and their own later destroyed signals find nothing.
    if (QTreeWidgetItem* item = m_tree->FindItem(window)) delete item;
}

void CDockableTree::SelectView(QWidget* window) {
    QTreeWidgetItem* item = m_tree->FindItem(window);
    if (!item) return;
    // Selecting a window also clears its hidden mark and restores its icon.
    if (auto* wi = AsWindowItem(item); wi && wi->hidden) {
        wi->hidden = false;
        wi->setIcon(0, wi->baseIcon);
    }
    m_tree->setCurrentItem(item);
}

void CDockableTree::MarkHidden(QWidget* window) {
    // The overlay is drawn on baseIcon and only when not yet hidden, so repeated calls do not pile
    // up marks.
    if (auto* wi = AsWindowItem(m_tree->FindItem(window)); wi && !wi->hidden) {
        wi->hidden = true;
        wi->setIcon(0, WithHiddenOverlay(wi->baseIcon));
    }
}

bool CDockableTree::IsMarkedHidden(const QWidget* window) const {
    auto* wi = AsWindowItem(m_tree->FindItem(window));
    // A window the tree does not list counts as not hidden.
    return wi && wi->hidden;
}

WavView* CDockableTree::GetSelectedView() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    QWidget* window = CXtreeCtrl::WindowOf(item);
    // The root, an empty selection, or a destroyed window gives null.
    if (!window) return nullptr;
    auto* view = qobject_cast<WavView*>(window);
    if (!view) {
        // A graph window stands for the signal view it hangs under.
        return qobject_cast<WavView*>(CXtreeCtrl::WindowOf(item->parent()));
    }
    WavFrame* frame = WavFrame::Of(view);
    // A normal view stands for itself; an extra-spectrogram or tracks-only view stands for its
    // parent frame's view, or null without a parent frame.
    if (!frame || frame->ViewMode() == WavFrame::Mode::Normal) return view;
    return frame->ParentFrame() ? frame->ParentFrame()->View() : nullptr;
}
