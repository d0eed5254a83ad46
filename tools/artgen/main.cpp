// Draws the companion's artwork: the sprite sheets, the nap frame and the
// tray mark, as vector drawings rendered into PNG files, the mark again as the
// application's icon in the icon theme's sizes (icons/hicolor/), and
// optionally a contact sheet of every pose in every fur with every accessory
// for review.
//
//   artgen <resources-folder> [--contact-sheet <file.png>] [--cell <pixels>]
#include "ContactSheet.h"
#include "Figure.h"

#include "companion/Pose.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

using pim::Pose;

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void begin(QPainter& p) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
}

bool save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: artgen <resources-folder> [--contact-sheet <file.png>] [--cell <pixels>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString out;
    QString sheetPath;
    int cell = 512;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--contact-sheet" && i + 1 < args.size()) {
            sheetPath = args[++i];
        } else if (args[i] == "--cell" && i + 1 < args.size()) {
            cell = args[++i].toInt();
        } else if (out.isEmpty() && !args[i].startsWith("--")) {
            out = args[i];
        } else {
            return usage();
        }
    }
    if (out.isEmpty() || cell < 256) {
        return usage();
    }
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "artgen: cannot create %s\n", qPrintable(out));
        return 1;
    }
    const QDir dir(out);

    QImage sprites = blank(2 * cell, 2 * cell);
    {
        QPainter p(&sprites);
        begin(p);
        // Cells 1 and 2 stay empty.
        pim::artgen::drawPose(p, QPointF(0, 0), cell, Pose::idle);
        pim::artgen::drawPose(p, QPointF(cell, cell), cell, Pose::reach);
    }
    QImage walk = blank(2 * cell, 2 * cell);
    {
        QPainter p(&walk);
        begin(p);
        for (int n = 0; n < 4; ++n) {
            pim::artgen::drawPose(p, QPointF((n % 2) * cell, (n / 2) * cell), cell, Pose::walk(n));
        }
    }
    QImage sleep = blank(cell, cell);
    {
        QPainter p(&sleep);
        begin(p);
        pim::artgen::drawPose(p, QPointF(0, 0), cell, Pose::nap);
    }
    const int markSide = 128;
    QImage mark = blank(markSide, markSide);
    {
        QPainter p(&mark);
        begin(p);
        pim::artgen::drawMark(p, QPointF(0, 0), markSide);
    }
    if (!save(sprites, dir.filePath("pim-sprites.png")) || !save(walk, dir.filePath("pim-walk.png")) ||
        !save(sleep, dir.filePath("pim-sleep.png")) || !save(mark, dir.filePath("pim-mark.png"))) {
        return 1;
    }
    // Each size drawn on its own rather than scaled, so the small ones stay crisp.
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = dir.filePath(QStringLiteral("icons/hicolor/%1x%1/apps").arg(side));
        QImage icon = blank(side, side);
        {
            QPainter p(&icon);
            begin(p);
            pim::artgen::drawMark(p, QPointF(0, 0), side);
        }
        if (!QDir().mkpath(folder) || !save(icon, folder + QStringLiteral("/pim.png"))) {
            return 1;
        }
    }
    if (!sheetPath.isEmpty()) {
        QDir().mkpath(QFileInfo(sheetPath).absolutePath());
        if (!save(pim::artgen::contactSheet(out), sheetPath)) {
            return 1;
        }
    }
    return 0;
}
