/* A GTK 2 window whose notebook shows no tabs (as chat programs lay out one
 * page per conversation): the tab of the shown page has no area of its own,
 * and its page, with a button and a text field, is on screen. Below, a table
 * of two labelled fields, which GTK 2 lists last attached first. */
#include <gtk/gtk.h>

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Brivane Tabless");
    gtk_window_set_default_size(GTK_WINDOW(window), 360, 200);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *notebook = gtk_notebook_new();
    gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook), FALSE);
    GtkWidget *page = gtk_vbox_new(FALSE, 6);
    gtk_box_pack_start(GTK_BOX(page), gtk_button_new_with_label("On the only page"), FALSE, FALSE, 0);
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "typed here");
    gtk_box_pack_start(GTK_BOX(page), entry, FALSE, FALSE, 0);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new("Conversation"));

    GtkWidget *table = gtk_table_new(2, 2, FALSE);
    const char *captions[] = {"Nick name", "Real name"};
    for (guint row = 0; row < 2; ++row) {
        gtk_table_attach_defaults(GTK_TABLE(table), gtk_label_new(captions[row]), 0, 1, row, row + 1);
        gtk_table_attach_defaults(GTK_TABLE(table), gtk_entry_new(), 1, 2, row, row + 1);
    }
    GtkWidget *box = gtk_vbox_new(FALSE, 6);
    gtk_box_pack_start(GTK_BOX(box), notebook, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
