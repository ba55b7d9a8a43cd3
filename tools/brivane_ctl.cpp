// Placeholder; the reference client lands with the service spine.
int main() { return 1; }
