/*
 * Builds a modal chooser that shows a flat list of open-signal entries as a tree and remembers
 * which signal view the user accepted. The constructor lays out the tree with OK and Cancel
 * buttons, fills it through FillFromTree and centres the window on the primary screen.
 * FillFromTree keeps only the entries that have a view in normal mode, stores each kept view in
 * m_views and tags its tree item with that index. accept reads the index back from the current
 * item, and GetChosenView and GetChosenWav report the result afterwards.
 */
#include "gui/framework/CWavSelectTree.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/views/WavView.h"

namespace {
// Not owned here; null until SetOpenSignalList is called.
OpenSignalList* g_openSignals = nullptr;
}

void SetOpenSignalList(OpenSignalList* list) { g_openSignals = list; }
OpenSignalList* GetOpenSignalList() { return g_openSignals; }

CWavSelectTree::CWavSelectTree(QWidget* parent, const std::vector<OpenSignalItem>& items)
    : QDialog(parent), m_tree(new QTreeWidget(this)) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle("Select a signal");
    m_tree->setObjectName(QString::number(kTreeId));
    m_tree->setHeaderHidden(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CWavSelectTree::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWavSelectTree::reject);
    // A double-click goes through the same accept() as OK, so the choice is read from the current
    // item.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(buttons);
    resize(300, 320);
    FillFromTree(items);
    // Centres by the 300 x 320 size set above; without a primary screen the window keeps its
    // default place.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void CWavSelectTree::FillFromTree(const std::vector<OpenSignalItem>& items) {
    m_tree->clear();
    m_views.clear();
    // copies[i]: the tree item copied for items[i], or the copy of its nearest copied ancestor.
    std::vector<QTreeWidgetItem*> copies(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
        const OpenSignalItem& item = items[i];
        QTreeWidgetItem* parentCopy =
            item.parent >= 0 && static_cast<size_t>(item.parent) < i ? copies[item.parent] : nullptr;
        // A skipped entry passes on its parent's copy, so its children hang under the nearest kept
        // ancestor. Example: A (no view) with child B (view) gives copies[0] = null, so B becomes
        // top-level.
        if (!item.view || !item.normalView) {
            copies[i] = parentCopy;
            continue;
        }
        auto* copy = parentCopy ? new QTreeWidgetItem(parentCopy) : new QTreeWidgetItem(m_tree);
        copy->setText(0, item.text);
        // The item stores an index into m_views, not a pointer, so accept can check its range.
        copy->setData(0, Qt::UserRole, static_cast<int>(m_views.size()));
        m_views.emplace_back(item.view);
        copies[i] = copy;
        // When several entries are marked selected, the last one wins.
        if (item.selected) m_tree->setCurrentItem(copy);
        for (QTreeWidgetItem* up = copy; up; up = up->parent()) up->setExpanded(true);
    }
}

Wav* CWavSelectTree::GetChosenWav() const { return m_chosen ? m_chosen->GetWav() : nullptr; }

void CWavSelectTree::accept() {
    // Cleared first, so an OK with no current item gives null rather than an earlier choice.
    m_chosen = nullptr;
    QTreeWidgetItem* current = m_tree->currentItem();
    if (current) {
        const int index = current->data(0, Qt::UserRole).toInt();
        if (index >= 0 && index < static_cast<int>(m_views.size())) m_chosen = m_views[index];
    }
    QDialog::accept();
}
