// Renders the client's skins at build time:
//   skinrender MANIFEST SVG-DIR OUTPUT-DIR QRC-FILE
// Each manifest line names a resource, the SVG drawn for it and the pixel
// size ("<name> <file> <width>x<height>"; '#' starts a comment). Every
// resource becomes OUTPUT-DIR/<name> as a PNG, and QRC-FILE lists them all
// under their names, so that ":/<name>" finds each. Any fault (a bad line, an
// SVG that does not parse, a file that cannot be written) fails the build.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "skinrender: %s\n", qPrintable(message));
    return 1;
}

}

int main(int argc, char** argv)
{
    // Rendering needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return fail(QStringLiteral("usage: skinrender MANIFEST SVG-DIR OUTPUT-DIR QRC-FILE"));
    const QString manifestPath = arguments.at(1);
    const QDir svgDir(arguments.at(2));
    const QDir outputDir(arguments.at(3));
    const QString qrcPath = arguments.at(4);

    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1").arg(manifestPath));

    static const QRegularExpression linePattern(
        QStringLiteral("^(\\S+)\\s+(\\S+\\.svg)\\s+(\\d+)x(\\d+)$"));
    QStringList entries;
    int lineNumber = 0;
    while (!manifest.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(manifest.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = linePattern.match(line);
        if (!match.hasMatch())
            return fail(QStringLiteral("%1:%2: not \"name file.svg WxH\"").arg(manifestPath).arg(lineNumber));
        const QString name = match.captured(1);
        // Names become paths below the output folder: keep them there.
        if (name.startsWith(QLatin1Char('/')) || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return fail(QStringLiteral("%1:%2: bad name %3").arg(manifestPath).arg(lineNumber).arg(name));
        const QSize size(match.captured(3).toInt(), match.captured(4).toInt());
        if (size.isEmpty() || size.width() > 4096 || size.height() > 4096)
            return fail(QStringLiteral("%1:%2: bad size").arg(manifestPath).arg(lineNumber));

        const QString svgPath = svgDir.filePath(match.captured(2));
        QSvgRenderer renderer(svgPath);
        if (!renderer.isValid())
            return fail(QStringLiteral("%1: not a valid SVG").arg(svgPath));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        const QString pngPath = outputDir.filePath(name);
        if (!QDir().mkpath(QFileInfo(pngPath).path()) || !image.save(pngPath, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(pngPath));
        entries << QStringLiteral("    <file alias=\"%1\">%2</file>\n")
                       .arg(name.toHtmlEscaped(), QFileInfo(pngPath).absoluteFilePath().toHtmlEscaped());
    }
    if (entries.isEmpty())
        return fail(QStringLiteral("%1 lists no skins").arg(manifestPath));

    QFile qrc(qrcPath);
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return fail(QStringLiteral("cannot write %1").arg(qrcPath));
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n";
    for (const QString& entry : entries)
        out << entry;
    out << "  </qresource>\n</RCC>\n";
    out.flush();
    return qrc.error() == QFile::NoError ? 0 : fail(QStringLiteral("cannot write %1").arg(qrcPath));
}
