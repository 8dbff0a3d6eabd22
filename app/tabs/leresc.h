#pragma once

#include "app/tabs/tabpage.h"
#include "link/parameters.h"

#include <array>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace app {

struct ItemView;

// "Ler_Esc": the editor of a device's operating parameters, limits and reset rules.
class LerEscTab : public TabPage {
    Q_OBJECT
public:
    explicit LerEscTab(FormParts &parts);

private:
    void Button2Click();
    void Button3Click();
    // Shows the boxes of the picked item; `reset` puts them back when the item asks for it.
    void showItem(devlink::ParamItem item, bool reset);
    void showView(const ItemView &view);
    devlink::ParameterForm form() const;
    void showForm(const devlink::ParameterForm &form);

    QButtonGroup *m_items;
    QLineEdit *TEdInteiros, *TEdMin, *TedSeg, *TedRstHorLocal, *TedRstMinLocal, *TedRstSegLocal;
    QGroupBox *grbValorHorCont, *gbHorarioRst, *grbConfig24h, *gpbTempoLongo;
    QGroupBox *m_longChoices[2], *m_longLimit;
    QLabel *Label31;
    std::array<QRadioButton *, 4> m_kinds, m_targets;
    std::array<QRadioButton *, 3> m_periods;
    std::array<QRadioButton *, 2> m_limits;
};

} // namespace app
