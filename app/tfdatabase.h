#pragma once

#include <QWidget>

namespace app {

class TFDataBase : public QWidget {
    Q_OBJECT
public:
    explicit TFDataBase(QWidget *parent = nullptr);
};

} // namespace app
