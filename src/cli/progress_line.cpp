#include "cli/progress_line.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace lumoset {
namespace {

std::string_view actionWord(std::string_view action) {
  if (action == "export") return "导出";
  if (action == "import") return "导入";
  if (action == "duplicate") return "复制";
  return action;
}

}  // namespace

std::string progressLine(std::string_view eventData) {
  const nlohmann::json data = nlohmann::json::parse(eventData, nullptr, false);
  if (!data.is_object() || !data.contains("action") || !data["action"].is_string()) return {};
  const auto count = [&data](const char* key) -> std::uint64_t {
    const auto found = data.find(key);
    return found != data.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
  };
  const std::uint64_t bytesDone = count("bytesDone"), bytesTotal = count("bytesTotal");
  const std::uint64_t filesDone = count("filesDone"), filesTotal = count("filesTotal");
  const std::uint64_t done = bytesTotal > 0 ? bytesDone : filesDone;
  const std::uint64_t total = bytesTotal > 0 ? bytesTotal : filesTotal;
  const std::uint64_t percent = total == 0 ? 0 : (done >= total ? 100 : done * 100 / total);
  char share[8];
  std::snprintf(share, sizeof share, "%3u%%", static_cast<unsigned>(percent));
  return std::string(actionWord(data["action"].get<std::string>())) + " " + share + "  " + std::to_string(filesDone) +
         "/" + std::to_string(filesTotal) + " 项  " + sizeText(bytesDone) + "/" + sizeText(bytesTotal);
}

}  // namespace lumoset
