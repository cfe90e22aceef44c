// Every built module ships its help page, and its "?" opens that page from
// the help folder beside the program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <filesystem>

#include "gui/framework/CModuleDialog.h"
#include "gui/framework/ModuleRegistry.h"
#include "support/TestSupport.h"

TEST(ModuleHelp, EveryBuiltModuleHasItsPageAndQuestionMarkOpensIt) {
    const QString helpFolder = QString(WAVELORE_BUILD_DIR) + "/help";
    CModuleDialog::SetHelpFolder(helpFolder);
    QStringList opened;
    // The opener only records each path and reports success, so clicking "?" launches no viewer
    // and the test can compare what would have been opened.
    CModuleDialog::SetShellOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    testing_support::RecordingNotifier boxes;
    QWidget bar;
    bar.resize(400, 700);
    const auto factories = BuiltInModuleFactories();
    ASSERT_FALSE(factories.empty());
    for (const auto& [id, make] : factories) {
        CModuleDialog* dialog = make();
        ASSERT_TRUE(dialog) << id;
        ASSERT_TRUE(dialog->Create(&bar)) << id;
        const QString file = dialog->HelpFile();
        ASSERT_TRUE(file.endsWith(".pdf")) << id;
        // completeBaseName drops only the last suffix, so "a.b.pdf" gives "a.b", and the page's
        // source must then be help/a.b.md.
        const QString stem = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(std::filesystem::exists(std::string(WAVELORE_SOURCE_DIR) + "/help/" + stem.toStdString() + ".md"))
            << "no help/" << stem.toStdString() << ".md for module " << id;
        EXPECT_TRUE(QFileInfo::exists(helpFolder + "/" + file)) << file.toStdString() << " was not rendered";
        // Cleared per module so each click is judged on its own paths alone.
        opened.clear();
        auto* question = dialog->findChild<QAbstractButton*>("1262");
        ASSERT_TRUE(question) << id;
        question->click();
        // Exactly one open is expected, of the help folder joined with the page's file name.
        EXPECT_EQ(opened, QStringList(QDir(helpFolder).filePath(file))) << id;
        delete dialog;
    }
    EXPECT_TRUE(boxes.messages.empty());
    // The opener and folder are static, so they are reset to keep later tests on the defaults.
    CModuleDialog::SetShellOpener(nullptr);
    CModuleDialog::SetHelpFolder(QString());
}
