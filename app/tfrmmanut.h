#pragma once

#include <QWidget>

namespace app {

class TFrmManut : public QWidget {
    Q_OBJECT
public:
    explicit TFrmManut(QWidget *parent = nullptr);
};

} // namespace app
