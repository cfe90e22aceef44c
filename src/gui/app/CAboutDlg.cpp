/*
 * Builds the About dialog and the credits scroller shown in its picture area. CreditsView holds
 * the credit lines and a table of named pictures, and it keeps a list of entries that are
 * currently on screen, each with its line index, top y and height. A 20 ms timer moves every entry
 * up one pixel per tick, drops entries that have left the top, and enters the next line at the
 * bottom edge once the last entry has fully come into view. When the timer is stopped, the view
 * shows the product picture centred instead. CAboutDlg lays out the labels and buttons, and it
 * ties the Credits check box and clicks on the view to ToggleCredits, so the check box always
 * mirrors whether the scroller runs.
 */
#include "gui/app/CAboutDlg.h"

#include <algorithm>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Notify.h"

namespace {

// The credits; the last character of each line chooses its look.
const char* const kCreditLines[] = {
    "Wavelore\n",
    "A workbench for speech and audio signal processing\r",
    " ",
    "Written by\t",
    "the Wavelore project\t",
    " ",
    "Signal view, modules and coders\r",
    "the Wavelore contributors",
    " ",
    "Spectra computed with FFTW",
    "User interface built with Qt",
    " ",
    "Thanks to everyone who tried it\r",
    "and told us what broke",
    " ",
    "WAVELORE\b",
};

// Maps a line's last character to its font: tab gives bold 17 px, line feed gives bold underlined
// 21 px, carriage return gives bold 19 px, and anything else, including a blank or an ordinary
// letter, gives thin 15 px. Example: "Written by\t" is drawn bold at 17 px.
QFont CreditFont(QChar last) {
    QFont f("Arial");
    switch (last.unicode()) {
        case '\t': f.setBold(true); f.setPixelSize(17); break;
        case '\n': f.setBold(true); f.setUnderline(true); f.setPixelSize(21); break;
        case '\r': f.setBold(true); f.setPixelSize(19); break;
        default: f.setWeight(QFont::Thin); f.setPixelSize(15); break;
    }
    return f;
}

// A line ending in backspace names a picture in m_pictures instead of carrying text.
bool IsPictureLine(const QString& line) { return line.endsWith('\b'); }
// Strips one trailing look marker if there is one: "Wavelore\n" becomes "Wavelore" and
// "WAVELORE\b" becomes "WAVELORE", while " " and unmarked lines come back unchanged. An empty line
// is returned as is, which keeps back() from being called on an empty string.
QString Body(const QString& line) {
    if (line.isEmpty()) return line;
    const QChar last = line.back();
    return (last == '\t' || last == '\n' || last == '\r' || last == '\b') ? line.left(line.size() - 1) : line;
}

}  // namespace

// ---------------------------------------------------------------- CreditsView

CreditsView::CreditsView(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    // The control id is kept as the object name so that the widget can be found by its number.
    setObjectName(QString::number(IDC_ABOUT_PICTURE));
    QStringList lines;
    for (const char* l : kCreditLines) lines.append(QString::fromLatin1(l));
    // The product picture must be in the table before SetLines runs, because SetLines measures
    // picture lines through m_pictures, and an unknown name measures as an empty pixmap 0 wide.
    m_pictures.insert(ProductPictureName(), ProductPicture());
    SetLines(lines);
    // At one pixel per tick, a 20 ms interval scrolls 50 pixels a second. The timer is only set up
    // here; Start starts it.
    m_timer->setInterval(20);
    connect(m_timer, &QTimer::timeout, this, &CreditsView::Tick);
}

// Draws the product picture on a 220 by 90 black pixmap. A wave runs from x 10 to 210 in 2-pixel
// steps around y 60, and its amplitude of at most 22 is scaled by an envelope that peaks at x 110.
// For example, at x 55 the envelope is 1 - 55/110 = 0.5, and at x 10 it is about 0.09. The title
// is centred in the top 40 pixels.
QPixmap CreditsView::ProductPicture() {
    QPixmap pm(220, 90);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(80, 175, 255), 2);
    p.setPen(pen);
    QPointF last(10, 60);
    for (int x = 10; x <= 210; x += 2) {
        const double env = 1.0 - std::abs(x - 110) / 110.0;
        QPointF pt(x, 60 + 22 * env * std::sin(x * 0.21) * std::cos(x * 0.047));
        p.drawLine(last, pt);
        last = pt;
    }
    QFont f("Arial");
    f.setBold(true);
    f.setPixelSize(28);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 220, 40), Qt::AlignCenter, "Wavelore");
    return pm;
}

// The height a line takes in the scroll: the picture's height for a picture line (0 when the name
// is unknown), otherwise the line spacing of its font. An empty line measures with the thin
// default font.
int CreditsView::HeightOf(int line) const {
    const QString& text = m_lines[line];
    if (IsPictureLine(text)) {
        auto it = m_pictures.find(Body(text));
        return it == m_pictures.end() ? 0 : it->height();
    }
    return QFontMetrics(CreditFont(text.isEmpty() ? QChar(' ') : text.back())).height();
}

// The widest line decides the width: a line that measures 300 pixels in its font makes the view
// 316 wide, while shorter lines leave it at 260. The height is always fixed at 180. SetPictures
// does not measure again, so the pictures have to be in place before this call.
void CreditsView::SetLines(const QStringList& lines) {
    m_lines = lines;
    // 260 pixels wide, or wider where a line in its font needs more.
    int width = 260;
    for (const QString& line : m_lines) {
        const int w = IsPictureLine(line) ? m_pictures.value(Body(line)).width()
                                          : QFontMetrics(CreditFont(line.isEmpty() ? QChar(' ') : line.back()))
                                                .horizontalAdvance(Body(line));
        width = std::max(width, w + 16);
    }
    setFixedSize(width, 180);
}

// Appends the line as a new on-screen entry with its top at y. When a picture line names a picture
// that is not in the table, the scroller stops, a warning box is shown, pictureMissing is emitted,
// and false is returned without appending anything.
bool CreditsView::Enter(int line, int y) {
    const QString& text = m_lines[line];
    if (IsPictureLine(text) && !m_pictures.contains(Body(text))) {
        Stop();
        Notify(QString("Could not find bitmap resource \"%1\". Be sure to assign the bitmap a QUOTED resource name")
                   .arg(Body(text))
                   .toStdString(),
               BoxIcon::Warning, "Error");
        emit pictureMissing(Body(text));
        return false;
    }
    m_entries.append({line, y, HeightOf(line)});
    return true;
}

void CreditsView::Start() {
    m_entries.clear();
    if (m_lines.isEmpty()) return;
    m_timer->start();
    Enter(0, height());
    update();
}

// Clearing the entries and repainting brings the product picture back, because paintEvent draws it
// whenever the timer is inactive.
void CreditsView::Stop() {
    m_timer->stop();
    m_entries.clear();
    update();
}

// The timer's state is the only record of whether the credits run; paintEvent chooses what to draw
// from it.
bool CreditsView::IsRunning() const { return m_timer->isActive(); }

void CreditsView::Tick() {
    if (m_lines.isEmpty()) return;
    // Every entry moves together, so the entries stay stacked with no gaps between them.
    for (Entry& e : m_entries) e.y -= 1;
    while (!m_entries.isEmpty() && m_entries.first().y + m_entries.first().height < 0) m_entries.removeFirst();
    // The next line enters once the last entry's bottom has reached the bottom edge. Example: in a
    // 180-high view, a 24-high line entered at y 180 has its bottom at 180 after 24 ticks, and the
    // next line then enters at 180 directly below it.
    if (m_entries.isEmpty() || m_entries.last().y + m_entries.last().height <= height()) {
        int next = m_entries.isEmpty() ? 0 : m_entries.last().line + 1;
        // After the product picture the list starts over.
        if (next >= m_lines.size()) next = 0;
        if (!m_entries.isEmpty() && m_entries.last().line < m_lines.size() &&
            Body(m_lines[m_entries.last().line]) == ProductPictureName() && IsPictureLine(m_lines[m_entries.last().line]))
            next = 0;
        // If Enter fails, Stop has already cleared the entries and asked for a repaint.
        if (!Enter(next, height())) return;
    }
    update();
}

// While stopped, the view shows only the product picture. For the 220 by 90 picture in a 260 by
// 180 view, it is drawn at x 20 and y 45.
void CreditsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!IsRunning()) {
        const QPixmap pm = m_pictures.value(ProductPictureName());
        p.drawPixmap((width() - pm.width()) / 2, (height() - pm.height()) / 2, pm);
        return;
    }
    p.setPen(Qt::white);
    for (const Entry& e : m_entries) {
        const QString& text = m_lines[e.line];
        if (IsPictureLine(text)) {
            const QPixmap pm = m_pictures.value(Body(text));
            p.drawPixmap((width() - pm.width()) / 2, e.y, pm);
        } else {
            p.setFont(CreditFont(text.isEmpty() ? QChar(' ') : text.back()));
            // Each text line is drawn inside its entry's own band, with the width of the view and
            // the height of the entry, horizontally centred.
            p.drawText(QRect(0, e.y, width(), e.height), Qt::AlignHCenter | Qt::AlignTop, Body(text));
        }
    }
}

// Only a left-button release counts as a click; the dialog uses it to start or stop the credits.
void CreditsView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
}

// ---------------------------------------------------------------- CAboutDlg

CAboutDlg::CAboutDlg(QWidget* parent, CWaveloreApp* app) : QDialog(parent), m_app(app) {
    setWindowTitle("About Wavelore");
    setObjectName(QString::number(IDD_ABOUTBOX));
    // The credits view goes on the left of the top row, and the product name, lines and links go
    // beside it.
    m_credits = new CreditsView(this);

    auto* name = new QLabel("<b>Wavelore Version 3.0</b>", this);
    auto* maker = new QLabel("The Wavelore project\nA workbench for speech and audio signal processing", this);
    // Makes a clickable link label. The click is handled here through OpenOrComplain rather than
    // by the label itself, so a failure to open produces an error box that names the target.
    auto link = [this](int id, const QString& text, const QString& target) {
        auto* l = new QLabel(QString("<a href=\"%1\">%2</a>").arg(target, text.toHtmlEscaped()), this);
        l->setObjectName(QString::number(id));
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(l, &QLabel::linkActivated, this, [this, target](const QString&) {
            OpenOrComplain(target, QString("Error with opening ") + target);
        });
        return l;
    };
    auto* web = link(IDC_ABOUT_WEB_LINK, kWebAddress, kWebAddress);
    auto* mail = link(IDC_ABOUT_MAIL_LINK, kMailAddress, QString("mailto:") + kMailAddress);

    // Each button's object name is its control id, like the other controls of the dialog.
    auto button = [this](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        return b;
    };
    auto* ok = button(IDOK, "OK");
    auto* modules = button(IDC_ABOUT_MODULES, "Modules");
    auto* general = button(IDC_ABOUT_GENERAL, "General");
    auto* terms = button(IDC_ABOUT_TERMS, "Terms Of Use");
    auto* site = button(IDC_ABOUT_WEBSITE, "Wavelore on the Web");
    m_creditsButton = new QCheckBox("Credits", this);
    m_creditsButton->setObjectName(QString::number(IDC_ABOUT_CREDITS));

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Each document button opens a path built by the application from a name beside the program,
    // and shows a box naming that path when opening fails.
    connect(modules, &QPushButton::clicked, this,
            [this] { OpenOrComplain(m_app->MakeAppPath("help"), "Error with opening the Help folder"); });
    connect(general, &QPushButton::clicked, this, [this] {
        OpenOrComplain(m_app->MakeAppPath("Wavelore_About.pdf"), "Error with opening the Wavelore_About.pdf file");
    });
    connect(terms, &QPushButton::clicked, this, [this] {
        OpenOrComplain(m_app->MakeAppPath("Wavelore_TermsOfUse.pdf"),
                       "Error with opening the Wavelore_TermsOfUse.pdf file");
    });
    connect(site, &QPushButton::clicked, this,
            [this] { OpenOrComplain(kWebAddress, QString("Error with opening ") + kWebAddress); });
    // setChecked does not emit clicked, so restoring the old state here does not re-enter this
    // slot; ToggleCredits then sets the box to match the scroller.
    connect(m_creditsButton, &QCheckBox::clicked, this, [this] {
        // The box already flipped its check; the credits follow it.
        m_creditsButton->setChecked(!m_creditsButton->isChecked());
        ToggleCredits();
    });
    // Clicking the picture area toggles the credits the same way the check box does.
    connect(m_credits, &CreditsView::clicked, this, &CAboutDlg::ToggleCredits);
    // A missing picture has already stopped the scroller, so only the check box needs to follow.
    connect(m_credits, &CreditsView::pictureMissing, this, [this] { m_creditsButton->setChecked(false); });

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(maker);
    text->addWidget(web);
    text->addWidget(mail);
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_credits);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{ok, modules, general, terms, site, m_creditsButton})
        buttons->addWidget(w);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Enter in the dialog presses OK.
    ok->setDefault(true);
}

// Stops a running scroller or starts a stopped one, and keeps the Credits box checked exactly
// while it runs.
void CAboutDlg::ToggleCredits() {
    if (m_credits->IsRunning()) {
        m_credits->Stop();
        m_creditsButton->setChecked(false);
    } else {
        m_creditsButton->setChecked(true);
        m_credits->Start();
    }
}

// The warning is shown only when the application's shell reports that the target could not be
// opened.
void CAboutDlg::OpenOrComplain(const QString& target, const QString& failureText) {
    // The box names what was looked for, so that a missing file can be found.
    if (!m_app->Shell()->Open(target))
        Notify(failureText.toStdString() + "\n" + target.toStdString(), BoxIcon::Warning, "Error");
}

// The scroller is stopped on every way the dialog closes, so its timer does not keep ticking while
// the dialog is hidden, and the next opening shows the product picture.
void CAboutDlg::done(int r) {
    m_credits->Stop();
    QDialog::done(r);
}
