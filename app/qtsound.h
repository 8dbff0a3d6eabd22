#pragma once

#include "link/sound.h"

#include <QSoundEffect>

namespace app {

// The loudspeaker through Qt Multimedia.
class QtSound : public devlink::Sound {
public:
    bool startLooping(const QString &file) override;
    void stop() override;
    bool hasOutput() const override;

private:
    QSoundEffect m_effect;
};

} // namespace app
