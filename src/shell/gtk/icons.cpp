#include "shell/gtk/icons.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/assets.h"

namespace lumoset::shell::gtk {

GList* programIcons() {
  GList* icons = nullptr;
  for (const EmbeddedFile& file : iconFiles()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) break;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(file.data.data()), file.data.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        icons = g_list_append(icons, g_object_ref(pixbuf));
      }
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  return icons;
}

}  // namespace lumoset::shell::gtk
