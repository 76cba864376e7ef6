/*
 * Reads operands, reports failures and prints JSON for the command handlers; failed appends to
 * output.err, so messages told earlier stay.
 */
#include "cli/command_context.h"

namespace lumoset {

std::string CommandContext::operand(std::size_t i) const {
  return i < options.operands.size() ? options.operands[i] : std::string();
}

int CommandContext::failed(std::string_view message) {
  output.err += std::string(message) + "\n";
  return kCommandFailed;
}

std::string dataJson(const Dto& answer) {
  std::string out;
  appendValue(out, answer.Data);
  return out + "\n";
}

}  // namespace lumoset
