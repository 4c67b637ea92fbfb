// The PC's I/O instructions: IN and OUT of a word or a byte at a port number.
// This is all the programs know of the bus; which backend answers is chosen
// by the machine settings.
#pragma once

#include <cstdint>

std::uint16_t PortIn16(std::uint16_t port);
void PortOut16(std::uint16_t port, std::uint16_t value);
std::uint8_t PortIn8(std::uint16_t port);
void PortOut8(std::uint16_t port, std::uint8_t value);
