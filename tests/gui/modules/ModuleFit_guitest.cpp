// Every built module's controls show whole in the Modules Bar: the bar widens
// where a module's pages need more room than its default width gives.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/framework/CModuleDialog.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/framework/ModuleRegistry.h"

using namespace app_testing;

TEST_F(AppTest, EveryModulesControlsShowWholeInTheModulesBar) {
    ASSERT_TRUE(Start());
    frame()->resize(1500, 900);
    ASSERT_TRUE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 1600, "")));
    Flush();
    QWidget* area = frame()->GetModulesBar()->Container();
    for (const auto& [id, make] : BuiltInModuleFactories()) {
        if (!IsModuleAvailable(id)) continue;
        frame()->OnCommand(id);
        Flush();
        CModuleDialog* dialog = frame()->Modules()->Registry().DialogOf(id);
        ASSERT_TRUE(dialog) << id;
        EXPECT_LE(dialog->width(), area->width()) << id;
        CXTabCtrl* tabs = dialog->findChild<CXTabCtrl*>();
        for (int t = 0; t < (tabs ? tabs->GetItemCount() : 1); ++t) {
            if (tabs && !tabs->SelectTab(t)) continue;
            Flush();
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(dialog) || w->isWindow()) continue;
                if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
                    !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w))
                    continue;
                const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
                EXPECT_LE(r.right(), dialog->width()) << id << " tab " << t << ": " << w->metaObject()->className()
                                                      << " " << w->objectName().toStdString();
            }
        }
    }
}
