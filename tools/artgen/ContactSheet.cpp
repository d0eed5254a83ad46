/*
 * Paints one large review image from the art found in a folder. The canvas is sized first from the
 * number of poses and of fur and accessory pairs, then filled from the top down: the mark and a
 * caption, the column titles, and one labelled row per pair. A single row counter runs through
 * both nested loops, so the rows of one fur follow directly on those of the one before.
 */
#include "ContactSheet.h"

#include "companion/Art.h"
#include "companion/Pose.h"
#include "model/Accessory.h"
#include "model/Fur.h"

#include <QFont>
#include <QPainter>
#include <vector>

namespace pim::artgen {

// Every pose in every fur with every accessory, each drawn the way the
// companion view places it, plus the mark at tray sizes.
QImage contactSheet(const QString& resources) {
    const std::unique_ptr<pim::Art> art = pim::Art::overFolder(resources);
    const std::vector<Pose> poses{Pose::idle,    Pose::walk(0), Pose::walk(1), Pose::walk(2),
                                  Pose::walk(3), Pose::reach,   Pose::nap};
    // Matched to the poses by index, so both lists must keep the same order and length.
    const QStringList poseNames{"idle", "walk 0", "walk 1", "walk 2", "walk 3", "reach", "nap"};
    const int tile = 180;
    const int label = 150;
    const int header = 150;
    const auto furs = pim::Fur::allCases();
    const auto accessories = pim::Accessory::allCases();
    const int rows = int(furs.size() * accessories.size());
    // Seven poses make the sheet 150 + 7 * 180 = 1410 pixels wide; each pair adds 180 to the
    // height.
    QImage sheet(label + tile * int(poses.size()), header + tile * rows, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor::fromRgbF(0.963f, 0.961f, 0.936f));
    QPainter p(&sheet);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QFont font = p.font();
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(QColor::fromRgbF(0.14f, 0.19f, 0.16f));

    const QImage& mark = art->mark();
    int x = 10;
    for (const int size : {19, 38, 96}) {
        // Centres every size on y = 78: the 19 pixel mark starts at 68.5, the 96 pixel one at 30.
        p.drawImage(QRectF(x, 30 + (96 - size) / 2.0, size, size), mark);
        x += size + 20;
    }
    p.drawText(QPointF(x, 60),
               "tray mark at 19, 38 and 96 px; frames placed as the companion view draws them");
    for (std::size_t c = 0; c < poses.size(); ++c) {
        p.drawText(QRectF(label + tile * int(c), header - 26, tile, 24), Qt::AlignCenter, poseNames[int(c)]);
    }
    int row = 0;
    for (const pim::Fur fur : furs) {
        for (const pim::Accessory accessory : accessories) {
            const double top = header + tile * row;
            // Shaded before the label and frames are drawn, so the band stays beneath them.
            if (row % 2 == 1) {
                p.fillRect(QRectF(0, top, sheet.width(), tile), QColor(0, 0, 0, 8));
            }
            p.drawText(QRectF(8, top, label - 8, tile), Qt::AlignVCenter | Qt::AlignLeft,
                       fur.rawValue() + "\n" + accessory.rawValue());
            for (std::size_t c = 0; c < poses.size(); ++c) {
                const QImage image = art->frame(poses[c], fur, accessory);
                // The companion view's placement inside its drawing square.
                const double u = 0.94 * tile;
                const Pose::Registration reg = poses[c].registration();
                const double v = u * reg.scale;
                const double midX = label + tile * int(c) + tile / 2.0;
                const double midY = top + tile / 2.0;
                // Offsets are fractions of the unscaled square u, not of v, and their y points up,
                // hence the minus. At scale 1 with no offset, the 169.2 pixel frame leaves 5.4
                // pixels on each side of its tile.
                const QRectF r(midX - v / 2 + u * reg.offset.x(), midY - v / 2 - u * reg.offset.y(), v, v);
                p.drawImage(r, image);
            }
            ++row;
        }
    }
    return sheet;
}

}  // namespace pim::artgen
