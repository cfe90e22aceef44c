// The base of every module dialog shown in the Modules Bar: title, help
// button, tab control of parameter pages, Apply and Cancel, description and
// report boxes; the rule that enables Apply, the explanation shown on a click
// on the disabled Apply, and the converted input copy for modules that
// require a signal format.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/framework/FormatRequirement.h"

class CXTabCtrl;
class MainFrameServices;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class Wav;
class WavView;

// Ids of the controls every module dialog has (their Qt object names).
namespace ModuleControlId {
constexpr int Cancel = 2;
constexpr int TabControl = 1002;
constexpr int Apply = 1003;
constexpr int Report = 1004;
constexpr int Description = 1144;
constexpr int Title = 1261;
constexpr int Help = 1262;
}  // namespace ModuleControlId

class CModuleDialog : public QWidget {
    Q_OBJECT
public:
    // Opens a document (a help PDF) through the desktop; false when it cannot.
    using ShellOpener = std::function<bool(const QString& path)>;
    // Replaces the opener (null restores the default); returns the previous one.
    static ShellOpener SetShellOpener(ShellOpener opener);
    // Folder of the program's help files (default: "help" beside the program).
    static void SetHelpFolder(const QString& folder);
    static QString HelpFolder();

    // The dialog object; its window content is made by Create().
    CModuleDialog(int templateId, int commandId, const QString& title, QWidget* parent = nullptr);
    ~CModuleDialog() override;

    // Makes the dialog a child of parent (the Modules Bar) and lets the module
    // build its pages (OnInitDialog).
    bool Create(QWidget* parent);

    // ---- operations modules override ----
    // The module was active and another module command was given.
    virtual void OnDeactivate() {}
    // The selected signal changed (or the auto-adjust setting): enables Apply.
    virtual void OnSignalSelected(Wav* wav);
    // Restores the page defaults and shows them.
    virtual void ResetParameters() = 0;
    // "Cancel" and the closing main frame: tells the host, closes, deletes itself.
    virtual void OnCancel();

    // ---- set-up, called at the end of a module's OnInitDialog ----
    void InitModule(const QString& description, const QString& helpFile, const QString& noSignalMessage,
                    QString applyTooltip);
    void InitModuleWithFormat(const QString& description, const QString& helpFile, FormatRequirement format,
                              QString applyTooltip);
    void SetUpControls(const QString& description, const QString& helpFile, const QString& applyTooltip);

    // Fills the parent's client area; the report box ends 8 pixels above the bottom.
    // Brought to the top, it is the one module dialog shown in the bar, and the
    // parent is given the least size the dialog's controls need.
    void FitToParent(bool bringToTop);
    // The width at which every page shows its controls whole.
    int WidthForPages() const;
    // A new converted copy of the view's signal (caller owns it), or null.
    std::unique_ptr<Wav> MakeAdjustedInput(WavView* view) const;
    // Opens the module's PDF from the help folder.
    void OnHelp();
    // Sets the report box to this Apply's report, scrolled to its last line.
    void SetReport(const std::string& report);

    int TemplateId() const { return m_templateId; }
    int CommandId() const { return m_commandId; }
    FormatRequirement Format() const { return m_format; }
    const QString& NoSignalMessage() const { return m_noSignalMessage; }
    const QString& HelpFile() const { return m_helpFile; }

    MainFrameServices* m_pMainFrame = nullptr;

protected:
    // Builds the module's pages into m_tab, then calls InitModule or
    // InitModuleWithFormat. False makes Create fail.
    virtual bool OnInitDialog() = 0;
    // Handler of "Apply".
    virtual void OnApply() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool AutoAdjustOn() const;

    QLabel* m_title;
    QToolButton* m_helpButton;
    CXTabCtrl* m_tab;
    QPushButton* m_applyButton;
    QPushButton* m_cancelButton;
    QPlainTextEdit* m_description;
    QPlainTextEdit* m_report;

private:
    void ExplainDisabledApply();
    // Gives the parent the least size of this dialog and fills it.
    void AskParentForRoom();
    // Gives the description box the height of three lines of its font.
    void FitDescriptionHeight();
    // The other open module dialogs of the same bar, bottom to top.
    std::vector<CModuleDialog*> SiblingDialogs() const;

    int m_templateId;
    int m_commandId;
    QString m_noSignalMessage;
    QString m_helpFile;
    FormatRequirement m_format;
    bool m_closing = false;
};

// Shows a module's error: a box captioned "Error" with a warning icon.
void ShowModuleError(const std::string& text);

// The wait cursor for the life of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    // Ends the wait cursor before the object goes (for a box shown after it).
    void End();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_active = true;
};
