#include "cli/command_context.h"

namespace lumoset {

std::string CommandContext::operand(std::size_t i) const {
  return i < options.operands.size() ? options.operands[i] : std::string();
}

int CommandContext::failed(const Dto& answer) {
  output.err += answer.Msg + "\n";
  return kCommandFailed;
}

int CommandContext::failed(const Failure& failure) {
  output.err += failure.message + "\n";
  return kCommandFailed;
}

int CommandContext::answered(const Dto& answer, const std::function<std::string()>& forPeople) {
  if (!answer.IsSuccess()) return failed(answer);
  output.out += options.json ? dataJson(answer) : forPeople();
  return kCommandSucceeded;
}

std::string dataJson(const Dto& answer) {
  std::string out;
  appendValue(out, answer.Data);
  return out + "\n";
}

}  // namespace lumoset
