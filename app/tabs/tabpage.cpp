/*
 * Provides what every page of the main window shares. runCommand runs each operator command
 * through the context guard and turns a std::exception into a message. FormParts reads the
 * machine-list selection. TabPage supplies factories for command buttons and stored option boxes.
 */
#include "app/tabs/tabpage.h"

#include "app/presswriter.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace app {

void runCommand(devlink::Context &ctx, const std::function<void()> &operation)
{
    // The exception is caught inside the guarded call, so the message is shown while the guard
    // still holds. Exceptions not derived from std::exception are not caught here.
    ctx.guard.run([&] {
        try {
            operation();
        } catch (const std::exception &e) {
            ctx.prompts.message(QString::fromLocal8Bit(e.what()));
        }
    });
}

QList<int> FormParts::selectedPositions() const
{
    QList<int> selected;
    // Scanning rows in order gives the ascending positions the header promises.
    for (int row = 0; row < machineList->count(); ++row)
        if (machineList->item(row)->isSelected())
            selected << row;
    return selected;
}

TabPage::TabPage(FormParts &parts, const QString &objectName) : m_parts(parts), m_ctx(parts.ctx)
{
    setObjectName(objectName);
}

QPushButton *TabPage::commandButton(const QString &objectName, const QString &caption, const QString &toolTip,
                                    const std::function<void()> &operation)
{
    auto *button = named<QPushButton>(objectName, caption);
    button->setToolTip(toolTip);
    connect(button, &QPushButton::clicked, this, [this, operation] { command(operation); });
    return button;
}

QCheckBox *TabPage::optionBox(const QString &objectName, const QString &caption, const QString &key, bool *option)
{
    auto *box = named<QCheckBox>(objectName, caption);
    new PressWriter(m_ctx.prompts, key, box);
    connect(box, &QCheckBox::toggled, this, [option](bool on) { *option = on; });
    return box;
}

} // namespace app
