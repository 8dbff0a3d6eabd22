#pragma once

#include <QString>

namespace devlink {

// The loudspeaker: one sound file played over and over until stopped.
class Sound {
public:
    virtual ~Sound() = default;
    // Starts `file` looping without waiting for it; false when the file cannot be played.
    virtual bool startLooping(const QString &file) = 0;
    virtual void stop() = 0;
    // Whether the machine has an audio output at all.
    virtual bool hasOutput() const = 0;
};

} // namespace devlink
