// The bytes the terminal sends, read from standard input by the host
// itself (ncurses only draws), decoded into keys, and the signals noted
// meanwhile.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

KeyDecoder Decoder;
Clock::time_point LastByte{};
std::vector<TerminalInput> Decoded;

int MsSinceLastByte() {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - LastByte).count());
}

// How long to wait: what the caller allows, and no longer than the
// decoder's patience with what it holds.
int PollTimeout(int waitMs) {
    const int patience = DecoderPatienceMs(Decoder);
    if (patience < 0) return waitMs;
    const int left = std::max(0, patience - MsSinceLastByte());
    return waitMs < 0 ? left : std::min(waitMs, left);
}

void ReadBytes(TerminalEvents& events) {
    uint8_t bytes[4096];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
        events.BytesRead = true;
        LastByte = Clock::now();
        DecodeBytes(Decoder, bytes, static_cast<size_t>(count), Decoded);
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        events.Gone = true;   // end of file or EIO: the terminal hung up
    }
}

void Deliver(TerminalEvents& events) {
    for (const TerminalInput& input : Decoded) {
        switch (input.Kind) {
            case InputKind::Key:
                KeyArrived(input.Pressed);
                ++events.Keys;
                break;
            case InputKind::Refused: ++events.Refused; break;
            case InputKind::Suspend: events.Suspend = true; break;
        }
    }
    Decoded.clear();
}

}  // namespace

void InputOpen() {
    Decoder = KeyDecoder{};
    Decoder.SingleByteCharset = SingleByteCharset();
    Decoded.clear();
}

TerminalEvents ReadTerminal(int waitMs) {
    TerminalEvents events;
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    if (poll(fds, SignalWakeFd() >= 0 ? 2 : 1, PollTimeout(waitMs)) > 0) {
        if (fds[0].revents & POLLIN)
            ReadBytes(events);
        else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            events.Gone = true;
    }
    const SignalsNoted noted = TakeSignals();
    events.End = noted.End;
    events.Suspend = noted.Suspend;
    events.Resize = noted.Resize;
    const int patience = DecoderPatienceMs(Decoder);
    if (patience >= 0 && MsSinceLastByte() >= patience) DecodeQuiet(Decoder, Decoded);
    Deliver(events);
    return events;
}
