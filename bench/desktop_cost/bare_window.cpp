// The reference processes for desktop_cost. With no argument, a plain Qt
// Widgets window and nothing else, so the figures show what Qt itself costs
// on this desktop. The animated forms are the floors of the companion's
// animation: a small see-through window redrawing part of itself 24 times a
// second, like the napping companion, with shared-memory images off as Pim
// runs. --animate is one such window, --animate-two two of them (the
// companion beside the dashboard's napping scene), --animate-qwindow the one
// window as a plain QWindow with a QBackingStore instead of a widget.
#include <QApplication>
#include <QBackingStore>
#include <QExposeEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr QRect kArea{63, 2, 54, 59};
constexpr QSize kSize{124, 127};

void paintFrame(QPainter& painter, int frame) {
    painter.fillRect(kArea.adjusted(0, frame % 3, 0, 0), QColor(48, 84, 66, 100 + frame % 120));
}

class Animated : public QWidget {
  public:
    explicit Animated(QPoint at) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(QRect(at, kSize));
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
        paintFrame(painter, frame_);
    }

  private:
    QTimer timer_;
    int frame_ = 0;
};

class AnimatedWindow : public QWindow {
  public:
    AnimatedWindow() : store_(this) {
        setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        setFormat(format);
        setGeometry(QRect(QPoint(0, 0), kSize));
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ++frame_;
            draw(kArea);
        });
        timer_.start(1000 / 24);
    }

  protected:
    void exposeEvent(QExposeEvent*) override {
        if (isExposed()) {
            draw(QRect(QPoint(0, 0), size()));
        }
    }
    void resizeEvent(QResizeEvent*) override { store_.resize(size()); }

  private:
    // As the translucent widget does: clear the area, then paint over it.
    void draw(const QRect& area) {
        if (!isExposed()) {
            return;
        }
        store_.beginPaint(area);
        {
            QPainter painter(store_.paintDevice());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintFrame(painter, frame_);
        }
        store_.endPaint();
        store_.flush(area);
    }

    QBackingStore store_;
    QTimer timer_;
    int frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const bool animated = std::strncmp(mode, "--animate", 9) == 0;
    if (animated) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    QApplication app(argc, argv);
    if (std::strcmp(mode, "--animate-qwindow") == 0) {
        AnimatedWindow window;
        window.show();
        return app.exec();
    }
    if (animated) {
        std::vector<std::unique_ptr<Animated>> windows;
        windows.push_back(std::make_unique<Animated>(QPoint(0, 0)));
        if (std::strcmp(mode, "--animate-two") == 0) {
            windows.push_back(std::make_unique<Animated>(QPoint(400, 300)));
        }
        for (const auto& window : windows) {
            window->show();
        }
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
