#pragma once

#include "link/clock.h"

// A clock that shows what the test sets; with a step, every reading moves it on by that many seconds.
class FixedClock : public devlink::Clock {
public:
    explicit FixedClock(QDateTime t = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30))) : time(t) {}
    QDateTime now() const override
    {
        const QDateTime shown = time;
        time = time.addSecs(stepSeconds);
        return shown;
    }
    mutable QDateTime time;
    int stepSeconds = 0;
};
