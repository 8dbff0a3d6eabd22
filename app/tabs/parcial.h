#pragma once

#include "app/tabs/tabpage.h"

#include <array>
#include <optional>

class QLabel;

namespace app {

// "Parcial": the pieces counter and the partial hour meters of a device.
class ParcialTab : public TabPage {
    Q_OBJECT
public:
    explicit ParcialTab(FormParts &parts);

private:
    void showHourMeters(const std::optional<devlink::Readings> &readings, bool hundredths);

    std::array<QLabel *, 3> m_captions;   // Label10..12
    std::array<QLineEdit *, 3> m_times;   // worked, stopped, energized
    std::array<QLineEdit *, 2> m_totals;  // "Hon" and "Energizado"
    QLineEdit *m_resetDate;
};

} // namespace app
