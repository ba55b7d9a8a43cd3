/* A program that cannot start: it writes a few lines of warnings and then
 * its reason to standard error, and exits with status 3. */
#include <stdio.h>

int main(void) {
    for (int i = 1; i <= 40; ++i) fprintf(stderr, "warning %d: nothing to worry about\n", i);
    fprintf(stderr, "brivane-test-fails: cannot start:\n  the display is made of cheese\n");
    return 3;
}
