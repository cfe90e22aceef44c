// The About box: product name and version, the project's lines and links,
// buttons that open the help folder and documents beside the program, and
// scrolling credits in the picture area.
#pragma once

#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QStringList>

class CWaveloreApp;
class QCheckBox;
class QTimer;

// The picture area (control 1121): shows the product picture, or, while the
// credits run, scrolls a list of lines upward one pixel per 20 ms tick. The
// last character of a line chooses its look: tab bold 17, line feed bold
// underlined 21, carriage return bold 19, backspace a picture named by the
// rest of the line, anything else thin 15 (heights in pixels, Arial).
class CreditsView : public QWidget {
    Q_OBJECT
public:
    explicit CreditsView(QWidget* parent = nullptr);

    // The lines to scroll; the view widens to the widest of them.
    void SetLines(const QStringList& lines);
    void SetPictures(const QHash<QString, QPixmap>& pictures) { m_pictures = pictures; }
    void Start();
    void Stop();
    bool IsRunning() const;
    // One timer tick (public so that tests can step the scroller).
    void Tick();
    // The index of the line entered last, or -1.
    int LastEnteredLine() const { return m_entries.isEmpty() ? -1 : m_entries.last().line; }

    static QPixmap ProductPicture();
    static const char* ProductPictureName() { return "WAVELORE"; }

signals:
    void clicked();
    // A picture line named a picture that does not exist; the credits stopped.
    void pictureMissing(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Entry {
        int line;
        int y;
        int height;
    };
    int HeightOf(int line) const;
    bool Enter(int line, int y);

    QStringList m_lines;
    QHash<QString, QPixmap> m_pictures;
    QList<Entry> m_entries;
    QTimer* m_timer;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(QWidget* parent, CWaveloreApp* app);

    CreditsView* Credits() const { return m_credits; }
    void ToggleCredits();

    static constexpr const char* kWebAddress = "https://wavelore.example.org";
    static constexpr const char* kMailAddress = "wavelore@example.org";

protected:
    void done(int r) override;

private:
    void OpenOrComplain(const QString& target, const QString& failureText);

    CWaveloreApp* m_app;
    CreditsView* m_credits;
    QCheckBox* m_creditsButton;
};
