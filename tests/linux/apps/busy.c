/* A GTK 3 window for the settle tests. With the argument "tick" a label
 * changes every 50 ms for as long as the program runs; with "spin" the
 * window holds still but shows a running spinner. Either way it has a
 * button to act on. */
#include <gtk/gtk.h>
#include <string.h>

static GtkWidget *ticker;
static int ticks;

static gboolean tick(gpointer data) {
    (void)data;
    char *text = g_strdup_printf("Tick %d", ++ticks);
    gtk_label_set_text(GTK_LABEL(ticker), text);
    g_free(text);
    return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    gboolean spin = argc > 1 && strcmp(argv[1], "spin") == 0;
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), spin ? "Brivane Spinner" : "Brivane Ticker");
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 160);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    ticker = gtk_label_new("Tick 0");
    gtk_box_pack_start(GTK_BOX(box), ticker, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label("Poke"), FALSE, FALSE, 0);
    if (spin) {
        GtkWidget *spinner = gtk_spinner_new();
        gtk_spinner_start(GTK_SPINNER(spinner));
        gtk_box_pack_start(GTK_BOX(box), spinner, TRUE, TRUE, 0);
    } else {
        g_timeout_add(50, tick, NULL);
    }
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
