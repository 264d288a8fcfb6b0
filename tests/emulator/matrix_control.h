// The control channel of the emulated dot-matrix printer, for tests that run in another process
// (the Windows build under Wine reaches the directory through drive Z:). The file protocol is
// the control directory's: the test writes "c<n>.tmp", renames it to "c<n>.cmd"; the reply is
// "r<n>.txt", its first line "ok" or "error <why>", data lines after it. Commands:
//   clear-log                 forgets the command and line logs
//   commands                  data lines: the decoded commands (ESC to '}'), bytes outside
//                             0x20..0x7E and '%' written as %XX, with the fault suffixes
//   log                       data lines: the line log (MatrixWire::Log)
//   wait-commands N MS        reply when N commands came or MS passed; data line: the count
//   wait-idle MS              data line "idle" or "busy"
//   busy N                    the next N commands answer busy and are not carried out
//   refuse N [DD] [TEXT]      the next N commands (of code DD only) refused with the message
//                             TEXT (default "ERRO-COMANDO NAO PERMITIDO")
//   silence N | lose N        the next N commands not answered: not carried out | carried out
//   delay MS | late N MS      every reply | the next N replies wait MS after the '}'
//   garbage N [HEX]           the bytes (default FF 00 13 41 42) go out before each of the next
//                             N replies
//   repeat-block N            block N of the next reading is sent again for the ask after it
//   not-ready N               the next N asks for a block are answered ".?}"
//   reading-line TEXT | reading-clear   the readings send these lines (one block each) | their own
//   pull | plug               the cable out and in again (the library's line stays up)
//   hang-up | reconnect       the pseudo-terminal hangs up and its link goes; a new one is
//                             linked at the same place
//   speed BAUD                the line speed the printer listens at (0: every speed)
//   power-cycle               the printer restarts (CRO + 1)
//   family 6400 | 4200        the printer family; mechanism LETTER; firmware D.D;
//                             fabrication TEXT (eight characters)
//   fiscal-state N            0 normal, 1..3 as the status read carries them, 4 blocked
//   clock DDMMYYHHMMSS | clock live   the printer's clock stands still at that time | runs
//   drawer open | drawer closed
//   status | register C | programming C   data line: that reply as the printer would send it
//   reset                     a new printer as the program started it: state, faults, logs
//   state                     data lines "key value": counters, totals, document, transfer;
//                             "item-N TOTAL DISCOUNT CANCELLED TAX CODE DESCRIPTION" per item
//                             (escaped as the commands are; blanks of TAX and CODE as %20);
//                             "non-fiscal-total-N AMOUNT COUNT" per named totaliser; the ISS
//                             part, "non-fiscal-item-N TOTALISER AMOUNT" per entry of the voucher,
//                             "transaction-N COO METHOD AMOUNT C|D" per card payment of the day
//   additional-receipt on|off the printer prints the additional receipt a closing asks for
//   card-method N on|off      payment method N is a card (listed in the transaction pages)
//   quit                      the server stops
#pragma once
#include <string>

#include "control_directory.h"
#include "matrix_wire.h"

namespace emulator {

class MatrixControlServer : public ControlDirectoryServer {
 public:
  MatrixControlServer(MatrixWire* wire, const std::string& directory);
  ~MatrixControlServer() override;

  std::string Execute(const std::string& line) override;

 private:
  MatrixWire* wire_;
};

}  // namespace emulator
