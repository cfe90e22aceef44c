#include "gui/app/CDockableModules.h"

#include <QEvent>

#include "gui/resources/ResourceIds.h"

CDockableModules::CDockableModules(QWidget* parent)
    : QDockWidget("Modules Bar", parent), m_container(new QWidget(this)) {
    setObjectName(QString::number(ID_MODULES_BAR));
    m_container->setObjectName("ModulesArea");
    m_container->installEventFilter(this);
    setWidget(m_container);
}

QWidget* CDockableModules::GetTopVisibleChild() const {
    const QObjectList& kids = m_container->children();  // bottom to top
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (w && !w->isWindow() && w->isVisibleTo(m_container)) return w;
    }
    return nullptr;
}

bool CDockableModules::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_container && event->type() == QEvent::Resize) emit containerResized();
    return QDockWidget::eventFilter(watched, event);
}
