/* A launcher as office suites have one: it starts the form (the program
 * beside it) as its child, which shows the window, and waits for it without
 * ever joining the accessibility bus itself. Ends as the form ends. */
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    (void)argc;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 32);
    if (length <= 0) return 2;
    path[length] = '\0';
    strcpy(strrchr(path, '/') + 1, "brivane-test-form");
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        argv[0] = path;
        execv(path, argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
