#pragma once
// The services as the window shell holds them, in a sandbox whose conf.json was just loaded,
// with a recording shell as their context.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/result.h"
#include "home/home_event.h"
#include "service/dto.h"
#include "store/conf.h"
#include "support/fake_browser.h"
#include "support/recording_shell.h"
#include "support/sandbox.h"
#ifdef _WIN32
#include "support/registry.h"
#endif

namespace lumoset::testsupport {

class Operations : public SandboxTest {
 protected:
  Operations() {
    if (const Result<void> loaded = readConfig(); !loaded) {
      throw std::runtime_error("readConfig: " + loaded.error().text);
    }
    home.startup(&shell);
  }

  fs::path record() const { return sandbox.root() / "record"; }

  // A workspace directory holding the given workspace.json content.
  void workspace(const std::string& name, const std::string& record) {
    writeText(data() / name / "workspace.json", record);
  }
  void setCurrent(const std::string& name) { ASSERT_TRUE(SetWorkSpace(name).ok()); }

#ifdef _WIN32
  // The default browser becomes a Progid with this command, the user's choice for .html.
  void makeDefaultBrowser(const std::string& command) {
    registry.choose();
    registry.registerCommand(command);
  }
  RegistryDefaultBrowser registry;
#else
  // The default browser becomes a desktop entry with this Exec line, named in mimeapps.list.
  void makeDefaultBrowser(const std::string& exec) {
    writeText(sandbox.root() / "share" / "applications" / "default-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + exec + "\n");
    writeText(sandbox.root() / "config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=default-browser.desktop;\n");
  }
#endif

  std::vector<std::string> infoLines() const {
    std::vector<std::string> out;
    for (const auto& line : shell.lines()) {
      if (line.level == LogLevel::Info) out.push_back(line.text);
    }
    return out;
  }
  std::vector<std::string> errorLines() const {
    std::vector<std::string> out;
    for (const auto& line : shell.errors()) out.push_back(line.text);
    return out;
  }

  RecordingShell shell;
  HomeEvent home;
};

}  // namespace lumoset::testsupport
