// Build-time generator of the page's API modules: binds the real services on a bridge, as the
// program does, and writes what the binding table says into a directory.
//
//   lumoset_page_api <output directory> <stamp file>
//
// A file whose content is unchanged is left alone, and any other .js file in the directory is
// removed. The stamp file holds every generated file's content, and is rewritten only when one
// changed, so what depends on it is rebuilt only then.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "app/bindings.h"
#include "app/generate/page_api.h"
#include "home/app.h"
#include "home/home_event.h"
#include "shell/log.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeIfChanged(const fs::path& path, const std::string& content) {
  if (fs::exists(path) && readFile(path) == content) return;
  // A name of its own, so two builds writing the same file at once never share a temporary file.
  const fs::path temporary = path.string() + ".tmp" + std::to_string(std::random_device{}());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lumoset_page_api <output directory> <stamp file>\n";
    return 2;
  }
  try {
    using namespace lumoset;
    const fs::path dir = argv[1];
    shell::Logger logger(LogLevel::Error, [](std::string_view line) { std::cerr << line; });
    shell::Bridge bridge(logger, [](std::string) {});
    App app;
    HomeEvent home;
    LinkPicker picker;
    shell::bindServices(bridge, app, home, picker);

    fs::create_directories(dir);
    std::set<std::string> written;
    std::string stamp;
    std::vector<shell::GeneratedFile> files = shell::pageApiFiles(bridge);
    files.push_back(shell::messagesModule(kPageMessages, pageTexts()));
    files.push_back(shell::browserNamesModule());
    for (const shell::GeneratedFile& file : files) {
      writeIfChanged(dir / file.name, file.content);
      written.insert(file.name);
      stamp += "== " + file.name + "\n" + file.content;
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".js" && !written.count(name)) fs::remove(entry.path());
    }
    writeIfChanged(argv[2], stamp);
  } catch (const std::exception& e) {
    std::cerr << "lumoset_page_api: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
