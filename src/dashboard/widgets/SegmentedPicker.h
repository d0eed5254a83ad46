#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace pim {

// A segmented picker: one segment per option, exactly one selected. The title
// shows before the segments unless hidden; it is always the accessible name.
// Choosing a segment emits `chosen` with its tag and changes nothing by itself:
// the owner writes the choice and calls setSelected() when it reads it back.
class SegmentedPicker : public QWidget {
    Q_OBJECT

  public:
    struct Option {
        QString title;
        int tag = 0;
        bool operator==(const Option&) const = default;
    };

    explicit SegmentedPicker(const QString& title, bool showsTitle = true, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return title_; }
    bool showsTitle() const { return showsTitle_; }
    // Replaces the options; keeps the selected tag when it is still offered.
    void setOptions(const std::vector<Option>& options);
    const std::vector<Option>& options() const { return options_; }
    void setSelected(int tag);
    int selected() const { return selected_; }
    // Acts as a click on the segment with `tag` (keyboard and tests).
    void choose(int tag);
    // The segment rectangle of option `index`.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  signals:
    void chosen(int tag);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QRect trackRect() const;
    int titleWidth() const;

    QString title_;
    bool showsTitle_;
    std::vector<Option> options_;
    int selected_ = -1;
};

}  // namespace pim
