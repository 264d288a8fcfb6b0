// Status faults of the emulated MFD printer that every reply reports while they last: the paper
// out, status byte 1 bit 0 (flag 5 of the reply's status bytes) of each reply.
#include <string>

#include "mfd_printer.h"

namespace emulator {

namespace {

constexpr uint8_t kPaperOutBit = 0x01;  // status byte 1, bit 0

}  // namespace

void AddStatusFaults(const MfdState& state, uint8_t status[5]) {
  if (state.paperOut) status[1] |= kPaperOutBit;
}

bool StatusFaultCommand(MfdPrinter& printer, const std::string& verb, const std::string& argument) {
  if (verb != "paper-out" || (argument != "on" && argument != "off")) return false;
  printer.MutableState().paperOut = argument == "on";
  return true;
}

}  // namespace emulator
