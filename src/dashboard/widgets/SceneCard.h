#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "companion/CompanionView.h"
#include "dashboard/widgets/DropShadow.h"
#include "dashboard/widgets/MascotArtwork.h"

class QLabel;

namespace pim {

// The drawn landscape with the companion in it: sky, sun, two hills, the
// companion's artwork and a translucent panel with a heading and a note along
// the bottom edge. It takes whatever size its caller gives it.
//
// The card draws its companion itself, with the shadow beneath it. While the
// companion naps, each kept frame of the nap is composed once (scene, shadow,
// companion and border together) and a tick copies only the rectangle in
// which it differs from the frame shown, on an opaque layer over the area
// so that a tick repaints nothing beneath the card.
class SceneCard : public QWidget {
    Q_OBJECT

  public:
    SceneCard(const QString& heading, const QString& note, const MascotArtwork& artwork,
              std::optional<double> scale = std::nullopt, QWidget* parent = nullptr);

    // Shown verbatim; unchanged values redraw nothing.
    void setContent(const QString& heading, const QString& note, Pose pose,
                    std::optional<double> scale = std::nullopt);
    void setArtwork(const MascotArtwork& artwork);

    QString heading() const;
    QString note() const;
    const MascotArtwork& artwork() const { return artwork_; }
    std::optional<double> scale() const { return scale_; }
    // The hosted companion, made once per card.
    CompanionView* companion() const { return companion_; }

    // Where the companion's square goes in a scene of `size`.
    static QRectF companionFrame(const QSizeF& size, Pose pose, std::optional<double> scale);

    static constexpr double cornerRadius = 16;

    // Where the frames of the nap differ from one another: the glyph area
    // and its shadow (further out, the shadow's blur changes by less than a
    // colour step). Empty while the companion does not nap.
    QRect napArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    class Panel;
    class NapLayer;

    // What the kept frames depend on besides the time.
    struct NapLook {
        QSize size;
        QRect companion;
        QRect panel;
        quint64 drawn = 0;  // the companion's count of look changes
        qreal ratio = 0;
        bool operator==(const NapLook&) const = default;
    };

    void placeChildren();
    void updateRows(const QRect& area);
    // The card's picture within `region`, card coordinates, for the card or its layer.
    void paintPart(QPainter& painter, const QRegion& region, bool layer);
    // Drawn along whole rows of the card and copied: the opaque layer's
    // pixels come out as the card's own drawing of them. False when no
    // image could be made for the rows.
    bool paintAlongRows(QPainter& painter, const QRegion& region, double t);
    void paintScene(QPainter& painter, const QRect& changed) const;
    // The card's own picture within `region` (scene, shadow, companion and
    // the border outside the panel) `t` seconds into the nap.
    void paintLayer(QPainter& painter, const QRegion& region, double t, bool partial);
    void paintBorder(QPainter& painter) const;
    double sleepTime() const;
    void napFrameDue();
    bool composeNapFrame(int index);
    QRect changedBetween(int from, int to);
    void dropNapFrames();
    void placeNapLayer(const QRect& area);

    MascotArtwork artwork_;
    std::optional<double> scale_;
    CompanionView* companion_ = nullptr;
    Panel* panel_ = nullptr;
    NapLayer* napLayer_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* note_ = nullptr;
    DropShadow shadow_;

    // The nap's kept frames, stacked one below the other in one image.
    static constexpr int kNapFrames = CompanionView::kSleepFramesPerRepeat;
    std::optional<NapLook> napLook_;
    QRect napFramesArea_;
    QImage napFrames_;
    std::array<bool, kNapFrames> napComposed_{};
    std::array<std::array<std::optional<QRect>, kNapFrames>, kNapFrames> napChanges_;
    std::optional<int> shownNapFrame_;  // what the screen shows over the area
    std::optional<int> dueNapFrame_;    // what the next paint of the area shows
};

}  // namespace pim
