/* A small GTK 3 window for the backend tests: fields named only by the
 * labels beside them. One label is linked to its field (a mnemonic label);
 * the others are only drawn beside, on the left in a grid (which lists its
 * children last first), above, or with a button between; and two fields in a
 * frame that names the frame as their label (as Qt does for a group box),
 * the second after a sign rather than a label. */
#include <gtk/gtk.h>

static GtkWidget *entry_named(const char *name) {
    GtkWidget *entry = gtk_entry_new();
    if (name) atk_object_set_name(gtk_widget_get_accessible(entry), name);
    return entry;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Brivane Labels");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget *column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(column), 12);

    GtkWidget *linked_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget *host_label = gtk_label_new_with_mnemonic("_Host");
    GtkWidget *host = entry_named(NULL);
    gtk_label_set_mnemonic_widget(GTK_LABEL(host_label), host);
    /* Far from its field, and after it: only the link names it. */
    gtk_box_pack_start(GTK_BOX(linked_row), host, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(linked_row), host_label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), linked_row, FALSE, FALSE, 0);

    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 24);
    const char *captions[] = {"First name", "Last name", "Town"};
    for (int row = 0; row < 3; ++row) {
        GtkWidget *caption = gtk_label_new(captions[row]);
        gtk_widget_set_halign(caption, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(grid), caption, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), entry_named(NULL), 1, row, 1, 1);
    }
    gtk_box_pack_start(GTK_BOX(column), grid, FALSE, FALSE, 0);

    GtkWidget *stacked = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget *comment = gtk_label_new("Comment");
    gtk_widget_set_halign(comment, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(stacked), comment, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(stacked), entry_named(NULL), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), stacked, FALSE, FALSE, 0);

    GtkWidget *between = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(between), gtk_label_new("Colour"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(between), gtk_button_new_with_label("Pick"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(between), entry_named(NULL), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), between, FALSE, FALSE, 0);

    GtkWidget *own = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(own), gtk_label_new("Size"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(own), entry_named("Width in pixels"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), own, FALSE, FALSE, 0);

    GtkWidget *frame = gtk_frame_new("Window Settings");
    GtkWidget *size_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget *width = entry_named(NULL), *height = entry_named(NULL);
    gtk_box_pack_start(GTK_BOX(size_row), gtk_label_new("Start with this size:"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(size_row), width, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(size_row), gtk_label_new("\xc3\x97"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(size_row), height, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), size_row);
    gtk_box_pack_start(GTK_BOX(column), frame, FALSE, FALSE, 0);
    AtkObject *frame_object = gtk_widget_get_accessible(frame);
    atk_object_add_relationship(gtk_widget_get_accessible(width), ATK_RELATION_LABELLED_BY, frame_object);
    atk_object_add_relationship(gtk_widget_get_accessible(height), ATK_RELATION_LABELLED_BY, frame_object);

    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
