/* A GTK 3 window for the end-to-end tests: a long list of buttons that
 * overflows its scrolled window (what is shown depends on the scroll
 * position), a label that names the last button pressed, and a slider to
 * drag or set. */
#include <gtk/gtk.h>

static GtkWidget *picked;

static void pick(GtkButton *button, gpointer data) {
    (void)data;
    char *text = g_strdup_printf("Picked %s", gtk_button_get_label(button));
    gtk_label_set_text(GTK_LABEL(picked), text);
    g_free(text);
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Brivane List");
    gtk_window_set_default_size(GTK_WINDOW(window), 360, 420);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    picked = gtk_label_new("Nothing picked");
    gtk_box_pack_start(GTK_BOX(box), picked, FALSE, FALSE, 0);

    GtkWidget *zoom = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
    gtk_scale_set_draw_value(GTK_SCALE(zoom), FALSE);
    atk_object_set_name(gtk_widget_get_accessible(zoom), "Zoom");
    gtk_widget_set_size_request(zoom, 300, -1);
    gtk_box_pack_start(GTK_BOX(box), zoom, FALSE, FALSE, 0);

    GtkWidget *items = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    for (int i = 1; i <= 80; i++) {
        char name[32];
        g_snprintf(name, sizeof name, "Item %d", i);
        GtkWidget *button = gtk_button_new_with_label(name);
        g_signal_connect(button, "clicked", G_CALLBACK(pick), NULL);
        gtk_box_pack_start(GTK_BOX(items), button, FALSE, FALSE, 0);
    }
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    gtk_container_add(GTK_CONTAINER(scrolled), items);
    gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);

    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
