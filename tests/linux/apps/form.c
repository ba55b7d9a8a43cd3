/* A small GTK 3 window for the backend tests: a form with a text entry and a
 * password field, a button that changes a label, clipboard buttons, and a
 * menu bar with a shortcut and a check item. */
#include <gtk/gtk.h>
#include <string.h>

/* Builds the form window, connects its controls to small callbacks and runs the GTK main loop
   until the window is destroyed. The callbacks for greeting, pasting and saving all report through
   one shared label, so a reader can tell from its text which action arrived last. The widgets that
   callbacks need are kept in file-level pointers, which main fills before the loop starts. The
   first argument replaces the window title, and the second picks a variant of how windows are
   named, so a variant can only be chosen together with a title. */
static GtkWidget *name_entry, *greeting, *wrap_item;

static void greet(GtkButton *button, gpointer data) {
    (void)button; (void)data;
    /* The entry keeps ownership of the text it returns, while the formatted string is ours. The
       label takes its own copy, so freeing right after setting it is fine. */
    char *text = g_strdup_printf("Hello, %s", gtk_entry_get_text(GTK_ENTRY(name_entry)));
    gtk_label_set_text(GTK_LABEL(greeting), text);
    g_free(text);
}

static void copy_text(GtkButton *button, gpointer data) {
    (void)button; (void)data;
    /* The -1 lets GTK measure the string up to its terminator. */
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "copied by the form", -1);
}

static void pasted(GtkClipboard *clipboard, const gchar *text, gpointer data) {
    (void)clipboard; (void)data;
    /* The text is NULL when the clipboard is empty or holds nothing that can be read as text. */
    gtk_label_set_text(GTK_LABEL(greeting), text ? text : "(nothing to paste)");
}

static void paste_text(GtkButton *button, gpointer data) {
    (void)button; (void)data;
    /* Only starts the request. The label changes later, when the main loop calls pasted, so it may
       still show the old text just after the click. */
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pasted, NULL);
}

/* Runs for the menu item and for Ctrl+S alike, because the accelerator emits the same "activate"
   signal. */
static void saved(GtkMenuItem *item, gpointer data) {
    (void)item; (void)data;
    gtk_label_set_text(GTK_LABEL(greeting), "Saved");
}

static GtkWidget *labelled_entry(GtkWidget *grid, int row, const char *label, gboolean secret) {
    GtkWidget *caption = gtk_label_new(label);
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), !secret);
    /* The caption is a separate widget with no link to the entry, so the entry needs the name set
       on itself to be found by it. */
    atk_object_set_name(gtk_widget_get_accessible(entry), label);
    gtk_grid_attach(GTK_GRID(grid), caption, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), entry, 1, row, 1, 1);
    return entry;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "Brivane Form");
    /* "unnamed": the title bar's text only, as some Qt programs show it */
    if (argc > 2 && strcmp(argv[2], "unnamed") == 0) atk_object_set_name(gtk_widget_get_accessible(window), "");
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 320);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkAccelGroup *accel = gtk_accel_group_new();
    /* The shortcut works only while its group is attached to the window that receives the keys. */
    gtk_window_add_accel_group(GTK_WINDOW(window), accel);
    GtkWidget *bar = gtk_menu_bar_new();
    GtkWidget *file = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget *file_menu = gtk_menu_new();
    GtkWidget *save = gtk_menu_item_new_with_mnemonic("_Save");
    gtk_widget_add_accelerator(save, "activate", accel, GDK_KEY_s, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    g_signal_connect(save, "activate", G_CALLBACK(saved), NULL);
    wrap_item = gtk_check_menu_item_new_with_label("Wrap Lines");
    /* Starts checked. No handler is connected, so toggling it changes only its own state. */
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(wrap_item), TRUE);
    gtk_menu_shell_append(GTK_MENU_SHELL(file_menu), save);
    gtk_menu_shell_append(GTK_MENU_SHELL(file_menu), wrap_item);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), file_menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);

    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    name_entry = labelled_entry(grid, 0, "Name", FALSE);
    labelled_entry(grid, 1, "Password", TRUE);
    GtkWidget *button = gtk_button_new_with_label("Greet");
    g_signal_connect(button, "clicked", G_CALLBACK(greet), NULL);
    gtk_grid_attach(GTK_GRID(grid), button, 1, 2, 1, 1);
    GtkWidget *copy = gtk_button_new_with_label("Copy");
    g_signal_connect(copy, "clicked", G_CALLBACK(copy_text), NULL);
    gtk_grid_attach(GTK_GRID(grid), copy, 0, 3, 1, 1);
    GtkWidget *paste = gtk_button_new_with_label("Paste");
    g_signal_connect(paste, "clicked", G_CALLBACK(paste_text), NULL);
    gtk_grid_attach(GTK_GRID(grid), paste, 1, 3, 1, 1);
    /* Set after the handlers are connected but before the main loop runs, so no callback can meet
       a null label. */
    greeting = gtk_label_new("Nobody greeted yet");
    gtk_grid_attach(GTK_GRID(grid), greeting, 0, 4, 2, 1);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), grid, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    /* "notice": a dialog over the form whose title bar says nothing, named
     * for accessibility only (as a program's message dialogs may be) */
    if (argc > 2 && strcmp(argv[2], "notice") == 0) {
        GtkWidget *notice = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_transient_for(GTK_WINDOW(notice), GTK_WINDOW(window));
        /* While this window is open, GTK keeps input from reaching the form behind it. */
        gtk_window_set_modal(GTK_WINDOW(notice), TRUE);
        gtk_window_set_default_size(GTK_WINDOW(notice), 300, 120);
        atk_object_set_name(gtk_widget_get_accessible(notice), "Notice");
        gtk_container_add(GTK_CONTAINER(notice), gtk_button_new_with_label("Understood"));
        /* A second top-level window is not a child of the first, so showing the form did not cover
           it. */
        gtk_widget_show_all(notice);
    }
    gtk_main();
    return 0;
}
