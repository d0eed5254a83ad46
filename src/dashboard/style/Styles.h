#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;
class QVBoxLayout;

namespace pim {

// The desktop stand-ins for the platform's dynamic text styles, largest first.
enum class TextStyle { title, title3, headline, body, subheadline, caption };

namespace Styles {

// The system font at `size` points; `serif` picks the serif design of it, and
// `tracking` adds that many points between letters.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal, bool serif = false, double tracking = 0);
// A text style at its own default weight unless one is given.
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt, bool serif = false);

// A label showing `text` verbatim (never as rich text), wrapped when `wraps`.
// Without a colour it inherits the foreground (ink).
QLabel* label(const QString& text, const QFont& font, std::optional<QColor> colour = std::nullopt,
              bool wraps = false, QWidget* parent = nullptr);
// Marks a label as a heading for assistive technology.
void markAsHeader(QLabel* label);
bool isHeader(const QWidget* widget);
// Sets the foreground a label (or any widget) draws its text in.
void setForeground(QWidget* widget, const QColor& colour);

// `content` wrapped as a card: full width offered, 15 points of padding, a
// rounded fill of `fill` (radius 14) and a 1-point border in outlineColor
// drawn inside it. The card takes ownership of `content`.
QWidget* card(QWidget* content, const QColor& fill, QWidget* parent = nullptr);

// A column layout over all of `owner`, without margins, `spacing` between rows.
QVBoxLayout* column(QWidget* owner, int spacing);

// The page heading: serif title at 34 over a muted subheadline subtitle.
QWidget* heading(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

// A figure tile: serif title value over a muted, semibold caption, on a meadow card.
QWidget* metric(const QString& value, const QString& label, QWidget* parent = nullptr);

// Paints the named symbol of our icon set fitted into `rect` of an ordinary
// (y-down) painter; nothing when the set has no such symbol.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour);

}  // namespace Styles

// The look of every dashboard button (white on forest when primary, ink on
// surface otherwise). `isEnabled` mirrors the button's own enabled state.
struct PimButtonStyle {
    bool primary = false;
    bool isEnabled = true;

    static QFont font();        // system 12, semibold
    static QMargins padding();  // 12 leading and trailing, 7 top and bottom
    static constexpr double cornerRadius = 8;

    QColor foreground() const;
    QColor background() const;
    QColor border() const;
    // 0.72 while pressed, times 0.55 when disabled.
    double opacity(bool pressed) const;

    // Paints background and border into `rect` at the style's opacity; the
    // caller paints the label with the same painter afterwards.
    void paintBody(QPainter& painter, const QRectF& rect, bool pressed) const;
};

// A push button drawn with PimButtonStyle. Its label is a title, a symbol
// before a title, or a symbol alone (give an empty title).
class PimButton : public QPushButton {
    Q_OBJECT

  public:
    PimButton(const QString& title, bool primary, QWidget* parent = nullptr);

    bool primary() const { return primary_; }
    void setPrimary(bool primary);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& name);
    PimButtonStyle buttonStyle() const { return PimButtonStyle{primary_, isEnabled()}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool primary_ = false;
    QString symbol_;
};

// A borderless text button in the tint colour (forest), caption semibold
// unless another font is set.
class LinkButton : public QPushButton {
    Q_OBJECT

  public:
    explicit LinkButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // How the title is laid out in the link's rectangle.
    virtual int textFlags() const { return Qt::AlignLeft | Qt::AlignVCenter; }
};

// One symbol of our icon set at a fixed size, in one colour.
class SymbolView : public QWidget {
    Q_OBJECT

  public:
    SymbolView(const QString& name, const QColor& colour, double side = 14, QWidget* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    void setColour(const QColor& colour);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString name_;
    QColor colour_;
    double side_;
};

// A label view: a symbol before a title, in the title's font; the symbol in
// the inherited foreground unless given a colour.
class SymbolLabel : public QWidget {
    Q_OBJECT

  public:
    SymbolLabel(const QString& title, const QString& symbol, const QFont& font, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    SymbolView* symbol() const { return symbol_; }
    void setTitle(const QString& title);

  private:
    QLabel* title_;
    SymbolView* symbol_;
};

}  // namespace pim
