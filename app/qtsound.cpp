/*
 * Plays sound through a single QSoundEffect. startLooping checks that the file can be read and
 * plays it in an endless loop, stop() halts it, and hasOutput tells whether any audio output
 * device exists.
 */
#include "app/qtsound.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QUrl>

namespace app {

bool QtSound::startLooping(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        return false;
    m_effect.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    m_effect.setLoopCount(QSoundEffect::Infinite);
    m_effect.play();
    // Status is read right after play(). A load error that shows up later still returns true here.
    return m_effect.status() != QSoundEffect::Error;
}

void QtSound::stop()
{
    m_effect.stop();
}

bool QtSound::hasOutput() const
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace app
