/*
 * Turns the machine list's selected positions into the device selection and shows them in info
 * field 3. Every non-negative position counts toward the broadcast rule, but only positions up to
 * MaxAddress are stored and shown. The broadcast entry together with any other clears the
 * selection and the field and returns false, e.g. positions {3, 0} fail on reaching 0.
 */
#include "link/selection.h"

namespace devlink {

bool RebuildSelection(Context &ctx, const QList<int> &selectedPositions)
{
    Selection &sel = ctx.selection;
    sel = Selection();
    QString shown;
    ctx.info.setLabel(3, QStringLiteral("Enderecos Selecionados"));
    // The broadcast entry is judged against every other selected entry, also one no request can reach.
    int selected = 0;
    bool broadcast = false;
    for (const int position : selectedPositions) {
        if (position < 0)
            continue;
        ++selected;
        broadcast = broadcast || position == 0;
        if (position <= MaxAddress) {
            // The pre-increment stores each address one slot past the count held before it.
            sel.addresses[size_t(++sel.count)] = quint8(position);
            shown += QStringLiteral(" * ") + QString::number(position);
            sel.text += QString::number(position);
        }
        if (selected > 1 && broadcast) {
            ctx.prompts.message(QStringLiteral("Endereco zero nao pode ser selecionado com outros enderecos. Selecione "
                                               "novamente sem o endereco zero. W053"));
            sel = Selection();
            ctx.info.setEdit(3, QString());
            return false;
        }
    }
    ctx.info.setEdit(3, shown);
    return true;
}

} // namespace devlink
