#pragma once

#include <QWidget>

namespace app {

class TfrmSinal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSinal(QWidget *parent = nullptr);
};

} // namespace app
