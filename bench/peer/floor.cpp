// The least a Qt program pays from a key to a change on the screen: a
// window whose view changes when Return is pressed, nothing more.
//   floor label        a plain label (the toolkit alone)
//   floor engine       a browser view, drawn through OpenGL
//   floor engine-sw    a browser view drawn as the program draws it where
//                      OpenGL runs on the processor (software)
// Return changes the view's text and background (a script run in the page,
// as the program's find bar runs one).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QQuickWindow>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>

int main(int argc, char** argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("label");
    if (mode == QLatin1String("engine-sw"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("FloorTest"));
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("line %1 of a post, and more of the same post so that the line reaches the right "
                               "side of the window %1\n")
                    .arg(i);
    int count = 0;
    auto* key = new QShortcut(QKeySequence(Qt::Key_Return), &w);
    key->setContext(Qt::ApplicationShortcut);
    if (mode.startsWith(QLatin1String("engine"))) {
        auto* view = new QWebEngineView(&w);
        view->setHtml(QStringLiteral("<html><body style='font-size:16px'><pre id=t>") + text.toHtmlEscaped() +
                      QStringLiteral("</pre></body></html>"));
        w.setCentralWidget(view);
        QObject::connect(key, &QShortcut::activated, [view, &count] {
            ++count;
            view->page()->runJavaScript(
                QStringLiteral("document.body.style.background = '%1';"
                               "document.getElementById('t').firstChild.data = 'hit %2 ' + "
                               "document.getElementById('t').firstChild.data")
                    .arg(count % 2 ? QStringLiteral("#ffe0e0") : QStringLiteral("#e0e0ff"))
                    .arg(count));
        });
    } else {
        auto* label = new QLabel(text, &w);
        label->setAutoFillBackground(true);
        w.setCentralWidget(label);
        QObject::connect(key, &QShortcut::activated, [label, &count, text] {
            ++count;
            QPalette p = label->palette();
            p.setColor(QPalette::Window, count % 2 ? QColor(0xff, 0xe0, 0xe0) : QColor(0xe0, 0xe0, 0xff));
            label->setPalette(p);
            label->setText(QStringLiteral("hit %1 ").arg(count) + text);
        });
    }
    w.resize(1200, 950);
    w.show();
    return app.exec();
}
