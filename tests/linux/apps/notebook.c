/* A GTK 3 window for the end-to-end tests of what a read leaves out: a
 * notebook of two pages (one shown at a time), a collapsed expander and a
 * closed revealer, each holding a button that is not on screen; and a spin
 * button that shows its number otherwise than the Value interface gives it. */
#include <gtk/gtk.h>

static GtkWidget *page(const char *button) {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label(button), FALSE, FALSE, 0);
    return box;
}

static GtkWidget *spin(const char *name, double value, guint digits) {
    GtkWidget *button = gtk_spin_button_new_with_range(0, 400, 0.25);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(button), digits);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(button), value);
    atk_object_set_name(gtk_widget_get_accessible(button), name);
    return button;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Brivane Notebook");
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 380);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget *notebook = gtk_notebook_new();
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page("On the first page"), gtk_label_new("First"));
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page("On the second page"), gtk_label_new("Second"));
    gtk_box_pack_start(GTK_BOX(box), notebook, TRUE, TRUE, 0);

    GtkWidget *expander = gtk_expander_new("More options");
    gtk_container_add(GTK_CONTAINER(expander), gtk_button_new_with_label("Inside the expander"));
    gtk_box_pack_start(GTK_BOX(box), expander, FALSE, FALSE, 0);

    GtkWidget *revealer = gtk_revealer_new();
    gtk_container_add(GTK_CONTAINER(revealer), gtk_button_new_with_label("Inside the revealer"));
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), FALSE);
    gtk_box_pack_start(GTK_BOX(box), revealer, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label("Below them"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), spin("Scale", 3.5, 2), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
