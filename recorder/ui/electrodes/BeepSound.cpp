/*
 * Wraps a QSoundEffect that exists only when an audio output is present and the sound file is a
 * regular file; otherwise Play reports that nothing will sound.
 */
#include "recorder/ui/electrodes/BeepSound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace kelvor {

TBeepSound::TBeepSound(const QString& wavPath, bool audioOutputPresent) {
    if (!audioOutputPresent || !QFileInfo(wavPath).isFile()) return;
    fEffect = new QSoundEffect;
    fEffect->setSource(QUrl::fromLocalFile(wavPath));
}

TBeepSound::~TBeepSound() {
    delete fEffect;
}

bool TBeepSound::Play() {
    // A source that failed to load puts the effect in the Error status, which also counts as
    // silent.
    if (!fEffect || fEffect->status() == QSoundEffect::Error) return false;
    fEffect->play();
    return true;
}

bool TBeepSound::AudioOutputPresent() {
    return !QMediaDevices::defaultAudioOutput().isNull();
}

QString TBeepSound::DefaultPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/SOUNDS/IDW_BIP.wav");
}

std::unique_ptr<TBeepSound> TBeepSound::Create() {
    return std::make_unique<TBeepSound>(DefaultPath(), AudioOutputPresent());
}

}  // namespace kelvor
