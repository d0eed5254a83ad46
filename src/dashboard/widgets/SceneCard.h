#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

#include "dashboard/widgets/MascotArtwork.h"

class QLabel;

namespace pim {

class CompanionView;

// The drawn landscape with the companion in it: sky, sun, two hills, the
// companion's artwork and a translucent panel with a heading and a note along
// the bottom edge. It takes whatever size its caller gives it.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Panel;
    class Border;

    void placeChildren();
    void paintScene(QPainter& painter) const;

    MascotArtwork artwork_;
    std::optional<double> scale_;
    CompanionView* companion_ = nullptr;
    Panel* panel_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* note_ = nullptr;
    Border* border_ = nullptr;
};

}  // namespace pim
