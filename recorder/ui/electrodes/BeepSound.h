#pragma once
// The lost-contact sound. A machine without an audio output, or without the sound file,
// stays silent instead of failing.
#include <QString>

#include <memory>

class QSoundEffect;

namespace kelvor {

class IBeepSink {
public:
    virtual ~IBeepSink() = default;
    // Starts the sound without waiting for it; returns whether anything will be heard.
    virtual bool Play() = 0;
};

class TBeepSound : public IBeepSink {
public:
    // audioOutputPresent comes from AudioOutputPresent() in the program; tests pass false to
    // stand for a machine without a sound card.
    TBeepSound(const QString& wavPath, bool audioOutputPresent);
    ~TBeepSound() override;

    bool Play() override;
    bool Available() const { return fEffect != nullptr; }

    static bool AudioOutputPresent();
    // SOUNDS/IDW_BIP.wav beside the program.
    static QString DefaultPath();
    static std::unique_ptr<TBeepSound> Create();

private:
    QSoundEffect* fEffect = nullptr;
};

}  // namespace kelvor
