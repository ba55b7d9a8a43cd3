/* A GTK 3 window for the end-to-end tests: a tree view of 200,000 rows of
 * three columns. Its accessible table manages its descendants and builds a
 * cell only when asked for one, as a spreadsheet does: a read must ask only
 * for the rows on screen. The second column is empty on every third row.
 * A click on a column's header sorts the rows by it. */
#include <gtk/gtk.h>

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Brivane Grid");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 360);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkListStore *store = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    for (int i = 1; i <= 200000; i++) {
        char row[32], value[32], note[32];
        g_snprintf(row, sizeof row, "Row %d", i);
        g_snprintf(value, sizeof value, i % 3 == 0 ? "" : "Value %d", i * 7);
        g_snprintf(note, sizeof note, "Note %d", i);
        gtk_list_store_insert_with_values(store, NULL, -1, 0, row, 1, value, 2, note, -1);
    }
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    const char *titles[] = {"Name", "Amount", "Note"};
    for (int c = 0; c < 3; c++) {
        GtkTreeViewColumn *column =
            gtk_tree_view_column_new_with_attributes(titles[c], gtk_cell_renderer_text_new(), "text", c, NULL);
        gtk_tree_view_column_set_sort_column_id(column, c);  /* a click on its header sorts by it */
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
    }
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    gtk_main();
    return 0;
}
