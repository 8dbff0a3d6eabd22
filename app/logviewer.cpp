/*
 * A read-only, unwrapped window over one log file. Each call to open() reads the whole file again,
 * then scrolls to the end and brings the window forward.
 */
#include "app/logviewer.h"

#include <QFile>
#include <QFileInfo>

namespace app {

LogViewer::LogViewer(const QString &path, QWidget *parent) : QPlainTextEdit(parent), m_path(path)
{
    // The window flag makes the viewer a separate top-level window even when it has a parent.
    setWindowFlags(Qt::Window);
    setObjectName(QStringLiteral("LogViewer"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWindowTitle(QFileInfo(path).fileName());
    resize(640, 400);
}

void LogViewer::open()
{
    QFile file(m_path);
    // A missing log shows empty, as a new file would.
    setPlainText(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    // Puts the cursor at the end, so the last lines of the file are in view.
    moveCursor(QTextCursor::End);
    show();
    raise();
}

} // namespace app
