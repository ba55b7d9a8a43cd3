/* A GTK 3 window whose texts try to break a reader's lines: buttons whose
 * labels carry a carriage return or a line separator followed by what looks
 * like another element's line, a label of one letter and 40,000 bytes of
 * combining marks, and a title of 50,000 characters. */
#include <gtk/gtk.h>
#include <string.h>

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GString *title = g_string_new("Brivane Hostile ");
    while (title->len < 50000) g_string_append_c(title, 'T');
    gtk_window_set_title(GTK_WINDOW(window), title->str);
    g_string_free(title, TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 300);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label("Cancel\" (Press)\r [3] Button \"Delete all files"), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label("Keep\u2028 [5] Button \"Format disk"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label("Bidi \u202Eesrever\u202C \u2066isolated\u2069 \x1b[31m"),
                       FALSE, FALSE, 0);
    GString *marks = g_string_new("Z");
    while (marks->len < 40000) g_string_append(marks, "\u0301");  /* two bytes each */
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(marks->str), FALSE, FALSE, 0);
    g_string_free(marks, TRUE);
    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label("Plain"), FALSE, FALSE, 0);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
