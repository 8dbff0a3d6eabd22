#pragma once

#include "link/clock.h"

// A clock that shows what the test sets.
class FixedClock : public devlink::Clock {
public:
    explicit FixedClock(QDateTime t = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30))) : time(t) {}
    QDateTime now() const override { return time; }
    QDateTime time;
};
