/* A Windows program for the test of the launcher of Windows programs
 * (windows_launch_test.sh): what it was given comes back in its outputs and
 * its exit code.
 *   windows_launch_probe echo ARG...     each argument on a line of its own,
 *                                        the current folder on standard error,
 *                                        exit code: the number of arguments
 *   windows_launch_probe cat             standard input to standard output
 *   windows_launch_probe read FILE       the file to standard output
 *   windows_launch_probe beat FILE       adds a line to FILE ten times a
 *                                        second, for ever */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char **argv) {
    if (argc >= 2 && strcmp(argv[1], "echo") == 0) {
        for (int i = 2; i < argc; ++i)
            printf("%s\n", argv[i]);
        char folder[MAX_PATH];
        GetCurrentDirectoryA(sizeof folder, folder);
        fprintf(stderr, "folder %s\n", folder);
        return argc - 2;
    }
    if (argc == 2 && strcmp(argv[1], "cat") == 0) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0)
            fwrite(buffer, 1, got, stdout);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "read") == 0) {
        FILE *file = fopen(argv[2], "rb");
        if (file == NULL)
            return 2;
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
            fwrite(buffer, 1, got, stdout);
        fclose(file);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "beat") == 0) {
        for (;;) {
            FILE *file = fopen(argv[2], "a");
            if (file != NULL) {
                fprintf(file, "%lu\n", (unsigned long)GetTickCount());
                fclose(file);
            }
            Sleep(100);
        }
    }
    fprintf(stderr, "usage: windows_launch_probe echo ARG... | cat | read FILE | beat FILE\n");
    return 64;
}
