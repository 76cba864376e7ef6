#include "shell/webview2/file_dialog.h"

#include <string>
#include <vector>

#include "platform/win32/support.h"
#include "shell/file_filter.h"
#include "shell/webview2/com.h"

namespace lumoset::shell::webview2 {
namespace {

using platform::win32::narrow;
using platform::win32::widen;

}  // namespace

DialogResult runFileDialog(IFileDialog& dialog, HWND owner, const OpenDialogRequest& request) {
  if (!request.title.empty()) dialog.SetTitle(widen(request.title).c_str());

  // The texts outlive the call that takes them.
  std::vector<std::wstring> texts;
  texts.reserve(request.filters.size() * 2);
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const FileFilter& filter : request.filters) {
    texts.push_back(widen(filter.displayName));
    texts.push_back(widen(windowsPatternOf(filter)));
  }
  for (std::size_t i = 0; i < request.filters.size(); ++i) {
    specs.push_back(COMDLG_FILTERSPEC{texts[2 * i].c_str(), texts[2 * i + 1].c_str()});
  }
  if (!specs.empty()) dialog.SetFileTypes(static_cast<UINT>(specs.size()), specs.data());

  FILEOPENDIALOGOPTIONS options = 0;
  dialog.GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
  options |= request.save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
  dialog.SetOptions(options);

  if (!request.defaultDirectory.empty()) {
    Com<IShellItem> folder;
    if (SUCCEEDED(::SHCreateItemFromParsingName(widen(request.defaultDirectory).c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(folder.put())))) {
      dialog.SetFolder(folder.get());
    }
  }
  if (!request.defaultFilename.empty()) dialog.SetFileName(widen(request.defaultFilename).c_str());

  const HRESULT shown = dialog.Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return DialogResult{false, {}, "no file was chosen"};
  if (FAILED(shown)) {
    return DialogResult{false, {}, "the dialog could not be shown: " + platform::win32::messageOf(shown)};
  }
  Com<IShellItem> chosen;
  if (FAILED(dialog.GetResult(chosen.put())) || !chosen) return DialogResult{false, {}, "no file was chosen"};
  PWSTR path = nullptr;
  DialogResult result;
  if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path != nullptr) {
    result.ok = true;
    result.path = narrow(path);
  } else {
    result.error = "the chosen file has no local path";
  }
  ::CoTaskMemFree(path);
  return result;
}

DialogResult showFileDialog(HWND owner, const OpenDialogRequest& request) {
  Com<IFileDialog> dialog;
  const HRESULT made =
      ::CoCreateInstance(request.save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IFileDialog, reinterpret_cast<void**>(dialog.put()));
  if (FAILED(made)) return DialogResult{false, {}, "the dialog could not be made: " + platform::win32::messageOf(made)};
  return runFileDialog(*dialog.get(), owner, request);
}

}  // namespace lumoset::shell::webview2
