// The sound device through waveOut, part of every Windows since the first: nothing to
// ship beside the program. A thread of the program's own keeps a few buffers queued,
// refilling each one the device hands back.
#include "platform/audio_out.h"

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/windows_calls.h"

#include <mmsystem.h>

namespace {

constexpr std::size_t BUFFER_COUNT = 3;
// A divisor rather than a length: at 44100 frames a second, 44100 / 20 gives 2205 frames a buffer.
constexpr int BUFFER_SECONDS_DIVISOR = 20;  // about 50 ms a buffer
// Less than the roughly 150 ms that three full buffers hold, so the flags are looked at again
// before the queue runs dry even if no event comes.
constexpr DWORD WAIT_MS = 100;

std::string waveOutReason(MMRESULT result) {
    std::array<wchar_t, MAXERRORLENGTH> text{};
    if (::waveOutGetErrorTextW(result, text.data(), static_cast<UINT>(text.size())) != MMSYSERR_NOERROR) {
        return "waveOut error " + std::to_string(result);
    }
    return narrowText(text.data());
}

}  // namespace

// Once the feeder runs, it shares only the two atomics with the owner's calls; the constructor
// sets the rest beforehand. Each header points into its buffer's storage, so that storage must
// stay in place until the header is unprepared.
struct AudioOut::Device {
    HWAVEOUT handle = nullptr;
    HANDLE done = nullptr;  // set by the device each time it hands a buffer back
    AudioFill fill = nullptr;
    void* context = nullptr;
    std::size_t bufferFrames = 0;
    int channels = 2;
    std::array<std::vector<std::int16_t>, BUFFER_COUNT> buffers;
    std::array<WAVEHDR, BUFFER_COUNT> headers{};
    std::atomic<bool> stopping{false};
    std::atomic<bool> lost{false};
    std::thread feeder;

    void queue(std::size_t k) {
        fill(context, buffers[k]);
        // Only the done bit is cleared: the prepared bit must survive for waveOutWrite to accept
        // the header again.
        headers[k].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        // A refused buffer ends the feeding loop for good, and lost() reports it from then on.
        if (::waveOutWrite(handle, &headers[k], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) lost.store(true);
    }

    void feed() {
        for (std::size_t k = 0; k < BUFFER_COUNT; ++k) queue(k);
        while (!stopping.load() && !lost.load()) {
            ::WaitForSingleObject(done, WAIT_MS);
            // The event resets itself on a wait, so two buffers finished close together may wake
            // the thread once; all flags are therefore checked, not just one.
            for (std::size_t k = 0; k < BUFFER_COUNT && !stopping.load(); ++k) {
                if ((headers[k].dwFlags & WHDR_DONE) != 0) queue(k);
            }
        }
    }
};

bool audioOutputBuiltIn() { return true; }

AudioOut::AudioOut(AudioFormat format, AudioFill fill, void* context) : device_(std::make_unique<Device>()) {
    Device& device = *device_;
    device.fill = fill;
    device.context = context;
    device.channels = format.channels;
    device.bufferFrames = static_cast<std::size_t>(format.rate / BUFFER_SECONDS_DIVISOR);
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<WORD>(format.channels);
    wave.nSamplesPerSec = static_cast<DWORD>(format.rate);
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = static_cast<WORD>(format.channels * 2);
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    device.done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (device.done == nullptr) throw windowsError(AUDIO_OPTION_NAME, ::GetLastError());
    if (::waveOutGetNumDevs() == 0) {
        ::CloseHandle(device.done);
        // A throwing constructor never reaches the destructor, so the event is closed by hand on
        // this path and the next.
        throw PlatformError(AUDIO_OPTION_NAME, "no sound output: the system has no sound device");
    }
    MMRESULT opened = ::waveOutOpen(&device.handle, WAVE_MAPPER, &wave, reinterpret_cast<DWORD_PTR>(device.done), 0,
                                    CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        ::CloseHandle(device.done);
        throw PlatformError(AUDIO_OPTION_NAME, "cannot open the sound device: " + waveOutReason(opened));
    }
    for (std::size_t k = 0; k < BUFFER_COUNT; ++k) {
        device.buffers[k].assign(device.bufferFrames * static_cast<std::size_t>(format.channels), 0);
        WAVEHDR& header = device.headers[k];
        header.lpData = reinterpret_cast<LPSTR>(device.buffers[k].data());
        // Counted in bytes: 2205 stereo frames are 4410 samples, or 8820 bytes.
        header.dwBufferLength = static_cast<DWORD>(device.buffers[k].size() * sizeof(std::int16_t));
        ::waveOutPrepareHeader(device.handle, &header, sizeof(WAVEHDR));
    }
}

// The feeder is stopped first so that nothing is queued after the reset; the reset must come
// before unpreparing and closing, which both fail while buffers are still queued.
AudioOut::~AudioOut() {
    Device& device = *device_;
    device.stopping.store(true);
    ::SetEvent(device.done);
    // Not joinable when start() was never called.
    if (device.feeder.joinable()) device.feeder.join();
    ::waveOutReset(device.handle);  // hands every queued buffer back
    for (WAVEHDR& header : device.headers) ::waveOutUnprepareHeader(device.handle, &header, sizeof(WAVEHDR));
    ::waveOutClose(device.handle);
    ::CloseHandle(device.done);
}

// To be called at most once: assigning over a running thread would terminate the program.
void AudioOut::start() {
    Device& device = *device_;
    device.feeder = std::thread([&device] { device.feed(); });
}

bool AudioOut::lost() const { return device_->lost.load(); }
