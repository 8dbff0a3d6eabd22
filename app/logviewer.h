#pragma once

#include <QPlainTextEdit>

namespace app {

// The error log in a read-only window of its own; it reads the file each time it is opened.
class LogViewer : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogViewer(const QString &path, QWidget *parent = nullptr);

    void open();

private:
    QString m_path;
};

} // namespace app
