// The reference process for desktop_cost: a plain Qt Widgets window and
// nothing else, so the figures show what Qt itself costs on this desktop.
// With --animate, a small see-through window redraws part of itself 24 times
// a second instead, like the napping companion: what any such animation costs.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

namespace {

class Animated : public QWidget {
  public:
    Animated() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        resize(124, 127);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            ++frame_;
            update(kArea);
        });
        timer_.start(1000 / 24);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(kArea.adjusted(0, frame_ % 3, 0, 0), QColor(48, 84, 66, 100 + frame_ % 120));
    }

  private:
    static constexpr QRect kArea{63, 2, 54, 59};
    QTimer timer_;
    int frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--animate") == 0) {
        Animated window;
        window.show();
        return app.exec();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A bare Qt Widgets window")));
    window.resize(880, 650);
    window.show();
    return app.exec();
}
