// A scripted fault of the emulated dot-matrix printer: one chosen command, named by its whole
// text between ESC '.' and '}' (the transaction page ESC ".28X}" is "28X", the register read
// ESC ".273}" is "273"), is refused the next count times it comes, with a message of the
// printer's; every other command, the same code with other arguments included, is carried out
// as usual. The refusal is the printer's '-' reply: '.', '-', its command count, the message,
// '}'.
#include <sstream>

#include "matrix_printer.h"

namespace emulator {

namespace {

const char kMsgNotAllowed[] = "ERRO-COMANDO NAO PERMITIDO";

}  // namespace

bool TakeChosenRefusal(MatrixChosenRefusal& refusal, const std::string& body, std::string* message) {
  if (refusal.count <= 0 || body != refusal.body) return false;
  --refusal.count;
  *message = refusal.message;
  return true;
}

// "refuse-command COUNT TEXT [MESSAGE]": the next COUNT commands whose text is TEXT are refused
// with MESSAGE ("ERRO-COMANDO NAO PERMITIDO" when none is given); COUNT 0 ends the fault.
bool MatrixChosenRefusalControl(MatrixPrinter& printer, const std::string& line, std::string* reply) {
  std::istringstream in(line);
  std::string verb, count, body;
  in >> verb >> count >> body;
  if (verb != "refuse-command") return false;
  if (count.empty() || count.size() > 4 || count.find_first_not_of("0123456789") != std::string::npos ||
      body.empty()) {
    *reply = "error refuse-command COUNT TEXT [MESSAGE]\n";
    return true;
  }
  std::string message;
  std::getline(in, message);
  const size_t first = message.find_first_not_of(' ');
  message = first == std::string::npos ? std::string(kMsgNotAllowed) : message.substr(first);
  MatrixChosenRefusal& refusal = printer.MutableChosenRefusal();
  refusal.count = std::stoi(count);
  refusal.body = body;
  refusal.message = message;
  *reply = "ok\n";
  return true;
}

}  // namespace emulator
