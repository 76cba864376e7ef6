#pragma once
// Archives of a test's own making, entry by entry, as a hostile one would be made: the first
// entry the given manifest, then links, hard links and files as the test lists them, pax with
// zstd as Lumoset writes its own, so that the real unpacking reads them as it reads any other.
// And the hostile inputs every way into an instance is tried with: links in chains, to links,
// to absolute paths, ".." through a link, hard links.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumoset::testsupport {

struct ArchiveItem {
  std::string name;
  std::string content;   // a file's
  std::string link;      // a symbolic link's target
  std::string hardlink;  // a hard link's target
};

inline ArchiveItem fileItem(std::string name, std::string content) {
  return {std::move(name), std::move(content), "", ""};
}
inline ArchiveItem linkItem(std::string name, std::string target) {
  return {std::move(name), "", std::move(target), ""};
}
inline ArchiveItem hardItem(std::string name, std::string target) {
  return {std::move(name), "", "", std::move(target)};
}

// Writes the archive: manifestName holding manifest, then the items in order.
inline void writeHostileArchive(const std::filesystem::path& path, const std::string& manifestName,
                                const std::string& manifest, const std::vector<ArchiveItem>& items) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_zstd(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  std::vector<ArchiveItem> all{fileItem(manifestName, manifest)};
  all.insert(all.end(), items.begin(), items.end());
  for (const ArchiveItem& item : all) {
    archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, item.name.c_str());
    archive_entry_set_perm(e, 0644);
    if (!item.link.empty()) {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_copy_symlink(e, item.link.c_str());
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      if (!item.hardlink.empty()) {
        archive_entry_copy_hardlink(e, item.hardlink.c_str());
      } else {
        archive_entry_set_size(e, static_cast<la_int64_t>(item.content.size()));
      }
    }
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << item.name;
    if (item.link.empty() && item.hardlink.empty()) archive_write_data(a, item.content.data(), item.content.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// One hostile input: the entries, and the entry a refusal names with the kind of refusal's
// words as the answer gives them.
struct HostileCase {
  const char* what;
  std::vector<ArchiveItem> items;
  std::string refused;  // the entry named
  std::string why;      // the answer's words for it
};

// The hostile archives every way in is tried with; `outside` is the absolute path of a file
// beside the data directory that none of them may reach. Each writes "owned" to its Cookies.
inline std::vector<HostileCase> hostileCases(const std::string& outside) {
  return {
      {"a chain of links",
       {linkItem("d/s", ".."), linkItem("Default/Cookies", "../d/s/d/s/../../../../outside/victim")},
       "d/s",
       "符号链接"},
      {"a link to a link",
       {linkItem("Default/one", "two"), linkItem("Default/two", outside), fileItem("Default/Cookies", "owned")},
       "Default/one",
       "符号链接"},
      {"a link to an absolute path", {linkItem("Default/Cookies", outside)}, "Default/Cookies", "符号链接"},
      {"'..' through a link",
       {linkItem("Default/up", "."), fileItem("Default/up/../../../outside/victim", "owned")},
       "Default/up",
       "符号链接"},
      {"a link inside, written through",
       {linkItem("Default/in", "."), fileItem("Default/in/Cookies", "owned")},
       "Default/in",
       "符号链接"},
      {"a hard link", {fileItem("Default/a", "x"), hardItem("Default/Cookies", outside)}, "Default/Cookies", "硬链接"},
  };
}

}  // namespace lumoset::testsupport
