// The bell: the PC speaker's square wave, queued to SDL's audio output.
// The output is open only while a tone sounds: an open one keeps a thread
// (and a sound server) waking every few milliseconds.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/window/window.h"
#include "services/host.h"

namespace {

constexpr int SampleRate = 48000;
constexpr Sint16 Loudness = 4000;   // of 32767: a speaker's beep, not a fanfare

// How long an output stays open after its tone was queued: the tone and
// what the output still holds of it when the queue has run dry.
constexpr auto OpenFor = std::chrono::milliseconds(HostBellMs + 250);

using Clock = std::chrono::steady_clock;

SDL_AudioDeviceID Device = 0;
bool Unavailable = false;   // an output would not open: the bell is silent
Clock::time_point Done{};   // when the open output may close
std::vector<Sint16> Tone;

std::vector<Sint16> SquareWave() {
    std::vector<Sint16> samples(SampleRate * HostBellMs / 1000);
    const size_t half = SampleRate / HostBellHz / 2;
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / half) % 2 ? -Loudness : Loudness;
    return samples;
}

// Sound libraries report a missing sound card on stderr, ALSA at length.
// Without one the bell is silent, which is no error: their reports are
// kept off the terminal while the output opens.
int MuteStderr() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return saved;
}

void RestoreStderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

SDL_AudioDeviceID OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);   // SDL converts
    if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

}  // namespace

void SoundOpen() {
    Tone = SquareWave();
    Unavailable = false;
}

void SoundClose() {
    if (Device == 0) return;
    SDL_CloseAudioDevice(Device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Device = 0;
}

void SoundTone() {
    if (Device == 0 && !Unavailable) {
        const int saved = MuteStderr();
        Device = OpenDevice();
        RestoreStderr(saved);
        Unavailable = Device == 0;
        if (Device != 0) SDL_PauseAudioDevice(Device, 0);
    }
    if (Device == 0) return;
    SDL_ClearQueuedAudio(Device);
    SDL_QueueAudio(Device, Tone.data(), static_cast<Uint32>(Tone.size() * sizeof(Sint16)));
    Done = Clock::now() + OpenFor;
}

int SoundMillisecondsToRest() {
    constexpr int Retry = 10;   // the output still holds some of the tone
    if (Device == 0) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(Done - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : Retry;
}

void SoundRest() {
    if (Device != 0 && Clock::now() >= Done && SDL_GetQueuedAudioSize(Device) == 0) SoundClose();
}
