#pragma once

#include "link/context.h"

#include <QList>

namespace devlink {

// Highest position of the machine list that is a device address.
constexpr int MaxAddress = 247;

// Rebuilds the selection from the machine list's selected positions (ascending). Returns false when
// the broadcast entry was selected together with others: the caller must then clear the list's
// selection, the selection being empty already. Positions above the last device address are never
// recorded, so no request can go to them.
bool RebuildSelection(Context &ctx, const QList<int> &selectedPositions);

} // namespace devlink
