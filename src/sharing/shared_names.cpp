#include "sharing/shared_names.h"

#include <chrono>

#include "base/time_text.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "store/names.h"

namespace lumoset {

std::string temporaryBeside(const std::string& workspaceDir, const std::string& name, const std::string& what) {
  return platform::temporaryName(platform::joinPath({workspaceDir, name + "." + what}), "partial");
}

std::string nameStamp() {
  const std::string text = rfc3339Utc(std::chrono::system_clock::now());  // 2026-12-18T03:16:25Z
  std::string out;
  for (const char c : text) {
    if (c == 'T') {
      out += '-';
    } else if (c != '-' && c != ':' && c != 'Z') {
      out += c;
    }
  }
  return out;
}

std::string conflictName(const std::string& name) { return name + " (冲突 " + nameStamp() + ")"; }
std::string replacedName(const std::string& name) { return name + " (下载前 " + nameStamp() + ")"; }

}  // namespace lumoset
