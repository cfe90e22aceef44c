// The Modules Bar: the docking bar on the right that holds the open module
// dialogs, each filling it; the one on top is the one shown.
#pragma once

#include <QDockWidget>

class CDockableModules : public QDockWidget {
    Q_OBJECT
public:
    explicit CDockableModules(QWidget* parent = nullptr);

    // The area that module dialogs are made children of.
    QWidget* Container() const { return m_container; }
    // The first visible child in stacking order from the top (the module
    // dialog shown on top), or null.
    QWidget* GetTopVisibleChild() const;

signals:
    // The bar's area changed size; the open module dialogs fit themselves to it.
    void containerResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_container;
};
