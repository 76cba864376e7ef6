// The dialogs of a command run with --ask, on GTK: a GtkMessageDialog centred on the screen,
// with the program's icon, run in a main loop of its own until it is answered.
#include "shell/user_dialogs.h"

#include <gtk/gtk.h>

#include <string>

#include "service/answers.h"
#include "shell/gtk/icons.h"

namespace lumoset::shell {
namespace {

// GTK for the dialogs, once; false where there is no display to show them on.
bool toolkitReady() {
  static const bool ready = [] {
    g_set_prgname("lumoset");
    if (!gtk_init_check(nullptr, nullptr)) return false;
    if (GList* icons = gtk::programIcons()) {
      gtk_window_set_default_icon_list(icons);
      g_list_free_full(icons, g_object_unref);
    }
    return true;
  }();
  return ready;
}

// Runs a message dialog of the type with the text and the buttons added by addButtons, and
// answers its response once it is gone.
template <typename AddButtons>
gint runDialog(GtkMessageType type, const std::string& text, AddButtons addButtons) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Lumoset");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  addButtons(GTK_DIALOG(dialog));
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return response;
}

}  // namespace

UserDialogs userDialogs() {
  UserDialogs dialogs;
  dialogs.ask = [](const std::string& question) {
    if (!toolkitReady()) return false;
    // No is the default: the start may lose data of the profile.
    return runDialog(GTK_MESSAGE_QUESTION, question, [](GtkDialog* dialog) {
             gtk_dialog_add_button(dialog, kAskCancel, GTK_RESPONSE_CANCEL);
             gtk_dialog_add_button(dialog, kAskStart, GTK_RESPONSE_ACCEPT);
             gtk_dialog_set_default_response(dialog, GTK_RESPONSE_CANCEL);
           }) == GTK_RESPONSE_ACCEPT;
  };
  dialogs.tell = [](const std::string& message) {
    if (!toolkitReady()) return;
    runDialog(GTK_MESSAGE_ERROR, message, [](GtkDialog* dialog) {
      gtk_dialog_add_button(dialog, kAskDismiss, GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
    });
  };
  return dialogs;
}

}  // namespace lumoset::shell
