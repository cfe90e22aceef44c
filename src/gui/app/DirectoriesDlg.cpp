/*
 * Builds the Set Working Directories dialog: three rows, each with a folder box and a Browse
 * button, followed by OK and Cancel, all carrying resource ids as object names. Each box tracks in
 * its "typed" property whether its text came from keyboard editing. Browse clears that mark, and
 * accept checks for existence only in boxes still marked. accept also gives non-empty folders a
 * trailing slash before closing, and the getters return the box texts afterwards.
 */
#include "gui/app/DirectoriesDlg.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/signal/Notify.h"
#include "gui/app/UiSeams.h"
#include "gui/resources/ResourceIds.h"

DirectoriesDlg::DirectoriesDlg(QWidget* parent, FileDialogs* dialogs, const QString& samples, const QString& noise,
                               const QString& output)
    : QDialog(parent), m_dialogs(dialogs) {
    setWindowTitle("Set Working Directories");
    setObjectName(QString::number(IDD_DIRECTORIES));
    auto* layout = new QVBoxLayout(this);
    // Creates one row, adds it to the dialog's layout and returns the edit box, so the constructor
    // keeps a pointer to each of the three boxes.
    auto group = [&](const QString& title, int boxId, int buttonId, const QString& value, const QString& browseTitle) {
        auto* box = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(box);
        auto* edit = new QLineEdit(value, box);
        edit->setObjectName(QString::number(boxId));
        edit->setMinimumWidth(320);
        auto* browse = new QPushButton("Browse", box);
        browse->setObjectName(QString::number(buttonId));
        row->addWidget(edit, 1);
        row->addWidget(browse);
        layout->addWidget(box);
        connect(browse, &QPushButton::clicked, this, [this, edit, browseTitle] { Browse(edit, browseTitle); });
        // Typed text is checked on OK; a browsed folder or a kept setting is not.
        connect(edit, &QLineEdit::textEdited, this, [edit] { edit->setProperty("typed", true); });
        return edit;
    };
    // The folder browser shows its text as the window title, so the text
    // goes without the leading line break and indent.
    m_samples = group("Signals Default Directory", IDC_DIR_SAMPLES, IDC_DIR_SAMPLES_BROWSE, samples,
                      "Select the Default Directory for Sample files");
    m_noise = group("Noise Signals Default Directory", IDC_DIR_NOISE, IDC_DIR_NOISE_BROWSE, noise,
                    "Select the Default Directory for Noise signals");
    m_output = group("User's Output Default Directory", IDC_DIR_OUTPUT, IDC_DIR_OUTPUT_BROWSE, output,
                     "Select the Default Directory for User Output");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The OK and Cancel buttons carry the dialog ids as object names, in the same way as the boxes
    // and Browse buttons.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void DirectoriesDlg::Browse(QLineEdit* box, const QString& title) {
    // The browser starts at the box's current text; an empty result means it was cancelled, and
    // the box is left unchanged.
    QString folder = m_dialogs->GetExistingDirectory(this, title, box->text());
    if (folder.isEmpty()) return;
    // Example: a chosen "C:/data" is shown as "C:/data/".
    if (!folder.endsWith('/')) folder += '/';
    box->setText(folder);
    // A browsed folder is marked as not typed, so accept does not check it.
    box->setProperty("typed", false);
}

void DirectoriesDlg::accept() {
    // Boxes are handled in the order samples, noise, output. A failing box stops the loop, but the
    // boxes before it have already been rewritten.
    for (QLineEdit* box : {m_samples, m_noise, m_output}) {
        QString folder = box->text().trimmed();
        // Text that is only spaces clears the box, and its folder is returned empty.
        if (folder.isEmpty()) {
            box->clear();
            continue;
        }
        // Text that was not typed, either the setting passed in or a browsed folder, is accepted
        // even if the folder is missing.
        if (box->property("typed").toBool() && !QFileInfo(folder).isDir()) {
            Notify("The folder \"" + folder.toStdString() + "\" does not exist.", BoxIcon::Warning, "Error");
            box->setFocus();
            box->selectAll();
            return;
        }
        // Example: a typed " D:/noise " that exists becomes "D:/noise/".
        if (!folder.endsWith('/')) folder += '/';
        box->setText(folder);
    }
    QDialog::accept();
}

QString DirectoriesDlg::SamplesDir() const { return m_samples->text(); }
QString DirectoriesDlg::NoiseDir() const { return m_noise->text(); }
QString DirectoriesDlg::OutputDir() const { return m_output->text(); }
