#pragma once

#include "link/sound.h"

#include <QStringList>

// The loudspeaker in a test: records every call; the machine's audio output is what the test sets.
class RecordingSound : public devlink::Sound {
public:
    bool startLooping(const QString &file) override
    {
        calls << QStringLiteral("start ") + file;
        playing = true;
        return true;
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        playing = false;
    }
    bool hasOutput() const override { return output; }

    QStringList calls;
    bool playing = false;
    bool output = true;
};
