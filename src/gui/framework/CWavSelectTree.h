// The modal "Select a signal" dialog: the open signal windows in the Tree
// Bar's hierarchy, the Tree Bar's current signal preselected.
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

#include "gui/framework/OpenSignals.h"

class QTreeWidget;
class QTreeWidgetItem;
class Wav;

class CWavSelectTree : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 218;
    static constexpr int kTreeId = 1242;

    CWavSelectTree(QWidget* parent, const std::vector<OpenSignalItem>& items);

    // Copies the items that are signal views in normal mode, each under the
    // copy of its nearest copied ancestor; the selected one becomes the preset.
    void FillFromTree(const std::vector<OpenSignalItem>& items);
    // After OK: the chosen view (null when nothing was selected).
    WavView* GetChosenView() const { return m_chosen; }
    // Its signal, or null.
    Wav* GetChosenWav() const;
    QTreeWidget* Tree() const { return m_tree; }

public slots:
    void accept() override;

private:
    QTreeWidget* m_tree;
    std::vector<QPointer<WavView>> m_views;  // by item data index
    QPointer<WavView> m_chosen;
};
