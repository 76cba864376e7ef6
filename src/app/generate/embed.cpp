// Build-time generator: turns a directory tree into a C++ source that holds every file's
// bytes, so the program serves them from memory.
//
//   lumoset_embed <root directory> <output .cpp> <function name>
//
// The output defines lumoset::shell::<function name>() returning the files, sorted by path,
// with paths relative to the root and "/" as separator. A missing root gives an empty tree.
// The output is only rewritten when its text changes, so an unchanged tree rebuilds nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A C++ string literal for arbitrary bytes, split into pieces of bounded length.
void appendLiteral(std::string& out, const std::string& bytes) {
  static const char* const kHex = "01234567";
  std::size_t column = 0;
  out.append("\"");
  for (unsigned char c : bytes) {
    if (column >= 100) {
      out.append("\"\n    \"");
      column = 0;
    }
    if (c == '"' || c == '\\' || c == '?') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      column += 2;
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      column += 1;
    } else {
      // Always three octal digits, so a following digit is never taken into the escape.
      out.push_back('\\');
      out.push_back(kHex[(c >> 6) & 7]);
      out.push_back(kHex[(c >> 3) & 7]);
      out.push_back(kHex[c & 7]);
      column += 4;
    }
  }
  out.append("\"");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: lumoset_embed <root> <output.cpp> <function>\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path output = argv[2];
  const std::string function = argv[3];

  try {
    std::vector<std::string> paths;
    if (fs::is_directory(root)) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
          paths.push_back(fs::relative(entry.path(), root).generic_string());
        }
      }
    }
    std::sort(paths.begin(), paths.end());

    std::string out;
    out.append("// Generated at build time by lumoset_embed from ")
        .append(root.generic_string())
        .append(". Do not edit.\n#include \"shell/assets.h\"\n\nnamespace lumoset::shell {\n");
    if (paths.empty()) {
      out.append("\nEmbeddedTree ").append(function).append("() { return {}; }\n");
    } else {
      out.append("namespace {\n\n");
      std::vector<std::size_t> sizes;
      for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string bytes = readFile(root / paths[i]);
        sizes.push_back(bytes.size());
        out.append("// ").append(paths[i]).append("\nconstexpr char kData").append(std::to_string(i));
        out.append("[] =\n    ");
        appendLiteral(out, bytes);
        out.append(";\n\n");
      }
      out.append("constexpr EmbeddedFile kFiles[] = {\n");
      for (std::size_t i = 0; i < paths.size(); ++i) {
        out.append("    {");
        appendLiteral(out, paths[i]);
        out.append(", std::string_view(kData").append(std::to_string(i)).append(", ");
        out.append(std::to_string(sizes[i])).append(")},\n");
      }
      out.append("};\n\n}  // namespace\n\nEmbeddedTree ").append(function);
      out.append("() { return kFiles; }\n");
    }
    out.append("\n}  // namespace lumoset::shell\n");

    std::error_code ec;
    if (fs::exists(output, ec) && readFile(output) == out) return 0;
    fs::path temporary = output;
    temporary += ".tmp";
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file << out;
      if (!file) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, output);
  } catch (const std::exception& e) {
    std::cerr << "lumoset_embed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
