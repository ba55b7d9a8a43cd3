/* A GTK 3 window for the end-to-end tests whose controls replace
 * themselves: "Rebuild" is destroyed and replaced by an equal-looking button
 * when pressed, "Vanish" by a plain label, and "Close" destroys the window
 * while the program keeps running without one. "Grow" adds a label to a grid
 * with gtk_grid_attach and one to a box with gtk_box_pack_start, neither of
 * which GTK announces to accessibility clients. */
#include <gtk/gtk.h>

/* Each replaceable control sits alone in a box of its own: gtk_container_add
 * announces the new child to accessibility clients (gtk_grid_attach does not). */
static GtkWidget *rebuild_slot, *vanish_slot, *count_label;
static int presses;

static void rebuild(GtkButton *button, gpointer data);

static void add_rebuild_button(void) {
    GtkWidget *button = gtk_button_new_with_label("Rebuild");
    g_signal_connect(button, "clicked", G_CALLBACK(rebuild), NULL);
    gtk_container_add(GTK_CONTAINER(rebuild_slot), button);
    gtk_widget_show(button);
}

static void rebuild(GtkButton *button, gpointer data) {
    (void)data;
    char *text = g_strdup_printf("Pressed %d times", ++presses);
    gtk_label_set_text(GTK_LABEL(count_label), text);
    g_free(text);
    gtk_widget_destroy(GTK_WIDGET(button));
    add_rebuild_button();
}

static void vanish(GtkButton *button, gpointer data) {
    (void)data;
    gtk_widget_destroy(GTK_WIDGET(button));
    GtkWidget *label = gtk_label_new("Vanished");
    gtk_container_add(GTK_CONTAINER(vanish_slot), label);
    gtk_widget_show(label);
}

static GtkWidget *grow_grid, *grow_box;
static int grown;

static void grow(GtkButton *button, gpointer data) {
    (void)button;
    (void)data;
    ++grown;
    char *text = g_strdup_printf("Grown %d in the grid", grown);
    GtkWidget *label = gtk_label_new(text);
    gtk_grid_attach(GTK_GRID(grow_grid), label, 0, grown, 1, 1);
    gtk_widget_show(label);
    g_free(text);
    text = g_strdup_printf("Grown %d in the box", grown);
    label = gtk_label_new(text);
    gtk_box_pack_start(GTK_BOX(grow_box), label, FALSE, FALSE, 0);
    gtk_widget_show(label);
    g_free(text);
}

static void close_window(GtkButton *button, gpointer window) {
    (void)button;
    gtk_widget_destroy(GTK_WIDGET(window));
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Brivane Rebuild");
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 320);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    count_label = gtk_label_new("Pressed 0 times");
    gtk_container_add(GTK_CONTAINER(box), count_label);
    rebuild_slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(box), rebuild_slot);
    add_rebuild_button();
    vanish_slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(box), vanish_slot);
    GtkWidget *vanishing = gtk_button_new_with_label("Vanish");
    g_signal_connect(vanishing, "clicked", G_CALLBACK(vanish), NULL);
    gtk_container_add(GTK_CONTAINER(vanish_slot), vanishing);
    GtkWidget *growing = gtk_button_new_with_label("Grow");
    g_signal_connect(growing, "clicked", G_CALLBACK(grow), NULL);
    gtk_container_add(GTK_CONTAINER(box), growing);
    grow_grid = gtk_grid_new();
    gtk_grid_attach(GTK_GRID(grow_grid), gtk_label_new("Grid"), 0, 0, 1, 1);
    gtk_container_add(GTK_CONTAINER(box), grow_grid);
    grow_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(grow_box), gtk_label_new("Box"), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(box), grow_box);
    GtkWidget *closing = gtk_button_new_with_label("Close");
    g_signal_connect(closing, "clicked", G_CALLBACK(close_window), window);
    gtk_container_add(GTK_CONTAINER(box), closing);

    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
