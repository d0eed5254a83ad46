#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <optional>

namespace pim {

// A plain-text label for texts that come from the user or from other
// applications (tasks, domains, browser names). It wraps at word boundaries
// and, where a single word is longer than the line, inside the word, so a
// long address never makes its column wider than the window.
class FittingLabel : public QLabel {
    Q_OBJECT

  public:
    explicit FittingLabel(const QFont& font, std::optional<QColor> colour = std::nullopt,
                          QWidget* parent = nullptr);

    // The text as drawn at `width`, one entry per line; together they hold
    // the whole text.
    QStringList lines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pim
