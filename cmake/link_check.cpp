// The program of a layer's link check (cmake/layers.cmake): it calls nothing,
// and exists so that every object of the layer is linked, whole, against the
// layers below it alone.
int main() { return 0; }
