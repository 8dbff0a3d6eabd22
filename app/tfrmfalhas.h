#pragma once

#include <QWidget>

namespace app {

class TfrmFalhas : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFalhas(QWidget *parent = nullptr);
};

} // namespace app
