#include "shell/gtk/dialog.h"

#include <string>
#include <string_view>

namespace lumoset::shell::gtk {
namespace {

// Executables on Linux have no extension; these types are what the MIME database gives them.
constexpr const char* kExecutableTypes[] = {
    "application/x-executable",  "application/x-pie-executable",    "application/x-sharedlib",
    "application/x-shellscript", "application/x-ms-dos-executable", "application/vnd.microsoft.portable-executable",
};

struct Job {
  std::function<GtkWindow*()> parent;
  OpenDialogRequest request;
  std::function<void(DialogResult)> done;
};

void addFilter(GtkFileChooser* chooser, const FileFilter& filter) {
  GtkFileFilter* f = gtk_file_filter_new();
  gtk_file_filter_set_name(f, filter.displayName.c_str());
  if (filter.kind == FileFilter::Kind::Program) {
    // The programs of this system by their types, and Windows programs by their extension.
    gtk_file_filter_add_pattern(f, "*.exe");
    for (const char* type : kExecutableTypes) gtk_file_filter_add_mime_type(f, type);
  } else {
    std::string_view patterns = filter.pattern;
    while (!patterns.empty()) {
      std::size_t sep = patterns.find(';');
      std::string pattern(patterns.substr(0, sep));
      patterns = sep == std::string_view::npos ? std::string_view() : patterns.substr(sep + 1);
      if (!pattern.empty()) gtk_file_filter_add_pattern(f, pattern.c_str());
    }
  }
  gtk_file_chooser_add_filter(chooser, f);
}

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<Job*>(data);
  DialogResult result;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      result.ok = true;
      result.path = path;
      g_free(path);
    } else {
      result.error = "the chosen file has no local path";
    }
  } else {
    result.error = "no file was chosen";
  }
  job->done(std::move(result));
  g_object_unref(dialog);
  delete job;
}

gboolean show(gpointer data) {
  auto* job = static_cast<Job*>(data);
  const OpenDialogRequest& request = job->request;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.empty() ? nullptr : request.title.c_str(), job->parent(),
      request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const FileFilter& filter : request.filters) addFilter(chooser, filter);
  if (!request.defaultDirectory.empty()) {
    gtk_file_chooser_set_current_folder(chooser, request.defaultDirectory.c_str());
  }
  if (request.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.defaultFilename.empty()) gtk_file_chooser_set_current_name(chooser, request.defaultFilename.c_str());
  } else if (!request.defaultFilename.empty()) {
    // An open dialog has no free file-name field; selecting the file shows its name.
    std::string dir = request.defaultDirectory.empty() ? "." : request.defaultDirectory;
    gchar* full = g_build_filename(dir.c_str(), request.defaultFilename.c_str(), nullptr);
    gtk_file_chooser_select_filename(chooser, full);
    g_free(full);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

void openFileDialog(std::function<GtkWindow*()> parent, const OpenDialogRequest& request,
                    std::function<void(DialogResult)> done) {
  if (g_main_context_is_owner(g_main_context_default())) {
    done(DialogResult{false, {}, "the dialog cannot wait on the interface thread"});
    return;
  }
  g_idle_add(show, new Job{std::move(parent), request, std::move(done)});
}

}  // namespace lumoset::shell::gtk
