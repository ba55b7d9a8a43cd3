// Placeholder entry point; the start-up sequence lands with the service spine.
int main() { return 2; }
