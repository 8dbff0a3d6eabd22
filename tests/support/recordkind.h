#pragma once

#include "link/logrecord.h"

#include <QString>

// A logger record's event as the tests write it, named apart from any order of the kinds.
inline QString kindName(devlink::logrecord::Kind kind)
{
    using Kind = devlink::logrecord::Kind;
    switch (kind) {
    case Kind::WorkOff:
        return QStringLiteral("work-off");
    case Kind::PowerOff:
        return QStringLiteral("power-off");
    case Kind::WorkOn:
        return QStringLiteral("work-on");
    case Kind::PowerOn:
        return QStringLiteral("power-on");
    }
    return QStringLiteral("?");
}
