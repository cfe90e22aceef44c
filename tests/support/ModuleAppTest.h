// A started Wavelore with helpers for running a module on a signal file:
// opening the file, giving the module's command through the main frame,
// pressing Apply and collecting the windows the outputs opened in.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

#include "gui/app/AppFixture.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/views/WavView.h"

namespace app_testing {

class ModuleAppTest : public AppTest {
protected:
    // Writes wav to a file, opens it and selects its window.
    WavDoc* OpenWav(const Wav& wav, const std::string& name) {
        const std::string path = files.File(name);
        EXPECT_TRUE(wav.SaveFile(path));
        WavDoc* doc = app->OpenDocumentFile(QString::fromStdString(path));
        EXPECT_NE(doc, nullptr);
        if (doc) frame()->SelectView(doc->SourceFrame()->View());
        return doc;
    }
    CModuleDialog* OpenModule(int id) {
        frame()->OnCommand(id);
        return frame()->Modules()->Registry().DialogOf(id);
    }
    static void Apply(CModuleDialog* dlg) {
        dlg->findChild<QPushButton*>("1003")->click();
        Flush();
    }
    static QString Report(CModuleDialog* dlg) { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText(); }
    // The views of the document's windows other than its source, in order.
    static std::vector<WavView*> Outputs(WavDoc* doc) {
        std::vector<WavView*> out;
        for (WavFrame* f : doc->Frames())
            if (f != doc->SourceFrame() && f->View()) out.push_back(f->View());
        return out;
    }
    // True when a toolbar button or a menu item gives the command.
    bool OfferedAnywhere(int id) const {
        const QList<QAction*> actions = frame()->Actions(id);
        for (QToolBar* bar : frame()->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (actions.contains(a)) return true;
        for (QMenu* menu : frame()->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (actions.contains(a)) return true;
        for (QAction* a : frame()->menuBar()->actions())
            if (actions.contains(a)) return true;
        return false;
    }
};

}  // namespace app_testing
