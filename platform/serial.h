// SerialDriver: the door's only road to the caller's line.
// Implemented by the machine the program is linked with.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvan {

// port 0 opens no line; word is the in/out IRQ / FOSSIL-answer word;
// speed 0 keeps the line as the BBS set it; flow 0 none, 1 XON/XOFF,
// 2 RTS/CTS, 3 both.
void ComOpen(int16_t port, int16_t& word, int16_t dataBits, int16_t parity,
             int32_t speed, int16_t flow, int16_t useFossil);
// 0 ignore carrier; 1 sends give up once it is lost; 2 as 1, and
// ComReady gives 0 without carrier.
void ComWatchCarrier(int16_t mode);
int16_t ComReady();        // 1 when a received byte waits (never blocks)
int16_t ComRead();         // next received byte 0..255, after ComReady gave 1
// Puts bytes read ahead back in front of those still to be read, so that
// the next ComReads give them first (what as much as the buffer holds).
void ComUnread(std::string_view bytes);
int16_t ComCarrierLost();  // non-zero when the carrier is gone; 0 with no line
void ComSetDtr(int16_t on);
void ComSend(std::string_view text);
void ComPurge();
void ComClose();

// 1 when the caller's terminal takes AVATAR (graphics level 2 or more):
// then its Ctrl-V and Ctrl-Y are commands, whatever the character set.
void ComSetAvatar(int16_t on);

// A drop file that names the caller's socket: port's line is that
// inherited descriptor, speaking telnet, unless a machine setting names
// another line for it.
void ComInheritLine(int16_t port, int32_t descriptor);

// 1 when a machine setting names the caller's line for every call: a drop
// file that says local then still has a caller on that line.
int16_t ComLineSet();

}  // namespace morvan
