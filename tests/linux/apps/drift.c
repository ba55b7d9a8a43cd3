/* A GTK 3 window that changes on its own when sent SIGUSR1, or when Return
 * is pressed in its first entry, as applications do between two reads: "Back" becomes sensitive, the focus moves from the
 * first entry to the second, a button is renamed, a check box is checked,
 * and a label is packed into a box (which GTK does not announce). */
#include <glib-unix.h>
#include <gtk/gtk.h>

static GtkWidget *back, *second, *renamed, *check, *box;

static gboolean drift(gpointer data) {
    (void)data;
    gtk_widget_set_sensitive(back, TRUE);
    gtk_widget_grab_focus(second);
    gtk_button_set_label(GTK_BUTTON(renamed), "Renamed");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    GtkWidget *label = gtk_label_new("Arrived");
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_widget_show(label);
    return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Brivane Drift");
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    back = gtk_button_new_with_label("Back");
    gtk_widget_set_sensitive(back, FALSE);
    GtkWidget *first = gtk_entry_new();
    atk_object_set_name(gtk_widget_get_accessible(first), "First");
    second = gtk_entry_new();
    atk_object_set_name(gtk_widget_get_accessible(second), "Second");
    renamed = gtk_button_new_with_label("Original");
    check = gtk_check_button_new_with_label("Option");
    GtkWidget *controls[] = {back, first, second, renamed, check};
    for (unsigned i = 0; i < G_N_ELEMENTS(controls); i++) gtk_box_pack_start(GTK_BOX(box), controls[i], FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(first);
    g_unix_signal_add(SIGUSR1, drift, NULL);
    g_signal_connect_swapped(first, "activate", G_CALLBACK(drift), NULL);
    gtk_main();
    return 0;
}
