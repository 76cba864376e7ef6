#include "service/program_call.h"

#include <utility>

#include "platform/data_home.h"
#include "platform/file_info.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace lumoset {

Result<std::string> commandProgram() {
  Result<std::string> self = platform::programPath();
  // Windows: the console companion's commands start what the desktop starts, the GUI program
  // beside it, which opens no console window.
  if (self && platform::lastElement(*self) == "lumoset-cli.exe") {
    const std::string gui = platform::joinPath({platform::directoryPart(*self), "lumoset.exe"});
    if (platform::exists(gui)) return gui;
    return self;
  }
  if (!self || platform::lastElement(*self) != "lumoset-window") return self;
  const std::string dir = platform::directoryPart(*self);
  for (const std::string& program : {platform::joinPath({dir, "lumoset"}),
                                     platform::cleanPath(platform::joinPath({dir, "..", "..", "bin", "lumoset"}))}) {
    if (platform::exists(program)) return program;
  }
  return self;
}

Result<ProgramCall> programCallFor(const std::string& dataDir) {
  Result<std::string> program = commandProgram();
  if (!program) return fail(std::move(program).error());
  ProgramCall call{std::move(program).value(), false, platform::directoryPart(dataDir)};
  const Result<std::string> dataHome = platform::dataHomeDirectory();
  call.dataHome = dataHome && platform::sameFile(call.workDir, *dataHome);
  return call;
}

void dataOptions(const ProgramCall& call, std::vector<std::string>& argv) {
  if (call.dataHome) {
    argv.emplace_back("--data-home");
  } else {
    argv.insert(argv.end(), {"--data-dir", call.workDir});
  }
}

}  // namespace lumoset
