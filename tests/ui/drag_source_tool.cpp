// Another program to drag text from, for the drop tests on a real X server: a small window at the given
// position that, when pressed, drags the given text (a path: that file) offering copy and move, then prints
// the action the target chose ("copy", "move", "link" or "ignore") and quits. Prints "ready" once it is on
// screen and "dragging" when the press has started the drag.
#include <cstdio>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource : public QWidget
{
public:
    explicit DragSource(QString text) : m_text(std::move(text)) {}

protected:
    // The first paint comes once the server has mapped the window where the pointer will press it.
    void paintEvent(QPaintEvent*) override
    {
        if (m_painted)
            return;
        m_painted = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        // A file drag as file managers make it: the file's URL, and its name as text.
        if (m_text.startsWith(u'/'))
            data->setUrls({QUrl::fromLocalFile(m_text)});
        data->setText(m_text);
        // Fires from the drag's own event loop, so the drag has taken the pointer by then.
        QTimer::singleShot(0, this, [] {
            std::printf("dragging\n");
            std::fflush(stdout);
        });
        QDrag drag(this);
        drag.setMimeData(data);
        const Qt::DropAction action = drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        const char* name = action == Qt::MoveAction   ? "move"
                           : action == Qt::CopyAction ? "copy"
                           : action == Qt::LinkAction ? "link"
                                                      : "ignore";
        std::printf("%s\n", name);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QString m_text;
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: drag_source X Y TEXT\n");
        return 2;
    }
    DragSource source(args[3]);
    source.setWindowFlag(Qt::FramelessWindowHint);
    source.setGeometry(args[1].toInt(), args[2].toInt(), 160, 100);
    source.show();
    return app.exec();
}
