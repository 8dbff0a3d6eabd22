#pragma once

#include <QWidget>

namespace app {

class TFColAut : public QWidget {
    Q_OBJECT
public:
    explicit TFColAut(QWidget *parent = nullptr);
};

} // namespace app
