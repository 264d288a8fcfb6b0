// The control channel of the emulated MFD printer, for tests that run in another process (the
// Windows build under Wine reaches the directory through drive Z:). The file protocol is the
// link peer's: the test writes "c<n>.tmp", renames it to "c<n>.cmd"; the reply is "r<n>.txt",
// its first line "ok" or "error <why>", data lines after it. Commands:
//   clear-log                 forgets the command and line logs and the execution counts
//   commands                  data lines: the decoded commands, bytes outside 0x20..0x7E and
//                             '%' written as %XX
//   log                       data lines: the line log (MfdWire::Log)
//   wait-commands N MS        reply when N commands came or MS passed; data line: the count
//   wait-idle MS              data line "idle" or "busy"
//   executions                data lines "N COMMAND": how often each command (without its
//                             sequence character, escaped as above) was executed since clear-log
//   drop-acks N | nak N | spoil N | silence N    line faults for the next N frames
//   lose-acks N [CMD]         the next N frames (of command number CMD only) are run and
//                             answered, their ACK lost on the way
//   lose-replies N [CMD]      the next N frames (of command number CMD only) are acknowledged
//                             and run, their replies lost on the way
//   duplicate N               the replies of the next N commands go out twice
//   aim CMD | aim off         the counted line faults above (not those with a CMD of their own)
//                             hit frames of command CMD only
//   delay MS                  every reply waits MS after the ACK
//   pull | plug               the cable out and in again (the library's line stays up)
//   hang-up | reconnect       the pseudo-terminal hangs up and its link goes; a new one is
//                             linked at the same place
//   speed BAUD                the line speed the printer listens at (0: every speed)
//   power-cycle               the printer restarts (CRO + 1; the open document stays)
//   power-cycle after-next    the next command is executed, then the printer restarts before
//                             it answers
//   refuse N CODE [HEX10 [CMD]]  the next N commands (of number CMD only) refused with CODE and
//                             the five status bytes given as ten hex digits
//   busy N                    the next N register reads answer 193
//   omit LETTER N             register LETTER left out of the next N reads
//   intervention on | off     the printer enters or leaves the technical intervention
//   programming               data lines "key value": what the programming commands left
//                             (cliché, shop, terminal, parameters, tables, the logo's rows)
//   cutter yes | no           whether the printer has a cutter (register R reports it)
//   model LETTER | name TEXT | fabrication TEXT   the identification
//   capacities P N R I S      payment methods, non-fiscal totalisers, reports, ICMS and ISS rates
//   register LETTER MASK      data line: the register's data as the printer would send it
//   paper                     data lines: what the printer printed (receipts, reports, readings
//                             on paper), escaped as the commands are
//   clear-paper               a fresh roll: the paper printed so far is forgotten
//   reset                     a new printer as the program started it: state, faults, logs
//   state                     data lines "key value": identification, capacities, counters,
//                             totals, tables, clock offset, detail-tape memory, document
//   memory TYPE SIZE          the size of a memory image (0 basic software, 2 and 3 the
//                             detail-tape memory's two parts, which register S reports, 6 fiscal
//                             memory, 8 FMFD); memory-info TYPE: data line "size N sum S"
//   memory-image TYPE PATH    the image written to the host file PATH
//   memory-requests | memory-clear   data lines "TYPE OFFSET LENGTH" of the capture's requests
//   memory-end TYPE OFFSET | memory-end off   the transfer ended (0xFFFF) at OFFSET or past it
//   memory-bad-sum N          the next N blocks go with a wrong sum
//   quit                      the server stops
#pragma once
#include <string>

#include "control_directory.h"
#include "mfd_wire.h"

namespace emulator {

class MfdControlServer : public ControlDirectoryServer {
 public:
  MfdControlServer(MfdWire* wire, const std::string& directory);
  ~MfdControlServer() override;

  std::string Execute(const std::string& line) override;

 private:
  MfdWire* wire_;
};

}  // namespace emulator
