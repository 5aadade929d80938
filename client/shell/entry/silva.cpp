#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ВЕРДА"));
    QLabel window(QStringLiteral("Silva"));
    window.setWindowTitle(QStringLiteral("ВЕРДА"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
