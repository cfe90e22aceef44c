// Renders one Markdown help page into a PDF: helpgen page.md page.pdf
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    // Created before the argument check, because QFont and QPdfWriter need a GUI application
    // object.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: helpgen page.md page.pdf\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "helpgen: cannot read %s\n", argv[1]);
        return 1;
    }
    // The page is read as UTF-8 whatever the local encoding is.
    const QString markdown = QString::fromUtf8(in.readAll());

    QTextDocument doc;
    QFont font = doc.defaultFont();
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown);

    const QString target = QString::fromLocal8Bit(argv[2]);
    // Creates the output folder if it is missing.
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString partial = target + ".part";
    {
        QPdfWriter writer(partial);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        writer.setTitle(QFileInfo(target).completeBaseName());
        writer.setCreator("Wavelore");
        doc.print(&writer);
    }
    // QFile::rename will not replace an existing file, so the old target is removed first. Writing
    // to the .part file means the target is only replaced by a completed PDF.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        std::fprintf(stderr, "helpgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
