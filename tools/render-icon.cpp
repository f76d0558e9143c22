// Renders an SVG icon as square PNGs: render-icon ICON.svg OUT_DIR SIZE...
// writes OUT_DIR/<size>x<size>.png for each size.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication constructor, which loads the platform plugin; offscreen
    // lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render-icon ICON.svg OUT_DIR SIZE...\n");
        return 2;
    }
    // Sizes are handled in order, so PNGs written before a bad argument stay on disk.
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "render-icon: not a size: %s\n", qPrintable(args.at(i)));
            return 2;
        }
        QImageReader reader(args.at(1));
        // Set before read() so the SVG is rasterized at the target size instead of being resampled
        // afterwards.
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        // Both %2 markers take the size: 48 gives 48x48.png.
        const QString out = QStringLiteral("%1/%2x%2.png").arg(args.at(2)).arg(size);
        if (image.isNull() || !image.save(out)) {
            std::fprintf(stderr, "render-icon: %s: %s\n", qPrintable(out), qPrintable(reader.errorString()));
            return 1;
        }
    }
    return 0;
}
