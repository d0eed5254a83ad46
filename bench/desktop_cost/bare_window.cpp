// The reference process for desktop_cost: a plain Qt Widgets window and
// nothing else, so the figures show what Qt itself costs on this desktop.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A bare Qt Widgets window")));
    window.resize(880, 650);
    window.show();
    return app.exec();
}
