#pragma once

#include <QWidget>

namespace analysis {
class Maintenance;
}
namespace devlink {
class Prompts;
}

namespace app {

class TFrmManut : public QWidget {
    Q_OBJECT
public:
    TFrmManut(analysis::Maintenance &maintenance, devlink::Prompts &prompts, QWidget *parent = nullptr);

    // Opens the maintenance tables for the whole program.
    void FormCreate();

private:
    analysis::Maintenance &m_maintenance;
    devlink::Prompts &m_prompts;
};

} // namespace app
