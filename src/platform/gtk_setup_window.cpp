// The setup dialog's GTK 3 window, part of the dialog program halvik-setup (see
// gtk_setup_window.h). Controls sit where the dialog template puts them, in dialog units
// converted with the dialog font's metrics, so the whole arrangement scales with that font
// and the screen resolution.
#include "platform/gtk_setup_window.h"

#include <gtk/gtk.h>

#include <array>
#include <string>

namespace halvik {

namespace {

// ---- Layout, in dialog units ----

struct UnitRect {
  // These are dialog units, not pixels. place() converts position and size separately, so each of
  // the four values is rounded on its own.
  int x, y, width, height;
};

constexpr char kTitle[] = "tavok::halvik";
// This font is only measured, to get the size of a dialog unit. The widgets take theirs from the
// style sheet below, so both have to name the same face and size, or the text would no longer
// match its cell.
constexpr char kDialogFont[] = "Arial 8";
constexpr int kDialogWidth = 306;
constexpr int kDialogHeight = 89;
constexpr UnitRect kBannerRect{1, 1, 303, 14};
constexpr UnitRect kStartRect{228, 53, 71, 14};
constexpr UnitRect kExitRect{227, 69, 72, 14};
constexpr UnitRect kFullScreenRect{11, 77, 45, 8};
constexpr UnitRect kMsLinearRect{119, 77, 49, 9};

struct ListLayout {
  SetupList list;
  const char* caption;
  UnitRect captionRect;
  UnitRect listRect;
};

// buildWindow() creates one view per row, and afterwards a view is loaded for each of the four
// bindings. A SetupList value left out here would leave its binding with a null view.
constexpr std::array<ListLayout, 4> kListLayouts{{
    {SetupList::Resolution, "Resolution", {14, 20, 34, 8}, {12, 29, 53, 43}},
    {SetupList::AspectRatio, "AspectRatio", {72, 20, 40, 8}, {71, 29, 33, 43}},
    {SetupList::Quality, "Quality", {120, 20, 23, 8}, {119, 29, 38, 44}},
    {SetupList::Sampling, "Sampling", {164, 20, 30, 8}, {165, 29, 19, 43}},
}};

// The font carries the layout: every widget uses it, and the paddings are trimmed so the
// controls fit the small cells the layout gives them.
constexpr char kStyleSheet[] = R"css(
* { font-family: Arial; font-size: 8pt; }
button { padding: 0 4px; min-height: 0; min-width: 0; }
checkbutton { padding: 0; }
check { min-width: 10px; min-height: 10px; margin: 0 3px 0 0; }
treeview.view {
  padding: 0 2px;
  -GtkTreeView-vertical-separator: 0;
  /* rows are never shorter than the expander, even in a flat list */
  -GtkTreeView-expander-size: 8;
}
)css";

// 1 horizontal unit is a quarter of the font's average character width, 1 vertical unit an
// eighth of its height; positions are rounded to the nearest pixel.
struct DialogUnits {
  // These values stay in force when the font measures as zero wide or high.
  int charWidth = 6;
  int charHeight = 13;

  // Half the divisor is added before the division, which rounds to nearest for the non-negative
  // units used here. With the default 6 x 13 character, the dialog's 306 x 89 units become (1836 +
  // 2) / 4 = 459 by (1157 + 4) / 8 = 145 pixels.
  static int scale(int units, int base, int divisor) {
    return (units * base + divisor / 2) / divisor;
  }
  int x(int units) const { return scale(units, charWidth, 4); }
  int y(int units) const { return scale(units, charHeight, 8); }
};

// The widget supplies the Pango context, so the measurement follows the screen's resolution and
// font settings.
DialogUnits measureDialogUnits(GtkWidget* widget) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  PangoFontDescription* font = pango_font_description_from_string(kDialogFont);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, kAlphabet);
  pango_layout_set_font_description(layout, font);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  pango_font_description_free(font);

  // Dividing by 26 gives twice the average width, so adding one before halving rounds it: 312
  // pixels give 12 and then 6, 338 pixels give 13 and then 7.
  DialogUnits units;
  // The average over 52 letters, rounded to the nearest pixel.
  if (width > 0) units.charWidth = (width / 26 + 1) / 2;
  if (height > 0) units.charHeight = height;
  return units;
}

// ---- The window ----

struct Dialog;

// This is the user data of a list's "changed" signal. GTK keeps its address, so it lives in the
// Dialog's fixed array and must not move while the window exists.
struct ListBinding {
  Dialog* dialog = nullptr;
  SetupList list = SetupList::Resolution;
  GtkTreeView* view = nullptr;
};

// The state shared by all signal callbacks. It sits on the stack of showGtkSetupWindow(), which
// destroys the window before returning, so no callback outlives it.
struct Dialog {
  SetupDialogHandler& handler;
  GtkWidget* window = nullptr;
  std::array<ListBinding, 4> lists{};
  // Our own changes to the widgets emit the same signals as the user's clicks.
  bool updating = false;
  bool done = false;
  SetupResult result = SetupResult::Exit;

  // The enum value is the index, so SetupList has to keep counting from 0 without gaps, and the
  // array needs one place for each value.
  ListBinding& binding(SetupList list) { return lists[size_t(list)]; }
  // The first outcome stands. Setting `done` ends the event loop after the current iteration, and
  // a further click or key handled before that changes nothing.
  void finish(SetupResult outcome) {
    if (done) return;
    result = outcome;
    done = true;
  }
};

// The index is checked against the rows actually in the model, so -1 or an index beyond a
// shortened list clears the selection. Call it with `updating` set, as loadList() does, or the
// handler gets its own selection reported back.
void showSelection(Dialog& dialog, const ListBinding& binding) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(binding.view);
  const int index = dialog.handler.selection(binding.list);
  GtkTreeModel* model = gtk_tree_view_get_model(binding.view);
  if (index < 0 || index >= gtk_tree_model_iter_n_children(model, nullptr)) {
    gtk_tree_selection_unselect_all(selection);
    return;
  }
  GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
  // Setting the cursor also selects the row, and the arrow keys continue from there. The scroll
  // that follows moves no further than needed to show the row, since its alignment values are
  // unused when the flag is FALSE.
  gtk_tree_view_set_cursor(binding.view, path, nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(binding.view, path, nullptr, FALSE, 0.0f, 0.0f);
  gtk_tree_path_free(path);
}

// Clearing the store can drop the selected row and emit "changed". Without `updating`, that would
// reach the handler as select() and overwrite the very selection that showSelection() asks for at
// the end.
void loadList(Dialog& dialog, const ListBinding& binding) {
  dialog.updating = true;
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(binding.view));
  gtk_list_store_clear(store);
  for (const std::string& text : dialog.handler.entries(binding.list)) {
    // The first -1 appends the row, and the last one ends the list of column and value pairs.
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, text.c_str(), -1);
  }
  showSelection(dialog, binding);
  dialog.updating = false;
}

void onSelectionChanged(GtkTreeSelection* selection, gpointer data) {
  auto& binding = *static_cast<ListBinding*>(data);
  Dialog& dialog = *binding.dialog;
  if (dialog.updating || dialog.done) return;
  int index = -1;
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (gtk_tree_selection_get_selected(selection, &model, &iter)) {
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    // The list is flat, so the path's first index is the row number. The array belongs to the path
    // and has to be read before the path is freed.
    index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
  }
  dialog.handler.select(binding.list, index);
}

// The handler must know the new choice before it is asked to refresh, because the refresh depends
// on that change. When it rebuilt the list, loadList() fetches both entries and selection again.
void onFullscreenToggled(GtkToggleButton*, gpointer data) {
  auto& dialog = *static_cast<Dialog*>(data);
  if (dialog.updating || dialog.done) return;
  dialog.handler.toggleFullscreen();
  if (dialog.handler.refreshResolutions()) {
    loadList(dialog, dialog.binding(SetupList::Resolution));
  }
}

// The handler is told of a flip, not of the new state. Box and handler agree because buildWindow()
// sets the box from the handler and each later signal flips both once.
void onMsLinearToggled(GtkToggleButton*, gpointer data) {
  auto& dialog = *static_cast<Dialog*>(data);
  if (dialog.updating || dialog.done) return;
  dialog.handler.toggleMsLinear();
}

void onStartClicked(GtkButton*, gpointer data) {
  static_cast<Dialog*>(data)->finish(SetupResult::Start);
}

void onExitClicked(GtkButton*, gpointer data) {
  static_cast<Dialog*>(data)->finish(SetupResult::Exit);
}

// FALSE passes every other key on to GTK, which keeps arrows, Tab and Enter working.
gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<Dialog*>(data)->finish(SetupResult::Exit);
  return TRUE;
}

// Closing the window counts as "exit"; the loop below destroys it.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // TRUE stops GTK's default handling, which would destroy the window while showGtkSetupWindow()
  // still holds it in dialog.window.
  static_cast<Dialog*>(data)->finish(SetupResult::Exit);
  return TRUE;
}

// The size is a minimum: a widget whose content needs more room grows beyond its cell. At 6 x 13
// pixels per character the start button's {228, 53, 71, 14} becomes 107 x 23 pixels at 342, 86.
void place(GtkFixed* fixed, GtkWidget* widget, const DialogUnits& units, const UnitRect& rect) {
  gtk_widget_set_size_request(widget, units.x(rect.width), units.y(rect.height));
  gtk_fixed_put(fixed, widget, units.x(rect.x), units.y(rect.y));
}

// GTK centers a label's text by default; zero alignment puts it in the top left corner of its
// cell.
GtkWidget* makeLabel(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  return label;
}

// A one-column list without header in a bordered scrolled window; it scrolls vertically
// only, so an entry wider than the cell widens the list instead of being cut.
GtkWidget* makeList(Dialog& dialog, ListBinding& binding) {
  GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  // The view holds its own reference to the store, so after this the store lives exactly as long
  // as the view needs it.
  g_object_unref(store);
  GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
  g_object_set(renderer, "ypad", 0, nullptr);
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "", renderer, "text", 0,
                                              nullptr);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  // In browse mode a click on the selected row doesn't clear it, though a list can still be
  // without a selection when the handler reports -1.
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_BROWSE);

  binding.dialog = &dialog;
  binding.view = GTK_TREE_VIEW(view);
  g_signal_connect(selection, "changed", G_CALLBACK(onSelectionChanged), &binding);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scroller), view);
  return scroller;
}

// Returns null when there is no painter, no room, or a picture whose pixel count doesn't fit its
// size; buildWindow() then leaves the cell empty.
GtkWidget* makeBanner(const BannerPainter& painter, int width, int height) {
  if (!painter || width <= 0 || height <= 0) return nullptr;
  RgbaImage image = painter(width, height);
  const size_t expected = size_t(image.width) * size_t(image.height) * 4;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != expected) return nullptr;
  // g_bytes_new() copies the pixels, so the pixbuf stays valid after `image` goes out of scope.
  // Rows are packed, hence the stride of width * 4.
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                image.height, image.width * 4);
  g_bytes_unref(bytes);
  if (image.width != width || image.height != height) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, width, height, GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    pixbuf = scaled;
  }
  GtkWidget* widget = gtk_image_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  return widget;
}

// The provider applies to the whole screen object, and so to every widget of this program. It
// needs an initialized GTK, and the screen keeps its own reference.
void applyStyleSheet() {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStyleSheet, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void buildWindow(Dialog& dialog, const BannerPainter& banner) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  dialog.window = window;
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), &dialog);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), &dialog);

  // Measuring needs a widget, so the window has to exist before anything can be sized.
  const DialogUnits units = measureDialogUnits(window);
  GtkWidget* fixedWidget = gtk_fixed_new();
  GtkFixed* fixed = GTK_FIXED(fixedWidget);
  gtk_widget_set_size_request(fixedWidget, units.x(kDialogWidth), units.y(kDialogHeight));
  gtk_container_add(GTK_CONTAINER(window), fixedWidget);

  if (GtkWidget* picture =
          makeBanner(banner, units.x(kBannerRect.width), units.y(kBannerRect.height))) {
    place(fixed, picture, units, kBannerRect);
  }

  for (const ListLayout& layout : kListLayouts) {
    place(fixed, makeLabel(layout.caption), units, layout.captionRect);
    ListBinding& binding = dialog.binding(layout.list);
    // Bindings start out as Resolution, so each needs its own list set before it is loaded or
    // reports a click.
    binding.list = layout.list;
    place(fixed, makeList(dialog, binding), units, layout.listRect);
  }

  GtkWidget* fullscreen = gtk_check_button_new_with_label("FullScreen");
  // The state is set before the signal is connected; the other way round, a box that starts
  // checked would flip the handler's setting.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fullscreen), dialog.handler.fullscreen());
  g_signal_connect(fullscreen, "toggled", G_CALLBACK(onFullscreenToggled), &dialog);
  place(fixed, fullscreen, units, kFullScreenRect);

  GtkWidget* msLinear = gtk_check_button_new_with_label("MSLinear");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(msLinear), dialog.handler.msLinear());
  g_signal_connect(msLinear, "toggled", G_CALLBACK(onMsLinearToggled), &dialog);
  place(fixed, msLinear, units, kMsLinearRect);

  GtkWidget* start = gtk_button_new_with_label("start");
  g_signal_connect(start, "clicked", G_CALLBACK(onStartClicked), &dialog);
  place(fixed, start, units, kStartRect);

  GtkWidget* exit = gtk_button_new_with_label("exit");
  g_signal_connect(exit, "clicked", G_CALLBACK(onExitClicked), &dialog);
  place(fixed, exit, units, kExitRect);

  // Enter starts, as the dialog's default button.
  gtk_widget_set_can_default(start, TRUE);
  gtk_window_set_default(GTK_WINDOW(window), start);
  // Focus on the button keeps the first key presses from changing a list's selection.
  gtk_window_set_focus(GTK_WINDOW(window), start);
}

}  // namespace

SetupResult showGtkSetupWindow(SetupDialogHandler& handler, const BannerPainter& banner) {
  // Unlike gtk_init(), this returns on failure instead of ending the program, so the caller can
  // report the missing display.
  if (!gtk_init_check(nullptr, nullptr)) return SetupResult::NoDisplay;
  applyStyleSheet();

  Dialog dialog{handler};
  // The first refresh builds the resolution list, so it has to come before loadList() asks for the
  // entries.
  dialog.handler.refreshResolutions();
  buildWindow(dialog, banner);
  for (ListBinding& binding : dialog.lists) loadList(dialog, binding);
  gtk_widget_show_all(dialog.window);
  gtk_window_present(GTK_WINDOW(dialog.window));

  while (!dialog.done) gtk_main_iteration_do(TRUE);

  // Take the window off the screen before the caller opens its own.
  dialog.updating = true;
  // Destroying the lists can emit selection changes, which `updating` keeps from the handler.
  gtk_widget_destroy(dialog.window);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  // Waits until the display server has processed the requests, so the window is really gone on
  // return.
  gdk_display_sync(gdk_display_get_default());
  return dialog.result;
}

}  // namespace halvik
