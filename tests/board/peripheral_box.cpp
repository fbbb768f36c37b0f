// The peripheral box of the board model.
#include "board/peripheral_box.h"

namespace kvx::board {

PeripheralBox::PeripheralBox() = default;

void PeripheralBox::controlWritten(std::uint8_t value)
{
    const std::uint8_t changed = control ^ value;
    control = value;
    if (silent)
        return;
    if (changed & 0x04)
        hostBit(1);
    else if (changed & 0x02)
        hostBit(0);
}

void PeripheralBox::startSending(std::uint32_t bits, int count)
{
    outBits = bits;
    outCount = count;
    state = State::Sending;
}

// While the box sends, each of the host's 0-line toggles is answered with the next bit (most
// significant first); otherwise every bit is echoed, and bytes are taken after a 0 start bit.
void PeripheralBox::hostBit(int bit)
{
    if (state == State::Sending && bit == 0) {
        answer(int(outBits >> --outCount) & 1);
        if (outCount == 0)
            state = State::Idle;
        return;
    }
    answer(bit);
    if (state == State::Sending)
        return;
    if (bitsIn < 0) {
        if (bit == 0) {
            bitsIn = 0;
            shift = 0;
            if (state == State::Idle)
                state = State::Command;
        } else {
            state = State::Idle;   // ones outside a byte: the resynchronisation
        }
        return;
    }
    shift = std::uint8_t(shift << 1 | bit);
    if (++bitsIn == 8) {
        bitsIn = -1;
        received(shift);
    }
}

void PeripheralBox::received(std::uint8_t byte)
{
    switch (state) {
    case State::Command:
        command = byte;
        if (byte == 0) {
            ++commandsDone;
            startSending(std::uint32_t(resetBytes[0]) << 24 | resetBytes[1] << 16 |
                             resetBytes[2] << 8 | resetBytes[3],
                         32);
        } else {
            state = byte == 1 || byte == 2 ? State::Address : State::Idle;
        }
        break;
    case State::Address:
        address = byte;
        if (command == 1) {
            ++commandsDone;
            startSending(cells[address], 8);
        } else {
            state = State::Value;
        }
        break;
    case State::Value:
        cells[address] = byte;
        ++commandsDone;
        state = State::Idle;
        break;
    default: state = State::Idle; break;
    }
}

}  // namespace kvx::board
